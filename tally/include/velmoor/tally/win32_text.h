#pragma once
// The conversions between the program's UTF-8 text and the system's UTF-16
// text on Windows (and from the system's ANSI code page), for every part of
// the program that talks to the system. Built on Windows only.
#include <optional>
#include <string>
#include <string_view>

namespace velmoor::win32 {

// UTF-8 to UTF-16; an ill-formed sequence becomes U+FFFD.
std::wstring Widen(std::string_view utf8);
// UTF-8 to UTF-16, none when the bytes are not well-formed UTF-8 (for names,
// where a replaced character would name another file).
std::optional<std::wstring> WidenExactly(std::string_view utf8);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view utf16);
// Text in the system's ANSI code page to UTF-8.
std::string AnsiToUtf8(std::string_view bytes);

} // namespace velmoor::win32
