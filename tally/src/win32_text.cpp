// UTF-8 and UTF-16 on Windows, through the system's own conversions. Texts of
// any length are converted in pieces below the API's int limit; a piece never
// ends inside a UTF-8 sequence or between the halves of a surrogate pair.
#include "velmoor/tally/win32_text.h"

#include "velmoor/tally/win32_api.h"

#include <algorithm>
#include <climits>

namespace velmoor::win32 {
namespace {

// How many bytes from `done` the next piece of UTF-8 takes.
std::size_t utf8Piece(std::string_view utf8, std::size_t done)
{
    std::size_t n = std::min<std::size_t>(utf8.size() - done, INT_MAX / 2);
    const std::size_t most = n;
    if (done + n < utf8.size())
        while (n > 0 && (static_cast<unsigned char>(utf8[done + n]) & 0xC0) == 0x80) --n;
    // Nothing but continuation bytes: they are stray ones, and the piece takes them all.
    return n > 0 ? n : most;
}

// Appends the UTF-16 form of the UTF-8 piece; false when `flags` asks for
// well-formed input and the piece is not.
bool appendWide(std::wstring& out, const char* piece, std::size_t bytes, DWORD flags)
{
    const int units = MultiByteToWideChar(CP_UTF8, flags, piece, static_cast<int>(bytes), nullptr, 0);
    if (units <= 0) return false;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(units));
    return MultiByteToWideChar(CP_UTF8, flags, piece, static_cast<int>(bytes), out.data() + at, units) == units;
}

} // namespace

std::wstring Widen(std::string_view utf8)
{
    std::wstring out;
    for (std::size_t done = 0; done < utf8.size();) {
        const std::size_t n = utf8Piece(utf8, done);
        appendWide(out, utf8.data() + done, n, 0);
        done += n;
    }
    return out;
}

std::optional<std::wstring> WidenExactly(std::string_view utf8)
{
    std::wstring out;
    for (std::size_t done = 0; done < utf8.size();) {
        const std::size_t n = utf8Piece(utf8, done);
        if (n == 0 || !appendWide(out, utf8.data() + done, n, MB_ERR_INVALID_CHARS)) return std::nullopt;
        done += n;
    }
    return out;
}

std::string Narrow(std::wstring_view utf16)
{
    std::string out;
    std::size_t done = 0;
    while (done < utf16.size()) {
        std::size_t n = std::min<std::size_t>(utf16.size() - done, INT_MAX / 4);
        if (done + n < utf16.size() && n > 0 && utf16[done + n - 1] >= 0xD800 && utf16[done + n - 1] <= 0xDBFF) --n;
        const int bytes =
            WideCharToMultiByte(CP_UTF8, 0, utf16.data() + done, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(bytes > 0 ? bytes : 0));
        if (bytes > 0)
            WideCharToMultiByte(CP_UTF8, 0, utf16.data() + done, static_cast<int>(n), out.data() + at, bytes, nullptr,
                                nullptr);
        done += n;
    }
    return out;
}

std::string AnsiToUtf8(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > INT_MAX / 2) return std::string(bytes);
    const int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
    if (units > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), units);
    return Narrow(wide);
}

} // namespace velmoor::win32
