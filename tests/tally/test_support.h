#pragma once
// Shared helpers: a tally over plain line stores, a scratch directory that is
// also the current directory, and a few byte-string helpers.
#include "velmoor/tally/fast_paths.h"
#include "velmoor/tally/forward_source_pane.h"
#include "velmoor/tally/line_decoder.h"
#include "velmoor/tally/line_store_pane.h"
#include "velmoor/tally/tally.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmoor_test {
class TempDir;
}

namespace velmoor::test {

inline std::vector<std::string> linesOfPane(const Pane& pane)
{
    std::vector<std::string> lines;
    for (std::int64_t i = 0; i < pane.lineCount(); ++i) lines.emplace_back(pane.lineAt(i));
    return lines;
}

// The tally as the command-line runner and the tests use it: no window.
class StoreTally : public Tally {
public:
    explicit StoreTally(std::string initialCaption = "(Not yet known)") : label(std::move(initialCaption)) {}
    LineStorePane source;
    LineStorePane output;
    TextLabel label;

    std::vector<std::string> sourceLines() const { return linesOfPane(source); }
    std::vector<std::string> outputLines() const { return linesOfPane(output); }

protected:
    Pane& sourcePane() override { return source; }
    Pane& outputPane() override { return output; }
    Label& totalLabel() override { return label; }
};

// The same run over the streaming source pane; the lines appended to that pane
// (the run's open-failure messages) are collected.
class StreamTally : public Tally {
public:
    StreamTally() : source([this](std::string_view t) { sourceAppends.emplace_back(t); }), label("(Not yet known)") {}
    std::vector<std::string> sourceAppends;
    ForwardSourcePane source;
    LineStorePane output;
    TextLabel label;

    std::vector<std::string> outputLines() const { return linesOfPane(output); }

protected:
    Pane& sourcePane() override { return source; }
    Pane& outputPane() override { return output; }
    Label& totalLabel() override { return label; }
};

// The fast paths on or off for as long as it lives.
class FastPaths {
public:
    explicit FastPaths(bool on) : was_(fastPathsEnabled()) { setFastPathsEnabled(on); }
    ~FastPaths() { setFastPathsEnabled(was_); }
    FastPaths(const FastPaths&) = delete;
    FastPaths& operator=(const FastPaths&) = delete;

private:
    bool was_;
};

// What a run outside the panes gave, as lines. `error` is the message of an
// error that ended it; `source` is empty for the streamed run with lines, as
// it holds no source.
struct OutsideRun {
    int openResult = -1;
    std::vector<std::string> source;
    std::vector<std::string> output;
    std::string total;
    std::string error;
};
OutsideRun streamedRunOf(const std::string& fileName);
OutsideRun heldRunOf(const std::string& fileName);

// Collects what a decoder delivers.
class CollectingSink final : public LineSink {
public:
    std::vector<std::string> lines;
    std::string current;
    bool emptyChunk = false; // lineBytes was called with no bytes

    void lineBytes(const char* data, std::size_t size) override
    {
        if (size == 0) emptyChunk = true;
        current.append(data, size);
    }
    void lineEnd() override
    {
        lines.push_back(current);
        current.clear();
    }
};

// The lines the library's decoder makes of a whole text held in memory.
inline std::vector<std::string> decodeLines(std::string_view text)
{
    CollectingSink sink;
    LineDecoder::decodeAll(text, sink);
    EXPECT_TRUE(sink.current.empty()) << "bytes after the last line end: " << sink.current;
    EXPECT_FALSE(sink.emptyChunk) << "an empty lineBytes call";
    return sink.lines;
}

// A fresh directory that is the current directory for the length of a test.
class ScratchDir : public ::testing::Test {
protected:
    ScratchDir();
    ~ScratchDir() override;
    void SetUp() override;
    void TearDown() override;
    // Writes the bytes into a file of that name in the scratch directory.
    void writeFile(const std::string& name, std::string_view bytes) const;
    std::filesystem::path dir;

private:
    std::filesystem::path previous_;
    std::unique_ptr<velmoor_test::TempDir> scratch_;
};

// "41 0d 0a ..." for failure messages.
std::string hex(std::string_view bytes);

// Builds a byte string from a mix of text and bytes, e.g. bytes({0xEF, 0xBB}).
inline std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

} // namespace velmoor::test
