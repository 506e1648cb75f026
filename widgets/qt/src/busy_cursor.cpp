// The busy cursor: set and restored without running the event loop. Qt's X11
// platform hands a cursor change to the server at once, so it shows while the
// loop waits (the window tests watch the server's cursor during a run).
#include "velmoor/widgets/busy_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace velmoor {

BusyCursor::BusyCursor()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyCursor::~BusyCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

} // namespace velmoor
