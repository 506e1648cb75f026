#pragma once
// The busy cursor for a command that keeps the window's thread to itself: it
// shows from the moment the command starts, and the cursor from before comes
// back when the command ends, normally or by an error passing through. No
// message is handled in between, so nothing resets it meanwhile.
#include "velmoor/widgets/win32.h"

namespace velmoor {

class BusyCursor {
public:
    BusyCursor() : previous_(::SetCursor(::LoadCursorW(nullptr, IDC_WAIT))) {}
    ~BusyCursor() { ::SetCursor(previous_); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    HCURSOR previous_;
};

} // namespace velmoor
