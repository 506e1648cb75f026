#pragma once
// JSON string literals in plain ASCII: non-ASCII characters as \uXXXX escapes
// (surrogate pairs above U+FFFF), controls escaped; bytes that are not UTF-8
// become U+FFFD.
#include "output.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmoor::cli {

// Any text, escaped as needed.
void writeJsonStringGeneral(Output& out, std::string_view utf8);

namespace detail {

#if !defined(__SSE2__)
// True when some byte of the word needs an escape: below 0x20, a quote, a
// backslash, or from 0x80 up. (The borrow of the "below" test can only mark
// bytes above one that is marked already, so the answer is exact.)
inline bool wordNeedsEscape(std::uint64_t w)
{
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t high = 0x8080808080808080u;
    auto hasZero = [](std::uint64_t x) { return (x - ones) & ~x & high; };
    return ((w & high) | ((w - 0x20 * ones) & ~w & high) | hasZero(w ^ (0x22 * ones)) | hasZero(w ^ (0x5C * ones))) !=
           0;
}

inline std::uint64_t load8(const char* p)
{
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}
#endif

#if defined(__SSE2__)
// Bits for the bytes of v that need an escape, as findEscape sees them.
inline int escapeMask(__m128i v)
{
    return _mm_movemask_epi8(
        _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')))));
}
inline __m128i load16(const char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

// For texts of 8 to 32 bytes: true when no byte needs an escape. Overlapping
// loads cover the text without reading past either end.
inline bool shortTextIsPlain(std::string_view s)
{
    const char* p = s.data();
    const std::size_t n = s.size();
#if defined(__SSE2__)
    if (n >= 16) return (escapeMask(load16(p)) | escapeMask(load16(p + n - 16))) == 0;
    // Two overlapping words in one vector.
    const __m128i words = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + n - 8)));
    return escapeMask(words) == 0;
#else
    if (n > 16 && (wordNeedsEscape(load8(p + 8)) || wordNeedsEscape(load8(p + n - 16)))) return false;
    return !wordNeedsEscape(load8(p)) && !wordNeedsEscape(load8(p + n - 8));
#endif
}

// Copies 8 to 32 bytes with overlapping fixed-size moves.
inline void copyShort(char* to, const char* from, std::size_t n)
{
    if (n >= 16) {
        std::memcpy(to, from, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    }
}

} // namespace detail

// The text as a JSON string, after the separator (", " between the strings
// of an array, or nothing).
inline void writeJsonString(Output& out, std::string_view utf8, std::string_view separator = {})
{
    // Most lines are short plain ASCII: one check over whole words, one copy.
    const std::size_t n = utf8.size();
    const std::size_t s = separator.size();
    if (n >= 8 && n <= 32 && s <= 2 && detail::shortTextIsPlain(utf8)) {
        if (char* to = out.spare(s + n + 2)) {
            if (s > 0) std::memcpy(to, separator.data(), 2);
            to[s] = '"';
            detail::copyShort(to + s + 1, utf8.data(), n);
            to[s + n + 1] = '"';
            out.advance(s + n + 2);
            return;
        }
    }
    out.write(separator);
    writeJsonStringGeneral(out, utf8);
}

} // namespace velmoor::cli
