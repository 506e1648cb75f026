// Many seeded random files, each run through the library and through the
// reference model; source lines, output lines and the total must agree byte
// for byte. A mismatch prints the file and the first line that differs.
#include "velmoor/reference/random_files.h"
#include "velmoor/reference/model.h"
#include "test_support.h"
#include "velmoor/tally/line_parse.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace velmoor::test {
namespace {

using Lines = std::vector<std::string>;
using ref::RandomFiles;

// "" when equal, else where and how the two lists first differ.
std::string firstDifference(const char* what, const Lines& got, const Lines& want)
{
    if (got == want) return {};
    std::ostringstream out;
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    out << what << ": " << got.size() << " lines, expected " << want.size() << "; first difference at line " << i;
    if (i < got.size()) out << "\n  library:   [" << hex(got[i]) << "] \"" << got[i] << "\"";
    if (i < want.size()) out << "\n  reference: [" << hex(want[i]) << "] \"" << want[i] << "\"";
    return out.str();
}

// "" when the run outside the panes gave the reference run, else the first difference.
std::string outsideDifference(const char* what, const OutsideRun& got, const ref::RunResult& want, bool holdsSource)
{
    const std::string name(what);
    if (!got.error.empty()) return name + " ended with an error: " + got.error;
    if (got.openResult != want.openResult)
        return name + " open result " + std::to_string(got.openResult) + ", expected " +
               std::to_string(want.openResult);
    std::string diff = firstDifference((name + " output").c_str(), got.output, want.output);
    if (diff.empty() && (holdsSource || want.openResult != 0))
        diff = firstDifference((name + " source").c_str(), got.source, want.source);
    if (diff.empty() && got.total != want.total) diff = name + " total " + got.total + ", reference " + want.total;
    return diff;
}

// Every way the library runs a file, with the fast paths on and off, against
// the reference: the tally on panes that hold their lines, the tally on a
// source pane that streams, the streamed run and the held run.
std::string differenceOfAllRuns(const std::string& fileName, const std::string& bytes)
{
    const ref::RunResult r = ref::runOnBytes(bytes);
    for (const bool fast : {true, false}) {
        const FastPaths paths(fast);
        const std::string mode = fast ? " (fast paths)" : " (general paths)";
        StoreTally store;
        store.runOn(fileName);
        std::string diff = firstDifference(("source" + mode).c_str(), store.sourceLines(), r.source);
        if (diff.empty()) diff = firstDifference(("output" + mode).c_str(), store.outputLines(), r.output);
        if (diff.empty() && store.label.caption() != r.total)
            diff = "total: library " + store.label.caption() + ", reference " + r.total + mode;
        if (!diff.empty()) return diff;
        StreamTally stream;
        stream.runOn(fileName);
        diff = firstDifference(("streaming output" + mode).c_str(), stream.outputLines(), r.output);
        if (diff.empty() && stream.label.caption() != r.total)
            diff = "streaming total " + stream.label.caption() + mode;
        if (diff.empty()) diff = outsideDifference(("streamed run" + mode).c_str(), streamedRunOf(fileName), r, false);
        if (diff.empty()) diff = outsideDifference(("held run" + mode).c_str(), heldRunOf(fileName), r, true);
        if (!diff.empty()) return diff;
    }
    return {};
}

class Differential : public ScratchDir {};

TEST_F(Differential, WholeRunsOnRandomFiles)
{
    RandomFiles gen(0xC0FFEE01);
    int failures = 0;
    for (int n = 0; n < 4000 && failures < 5; ++n) {
        const std::string bytes = gen.file();
        writeFile("StatesWithArea.txt", bytes);
        const std::string diff = differenceOfAllRuns("StatesWithArea.txt", bytes);
        if (!diff.empty()) {
            ++failures;
            ADD_FAILURE() << "file " << n << " (" << bytes.size() << " bytes): " << hex(bytes) << "\n" << diff;
        }
    }
}

TEST_F(Differential, NoFileAndEmptyFile)
{
    EXPECT_EQ(outsideDifference("streamed run", streamedRunOf("absent.txt"), ref::runOnBytes(std::nullopt), false), "");
    EXPECT_EQ(outsideDifference("held run", heldRunOf("absent.txt"), ref::runOnBytes(std::nullopt), true), "");
    writeFile("empty.txt", "");
    EXPECT_EQ(differenceOfAllRuns("empty.txt", ""), "");
}

// Faster and wider: the decoder in memory and the number of every line.
TEST(DifferentialInMemory, LinesAndNumbers)
{
    RandomFiles gen(0xC0FFEE02);
    int failures = 0;
    for (int n = 0; n < 30000 && failures < 5; ++n) {
        const std::string bytes = gen.file();
        const Lines want = ref::linesOf(bytes);
        const std::string diff = firstDifference("lines", decodeLines(bytes), want);
        if (!diff.empty()) {
            ++failures;
            ADD_FAILURE() << "file " << n << ": " << hex(bytes) << "\n" << diff;
        }
    }
    for (int n = 0; n < 200000 && failures < 10; ++n) {
        const std::string line = gen.line();
        const std::int32_t got = bCatLine(line) == 0 ? iParseLine(line) : 0;
        const std::int32_t general = bCatLine(line) == 0 ? iParseLineGeneral(line) : 0;
        if (got != general) {
            ++failures;
            ADD_FAILURE() << "line [" << hex(line) << "]: fast " << got << ", general " << general;
        }
        const std::int32_t want = ref::categoryOf(line) == 0 ? ref::numberOf(line) : 0;
        if (bCatLine(line) != ref::categoryOf(line) || got != want) {
            ++failures;
            ADD_FAILURE() << "line [" << hex(line) << "] \"" << line << "\": library " << got << ", reference " << want
                          << " (cleaned [" << hex(ref::cleanedNumberText(line)) << "])";
        }
    }
}

} // namespace
} // namespace velmoor::test

namespace velmoor::test {
namespace {

// The file reader works in chunks; put awkward bytes right on the edges of the
// likely chunk sizes, and let the file end there too.
TEST_F(Differential, AwkwardBytesOnReadChunkEdges)
{
    using namespace std::string_literals;
    const std::size_t edges[] = {4096, 8192, 16384, 65536, 131072, 1u << 20};
    const std::string pieces[] = {
        "\r\n",         "\r",           "\xE9\r\n",         "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC0\x8D",
        "\xE0\x80\x8A", "\xED\xA0\x80", "\x80\x80\x80\x80", "\0tail"s,      "\xE9\0\0"s,
    };
    const std::string ends[] = {"", "\xE9x", "\xC3", "\xF0\r\n", "\xE9\0"s, "\xE2\x82", "\r"};
    // Filler of long lines that each count 1; the last one is cut to fit.
    auto filler = [](std::size_t size) {
        const std::string line = std::string(4093, 'n') + ",1\n";
        std::string s;
        while (s.size() + line.size() <= size) s += line;
        s.resize(size, 'y');
        return s;
    };
    int failures = 0;
    auto check = [&](const std::string& bytes, const std::string& what) {
        if (failures >= 5) return;
        writeFile("big.txt", bytes);
        const std::string diff = differenceOfAllRuns("big.txt", bytes);
        if (!diff.empty()) {
            ++failures;
            ADD_FAILURE() << what << "\n" << diff;
        }
    };
    for (std::size_t edge : edges) {
        for (int d = -3; d <= 0; ++d) {
            const std::size_t at = edge + d;
            for (const auto& p : pieces)
                check(filler(at) + p + "\nlast,12\n", "piece [" + hex(p) + "] at " + std::to_string(at));
        }
        for (const auto& e : ends)
            for (int d = -1; d <= 1; ++d)
                check(filler(edge + d - e.size()) + e, "end [" + hex(e) + "] at " + std::to_string(edge + d));
    }
}

} // namespace
} // namespace velmoor::test

#include "velmoor/tally/parallel.h"

#include <iterator>

namespace velmoor::test {
namespace {

// The settings of the runs on several threads for as long as it lives.
class Tuning {
public:
    explicit Tuning(const ParallelTuning& t) : was_(parallelTuning()) { setParallelTuning(t); }
    ~Tuning() { setParallelTuning(was_); }
    Tuning(const Tuning&) = delete;
    Tuning& operator=(const Tuning&) = delete;

private:
    ParallelTuning was_;
};

// Tiny reads, blocks and pieces, so that the edges between the threads' work
// fall inside CR LF pairs, inside multi-byte UTF-8, beside bad bytes and just
// before a zero byte; every file, however small, takes the threads. Lines
// past `longLine` bytes are decided as they pass and read again for their
// report, and hand the rest of the file to one thread; with one thread the
// streamed run reads the file `read` bytes at a time.
ParallelTuning tinyTuning(std::size_t read, std::size_t block, std::size_t piece, unsigned threads,
                          std::size_t longLine)
{
    ParallelTuning t;
    t.longLineBytes = longLine;
    t.minFileSize = 0;
    t.readSize = read;
    t.blockSize = block;
    t.pieceSize = piece;
    t.reportLimit = 64; // blocks that outgrow this write part of their report at their turn
    t.jsonPieceBytes = piece;
    t.threads = threads;
    return t;
}

const ParallelTuning kTinyTunings[] = {
    tinyTuning(1, 1, 1, 2, 1), tinyTuning(3, 8, 5, 2, 4),     tinyTuning(7, 16, 3, 4, 40),
    tinyTuning(2, 3, 2, 3, 2), tinyTuning(5, 64, 16, 2, 100), tinyTuning(4096, 4096, 512, 2, 1 << 20),
    tinyTuning(1, 1, 1, 1, 1), tinyTuning(3, 8, 5, 1, 6),     tinyTuning(2, 4096, 512, 1, 1 << 20),
};

#if defined(_WIN32)
// Under Wine every run's threads cost far more: fewer files and settings.
constexpr int kThreadRandomFiles = 150;
constexpr std::size_t kThreadTunings = 2;
constexpr std::size_t kEdgeStride = 2;
#else
constexpr int kThreadRandomFiles = 1500;
constexpr std::size_t kThreadTunings = std::size(kTinyTunings);
constexpr std::size_t kEdgeStride = 1;
#endif

std::string differenceOnThreads(const std::string& fileName, const std::string& bytes)
{
    const ref::RunResult r = ref::runOnBytes(bytes);
    for (std::size_t i = 0; i < kThreadTunings; ++i) {
        const ParallelTuning& t = kTinyTunings[i];
        const Tuning tuning(t);
        const std::string mode = " (threads " + std::to_string(t.threads) + ", reads of " + std::to_string(t.readSize) +
                                 ", blocks of " + std::to_string(t.blockSize) + ", pieces of " +
                                 std::to_string(t.pieceSize) + ")";
        std::string diff = outsideDifference(("streamed run" + mode).c_str(), streamedRunOf(fileName), r, false);
        if (diff.empty()) diff = outsideDifference(("held run" + mode).c_str(), heldRunOf(fileName), r, true);
        if (!diff.empty()) return diff;
    }
    return {};
}

TEST_F(Differential, RunsOnThreadsWithTinyPiecesOnRandomFiles)
{
    RandomFiles gen(0xC0FFEE03);
    int failures = 0;
    for (int n = 0; n < kThreadRandomFiles && failures < 5; ++n) {
        const std::string bytes = gen.file();
        writeFile("StatesWithArea.txt", bytes);
        const std::string diff = differenceOnThreads("StatesWithArea.txt", bytes);
        if (!diff.empty()) {
            ++failures;
            ADD_FAILURE() << "file " << n << " (" << bytes.size() << " bytes): " << hex(bytes) << "\n" << diff;
        }
    }
}

// Every awkward piece at every offset of a short file, so that each edge of
// the tiny pieces meets it.
TEST_F(Differential, RunsOnThreadsWithAwkwardBytesOnEveryEdge)
{
    using namespace std::string_literals;
    const std::string pieces[] = {
        "\r\n",
        "\r",
        "\n\r",
        "\r\r\n",
        "\xE9\r\n",
        "\xE9\n",
        "\xE2\x82\xAC",
        "\xE2\x82\n",
        "\xF0\x9F\x98\x80",
        "\xF0\x9F\n",
        "\xF0\n",
        "\xC0\x8D",
        "\xC0\x8A",
        "\xE0\x80\x8A",
        "\xED\xA0\x80",
        "\x80\x80\x80\x80",
        "\x80\n",
        "\0tail"s,
        "\xE9\0\0"s,
        "\n\0"s,
        "\xF0\n\0"s,
        "\r\0"s,
        "\xE2\0"s,
        "*,12\n",
        "\n\n\n",
    };
    const std::string ends[] = {"", "\xE9x", "\xC3", "\xF0\r\n", "\xE9\0"s, "\xE2\x82", "\r", "\xF0\n", "\n\xF0"};
    int failures = 0;
    auto check = [&](const std::string& bytes, const std::string& what) {
        if (failures >= 5) return;
        writeFile("edges.txt", bytes);
        const std::string diff = differenceOnThreads("edges.txt", bytes);
        if (!diff.empty()) {
            ++failures;
            ADD_FAILURE() << what << ": " << hex(bytes) << "\n" << diff;
        }
    };
    const std::string body = "Alpha,1,234\r\nBeta,56\r\n* note\r\n\r\nGamma,7\nDelta, 89\r";
    for (std::size_t at = 0; at <= body.size(); at += kEdgeStride) {
        for (const auto& p : pieces)
            check(body.substr(0, at) + p + body.substr(at) + "\nlast,12\n", "piece at " + std::to_string(at));
        for (const auto& e : ends) check(body.substr(0, at) + e, "end at " + std::to_string(at));
    }
}

} // namespace
} // namespace velmoor::test

namespace velmoor::test {
namespace {

// Lines of several block sizes, of every kind and with the bytes that matter
// at a number field's ends, read a few bytes at a time: the lines decided as
// they pass and read again give the reference's lines byte for byte, on one
// thread and on several.
TEST_F(Differential, LongLinesInTinyReads)
{
    const ParallelTuning tunings[] = {
        tinyTuning(7, 4096, 512, 1, 4096),
        tinyTuning(7, 4096, 512, 2, 4096),
#if !defined(_WIN32)
        // Reads of one byte cost a system call each, which Wine makes dear.
        tinyTuning(1, 256, 64, 3, 300),
#endif
    };
    const std::string awkward = "ab\xC3\xA9\xE9x\xF0\x9F\x98\x80\xC0\x81\xED\xA0\x80 \t";
    auto repeated = [](const std::string& s, std::size_t bytes) {
        std::string out;
        while (out.size() < bytes) out += s;
        return out;
    };
    const std::size_t n = 3 * 4096 + 77; // several blocks, ending inside a read
    const std::string lines[] = {
        "Name " + repeated(awkward, n) + ",1,234",            // counted
        "*" + repeated(awkward + ",12", n),                   // comment
        "Name " + repeated(awkward, n) + ",12x",              // no number
        "x" + repeated(",", n) + "42",                        // commas all along the field
        "x,  " + repeated(",", n) + " -5",                    // blanks left behind removed commas
        "x,12" + repeated(" ", n),                            // trailing blanks trimmed
        "x,12" + repeated(" ", n) + ",",                      // blanks before a comma stay
        "x," + repeated("0", 254) + "7" + repeated(" \t", n), // 255 bytes: converts
        "x," + repeated("0", 255) + "7" + repeated(" ", n),   // 256 bytes: does not
        "x," + repeated("0", n) + "7",                        // far too long
        "x,$" + repeated("0", 250) + "FF",                    // in base 16
        repeated("a", n),                                     // no comma at all
    };
    for (const char* breaks : {"\n", "\r\n", "\r"}) {
        std::string bytes;
        for (const std::string& line : lines) bytes += line + breaks + "short,12" + breaks;
        bytes += "Name " + repeated(awkward, n) + ",99"; // the last line without a break
        writeFile("long.txt", bytes);
        const ref::RunResult r = ref::runOnBytes(bytes);
        for (const ParallelTuning& t : tunings) {
            const Tuning tuning(t);
            const std::string mode = " (threads " + std::to_string(t.threads) + ", reads of " +
                                     std::to_string(t.readSize) + ", long lines from " +
                                     std::to_string(t.longLineBytes) + ")";
            EXPECT_EQ(outsideDifference(("streamed run" + mode).c_str(), streamedRunOf("long.txt"), r, false), "")
                << "breaks " << hex(breaks);
        }
    }
}

} // namespace
} // namespace velmoor::test
