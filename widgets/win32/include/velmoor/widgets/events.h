#pragma once
// The event types of the forms and their controls: the object that raised an
// event, and the handlers that a layout description binds to it by name.
#include <functional>

namespace velmoor {

// The object that raised an event, as handlers see it (see control.h).
class TObject;
using TNotifyEvent = std::function<void(TObject* Sender)>;
// The splitter is about to move by NewOffset; the handler may change the
// offset or refuse the move by clearing Accept.
using TCanOffsetEvent = std::function<void(TObject* Sender, int& NewOffset, bool& Accept)>;

} // namespace velmoor
