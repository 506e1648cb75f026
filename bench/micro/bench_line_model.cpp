// The line model on texts held in memory: bytes decoded per second.
#include "velmoor/tally/line_decoder.h"
#include "velmoor/tally/line_store.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

using velmoor::LineDecoder;

constexpr std::size_t kTextSize = 8u << 20;

// Counts what the decoder delivers, so that only decoding is measured.
class CountingSink final : public velmoor::LineSink {
public:
    void lineBytes(const char*, std::size_t size) override { bytes += size; }
    void lineEnd() override { ++lines; }
    std::uint64_t bytes = 0;
    std::uint64_t lines = 0;
};

// Record lines of plain ASCII, LF breaks.
std::string asciiText()
{
    std::mt19937 rng(1);
    std::string t;
    while (t.size() < kTextSize) {
        t += "Connecticut,";
        t += std::to_string(rng() % 10000000);
        t += '\n';
    }
    return t;
}

// Names in several scripts (2-, 3- and 4-byte characters), CR LF breaks.
std::string mixedUtf8Text()
{
    static const char* const names[] = {"Montr\xc3\xa9"
                                        "al",
                                        "\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0", "\xe6\x9d\xb1\xe4\xba\xac",
                                        "\xf0\x9f\x8c\x8a Surf", "Z\xc3\xbcrich"};
    std::mt19937 rng(2);
    std::string t;
    while (t.size() < kTextSize) {
        t += names[rng() % 5];
        t += ',';
        t += std::to_string(rng() % 10000000);
        t += "\r\n";
    }
    return t;
}

// Random bytes: mostly ill-formed sequences, stray continuation bytes and lone
// CRs. No NUL, and no lead bytes that could spell U+0000 in an overlong form
// (0xC0, 0xC1, 0xE0), since that would end the text early.
std::string brokenText()
{
    std::mt19937 rng(3);
    std::string t(kTextSize, ' ');
    for (auto& c : t) {
        unsigned b = rng() & 0xFF;
        if (b == 0) b = 1;
        if (b == 0xC0 || b == 0xC1 || b == 0xE0) b = 0xC2;
        c = static_cast<char>(b);
    }
    return t;
}

template <typename Sink>
void decodeLoop(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        Sink sink;
        LineDecoder::decodeAll(text, sink);
        benchmark::DoNotOptimize(sink);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_DecodeAscii(benchmark::State& s)
{
    decodeLoop<CountingSink>(s, asciiText());
}
void BM_DecodeMixedUtf8(benchmark::State& s)
{
    decodeLoop<CountingSink>(s, mixedUtf8Text());
}
void BM_DecodeBroken(benchmark::State& s)
{
    decodeLoop<CountingSink>(s, brokenText());
}
// The same with the lines kept, as a whole-file load keeps them.
void BM_DecodeAsciiIntoStore(benchmark::State& s)
{
    decodeLoop<velmoor::LineStore>(s, asciiText());
}

// Decoding in read-sized chunks, the way a file is fed in.
void BM_DecodeAsciiChunked(benchmark::State& state)
{
    const std::string text = asciiText();
    const auto chunk = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        CountingSink sink;
        LineDecoder decoder(sink);
        std::string carry;
        for (std::size_t pos = 0; pos < text.size(); pos += chunk) {
            carry.append(text, pos, chunk);
            const bool last = pos + chunk >= text.size();
            const std::size_t used = decoder.decode(carry.data(), carry.size(), last);
            carry.erase(0, used);
        }
        benchmark::DoNotOptimize(sink);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

} // namespace

BENCHMARK(BM_DecodeAscii);
BENCHMARK(BM_DecodeMixedUtf8);
BENCHMARK(BM_DecodeBroken);
BENCHMARK(BM_DecodeAsciiIntoStore);
BENCHMARK(BM_DecodeAsciiChunked)->Arg(64 << 10)->Arg(1 << 20);
