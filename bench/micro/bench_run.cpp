// One whole tally run on a generated file: with the source held in a line
// store pane (as the window holds it), streamed through the tally, and the
// runner's two runs: streamed (its default output) and held (--json).
#include "velmoor/tally/forward_source_pane.h"
#include "velmoor/tally/held_run.h"
#include "velmoor/tally/line_store_pane.h"
#include "velmoor/tally/parallel.h"
#include "velmoor/tally/pane_tally.h"
#include "velmoor/tally/streamed_run.h"
#include "velmoor/tally/tally.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Each run allocates its buffers afresh (a read buffer, a report buffer) and
// frees them at its end, where glibc hands the pages back to the system; the
// next run would fault them in again. That is a start-up cost, which the
// whole-process comparison measures; here it is kept out, so that the time a
// line is the work on the lines alone.
[[maybe_unused]] const bool kWarmHeap = [] {
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
#endif
    return true;
}();

using namespace velmoor;

// Record lines of the shipped example's shape with 2% comments and 1% blanks;
// one file per size, removed when the program ends.
class BenchFiles {
public:
    ~BenchFiles()
    {
        for (const auto& [lines, path] : files_) std::filesystem::remove(path);
    }
    const std::string& get(std::int64_t lines)
    {
        auto it = files_.find(lines);
        if (it != files_.end()) return it->second;
        const auto path = (std::filesystem::temp_directory_path() /
                           ("velmoor-bench-" + std::to_string(::getpid()) + "-" + std::to_string(lines) + ".txt"))
                              .string();
        std::mt19937 rng(4);
        std::ofstream out(path, std::ios::binary);
        for (std::int64_t i = 0; i < lines; ++i) {
            const unsigned r = rng() % 100;
            if (r < 2) {
                out << "* comment " << i << ", a note\n";
            } else if (r < 3) {
                out << '\n';
            } else {
                const unsigned v = rng() % 10000000;
                char buf[32];
                if (v >= 1000000)
                    std::snprintf(buf, sizeof buf, "%u,%03u,%03u", v / 1000000, v / 1000 % 1000, v % 1000);
                else if (v >= 1000) std::snprintf(buf, sizeof buf, "%u,%03u", v / 1000, v % 1000);
                else std::snprintf(buf, sizeof buf, "%u", v);
                out << "Connecticut," << buf << '\n';
            }
        }
        return files_.emplace(lines, path).first->second;
    }

private:
    std::map<std::int64_t, std::string> files_;
};

BenchFiles& files()
{
    static BenchFiles f;
    return f;
}

// An output pane that only counts what it is given, as printing to /dev/null would.
class CountingPane final : public Pane {
public:
    void setWordWrapOff() override {}
    void loadFromFile(const std::string&) override {}
    std::int64_t lineCount() const override { return lines; }
    std::string_view lineAt(std::int64_t) const override { return {}; }
    void clear() override { lines = bytes = 0; }
    void appendLine(std::string_view text) override
    {
        ++lines;
        bytes += static_cast<std::int64_t>(text.size());
    }
    std::int64_t lines = 0, bytes = 0;
};

// Both panes held whole, as --json and the window hold them.
struct StoredRun {
    LineStorePane source, output;
    TextLabel total;
    PaneTally tally{source, output, total};
};

// The source streamed, the report only counted.
struct StreamedRun {
    CountingPane output;
    ForwardSourcePane source{[this](std::string_view t) { output.appendLine(t); }};
    TextLabel total;
    PaneTally tally{source, output, total};
};

// Bytes and lines a second, for a run of the whole file each iteration.
void setProcessed(benchmark::State& state, const std::string& path)
{
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <typename T>
void runLoop(benchmark::State& state)
{
    const std::string& path = files().get(state.range(0));
    for (auto _ : state) {
        T run;
        run.tally.runOn(path);
        benchmark::DoNotOptimize(run.tally.accumulator());
    }
    setProcessed(state, path);
}

void BM_RunLineStorePane(benchmark::State& s)
{
    runLoop<StoredRun>(s);
}
void BM_RunStreamed(benchmark::State& s)
{
    runLoop<StreamedRun>(s);
}

// The report blocks only counted, as writing them to /dev/null would.
class CountingReport final : public ReportWriter {
public:
    void writeReport(const char*, std::size_t size) override { bytes += static_cast<std::int64_t>(size); }
    std::int64_t bytes = 0;
};

// The worker threads of the runs for as long as it lives (0: the default).
class Threads {
public:
    explicit Threads(unsigned n) : was_(parallelTuning())
    {
        ParallelTuning t = was_;
        t.threads = n;
        setParallelTuning(t);
    }
    ~Threads() { setParallelTuning(was_); }
    Threads(const Threads&) = delete;
    Threads& operator=(const Threads&) = delete;

private:
    ParallelTuning was_;
};

void streamedRunner(benchmark::State& state)
{
    const std::string& path = files().get(state.range(0));
    for (auto _ : state) {
        CountingReport report;
        const StreamedRunResult r = streamedRun(path, report, nullptr);
        benchmark::DoNotOptimize(r.total);
        benchmark::DoNotOptimize(report.bytes);
    }
    setProcessed(state, path);
}

// On one thread: the cost a line on one core, which should not change with the size.
void BM_StreamedRunner(benchmark::State& state)
{
    const Threads one(1);
    streamedRunner(state);
}
// On the worker threads of a large file (parallel.h): the time a line.
void BM_StreamedRunnerThreads(benchmark::State& state)
{
    const Threads all(0);
    streamedRunner(state);
}

void BM_HeldRunner(benchmark::State& state)
{
    const std::string& path = files().get(state.range(0));
    for (auto _ : state) {
        HeldRun run(path);
        std::int64_t bytes = 0;
        run.forEachSourceLine([&](std::string_view line) { bytes += static_cast<std::int64_t>(line.size()); });
        run.forEachOutputLine([&](std::string_view line) { bytes += static_cast<std::int64_t>(line.size()); });
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(run.total());
    }
    setProcessed(state, path);
}

} // namespace

BENCHMARK(BM_RunLineStorePane)->ArgName("lines")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
// 10,000 to 10,000,000 lines: the time a line should not change with the size.
void tenThousandToTenMillionLines(benchmark::internal::Benchmark* b)
{
    b->ArgName("lines")->Arg(10000)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_StreamedRunner)->Apply(tenThousandToTenMillionLines);
BENCHMARK(BM_StreamedRunnerThreads)
    ->ArgName("lines")
    ->Arg(1000000)
    ->Arg(10000000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeldRunner)->ArgName("lines")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunStreamed)->Apply(tenThousandToTenMillionLines);
