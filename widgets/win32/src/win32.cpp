// Text conversions between UTF-8 and the system's UTF-16.
#include "velmoor/widgets/win32.h"

#include <climits>

namespace velmoor::win32 {

std::wstring Widen(std::string_view utf8)
{
    std::wstring out;
    if (utf8.empty()) return out;
    // Converted in pieces below INT_MAX bytes; a piece ends before a lead byte.
    std::size_t done = 0;
    while (done < utf8.size()) {
        std::size_t n = std::min<std::size_t>(utf8.size() - done, INT_MAX / 2);
        if (done + n < utf8.size())
            while (n > 0 && (static_cast<unsigned char>(utf8[done + n]) & 0xC0) == 0x80) --n;
        const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data() + done, static_cast<int>(n), nullptr, 0);
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(units));
        MultiByteToWideChar(CP_UTF8, 0, utf8.data() + done, static_cast<int>(n), out.data() + at, units);
        done += n;
    }
    return out;
}

std::string Narrow(std::wstring_view utf16)
{
    std::string out;
    if (utf16.empty()) return out;
    std::size_t done = 0;
    while (done < utf16.size()) {
        std::size_t n = std::min<std::size_t>(utf16.size() - done, INT_MAX / 4);
        // A piece never ends between the two halves of a surrogate pair.
        if (done + n < utf16.size() && n > 0 && utf16[done + n - 1] >= 0xD800 && utf16[done + n - 1] <= 0xDBFF) --n;
        const int bytes =
            WideCharToMultiByte(CP_UTF8, 0, utf16.data() + done, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(bytes));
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
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), units);
    return Narrow(wide);
}

std::string WindowText(HWND window)
{
    const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT got = SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(got < 0 ? 0 : got));
    return Narrow(text);
}

} // namespace velmoor::win32
