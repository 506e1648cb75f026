// The incremental decoder must give the same lines however the text is cut
// into chunks, with the caller handing the unused tail back in front of the
// next chunk, and the streaming source pane must give the same run as the
// pane that holds every line.
#include "velmoor/reference/random_files.h"
#include "velmoor/reference/model.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace velmoor::test {
namespace {

using Lines = std::vector<std::string>;
using ref::RandomFiles;

struct Feed {
    Lines lines;
    std::string problem; // empty when the protocol was kept
};

// Feeds text in chunks that end at the given cut positions. With finalEmpty the
// chunks are all sent with last unset and an extra call (the unused tail only)
// ends the text; otherwise the last chunk carries last. With stopWhenFinished
// the caller stops as soon as the decoder says the text has ended.
Feed feed(const std::string& text, const std::vector<std::size_t>& cuts, bool finalEmpty, bool stopWhenFinished)
{
    Feed result;
    CollectingSink sink;
    LineDecoder decoder(sink);
    std::string pending;
    std::size_t pos = 0;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(text.size());
    bool stopped = false;
    for (std::size_t k = 0; k < ends.size() && !stopped; ++k) {
        pending.append(text, pos, ends[k] - pos);
        pos = ends[k];
        const bool last = !finalEmpty && k + 1 == ends.size();
        const std::size_t used = decoder.decode(pending.data(), pending.size(), last);
        if (used > pending.size()) {
            result.problem = "used more bytes than given";
            return result;
        }
        if (last && used != pending.size()) result.problem = "did not use everything with last set";
        if (!last && pending.size() - used > 3) result.problem = "left more than three bytes unused";
        pending.erase(0, used);
        if (stopWhenFinished && decoder.finished()) stopped = true;
    }
    if (!stopped && finalEmpty) {
        const std::size_t used = decoder.decode(pending.data(), pending.size(), true);
        if (used != pending.size()) result.problem = "did not use the tail with last set";
    }
    if (!sink.current.empty()) result.problem = "bytes left without a line end: " + hex(sink.current);
    if (sink.emptyChunk) result.problem = "an empty lineBytes call";
    result.lines = sink.lines;
    return result;
}

// The same text through the in-place decoding, the way the streamed and held
// runs feed it: the decoded start of the pending line and the unused tail go
// in front of the next chunk.
Feed feedInPlace(const std::string& text, const std::vector<std::size_t>& cuts, bool compact)
{
    Feed result;
    LineDecoder decoder;
    std::vector<LineSpan> spans;
    std::string buffer; // pending line, unused tail, then the new chunk
    std::size_t pending = 0;
    std::size_t pos = 0;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(text.size());
    ends.push_back(text.size()); // the read that finds the end
    for (std::size_t k = 0; k < ends.size(); ++k) {
        const bool last = k + 1 == ends.size();
        buffer.append(text, pos, ends[k] - pos);
        pos = ends[k];
        spans.clear();
        const std::size_t used = decoder.decodeInPlace(buffer.data(), buffer.size(), pending, last, spans, compact);
        const char* const lo = buffer.data();
        const char* const hi = lo + buffer.size();
        for (const LineSpan& s : spans) {
            if (s.begin < lo || s.end > hi || s.begin > s.end) result.problem = "a span outside the buffer";
            else result.lines.emplace_back(s.begin, s.end);
        }
        if (decoder.finished()) break;
        if (used > buffer.size() || buffer.size() - used > 3) result.problem = "more than three bytes unused";
        const LineSpan kept = decoder.pendingLine();
        if (kept.begin < lo || kept.end > lo + used || kept.begin > kept.end) result.problem = "pending line misplaced";
        if (!result.problem.empty()) return result;
        std::string next(kept.begin, kept.end);
        pending = next.size();
        next.append(buffer, used, std::string::npos);
        buffer = next;
    }
    if (!decoder.finished()) result.problem = "not finished after the end";
    return result;
}

void checkAllWays(const std::string& text, const std::vector<std::size_t>& cuts, const Lines& expected)
{
    for (const bool fast : {true, false}) {
        const FastPaths paths(fast);
        for (const bool compact : {false, true}) {
            Feed f = feedInPlace(text, cuts, compact);
            std::string cutText;
            for (auto c : cuts) cutText += std::to_string(c) + " ";
            ASSERT_TRUE(f.problem.empty()) << f.problem << "\n bytes: " << hex(text) << "\n cuts: " << cutText
                                           << " in place, compact=" << compact << " fast=" << fast;
            ASSERT_EQ(f.lines, expected) << "bytes: " << hex(text) << "\n cuts: " << cutText
                                         << " in place, compact=" << compact << " fast=" << fast;
        }
    }
    for (int mode = 0; mode < 4; ++mode) {
        const bool finalEmpty = mode & 1;
        const bool stop = mode & 2;
        Feed f = feed(text, cuts, finalEmpty, stop);
        std::string cutText;
        for (auto c : cuts) cutText += std::to_string(c) + " ";
        ASSERT_TRUE(f.problem.empty()) << f.problem << "\n bytes: " << hex(text) << "\n cuts: " << cutText
                                       << " finalEmpty=" << finalEmpty << " stop=" << stop;
        ASSERT_EQ(f.lines, expected) << "bytes: " << hex(text) << "\n cuts: " << cutText << " finalEmpty=" << finalEmpty
                                     << " stop=" << stop;
    }
}

const std::vector<std::string>& trickyTexts()
{
    static const std::vector<std::string> texts = {
        "",
        "a",
        "\r\n",
        "\r",
        "\n\r",
        "\r\r\n",
        "a\r\nb\rc\nd",
        "ab\xE9x",
        "ab\xE9\n",
        "ab\xE9\r",
        "ab\xF0\n",
        "ab\xF0\n\n",
        "ab\xF0\r\n",
        "ab\x80\x80\x80\x80",
        "ab\x80\x80\x80",
        "\xC3",
        "\xE2\x82\xAC\xF0\x9F\x98\x80",
        "\xFF\xFE"
        "A\0B\0"s,
        "a\nb\0c\nd"s,
        "ab\xE9\0"s,
        "ab\xE9\0\0"s,
        "a\xC0\x8D\xC0\x8A"
        "b",
        "a\xC0\x80"
        "b",
        "\xE0\x80\x8D\r\n",
        "\xED\xA0\x80\r",
        "Montr\xE9"
        "al",
        "\xF4\x90\x80\x80\r\r",
        "\x80"
        "ABC\r",
        "x\r\xC0\x8A",
        "\xEF\xBB\xBF*,12\r",
        "\xC0\x8D",
        "\r\xE9\r",
        "\n\n\n",
        "\xE9\r\n",
        "a\r",
        "\xF0\r",
        "\0"s,
        "\xC0",
        "\xC0\x8A\n\xE0\x80",
        "abc\xE0\x80\x80",
    };
    return texts;
}

TEST(DecoderChunks, EveryOneAndTwoCutOfTrickyTexts)
{
    for (const std::string& text : trickyTexts()) {
        const Lines expected = ref::linesOf(text);
        checkAllWays(text, {}, expected);
        for (std::size_t a = 0; a <= text.size(); ++a) {
            checkAllWays(text, {a}, expected);
            for (std::size_t b = a; b <= text.size(); ++b) checkAllWays(text, {a, b}, expected);
        }
    }
}

TEST(DecoderChunks, ByteByByte)
{
    for (const std::string& text : trickyTexts()) {
        std::vector<std::size_t> cuts;
        for (std::size_t i = 1; i < text.size(); ++i) cuts.push_back(i);
        checkAllWays(text, cuts, ref::linesOf(text));
    }
}

TEST(DecoderChunks, RandomFilesRandomCuts)
{
    RandomFiles gen(0x5eed0001);
    std::mt19937 rng(7);
    for (int n = 0; n < 1500; ++n) {
        const std::string text = gen.file();
        const Lines expected = ref::linesOf(text);
        for (int round = 0; round < 4; ++round) {
            std::vector<std::size_t> cuts;
            std::size_t pos = 0;
            const std::size_t maxStep = round == 0 ? 2 : round == 1 ? 5 : 40;
            while (true) {
                pos += std::uniform_int_distribution<std::size_t>(0, maxStep)(rng);
                if (pos >= text.size()) break;
                cuts.push_back(pos);
            }
            checkAllWays(text, cuts, expected);
            if (HasFatalFailure()) return;
        }
    }
}

// A long line straddling many chunks.
TEST(DecoderChunks, LongLineAcrossChunks)
{
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "\xF0\x9F\x98\x80\xC3\xA9x";
    text += "\xE9\r\n\xC0\x8D"
            "end";
    std::vector<std::size_t> cuts;
    for (std::size_t i = 7; i < text.size(); i += 1021) cuts.push_back(i);
    checkAllWays(text, cuts, ref::linesOf(text));
}

class StreamingPane : public ScratchDir {};

void expectSameRun(StoreTally& store, StreamTally& stream, const std::string& what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(stream.outputLines(), store.outputLines());
    EXPECT_EQ(stream.label.caption(), store.label.caption());
    EXPECT_EQ(stream.accumulator(), store.accumulator());
    EXPECT_EQ(stream.nextLineToFetch(), store.nextLineToFetch());
    EXPECT_EQ(stream.lastOpenResult(), store.lastOpenResult());
    if (store.lastOpenResult() != 0) EXPECT_EQ(stream.sourceAppends, store.sourceLines());
    else EXPECT_TRUE(stream.sourceAppends.empty());
}

TEST_F(StreamingPane, SameRunAsTheLineStorePane)
{
    RandomFiles gen(0x5eed0002);
    std::vector<std::string> files = {"", "\0"s, "\xC3", "a,12\r\nb,13", std::string(3 << 20, 'z') + "\n,5\n"};
    for (int i = 0; i < 400; ++i) files.push_back(gen.file());
    for (const auto& bytes : files) {
        writeFile("src.txt", bytes);
        StoreTally store;
        StreamTally stream;
        store.runOn("src.txt");
        stream.runOn("src.txt");
        expectSameRun(store, stream, hex(bytes.substr(0, 200)));
        if (HasFailure()) return;
    }
    StoreTally store;
    StreamTally stream;
    store.runOn("no such file");
    stream.runOn("no such file");
    expectSameRun(store, stream, "missing file");
}

} // namespace
} // namespace velmoor::test
