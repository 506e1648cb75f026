// The memory a text pane takes, measured by the process's own counters: a
// load takes room as it reads (a sparse file of gigabytes that holds no line
// loads under a limit of the address space far below its size), and taking
// away a whole text and bringing it back by undo keeps the store's blocks in
// the history instead of copies of the text.
#include "velmoor/pane/text_pane.h"
#include "velmoor_test/process_memory.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>

#include <psapi.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace velmoor;
#if !defined(_WIN32)
using velmoor_test::AddressSpaceLimit;
using velmoor_test::statusKiB;
#endif
using Pos = PaneText::Pos;
namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A view that lays nothing out and keeps what it is told of edits.
class PlainView final : public PaneView {
public:
    std::vector<std::string> removed, inserted;

    bool isRightToLeft(std::int64_t) const override { return false; }
    int rowCount(std::int64_t) const override { return 1; }
    int rowOf(Pos) const override { return 0; }
    Pos rowStart(Pos at) const override { return {at.piece, 0}; }
    Pos rowEnd(Pos at) const override { return at; }
    double xOf(Pos) const override { return 0; }
    Pos placeInRow(std::int64_t piece, int, double) const override { return {piece, 0}; }
    int pageView(bool) override { return 0; }
    void onProgramChanging() override {}
    void onTextReplaced() override {}
    void onCatchUpLater() override {}
    void onCatchUp(bool) override {}
    void onEdited(const PaneEdit& edit) override
    {
        removed.emplace_back(edit.removed);
        inserted.emplace_back(edit.inserted);
    }
    void onCaretMoved() override {}
    void onWordWrapChanged() override {}
};

struct Fixture {
    PlainView view;
    TextPane pane{view};
};

#if defined(_WIN32)
// The committed memory of the process, and its peak over the process's life.
PROCESS_MEMORY_COUNTERS memoryCounters()
{
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof c;
    GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
    return c;
}

// How far the process's peak of memory grew from start() on. Windows keeps
// one peak for the process's life: the growth past the peak before.
class PeakGrowth {
public:
    void start() { before_ = memoryCounters().PeakPagefileUsage; }
    std::int64_t bytes() const
    {
        return static_cast<std::int64_t>(memoryCounters().PeakPagefileUsage) - static_cast<std::int64_t>(before_);
    }

private:
    std::size_t before_ = 0;
};

int processId()
{
    return static_cast<int>(GetCurrentProcessId());
}
#else
// How far the peak of resident memory grew from start() on: the kernel
// starts the peak afresh at the resident size.
class PeakGrowth {
public:
    void start()
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        startKiB_ = statusKiB("VmRSS");
    }
    std::int64_t bytes() const { return (statusKiB("VmHWM") - startKiB_) * 1024; }

private:
    std::int64_t startKiB_ = 0;
};

int processId()
{
    return static_cast<int>(::getpid());
}
#endif

// A file of its own in the temporary folder, removed afterwards.
class ScratchFile {
public:
    explicit ScratchFile(const char* name)
        : path_(fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(processId())))
    {
    }
    ~ScratchFile()
    {
        std::error_code ec;
        fs::remove(path_, ec);
    }
    std::string path() const { return path_.string(); }

private:
    fs::path path_;
};

constexpr std::int64_t kMiB = 1 << 20;

// A file of zero bytes far larger than the limit of the address space the
// load runs under holds no line: the pane loads it as empty, having taken
// room only for what it read before the first zero byte ended the text.
TEST(PaneMemory, ASparseFileOfGigabytesLoadsEmptyWithinLittleRoom)
{
    ScratchFile file("velmoor-sparse");
    {
        std::ofstream create(file.path(), std::ios::binary);
    }
    constexpr std::uintmax_t kSize = std::uintmax_t{4} << 30;
    fs::resize_file(file.path(), kSize);
    ASSERT_EQ(fs::file_size(file.path()), kSize);

    Fixture f;
    f.pane.appendLine("before");
    {
#if !defined(_WIN32)
        // The address space as it is now and 256 MiB more; a sanitizer's
        // shadow memory would not keep to it.
        std::optional<AddressSpaceLimit> limit;
        if (!kSanitized) {
            limit.emplace(static_cast<std::uint64_t>(statusKiB("VmSize")) * 1024 + 256 * kMiB);
            ASSERT_TRUE(limit->set());
        }
#endif
        ASSERT_NO_THROW(f.pane.loadFromFile(file.path()));
    }
    EXPECT_EQ(f.pane.lineCount(), 0);
    EXPECT_TRUE(f.pane.content().empty());
    EXPECT_LT(f.pane.content().memoryBytes(), static_cast<std::size_t>(8 * kMiB));
}

// Record lines of about 20 bytes; `bytes` of them in all.
std::string recordLines(std::size_t bytes)
{
    std::string text;
    text.reserve(bytes + 64);
    for (std::size_t i = 0; text.size() < bytes; ++i)
        text += (i % 50 == 0 ? "* comment " : "Alabama,") + std::to_string(i * 7 % 100000) + "\r\n";
    return text;
}

// A load's room grows with what it has read: never more than twice the text
// it holds, whatever the size the file claims, and the text is the file's.
TEST(PaneMemory, ALoadTakesRoomAsItReads)
{
    ScratchFile file("velmoor-records");
    const std::string text = recordLines(24 * kMiB);
    {
        std::ofstream out(file.path(), std::ios::binary);
        out << text;
    }
    Fixture f;
    f.pane.loadFromFile(file.path());
    const PaneText& t = f.pane.content();
    ASSERT_EQ(t.text(), text);
    const std::size_t held = t.pieceBytes() + 4 * static_cast<std::size_t>(t.pieceCount());
    EXPECT_LE(t.memoryBytes(), 2 * held + static_cast<std::size_t>(4 * kMiB));
}

// Select All, Delete, then undo and redo of a text of many lines: the
// history holds the text's own blocks, so the peak of resident memory grows
// by far less than one copy of the text, and each step gives the text back
// byte for byte. The view hears the head of the text taken or brought back,
// with its first line break.
TEST(PaneMemory, AWholeTextDeletedAndUndoneIsNeverCopied)
{
    const std::string text = recordLines(96 * kMiB);
    Fixture f;
    f.pane.setText(text);
    const std::size_t before = f.pane.content().memoryBytes();
    ASSERT_GE(before, text.size() * 9 / 10);

    PeakGrowth peak;
    peak.start();
    f.pane.selectAll();
    f.pane.deleteSelection();
    EXPECT_TRUE(f.pane.content().empty());
    ASSERT_TRUE(f.pane.isUndoAvailable());
    f.pane.undo();
    EXPECT_EQ(f.pane.content().textBytes(), text.size());
    EXPECT_EQ(f.pane.caret(), f.pane.content().end());
    f.pane.redo();
    EXPECT_TRUE(f.pane.content().empty());
    f.pane.undo();
    const std::int64_t grown = peak.bytes();
    EXPECT_LT(grown, static_cast<std::int64_t>(text.size() / 4))
        << "the peak grew by " << grown / kMiB << " MiB for a text of " << text.size() / kMiB << " MiB";
    EXPECT_EQ(f.pane.content().text(), text);
    EXPECT_EQ(f.pane.content().memoryBytes(), before);

    // What the view heard: the head of the text, first line break included,
    // each time it went or came back.
    ASSERT_EQ(f.view.removed.size(), 4u);
    const std::size_t firstBreak = text.find("\r\n");
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string& whole = i % 2 == 0 ? f.view.removed[i] : f.view.inserted[i];
        const std::string& none = i % 2 == 0 ? f.view.inserted[i] : f.view.removed[i];
        EXPECT_TRUE(none.empty()) << "edit " << i;
        EXPECT_GT(whole.size(), firstBreak + 2) << "edit " << i;
        EXPECT_LE(whole.size(), firstBreak + 2 + TextPane::kHeadBytes) << "edit " << i;
        EXPECT_EQ(whole, text.substr(0, whole.size())) << "edit " << i;
    }
}

// The held text is one step like any other: typing over the whole text is
// undone with the text back and redone with the typing, later steps come and
// go around it, and a new edit after an undo drops it from what can be redone.
TEST(PaneMemory, AHeldWholeTextIsAStepLikeAnyOther)
{
    Fixture f;
    const std::string text = "first\r\nsecond\r\n\r\nlast";
    f.pane.setText(text);
    f.pane.selectAll();
    f.pane.insertText("x", true);
    f.pane.insertText("y", true);
    EXPECT_EQ(f.pane.content().text(), "xy");
    f.pane.undo();
    EXPECT_EQ(f.pane.content().text(), "x");
    f.pane.undo();
    EXPECT_EQ(f.pane.content().text(), text);
    EXPECT_EQ(f.pane.caret(), f.pane.content().end());
    f.pane.redo();
    EXPECT_EQ(f.pane.content().text(), "x");
    f.pane.undo();
    EXPECT_EQ(f.pane.content().text(), text);
    EXPECT_GE(f.pane.historyBytes(), text.size());
    f.pane.setCaret({0, 0});
    f.pane.insertText("z", false);
    EXPECT_FALSE(f.pane.isRedoAvailable());
    EXPECT_EQ(f.pane.historyBytes(), 1u);
    EXPECT_EQ(f.pane.content().text(), "z" + text);
    // The whole text of one line is an ordinary step.
    f.pane.setText("one line");
    f.pane.selectAll();
    f.pane.deleteSelection();
    EXPECT_EQ(f.view.removed.back(), "one line");
    f.pane.undo();
    EXPECT_EQ(f.pane.content().text(), "one line");
}

} // namespace
