// velmoor: the window program. Start-up in its fixed order: the application
// object, the switch that demands layout descriptions, scaling, the
// connection to the windowing system, the main window, the event loop.
#include "velmoor/widgets/entry.h"
#include "velmoor/window/velmooru1.h"

int main(int argc, char** argv)
{
    return velmoor::RunProgram(argc, argv, velmoorF1);
}
