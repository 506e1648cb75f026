// The line model's decoder: line breaks, UTF-8 decoding, the zero cut and the
// end-of-text rule, in one pass over each chunk, to a sink or in place.
#include "velmoor/tally/line_decoder.h"

#include "cpu_features.h"
#include "velmoor/tally/fast_paths.h"

#include <cstring>

#if defined(VELMOOR_X86)
#include <immintrin.h>
#endif

namespace velmoor {
namespace {

using Byte = unsigned char;

constexpr bool isContinuation(Byte b)
{
    return (b & 0xC0) == 0x80;
}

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

constexpr bool isSpecial(Byte b)
{
    return b >= 0x80 || b == 0 || b == '\n' || b == '\r';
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

struct DecoderState {
    bool& pieceNonEmpty;
    bool& finished;
    bool atBreak; // the chunk ends just after an LF and more text follows it
};

// Lines handed to a sink, piece by piece.
struct SinkOut {
    LineSink& sink;
    void bytes(const Byte* from, const Byte* to)
    {
        sink.lineBytes(reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from));
    }
    void emit(const char* bytes, std::size_t n) { sink.lineBytes(bytes, n); }
    void lineEnd(const Byte*) { sink.lineEnd(); }
};

// Lines decoded in place. The write position w never passes the read
// position: every replacement is at most as long as the bytes it replaces, and
// each line starts afresh where its bytes lie, so an unchanged line is not
// moved at all.
struct InPlaceOut {
    Byte* lineStart;
    Byte* w;
    std::vector<LineSpan>& lines;
    bool compact; // the next line follows this one, rather than staying where it lies

    void bytes(const Byte* from, const Byte* to)
    {
        const auto n = static_cast<std::size_t>(to - from);
        if (w != from) moveDown(w, from, n);
        w += n;
    }
    // memmove to a lower address; the lengths of most lines without a call.
    static void moveDown(Byte* dst, const Byte* src, std::size_t n)
    {
        if (n >= 8 && n <= 16) {
            std::uint64_t a, b; // both halves are read before either is written
            std::memcpy(&a, src, 8);
            std::memcpy(&b, src + n - 8, 8);
            std::memcpy(dst, &a, 8);
            std::memcpy(dst + n - 8, &b, 8);
        } else if (n > 16 && n <= 32) {
            unsigned char a[16], b[16];
            std::memcpy(a, src, 16);
            std::memcpy(b, src + n - 16, 16);
            std::memcpy(dst, a, 16);
            std::memcpy(dst + n - 16, b, 16);
        } else {
            std::memmove(dst, src, n);
        }
    }
    void emit(const char* bytes, std::size_t n)
    {
        std::memcpy(w, bytes, n);
        w += n;
    }
    void lineEnd(const Byte* next)
    {
        lines.push_back({reinterpret_cast<const char*>(lineStart), reinterpret_cast<const char*>(w)});
        lineStart = w = compact ? w : const_cast<Byte*>(next);
    }
};

#if defined(VELMOOR_X86)
// The SSE2 baseline, 16 bytes at a time: a NUL, CR or LF compares equal, and
// every byte from 0x80 up has its top bit set, which movemask reads directly.
namespace sse2 {
constexpr std::ptrdiff_t kWidth = 16;
inline unsigned specialMask(const Byte* p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), v));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#include "line_decoder_core.inc"
} // namespace sse2

#if defined(VELMOOR_HAVE_AVX2_PATH)
VELMOOR_TARGET_AVX2_BEGIN
// The same, 32 bytes at a time, where the processor has AVX2.
namespace avx2 {
constexpr std::ptrdiff_t kWidth = 32;
inline unsigned specialMask(const Byte* p)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hit = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_setzero_si256()), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r'))),
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')), v));
    return static_cast<unsigned>(_mm256_movemask_epi8(hit));
}
#include "line_decoder_core.inc"
} // namespace avx2
VELMOOR_TARGET_AVX2_END
#endif

#else
// Other processors: a byte at a time.
namespace sse2 {
constexpr std::ptrdiff_t kWidth = 1 << 30; // never a whole vector
inline unsigned specialMask(const Byte*)
{
    return 0;
}
#include "line_decoder_core.inc"
} // namespace sse2
#endif

template <class Out>
std::size_t decodeChunk(DecoderState st, const Byte* begin, std::size_t size, bool last, Out& out)
{
#if defined(VELMOOR_HAVE_AVX2_PATH)
    if (fastPathsEnabled() && detail::cpuHasAvx2()) return avx2::decodeCore(st, begin, size, last, out);
#endif
    return sse2::decodeCore(st, begin, size, last, out);
}

} // namespace

template <class Out>
std::size_t LineDecoder::run(const char* data, std::size_t size, bool last, Out& out)
{
    if (finished_) return size;
    return decodeChunk(DecoderState{pieceNonEmpty_, finished_, false}, reinterpret_cast<const Byte*>(data), size, last,
                       out);
}

std::size_t LineDecoder::decode(const char* data, std::size_t size, bool last)
{
    SinkOut out{*sink_};
    return run(data, size, last, out);
}

std::size_t LineDecoder::decodeInPlace(char* data, std::size_t size, std::size_t pending, bool last,
                                       std::vector<LineSpan>& lines, bool compact, bool atBreak)
{
    auto* const base = reinterpret_cast<Byte*>(data);
    InPlaceOut out{base, base + pending, lines, compact};
    std::size_t used = size;
    if (!finished_) {
        used = pending + decodeChunk(DecoderState{pieceNonEmpty_, finished_, atBreak && !last}, base + pending,
                                     size - pending, last, out);
    }
    pendingBegin_ = reinterpret_cast<const char*>(out.lineStart);
    pendingEnd_ = reinterpret_cast<const char*>(out.w);
    return used;
}

void LineDecoder::decodeAll(std::string_view text, LineSink& sink)
{
    LineDecoder decoder(sink);
    decoder.decode(text.data(), text.size(), true);
}

} // namespace velmoor
