// The text pane's store on a text of 10,000,000 record lines of about 18
// bytes: what an edit costs at the start, in the middle and at the end, a
// UTF-16 offset and its way back, appending and building line by line,
// reading every line in turn, and the bytes the text holds. Only the store's
// public operations are used, so that the same program measures any layout.
#include "velmoor/pane/pane_text.h"
#include "velmoor/pane/utf16.h"
#include "velmoor/tally/line_decoder.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using velmoor::PaneText;
using Pos = PaneText::Pos;

// VELMOOR_BENCH_PANE_LINES overrides the line count for a quick look.
std::int64_t lineCount()
{
    static const std::int64_t n = [] {
        const char* env = std::getenv("VELMOOR_BENCH_PANE_LINES");
        return env ? std::max<std::int64_t>(std::atoll(env), 16) : std::int64_t{10'000'000};
    }();
    return n;
}

// Record lines like "Alabama,52,420" with varying names and numbers.
std::vector<std::string> recordLines(std::int64_t n)
{
    static const char* const names[] = {"Alabama", "Connecticut", "Montana", "Ohio", "New Hampshire", "Utah"};
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(n));
    std::uint32_t x = 12345;
    for (std::int64_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        std::string line = names[x % 6];
        line += ',';
        line += std::to_string(x % 1000);
        line += ',';
        line += std::to_string(100 + (x >> 8) % 900);
        lines.push_back(std::move(line));
    }
    return lines;
}

const std::vector<std::string>& lines()
{
    static const std::vector<std::string> l = recordLines(lineCount());
    return l;
}

// The same lines as a file's bytes, LF after each.
const std::string& fileBytes()
{
    static const std::string f = [] {
        std::string s;
        for (const std::string& l : lines()) {
            s += l;
            s += '\n';
        }
        return s;
    }();
    return f;
}

// One text of all the lines, shared by the edit and query benchmarks; every
// edit benchmark leaves it as it found it.
PaneText& sharedText()
{
    static PaneText* t = [] {
        auto* text = new PaneText;
        for (const std::string& l : lines()) text->appendLine(l);
        return text;
    }();
    return *t;
}

std::int64_t pieceAt(int where)
{
    const std::int64_t n = lineCount();
    return where == 0 ? 0 : where == 1 ? n / 2 : n - 1;
}

const char* whereName(int where)
{
    return where == 0 ? "start" : where == 1 ? "middle" : "end";
}

// ---- edits ------------------------------------------------------------------

enum Edit { kInsertChars, kEraseChars, kInsertBreak, kEraseBreak };

// Each iteration times one edit and undoes it untimed (or prepares it
// untimed), so that the text stays the same from one iteration to the next.
void BM_Edit(benchmark::State& state)
{
    const auto edit = static_cast<Edit>(state.range(0));
    const int where = static_cast<int>(state.range(1));
    PaneText& t = sharedText();
    const std::int64_t p = pieceAt(where);
    const Pos at{p, 2};
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        Clock::time_point a, b;
        switch (edit) {
        case kInsertChars:
            a = Clock::now();
            t.insert(at, "xyz");
            b = Clock::now();
            t.erase(at, {p, 5});
            break;
        case kEraseChars:
            t.insert(at, "xyz");
            a = Clock::now();
            t.erase(at, {p, 5});
            b = Clock::now();
            break;
        case kInsertBreak:
            a = Clock::now();
            t.insert(at, "\r\n");
            b = Clock::now();
            t.erase(at, {p + 1, 0});
            break;
        case kEraseBreak:
            t.insert(at, "\r\n");
            a = Clock::now();
            t.erase(at, {p + 1, 0});
            b = Clock::now();
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(b - a).count());
    }
    static const char* const names[] = {"insert_chars", "erase_chars", "insert_break", "erase_break"};
    state.SetLabel(std::string(names[edit]) + " at the " + whereName(where));
}
BENCHMARK(BM_Edit)
    ->ArgsProduct({{kInsertChars, kEraseChars, kInsertBreak, kEraseBreak}, {0, 1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// ---- UTF-16 offsets -----------------------------------------------------------

void BM_Utf16OffsetIn(benchmark::State& state)
{
    const int where = static_cast<int>(state.range(0));
    const PaneText& t = sharedText();
    const Pos at{pieceAt(where), 3};
    for (auto _ : state) benchmark::DoNotOptimize(velmoor::utf16OffsetIn(t, at));
    state.SetLabel(whereName(where));
}
BENCHMARK(BM_Utf16OffsetIn)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_PositionAtUtf16In(benchmark::State& state)
{
    const int where = static_cast<int>(state.range(0));
    const PaneText& t = sharedText();
    const std::int64_t offset = velmoor::utf16OffsetIn(t, {pieceAt(where), 3});
    for (auto _ : state) benchmark::DoNotOptimize(velmoor::positionAtUtf16In(t, offset));
    state.SetLabel(whereName(where));
}
BENCHMARK(BM_PositionAtUtf16In)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_Utf16LengthOf(benchmark::State& state)
{
    const PaneText& t = sharedText();
    for (auto _ : state) benchmark::DoNotOptimize(velmoor::utf16LengthOf(t));
}
BENCHMARK(BM_Utf16LengthOf)->Unit(benchmark::kMicrosecond);

// The first UTF-16 question after a load, when nothing of the text has been
// counted yet.
void BM_Utf16FirstAfterLoad(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        PaneText t;
        for (const std::string& l : lines()) t.appendLine(l);
        const auto a = Clock::now();
        benchmark::DoNotOptimize(velmoor::utf16OffsetIn(t, {t.pieceCount() - 1, 0}));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - a).count());
    }
}
BENCHMARK(BM_Utf16FirstAfterLoad)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

// A UTF-16 offset at the end and its way back right after an edit at the
// start, as a screen reader asks after each keystroke.
void BM_EditThenUtf16(benchmark::State& state)
{
    PaneText& t = sharedText();
    const Pos last{t.pieceCount() - 2, 3};
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        t.insert({0, 2}, "xyz");
        const auto a = Clock::now();
        const std::int64_t offset = velmoor::utf16OffsetIn(t, last);
        benchmark::DoNotOptimize(velmoor::positionAtUtf16In(t, offset));
        const auto b = Clock::now();
        t.erase({0, 2}, {0, 5});
        state.SetIterationTime(std::chrono::duration<double>(b - a).count());
    }
}
BENCHMARK(BM_EditThenUtf16)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- whole texts ------------------------------------------------------------------

// The time a line of appending every line to an empty text: without a
// reservation (the buffers grow as they fill), and reserved as the pane
// reserves for its report, from the size of the source pane's text.
void BM_AppendLine(benchmark::State& state)
{
    const auto& all = lines();
    const bool reserved = state.range(0) == 1;
    const std::size_t bytes = fileBytes().size() - all.size();
    for (auto _ : state) {
        PaneText t;
        if (reserved) t.reserve(bytes + 4 * all.size() + 4096, all.size() + 16);
        for (const std::string& l : all) t.appendLine(l);
        benchmark::DoNotOptimize(t.pieceCount());
    }
    state.counters["per_line"] = benchmark::Counter(
        static_cast<double>(all.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AppendLine)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// The load's path: the line model's decoder feeding the text, reserved as the
// pane reserves for a file of that size.
void BM_BuildThroughDecoder(benchmark::State& state)
{
    const std::string& file = fileBytes();
    for (auto _ : state) {
        PaneText t;
        t.build();
        t.reserve(file.size() + 4096, file.size() / 16 + 1024);
        velmoor::LineDecoder::decodeAll(file, t);
        t.finishBuild();
        benchmark::DoNotOptimize(t.pieceCount());
    }
    state.counters["per_line"] =
        benchmark::Counter(static_cast<double>(lines().size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildThroughDecoder)->Unit(benchmark::kMillisecond);

// Every line read in turn, as a fetch loop or a paint of many rows reads them.
void BM_ReadSequential(benchmark::State& state)
{
    const PaneText& t = sharedText();
    for (auto _ : state) {
        std::size_t sum = 0;
        const std::int64_t n = t.lineCount();
        for (std::int64_t i = 0; i < n; ++i) sum += t.piece(i).size();
        benchmark::DoNotOptimize(sum);
    }
    state.counters["per_line"] =
        benchmark::Counter(static_cast<double>(t.lineCount()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadSequential)->Unit(benchmark::kMillisecond);

// The whole text as one string with CR LF breaks, as a copy of everything
// takes it.
void BM_WholeText(benchmark::State& state)
{
    const PaneText& t = sharedText();
    for (auto _ : state) benchmark::DoNotOptimize(t.text().size());
    state.counters["per_line"] =
        benchmark::Counter(static_cast<double>(t.lineCount()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WholeText)->Unit(benchmark::kMillisecond);

// Lines read at random places, as jumps of the view read them.
void BM_ReadRandom(benchmark::State& state)
{
    const PaneText& t = sharedText();
    const std::int64_t n = t.lineCount();
    std::uint64_t x = 88172645463325252ull;
    for (auto _ : state) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        benchmark::DoNotOptimize(t.piece(static_cast<std::int64_t>(x % static_cast<std::uint64_t>(n))).size());
    }
}
BENCHMARK(BM_ReadRandom);

// The heap a text of all the lines holds (glibc's count of bytes in use,
// mapped blocks included), built both ways; the text's own bytes for scale.
std::size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_Memory(benchmark::State& state)
{
    const bool throughDecoder = state.range(0) == 1;
    const std::string& file = fileBytes();
    std::size_t held = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        PaneText t;
        if (throughDecoder) {
            t.build();
            t.reserve(file.size() + 4096, file.size() / 16 + 1024);
            velmoor::LineDecoder::decodeAll(file, t);
            t.finishBuild();
        } else {
            for (const std::string& l : lines()) t.appendLine(l);
        }
        held = heapInUse() - before;
        benchmark::DoNotOptimize(t.pieceCount());
    }
    const double n = static_cast<double>(lines().size());
    const double bytes = static_cast<double>(file.size() - lines().size());
    state.counters["held_MB"] = static_cast<double>(held) / 1e6;
    state.counters["text_MB"] = bytes / 1e6;
    state.counters["over_text_per_line"] = (static_cast<double>(held) - bytes) / n;
    state.SetLabel(throughDecoder ? "decoder, reserved as the pane reserves" : "appendLine, no reservation");
}
BENCHMARK(BM_Memory)->DenseRange(0, 1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
