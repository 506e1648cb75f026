#pragma once
// The texts of the error report that every widget set shows: the message with
// its full stop, the two instructions, and the title used before the program
// has set one.
#include <string>
#include <string_view>

namespace velmoor::form {

// Whether the bytes are well-formed UTF-8: shortest forms only, no
// surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// Converts text in a one-byte code page to UTF-8.
using CodePageDecoder = std::string (*)(std::string_view bytes);
// The ISO 8859-1 decoder: every byte is the character of that value.
std::string Latin1ToUtf8(std::string_view bytes);

// The message as the report shows it: the text itself when it is valid UTF-8,
// else the text decoded from the system's code page; then a "." when the text
// is not empty and its last byte is not "."; an empty message stays empty.
std::string ReportMessage(std::string_view message, CodePageDecoder systemCodePage = Latin1ToUtf8);

// The whole text of the report, in UTF-8: the message (see ReportMessage),
// then CR LF CR LF "Press OK to ignore and risk data corruption." CR LF
// "Press Abort to kill the program.".
std::string ReportText(std::string_view message, CodePageDecoder systemCodePage = Latin1ToUtf8);

// The title while the program has set none: the program file's name without
// its folder and without its last extension ("C:\x\velmoor.exe" gives
// "velmoor"). Both "/" and "\" separate folders.
std::string TitleFromProgramPath(std::string_view path);

} // namespace velmoor::form
