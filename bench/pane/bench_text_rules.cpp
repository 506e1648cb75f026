// The pane core's text rules on long lines: a caret step and a word step in
// the middle of a 64 MB line of words, of one 64 MB word and of a 64 MB run
// of ideographs (the run is one word, so its step reads it all), the double
// click's word there, a walk of every cluster and word boundary of a line of
// mixed text, and building the character tables on first use.
#include "velmoor/pane/text_rules.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

namespace rules = velmoor::text_rules;

constexpr std::size_t kLongLine = 64u << 20;

const std::string& wordsLine()
{
    static const std::string s = [] {
        std::string t;
        t.reserve(kLongLine);
        while (t.size() < kLongLine) t += "Alabama, 52.420 can't stop ";
        return t;
    }();
    return s;
}

const std::string& oneWordLine()
{
    static const std::string s(kLongLine, 'x');
    return s;
}

const std::string& ideographLine()
{
    static const std::string s = [] {
        std::string t;
        t.reserve(kLongLine);
        while (t.size() < kLongLine) t += "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x82\xAB";
        return t;
    }();
    return s;
}

const std::string& lineOf(int which)
{
    return which == 0 ? wordsLine() : which == 1 ? oneWordLine() : ideographLine();
}

// The middle of a line, at a character's start.
std::size_t middleOf(const std::string& s)
{
    std::size_t at = s.size() / 2;
    while ((static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
    return at;
}

// Arg: 0 a line of words, 1 one long word, 2 a run of ideographs.
void BM_CaretStepInTheMiddle(benchmark::State& state)
{
    const std::string& s = lineOf(static_cast<int>(state.range(0)));
    const std::size_t at = middleOf(s);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rules::nextGraphemeBoundary(s, at));
        benchmark::DoNotOptimize(rules::previousGraphemeBoundary(s, at));
    }
}
BENCHMARK(BM_CaretStepInTheMiddle)->Arg(0)->Arg(1)->Arg(2);

void BM_WordStepInTheMiddle(benchmark::State& state)
{
    const std::string& s = lineOf(static_cast<int>(state.range(0)));
    const std::size_t at = middleOf(s);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rules::nextWordStop(s, at));
        benchmark::DoNotOptimize(rules::previousWordStop(s, at));
    }
}
BENCHMARK(BM_WordStepInTheMiddle)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_DoubleClickWordInTheMiddle(benchmark::State& state)
{
    const std::string& s = lineOf(static_cast<int>(state.range(0)));
    const std::size_t at = middleOf(s);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rules::wordAt(s, at));
        benchmark::DoNotOptimize(rules::wordWithBlanksAt(s, at));
    }
}
BENCHMARK(BM_DoubleClickWordInTheMiddle)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Every boundary of a 1 MB line of mixed text; bytes_per_second.
void BM_WalkAllBoundaries(benchmark::State& state)
{
    std::string s;
    while (s.size() < (1u << 20))
        s +=
            "Caf\xC3\xA9 na\xC3\xAFve \xF0\x9F\x98\x80 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 3.14 \xE6\xBC\xA2\xE5\xAD\x97 ";
    const bool words = state.range(0) == 1;
    for (auto _ : state) {
        std::size_t n = 0;
        for (std::size_t at = 0; at < s.size(); ++n)
            at = words ? rules::nextWordBoundary(s, at, rules::WordRules::Editing) : rules::nextGraphemeBoundary(s, at);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_WalkAllBoundaries)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
