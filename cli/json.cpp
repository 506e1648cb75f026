// JSON string literals of the runner's --json output.
#include "json.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmoor::cli {
namespace {

const char kHex[] = "0123456789abcdef";

void writeEscape(Output& out, unsigned unit)
{
    const char e[6] = {'\\',           'u', kHex[(unit >> 12) & 15], kHex[(unit >> 8) & 15], kHex[(unit >> 4) & 15],
                       kHex[unit & 15]};
    out.write({e, 6});
}

bool needsEscape(unsigned char c)
{
    return c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
}

// The first position at or after i whose byte needs an escape, or s.size().
// Most lines are plain ASCII, so look at 16 bytes at a time: a signed compare
// below 0x20 catches the controls and every byte from 0x80 up at once.
std::size_t findEscape(std::string_view s, std::size_t i)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    for (; s.size() - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i hit = _mm_or_si128(_mm_cmplt_epi8(v, space),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    while (i < s.size() && !needsEscape(p[i])) ++i;
    return i;
}

// Length of the well-formed UTF-8 sequence at s[i], or 0.
std::size_t sequenceLength(std::string_view s, std::size_t i, unsigned& cp)
{
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t len;
    unsigned min;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2, cp = b & 0x1Fu, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, cp = b & 0x0Fu, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, cp = b & 0x07u, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

} // namespace

void writeJsonStringGeneral(Output& out, std::string_view s)
{
    out.put('"');
    std::size_t run = 0;
    for (std::size_t i = findEscape(s, 0); i < s.size(); i = findEscape(s, i)) {
        const auto c = static_cast<unsigned char>(s[i]);
        out.write(s.substr(run, i - run));
        if (c < 0x80) {
            switch (c) {
            case '"':
                out.write("\\\"");
                break;
            case '\\':
                out.write("\\\\");
                break;
            case '\n':
                out.write("\\n");
                break;
            case '\r':
                out.write("\\r");
                break;
            case '\t':
                out.write("\\t");
                break;
            case '\b':
                out.write("\\b");
                break;
            case '\f':
                out.write("\\f");
                break;
            default:
                writeEscape(out, c);
                break;
            }
            ++i;
        } else {
            unsigned cp = 0;
            const std::size_t len = sequenceLength(s, i, cp);
            if (len == 0) {
                writeEscape(out, 0xFFFD);
                ++i;
            } else if (cp >= 0x10000) {
                cp -= 0x10000;
                writeEscape(out, 0xD800 + (cp >> 10));
                writeEscape(out, 0xDC00 + (cp & 0x3FF));
                i += len;
            } else {
                writeEscape(out, cp);
                i += len;
            }
        }
        run = i;
    }
    out.write(s.substr(run));
    out.put('"');
}

} // namespace velmoor::cli
