// The whole run on line-store panes: N source lines give N + 2 output lines,
// each report line is the one its source line calls for, and the total is the
// exact sum of the numbers of the lines reported as counted. The streaming
// source pane gives the same report.
#include "fuzz_support.h"
#include "velmoor/reference/model.h"

#include "velmoor/tally/exceptions.h"
#include "velmoor/tally/fast_paths.h"
#include "velmoor/tally/forward_source_pane.h"
#include "velmoor/tally/held_run.h"
#include "velmoor/tally/line_store_pane.h"
#include "velmoor/tally/parallel.h"
#include "velmoor/tally/pane_tally.h"
#include "velmoor/tally/streamed_run.h"
#include "velmoor/tally/tally.h"

using namespace velmoor;
using namespace velmoor::fuzz;

namespace {

std::vector<std::string> linesOf(const Pane& pane)
{
    std::vector<std::string> out;
    for (std::int64_t i = 0; i < pane.lineCount(); ++i) out.emplace_back(pane.lineAt(i));
    return out;
}

// The run with both panes held whole.
struct StoredRun {
    LineStorePane source;
    LineStorePane output;
    TextLabel total{std::string(text::kNotYetKnown)};
    PaneTally tally{source, output, total};
};

// The run with the source streamed from the file.
struct StreamedRun {
    std::vector<std::string> sourceMessages;
    ForwardSourcePane source{[this](std::string_view line) { sourceMessages.emplace_back(line); }};
    LineStorePane output;
    TextLabel total{std::string(text::kNotYetKnown)};
    PaneTally tally{source, output, total};
};

class CollectingReport final : public ReportWriter {
public:
    std::string bytes;
    void writeReport(const char* data, std::size_t size) override { bytes.append(data, size); }
};

// The runs of the runner's two outputs, with the fast paths on and off, give
// the reference run.
void checkOutsideRuns(const std::string& path, const ref::RunResult& want, std::string_view input)
{
    std::string report;
    for (const auto& line : want.output) report += line + "\n";
    // On one thread, and on two with reads, blocks and pieces of a few bytes
    // (their sizes from the input's), so that their edges fall everywhere;
    // then on one thread with such reads. Lines past a few bytes are decided
    // as they pass and read again for their report.
    const ParallelTuning usual = parallelTuning();
    ParallelTuning tiny = usual;
    tiny.minFileSize = 0;
    tiny.readSize = 1 + input.size() % 7;
    tiny.blockSize = 1 + input.size() % 13;
    tiny.pieceSize = 1 + input.size() % 5;
    tiny.jsonPieceBytes = tiny.pieceSize;
    tiny.reportLimit = 64;
    tiny.threads = 2;
    tiny.longLineBytes = 1 + input.size() % 11;
    ParallelTuning tinyOnOne = tiny;
    tinyOnOne.threads = 1;
    for (const ParallelTuning* tuning :
         {&usual, static_cast<const ParallelTuning*>(&tiny), static_cast<const ParallelTuning*>(&tinyOnOne)})
        for (const bool fast : {true, false}) {
            setParallelTuning(*tuning);
            setFastPathsEnabled(fast);
            CollectingReport streamed;
            std::vector<std::string> messages;
            const StreamedRunResult s =
                streamedRun(path, streamed, [&](std::string_view line) { messages.emplace_back(line); });
            FUZZ_CHECK(s.openResult == want.openResult, "the streamed run's open result differs", input);
            FUZZ_CHECK(streamed.bytes == report, "the streamed run's report differs from the reference", input);
            FUZZ_CHECK(std::to_string(s.total) == want.total, "the streamed run's total differs", input);
            FUZZ_CHECK(want.openResult == 0 ? messages.empty() : messages == want.source,
                       "the streamed run's source messages differ", input);

            HeldRun held(path);
            std::vector<std::string> source;
            std::vector<std::string> output;
            held.forEachSourceLine([&](std::string_view line) { source.emplace_back(line); });
            held.forEachOutputLine([&](std::string_view line) { output.emplace_back(line); });
            FUZZ_CHECK(held.openResult() == want.openResult, "the held run's open result differs", input);
            FUZZ_CHECK(source == want.source, "the held run's source differs from the reference", input);
            FUZZ_CHECK(output == want.output, "the held run's output differs from the reference", input);
            FUZZ_CHECK(std::to_string(held.total()) == want.total, "the held run's total differs", input);
        }
    setParallelTuning(usual);
    setFastPathsEnabled(true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const ScratchFile file(input);
    const std::vector<std::string> expectedSource = ref::linesOf(input);
    const std::size_t n = expectedSource.size();

    StoredRun run;
    run.tally.runOn(file.path());
    const std::vector<std::string> source = linesOf(run.source);
    const std::vector<std::string> output = linesOf(run.output);

    checkOutsideRuns(file.path(), ref::runOnBytes(std::string(input)), input);

    if (n == 0) {
        FUZZ_CHECK(run.tally.lastOpenResult() == 2, "no lines but open result is not 2", input);
        FUZZ_CHECK(source == std::vector<std::string>{std::string(text::kNothing)}, "source pane for no lines", input);
        FUZZ_CHECK(
            (output == std::vector<std::string>{std::string(text::kOpenCompleted), std::string(text::kSeeSource)}),
            "output pane for no lines", input);
        FUZZ_CHECK(run.total.caption() == "0", "total for no lines", input);
        return 0;
    }

    FUZZ_CHECK(run.tally.lastOpenResult() == 0, "lines but open result is not 0", input);
    FUZZ_CHECK(source == expectedSource, "source pane differs from the reference lines", input);
    FUZZ_CHECK(output.size() == n + 2, "N source lines did not give N + 2 output lines", input);
    FUZZ_CHECK(output[0] == text::kOpenCompleted, "first output line", input);
    FUZZ_CHECK(output[1] == text::kNoError, "second output line", input);
    FUZZ_CHECK(run.tally.nextLineToFetch() == static_cast<std::int64_t>(n), "iNextLineToFetch is not N", input);

    // Every report line and the total are the reference run's; a counted line
    // is reported as itself.
    const ref::RunResult want = ref::runOnBytes(std::string(input));
    FUZZ_CHECK(output == want.output, "the report differs from the reference run", input);
    FUZZ_CHECK(run.total.caption() == want.total, "the total differs from the reference run", input);
    const std::int64_t sum = std::stoll(want.total);
    FUZZ_CHECK(run.tally.accumulator() == sum, "iAccum is not the exact sum", input);

    // A second run on the same panes starts from scratch and gives the same.
    run.tally.runOn(file.path());
    FUZZ_CHECK(linesOf(run.output) == output && run.total.caption() == want.total, "a second run differs", input);

    StreamedRun streamed;
    streamed.tally.runOn(file.path());
    FUZZ_CHECK(linesOf(streamed.output) == output, "the streaming run's report differs", input);
    FUZZ_CHECK(streamed.total.caption() == want.total, "the streaming run's total differs", input);
    FUZZ_CHECK(streamed.sourceMessages.empty(), "the streaming run wrote a source message", input);
    return 0;
}
