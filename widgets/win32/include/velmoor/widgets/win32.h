#pragma once
// The Windows headers as the Win32 widget set uses them, the conversions
// between the program's UTF-8 text and the system's UTF-16 text (the
// tally's, velmoor/tally/win32_text.h), and reading a window's text.
#include "velmoor/tally/win32_api.h"
#include "velmoor/tally/win32_text.h"

#include <string>

namespace velmoor::win32 {

// The text of a window (WM_GETTEXT), in UTF-8.
std::string WindowText(HWND window);

} // namespace velmoor::win32
