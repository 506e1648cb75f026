#pragma once
// The number of a record line of the common shape, decided with SSE2 over the
// last 16 bytes of the line at once: a name, the first comma, then a number
// field of digits only, or of digits with commas exactly every three digits
// from the right ("52,420", "1,234,567"). Such a field needs no trimming and no
// sign or base handling, and its commas simply go, so its value is that of its
// digits. Lines without a comma, and fields of commas only, are decided too.
// Every other line is left to the general extraction, which is exact for all.
#include "velmoor/tally/line_parse.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VELMOOR_RECORD_SHAPE 1
#endif

namespace velmoor::detail {

#if defined(VELMOOR_RECORD_SHAPE)

// True when decided, with the line's number (or kNoNumber) in `value`. The
// line is [begin, end), not empty; the 16 bytes before `end` and the 16 from
// `begin` must be readable, also where they lie outside the line.
inline bool commonRecordNumber(const char* begin, const char* end, std::int32_t& value)
{
    const std::ptrdiff_t len = end - begin;
    if (len > 32) return false;
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    // The 16 bytes from the line's start too: for a line of 17 to 32 bytes they
    // hold its first bytes, which the 16 before its end miss; a comma there
    // means a longer field. Lines vary in length from one to the next, so no
    // branch decides whether to look.
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
    // Bits for the bytes of the line among the 16 before its end, and for
    // those of its first bytes that these miss (shifts, not branches).
    const auto shortBy = static_cast<unsigned>(std::max<std::ptrdiff_t>(16 - len, 0));
    const auto longBy = static_cast<unsigned>(std::max<std::ptrdiff_t>(len - 16, 0));
    const unsigned inLine = (0xFFFFu << shortBy) & 0xFFFFu;
    const unsigned before = (1u << longBy) - 1u;
    const unsigned commas = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, comma))) & inLine;
    if ((static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(head, comma))) & before) != 0) return false;
    if (commas == 0) {
        value = kNoNumber; // no comma: an empty number field
        return true;
    }
    const int first = __builtin_ctz(commas);
    const unsigned field = inLine & ~((2u << first) - 1u);
    const __m128i digitVec =
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    const unsigned digits = static_cast<unsigned>(_mm_movemask_epi8(digitVec));
    if ((field & ~(digits | commas)) != 0) return false; // anything but digits and commas
    if ((field & digits) == 0) {
        value = kNoNumber; // commas only: nothing is left to convert
        return true;
    }
    const unsigned fieldCommas = field & commas;
    std::uint64_t factor;
    if (fieldCommas == 0) factor = 10000;                     // digits only: four digits a lane
    else if (fieldCommas == (field & 0x1111u)) factor = 1000; // a comma heads every lane: three digits a lane
    else return false;

    // The digit values of the field's digits, 0 for every other byte.
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i inField = _mm_cmpgt_epi8(index, _mm_set1_epi8(static_cast<char>(first)));
    const __m128i d = _mm_and_si128(_mm_sub_epi8(v, _mm_set1_epi8('0')), _mm_and_si128(digitVec, inField));
    // Pairs of bytes to two-digit values, then pairs of those to the value of
    // each lane of four bytes.
    const __m128i zero = _mm_setzero_si128();
    const __m128i tens = _mm_set1_epi32(0x0001000A);
    const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(d, zero), tens),
                                          _mm_madd_epi16(_mm_unpackhi_epi8(d, zero), tens));
    const __m128i lanes = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
    alignas(16) std::int32_t lane[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lane), lanes);
    const std::uint64_t n =
        ((static_cast<std::uint64_t>(lane[0]) * factor + static_cast<std::uint64_t>(lane[1])) * factor +
         static_cast<std::uint64_t>(lane[2])) *
            factor +
        static_cast<std::uint64_t>(lane[3]);
    if (n > 2147483647u) return false; // beyond the limit: the general path says so
    value = static_cast<std::int32_t>(n);
    return true;
}

#else

inline bool commonRecordNumber(const char*, const char*, std::int32_t&)
{
    return false;
}

#endif

} // namespace velmoor::detail
