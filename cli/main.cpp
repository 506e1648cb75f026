// velmoor-tally: one tally run without a window, for scripts and large files.
#include "json.h"
#include "output.h"
#include "standard_streams.h"

#include "velmoor/tally/exceptions.h"
#include "velmoor/tally/fast_paths.h"
#include "velmoor/tally/forward_source_pane.h"
#include "velmoor/tally/held_run.h"
#include "velmoor/tally/line_store_pane.h"
#include "velmoor/tally/ordered_pipeline.h"
#include "velmoor/tally/parallel.h"
#include "velmoor/tally/pane_tally.h"
#include "velmoor/tally/streamed_run.h"
#include "velmoor/tally/tally.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace velmoor;

constexpr int kExitCompleted = 0;
constexpr int kExitNoLines = 1;
constexpr int kExitError = 2;

const char kUsage[] = "Usage: velmoor-tally [--json] [FILE]\n"
                      "\n"
                      "Adds up the numbers of the record lines (name,number) of FILE, by default\n"
                      "StatesWithArea.txt in the current directory, and prints one report line per\n"
                      "source line followed by the total.\n"
                      "\n"
                      "  --json     print one JSON object with the open result, the source and\n"
                      "             output lines, the total and the error, if any\n"
                      "  --help     show this help and exit\n"
                      "  --version  show the version and exit\n"
                      "\n"
                      "Exit status: 0 when the run completed with lines, 1 when the file is missing\n"
                      "or has no lines, 2 when an error ended the run.\n";

// Output pane that prints each report line as it is made.
class PrintingPane final : public Pane {
public:
    explicit PrintingPane(cli::Output& out) : out_(out) {}
    void setWordWrapOff() override {}
    void loadFromFile(const std::string&) override {}
    std::int64_t lineCount() const override { return count_; }
    std::string_view lineAt(std::int64_t) const override { return {}; }
    void clear() override { count_ = 0; }
    void appendLine(std::string_view text) override
    {
        out_.write(text);
        out_.put('\n');
        ++count_;
    }

private:
    cli::Output& out_;
    std::int64_t count_ = 0;
};

// The lines of a JSON array of strings, written as they come.
class JsonArray {
public:
    explicit JsonArray(cli::Output& out) : out_(out) {}
    void operator()(std::string_view text)
    {
        cli::writeJsonString(out_, text, count_++ > 0 ? std::string_view(", ", 2) : std::string_view());
    }

private:
    cli::Output& out_;
    std::int64_t count_ = 0;
};

// Thrown out of a run when standard output no longer takes its bytes, so
// that the run stops reading rather than making output nobody gets.
struct OutputFailed {};

// The one line that says standard output could not be written.
std::string outputFailure()
{
    return "Unable to write to standard output: " + cli::writeFailureReason();
}

// Prints the one line of a failed run to standard error.
void sayError(const std::string& message)
{
    cli::Output err(cli::kStderr);
    err.write(message);
    err.put('\n');
}

int exitFor(int openResult)
{
    return openResult == 0 ? kExitCompleted : kExitNoLines;
}

// Runs the tally; the error's message when one ended the run.
std::optional<std::string> runCatching(Tally& tally, const std::string& fileName)
{
    try {
        tally.runOn(fileName);
        return std::nullopt;
    } catch (const Exception& e) {
        return e.message();
    } catch (const std::bad_alloc&) {
        return std::string("Out of memory");
    } catch (const std::exception& e) {
        return std::string(e.what()); // the system's own failure (no thread to be had)
    }
}

// The JSON strings of a loaded run's pieces of lines, made on worker threads
// and written in order: first the source array's, then the report lines of
// the output array, in one stream of work, so that the threads go on from
// one array to the next without waiting for the first to drain. `between`
// is written just after the source array's last piece; the report's total
// is returned, and `sourceWritten` tells whether the source array was
// written whole (an error may end the run in either array).
struct JsonSlot : detail::PipelineSlot {
    std::size_t piece = 0;
    bool report = false;
    cli::Output bytes; // collected in memory
    std::int64_t total = 0;
};

template <class Between>
std::int64_t writeArraysOnThreads(cli::Output& out, const HeldRun& run, Between&& between, bool& sourceWritten)
{
    const bool fast = fastPathsEnabled();
    const unsigned threads = parallelThreads();
    const std::size_t pieces = run.pieces();
    std::int64_t total = 0;
    std::size_t written = 0;
    sourceWritten = false;
    detail::OrderedPipeline<JsonSlot> pipe(
        threads, threads + 2,
        [&](JsonSlot& s) {
            s.bytes.clearHeld();
            const bool report = s.report;
            // The report's first lines follow the two opening lines.
            bool separator = report || s.piece > 0;
            std::string scratch;
            std::int64_t pieceTotal = 0;
            run.forEachLineOfPiece(s.piece, [&](std::string_view line) {
                const std::string_view sep = separator ? std::string_view(", ", 2) : std::string_view();
                separator = true;
                if (report) {
                    const detail::LineReport r = detail::reportFor(line, scratch, fast);
                    pieceTotal += r.number;
                    cli::writeJsonString(s.bytes, r.text, sep);
                } else {
                    cli::writeJsonString(s.bytes, line, sep);
                }
            });
            s.total = pieceTotal;
        },
        [&](JsonSlot& s) {
            out.writeThrough(s.bytes.held());
            if (!out.ok()) throw OutputFailed{};
            total += s.total;
            if (++written == pieces) {
                sourceWritten = true;
                between();
            }
            return true;
        });
    for (std::size_t i = 0; i < 2 * pieces; ++i) {
        JsonSlot* s = pipe.acquire();
        if (s == nullptr) break;
        s->piece = i % pieces;
        s->report = i >= pieces;
        pipe.submit(*s);
    }
    pipe.finish();
    return total;
}

int runJson(const std::string& fileName)
{
    cli::Output out(cli::kStdout);
    std::optional<std::string> error;
    std::optional<HeldRun> run;
    try {
        // The whole file is read before the first line exists; an error here
        // ends the run before the open has returned, so both panes are empty.
        run.emplace(fileName);
    } catch (const Exception& e) {
        error = e.message();
    } catch (const std::bad_alloc&) {
        error = std::string("Out of memory");
    } catch (const std::exception& e) {
        error = std::string(e.what()); // the system's own failure (no thread to be had)
    }
    out.write("{\"open_result\": ");
    if (run) out.put(static_cast<char>('0' + run->openResult()));
    else out.write("null");
    out.write(", \"source\": [");
    std::string total(text::kNotYetKnown);
    // A run loaded on threads writes on threads too, both arrays in one go.
    // The output lines are written as they are made, never held. Memory can
    // still run out for the report of a huge line; the object then ends with
    // the lines written so far and the error.
    const bool onThreads = run && run->openResult() == 0 && run->pieces() > 0;
    auto outputOpens = [&] {
        out.write("], \"output\": [");
        JsonArray opening(out);
        opening(text::kOpenCompleted);
        opening(text::kNoError);
    };
    if (onThreads) {
        bool sourceWritten = false;
        try {
            run->setTotal(writeArraysOnThreads(out, *run, outputOpens, sourceWritten));
            total = formatTotal(run->total());
        } catch (const std::bad_alloc&) {
            error = std::string("Out of memory");
        } catch (const OutputFailed&) {
            // Said below; what is left of the object goes nowhere.
        } catch (const std::exception& e) {
            error = std::string(e.what());
        }
        // An error in the source array leaves the output array empty.
        if (!sourceWritten) out.write("], \"output\": [");
    } else {
        if (run) run->forEachSourceLine(JsonArray(out));
        out.write("], \"output\": [");
        if (run) {
            try {
                run->forEachOutputLine(JsonArray(out));
                total = formatTotal(run->total());
            } catch (const std::bad_alloc&) {
                error = std::string("Out of memory");
            }
        }
    }
    out.write("], \"total\": ");
    cli::writeJsonString(out, total);
    out.write(", \"error\": ");
    if (error) cli::writeJsonString(out, *error);
    else out.write("null");
    out.write("}");
    out.put('\n');
    out.flush();
    // One line on standard error: the object could not be written, or the
    // error it carries.
    if (!out.ok()) {
        sayError(outputFailure());
        return kExitError;
    }
    if (error) sayError(*error);
    return error ? kExitError : exitFor(run->openResult());
}

// The report of the streamed run, in blocks, into the buffered output.
class OutputReport final : public ReportWriter {
public:
    explicit OutputReport(cli::Output& out) : out_(out) {}
    void writeReport(const char* data, std::size_t size) override
    {
        out_.writeThrough({data, size});
        if (!out_.ok()) throw OutputFailed{};
    }

private:
    cli::Output& out_;
};

int runPlain(const std::string& fileName)
{
    cli::Output out(cli::kStdout);
    cli::Output err(cli::kStderr);
    // The source pane's messages go to stderr.
    auto sourceMessage = [&err](std::string_view line) {
        err.write(line);
        err.put('\n');
    };
    std::optional<std::string> error;
    std::string totalCaption;
    int openResult = -1;
    if (fastPathsEnabled() && !out.terminalSafe()) {
        // The streamed run: report lines copied from the read buffer as each line completes.
        OutputReport report(out);
        try {
            const StreamedRunResult result = streamedRun(fileName, report, sourceMessage);
            openResult = result.openResult;
            totalCaption = formatTotal(result.total);
        } catch (const Exception& e) {
            error = e.message();
        } catch (const std::bad_alloc&) {
            error = std::string("Out of memory");
        } catch (const OutputFailed&) {
            // Said below.
        } catch (const std::exception& e) {
            error = std::string(e.what()); // the system's own failure (no thread to be had)
        }
    } else {
        // The tally itself on a source pane that reads as it fetches, so memory
        // stays flat; report lines are printed as they are made.
        ForwardSourcePane source(sourceMessage);
        PrintingPane output(out);
        TextLabel total{std::string(text::kNotYetKnown)};
        PaneTally tally(source, output, total);
        error = runCatching(tally, fileName);
        openResult = tally.lastOpenResult();
        totalCaption = total.caption();
    }
    if (!error) {
        out.write("The total of the numbers in the lines is.... ");
        out.write(totalCaption);
        out.put('\n');
    }
    out.flush();
    // One line on standard error: the output could not be written, or the
    // error that ended the run.
    if (!out.ok()) error = outputFailure();
    if (error) {
        err.write(*error);
        err.put('\n');
        return kExitError;
    }
    return exitFor(openResult);
}

void say(int stream, std::string_view text)
{
    cli::writeAll(stream, text.data(), text.size());
}

} // namespace

int main(int argc, char** argv)
{
    cli::prepareStandardStreams();
    bool json = false;
    bool endOfOptions = false;
    std::optional<std::string> fileName;
    for (const std::string& arg : cli::utf8Arguments(argc, argv)) {
        if (!endOfOptions && arg == "--") {
            endOfOptions = true;
        } else if (!endOfOptions && (arg == "--help" || arg == "-h")) {
            say(cli::kStdout, kUsage);
            return 0;
        } else if (!endOfOptions && arg == "--version") {
            const std::string v = std::string("velmoor-tally ") + VELMOOR_VERSION + "\n";
            say(cli::kStdout, v);
            return 0;
        } else if (!endOfOptions && arg == "--json") {
            json = true;
        } else if (!endOfOptions && arg.size() > 1 && arg[0] == '-') {
            const std::string msg = "velmoor-tally: unknown option '" + arg + "'\n" + kUsage;
            say(cli::kStderr, msg);
            return kExitError;
        } else if (fileName) {
            const std::string msg = std::string("velmoor-tally: only one FILE may be given\n") + kUsage;
            say(cli::kStderr, msg);
            return kExitError;
        } else {
            fileName = arg;
        }
    }
    // A test hook: the general paths only, to compare them with the fast ones.
    if (const char* general = std::getenv("VELMOOR_TALLY_GENERAL_PATH"); general && *general && *general != '0')
        velmoor::setFastPathsEnabled(false);
    const std::string source = fileName.value_or(velmoor::kSourceName);
    return json ? runJson(source) : runPlain(source);
}
