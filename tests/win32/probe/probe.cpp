// The window program's own entry sequence with one fault built in, for the
// exit-code tests of the error report under Wine:
//
//   velmoor-win32-probe no-design     the main window's class has no layout
//                                     description: the creation error
//   velmoor-win32-probe create-raises the creation handler raises; the
//                                     window is built all the same
//   velmoor-win32-probe second-error  a timer raises every 2 s, so an
//                                     error arrives while a report is open
#include "velmoor/widgets/entry.h"
#include "velmoor/window/velmooru1.h"

#include <cstdio>
#include <string>

namespace {

using namespace velmoor;

// A window class that the program file carries no description for.
class TNoDesignF : public TForm {
public:
    TNoDesignF() : TForm("TNoDesignF") {}
};

// The main window, with a creation handler that fails.
class TRaisingF1 : public TvelmoorF1 {
public:
    TRaisingF1()
    {
        PublishHandler("FormCreate", TNotifyEvent([](TObject*) { throw Exception("The creation handler failed"); }));
    }
};

void CALLBACK raiseOnTimer(HWND, UINT, UINT_PTR, DWORD)
{
    InvokeHandler([] { throw Exception("Timer error"); });
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "no-design") {
        TNoDesignF* window = nullptr;
        return RunProgram(argc, argv, window);
    }
    if (mode == "create-raises") {
        TRaisingF1* window = nullptr;
        return RunProgram(argc, argv, window);
    }
    if (mode == "second-error") {
        EntryHooks hooks;
        hooks.beforeRun = [] { SetTimer(nullptr, 0, 2000, &raiseOnTimer); };
        return RunProgram(argc, argv, velmoorF1, hooks);
    }
    std::fprintf(stderr, "usage: velmoor-win32-probe no-design|create-raises|second-error\n");
    return 2;
}
