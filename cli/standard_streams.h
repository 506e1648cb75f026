#pragma once
// The runner's contact with its process: the arguments as UTF-8, and raw
// writes to standard output and standard error. One implementation per
// system (standard_streams_posix.cpp, standard_streams_win32.cpp).
#include <cstddef>
#include <string>
#include <vector>

namespace velmoor::cli {

constexpr int kStdout = 1;
constexpr int kStderr = 2;

// Puts the standard streams into the state the runner writes in: bytes pass
// unchanged (no line break translation). Call once, before any output.
void prepareStandardStreams();

// The command-line arguments after the program name, as UTF-8.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// True when the stream is shown to a person (a terminal or a console), so that
// control characters should be made visible instead of being sent.
bool isTerminal(int stream);

// Writes all the bytes (UTF-8 text or anything else) to the stream; false when
// a write failed (a closed pipe, a full disk). On a console the text appears
// as the characters it spells.
bool writeAll(int stream, const char* data, std::size_t size);

// Why the last failed write failed, as a short phrase for a message
// ("No space left on device"); the same phrase on every system.
std::string writeFailureReason();

} // namespace velmoor::cli
