#pragma once
// The Windows headers as the Win32 widget set uses them, and the conversions
// between the program's UTF-8 text and the system's UTF-16 text.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace velmoor::win32 {

// UTF-8 to UTF-16; an ill-formed sequence becomes U+FFFD.
std::wstring Widen(std::string_view utf8);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view utf16);
// Text in the system's ANSI code page to UTF-8.
std::string AnsiToUtf8(std::string_view bytes);

// The text of a window (WM_GETTEXT), in UTF-8.
std::string WindowText(HWND window);

} // namespace velmoor::win32
