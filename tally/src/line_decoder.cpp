#include "velmoor/tally/line_decoder.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmoor {
namespace {

using Byte = unsigned char;

constexpr bool isContinuation(Byte b) { return (b & 0xC0) == 0x80; }

// How many bytes a lead byte wants after it. Stray continuation bytes and
// 0xF8..0xFF want three, like a four-byte lead.
constexpr unsigned bytesNeeded(Byte b)
{
    if (b < 0x80) return 0;
    if (b < 0xC0) return 3;
    if (b < 0xE0) return 1;
    if (b < 0xF0) return 2;
    return 3;
}

constexpr bool isSpecial(Byte b) { return b >= 0x80 || b == 0 || b == '\n' || b == '\r'; }

// The first byte in [p, end) that is not plain ASCII text: a NUL, CR, LF or any
// byte from 0x80 up. Most files are long ASCII runs, so scan 16 bytes at a time.
const Byte* findSpecial(const Byte* p, const Byte* end)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, cr)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, lf), v));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && !isSpecial(*p)) ++p;
    return p;
}

// After a "?", decoding resumes at the first byte after the lead byte that is
// not a continuation byte, skipping at most `limit` bytes.
const Byte* skipContinuations(const Byte* p, const Byte* end, unsigned limit)
{
    while (limit > 0 && p < end && isContinuation(*p)) {
        ++p;
        --limit;
    }
    return p;
}

// Bytes left in [p, end) once every line break counts as the two bytes CR LF.
std::size_t normalisedLength(const Byte* p, const Byte* end)
{
    std::size_t n = 0;
    while (p < end) {
        if (*p == '\r') {
            n += 2;
            p += (p + 1 < end && p[1] == '\n') ? 2 : 1;
        } else {
            n += (*p == '\n') ? 2 : 1;
            ++p;
        }
    }
    return n;
}

} // namespace

void LineDecoder::endText()
{
    if (pieceNonEmpty_) sink_.lineEnd();
    pieceNonEmpty_ = false;
    finished_ = true;
}

std::size_t LineDecoder::decode(const char* data, std::size_t size, bool last)
{
    if (finished_) return size;
    const Byte* const begin = reinterpret_cast<const Byte*>(data);
    const Byte* const end = begin + size;
    const Byte* p = begin;
    const Byte* run = p; // start of bytes that go out unchanged

    auto flush = [&](const Byte* upto) {
        if (upto > run) {
            sink_.lineBytes(reinterpret_cast<const char*>(run), static_cast<std::size_t>(upto - run));
            pieceNonEmpty_ = true;
        }
    };
    auto emit = [&](const char* bytes, std::size_t n) {
        sink_.lineBytes(bytes, n);
        pieceNonEmpty_ = true;
    };
    auto lineBreak = [&] {
        sink_.lineEnd();
        pieceNonEmpty_ = false;
    };
    // A character that an overlong form spelled: U+0000 ends the text, CR and LF
    // break the line like the real bytes would, anything else is emitted in its
    // shortest form. Returns false when the text has ended.
    auto emitDecoded = [&](unsigned cp) {
        if (cp == 0) {
            endText();
            return false;
        }
        if (cp == '\n' || cp == '\r') {
            lineBreak();
        } else if (cp < 0x80) {
            const char c = static_cast<char>(cp);
            emit(&c, 1);
        } else {
            const char two[2] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
            emit(two, 2);
        }
        return true;
    };

    while (p < end) {
        p = findSpecial(p, end);
        if (p == end) break;
        const Byte b = *p;

        if (b == 0) {
            flush(p);
            endText();
            return size;
        }
        if (b == '\r' || b == '\n') {
            flush(p);
            if (b == '\r') {
                if (p + 1 == end && !last) return static_cast<std::size_t>(p - begin); // LF may follow
                p += (p + 1 < end && p[1] == '\n') ? 2 : 1;
            } else {
                ++p;
            }
            lineBreak();
            run = p;
            continue;
        }

        const unsigned need = bytesNeeded(b);
        const std::size_t avail = static_cast<std::size_t>(end - p - 1);
        if (avail < need) {
            flush(p);
            if (!last) return static_cast<std::size_t>(p - begin);
            // Too close to the end of the text: the lead byte and all after it are
            // dropped, unless line breaks (two bytes each) make up the difference,
            // in which case the sequence is simply ill-formed.
            if (normalisedLength(p + 1, end) < need) {
                endText();
                return size;
            }
            emit("?", 1);
            p = skipContinuations(p + 1, end, need);
            run = p;
            continue;
        }

        bool wellFormed = false;
        switch (need) {
        case 1:
            if (b >= 0xC0 && isContinuation(p[1])) {
                if (b >= 0xC2) {
                    p += 2;
                    continue;
                }
                flush(p);
                const unsigned cp = ((b & 0x1Fu) << 6) | (p[1] & 0x3Fu);
                p += 2;
                run = p;
                if (!emitDecoded(cp)) return size;
                continue;
            }
            break;
        case 2:
            if (isContinuation(p[1]) && isContinuation(p[2])) {
                const unsigned cp = ((b & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
                if (cp >= 0xD800 && cp <= 0xDFFF) break; // an encoded surrogate
                if (cp >= 0x800) {
                    p += 3;
                    continue;
                }
                flush(p);
                p += 3;
                run = p;
                if (!emitDecoded(cp)) return size;
                continue;
            }
            break;
        case 3:
            if (b >= 0xF0 && b <= 0xF7 && isContinuation(p[1]) && isContinuation(p[2]) && isContinuation(p[3])) {
                const unsigned cp = ((b & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) |
                                    (p[3] & 0x3Fu);
                wellFormed = cp >= 0x10000 && cp <= 0x10FFFF;
                if (wellFormed) {
                    p += 4;
                    continue;
                }
                // Overlong or beyond U+10FFFF: one "?" for all four bytes, so that
                // every line stays well-formed.
            }
            break;
        default:
            break;
        }
        flush(p);
        emit("?", 1);
        p = skipContinuations(p + 1, end, need);
        run = p;
    }

    flush(end);
    if (last) endText();
    return size;
}

void LineDecoder::decodeAll(std::string_view text, LineSink& sink)
{
    LineDecoder decoder(sink);
    decoder.decode(text.data(), text.size(), true);
}

} // namespace velmoor
