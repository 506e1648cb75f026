// The memory a text pane takes, measured by the process's own counters: a
// load takes room as it reads (a sparse file of gigabytes that holds no line
// loads under a limit of the address space far below its size).
#include "velmoor/pane/text_pane.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace velmoor;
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

    std::optional<Pos> caretStop(Pos, CaretStop, bool) const override { return std::nullopt; }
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

// A value of /proc/self/status in KiB ("VmHWM", "VmRSS", "VmSize").
std::int64_t statusKiB(std::string_view name)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, name.size(), name) == 0 && line.size() > name.size() && line[name.size()] == ':')
            return std::stoll(line.substr(name.size() + 1));
    return -1;
}

// The soft limit of the address space lowered for the life of the object.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::uint64_t bytes)
    {
        getrlimit(RLIMIT_AS, &old_);
        rlimit lowered = old_;
        lowered.rlim_cur = old_.rlim_max == RLIM_INFINITY ? bytes : std::min<rlim_t>(bytes, old_.rlim_max);
        set_ = setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    ~AddressSpaceLimit()
    {
        if (set_) setrlimit(RLIMIT_AS, &old_);
    }
    bool set() const { return set_; }

private:
    rlimit old_{};
    bool set_ = false;
};

// A file of its own in the temporary folder, removed afterwards.
class ScratchFile {
public:
    explicit ScratchFile(const char* name)
        : path_(fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid())))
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
        // The address space as it is now and 256 MiB more; a sanitizer's
        // shadow memory would not keep to it.
        std::optional<AddressSpaceLimit> limit;
        if (!kSanitized) {
            limit.emplace(static_cast<std::uint64_t>(statusKiB("VmSize")) * 1024 + 256 * kMiB);
            ASSERT_TRUE(limit->set());
        }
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

} // namespace
