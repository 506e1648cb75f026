#pragma once
// The entry sequence of a program built on the application object, in its
// fixed order. The hooks are for test drivers only; the program passes none.
#include "velmoor/widgets/application.h"

#include <functional>

namespace velmoor {

struct EntryHooks {
    std::function<void()> afterInitialize; // the windowing system is there, no window yet
    std::function<void()> beforeRun;       // the main window is built, still hidden
};

template <class F>
int RunProgram(int& argc, char** argv, F*& mainWindow, const EntryHooks& hooks = {})
{
    TApplication application(argc, argv);
    RequireDerivedFormResource = true;
    Application->Scaled = true;
    Application->Initialize();
    if (hooks.afterInitialize) hooks.afterInitialize();
    try {
        Application->CreateForm(mainWindow);
    } catch (...) {
        // Outside the event loop: the same report, then the creation error's exit code.
        return Application->CreationFailed(std::current_exception());
    }
    if (hooks.beforeRun) hooks.beforeRun();
    Application->Run();
    return Application->ExitCode();
}

} // namespace velmoor
