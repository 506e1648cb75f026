// The runner's standard streams and arguments on Windows. Output goes to the
// stream's handle unchanged (no CR LF translation), so a pipe or a file gets
// exactly the bytes the runner makes on every system; a console is given the
// text as UTF-16, so that every character shows whatever the console's code
// page. Arguments are taken in UTF-16 from the system and turned into UTF-8.
#include "standard_streams.h"

#include "velmoor/tally/win32_api.h"
#include "velmoor/tally/win32_text.h"

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <string>

namespace velmoor::cli {
namespace {

DWORD gWriteError = 0; // GetLastError() of the last failed write

HANDLE handleOf(int stream)
{
    return ::GetStdHandle(stream == kStderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
}

bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

// How many bytes at the end of the text begin a UTF-8 sequence that the text
// does not complete; they wait for the next write.
std::size_t incompleteTail(const char* data, std::size_t size)
{
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto c = static_cast<unsigned char>(data[size - back]);
        if ((c & 0xC0) == 0x80) continue; // a continuation byte: look further back
        const std::size_t needs = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return needs > back ? back : 0;
    }
    return 0;
}

bool writeToFile(HANDLE handle, const char* data, std::size_t size)
{
    constexpr std::size_t kMost = std::size_t{1} << 30;
    while (size > 0) {
        DWORD written = 0;
        if (!::WriteFile(handle, data, static_cast<DWORD>(size < kMost ? size : kMost), &written, nullptr)) {
            gWriteError = ::GetLastError();
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool writeToConsole(HANDLE handle, std::string& carry, const char* data, std::size_t size)
{
    std::string text = std::move(carry);
    text.append(data, size);
    const std::size_t keep = incompleteTail(text.data(), text.size());
    carry.assign(text, text.size() - keep, keep);
    text.resize(text.size() - keep);
    // In pieces, so that neither the conversion nor the console gets too much at once.
    constexpr std::size_t kPiece = 16384;
    std::wstring wide;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.size() - at > kPiece ? at + kPiece : text.size();
        if (end < text.size()) end -= incompleteTail(text.data() + at, end - at);
        wide = win32::Widen(std::string_view(text.data() + at, end - at));
        const wchar_t* p = wide.data();
        DWORD left = static_cast<DWORD>(wide.size());
        while (left > 0) {
            DWORD written = 0;
            if (!::WriteConsoleW(handle, p, left, &written, nullptr) || written == 0) {
                gWriteError = ::GetLastError();
                return false;
            }
            p += written;
            left -= written;
        }
        at = end;
    }
    return true;
}

} // namespace

void prepareStandardStreams()
{
    // The runner writes through the handles, but anything written through the
    // C runtime must not be translated either.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

std::vector<std::string> utf8Arguments(int, char**)
{
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return args;
    for (int i = 1; i < count; ++i) args.push_back(win32::Narrow(wide[i]));
    ::LocalFree(wide);
    return args;
}

bool isTerminal(int stream)
{
    return isConsole(handleOf(stream));
}

bool writeAll(int stream, const char* data, std::size_t size)
{
    static std::string carry[3]; // per stream: the start of a character cut off by the last write
    const HANDLE handle = handleOf(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return size == 0;
    if (isConsole(handle)) return writeToConsole(handle, carry[stream == kStderr ? 2 : 1], data, size);
    return writeToFile(handle, data, size);
}

std::string writeFailureReason()
{
    // The phrases of the POSIX runner, so that both say the same.
    switch (gWriteError) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "No space left on device";
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return "Broken pipe";
    default:
        return gWriteError == 0 ? std::string("Input/output error")
                                : "Input/output error (system error " + std::to_string(gWriteError) + ")";
    }
}

} // namespace velmoor::cli
