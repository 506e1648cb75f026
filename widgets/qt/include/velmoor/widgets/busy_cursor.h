#pragma once
// The busy cursor for a command that keeps the window's thread to itself: it
// shows over every window of the program from the moment the command starts,
// and the cursor from before comes back when the command ends, normally or
// by an error passing through.
namespace velmoor {

class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace velmoor
