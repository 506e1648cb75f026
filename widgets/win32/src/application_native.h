#pragma once
// What the Win32 application object keeps of the system: its windows, the
// main one first, and the application icon in the two sizes the windows'
// class asks for.
#include "velmoor/widgets/application.h"
#include "velmoor/widgets/win32.h"

#include <vector>

namespace velmoor {

struct TApplication::Native {
    TForm* mainForm = nullptr;
    std::vector<TForm*> forms;
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
};

} // namespace velmoor
