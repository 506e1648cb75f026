// The report's texts, shared by every widget set.
#include "velmoor/form/report.h"

#include <cstdint>

namespace velmoor::form {

bool IsValidUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        int follow;
        std::uint32_t cp;
        if (b >= 0xC2 && b <= 0xDF) follow = 1, cp = b & 0x1F;
        else if (b >= 0xE0 && b <= 0xEF) follow = 2, cp = b & 0x0F;
        else if (b >= 0xF0 && b <= 0xF4) follow = 3, cp = b & 0x07;
        else return false;
        if (end - p <= follow) return false;
        for (int i = 1; i <= follow; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((follow == 2 && cp < 0x800) || (follow == 3 && cp < 0x10000)) return false; // longer than needed
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
        p += follow + 1;
    }
    return true;
}

std::string Latin1ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

std::string ReportMessage(std::string_view message, CodePageDecoder systemCodePage)
{
    std::string text = IsValidUtf8(message) || !systemCodePage ? std::string(message) : systemCodePage(message);
    if (!message.empty() && message.back() != '.') text += '.';
    return text;
}

std::string ReportText(std::string_view message, CodePageDecoder systemCodePage)
{
    return ReportMessage(message, systemCodePage) +
           "\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Abort to kill the program.";
}

std::string TitleFromProgramPath(std::string_view path)
{
    const auto slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(name);
}

} // namespace velmoor::form
