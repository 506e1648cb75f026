// The run as a whole: messages, report lines, the total, the open results and
// what is left behind when the open or the read fails.
#include "velmoor/reference/model.h"
#include "test_support.h"
#include "velmoor/tally/exceptions.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include "velmoor/tally/win32_api.h"
#else
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace velmoor::test {
namespace {

using Lines = std::vector<std::string>;

// The run's own texts, written out here rather than taken from the library.
const std::string kCompleted = "bOpenSrcOfLines function completed";
const std::string kNoError = "No error encountered loading source into meSource from file";
const std::string kSee = "See meSource for message about error encountered loading source into meSource from file";
const std::string kNoSource = "Request to open source of lines failed: There was no source of the name specified.";
const std::string kNothing =
    "Request to open source of lines failed: There was NOTHING, not even a blank line, in the source specified.";
const std::string kSourceFile = "StatesWithArea.txt";

std::string noNumber(const std::string& line)
{
    return "LineFrmSource \"" + line + "\"was nearly okay, but number could not be extracted";
}

class Run : public ScratchDir {
protected:
#if defined(_WIN32)
    // A file that this process holds open with no sharing: the name exists,
    // but no other open succeeds until the handle is closed.
    void makeSocket(const std::string& name)
    {
        writeFile(name, "a,12\n");
        hold(CreateFileW((dir / name).wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    }
    // A file that opens but cannot be read; returns the name to use. Where the
    // system enforces byte-range locks (Windows), a file of that name whose
    // every byte is locked through another handle. Wine does not enforce them
    // on reads; there the host's /proc/self/mem, through drive Z:, fails its
    // first read just as on Linux.
    std::string makeUnreadable(const std::string& name)
    {
        writeFile(name, "a,12\n");
        const HANDLE h = CreateFileW((dir / name).wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        hold(h);
        OVERLAPPED whole{};
        EXPECT_TRUE(LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole));
        if (locksBlockReads(name)) return name;
        const std::string hostMem = "Z:\\proc\\self\\mem";
        EXPECT_TRUE(fs::exists(hostMem)) << "no way to make a file that cannot be read";
        return hostMem;
    }
    bool locksBlockReads(const std::string& name)
    {
        const HANDLE other = CreateFileW((dir / name).wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, 0, nullptr);
        char c;
        DWORD got = 0;
        const bool blocked = !ReadFile(other, &c, 1, &got, nullptr) && GetLastError() == ERROR_LOCK_VIOLATION;
        CloseHandle(other);
        return blocked;
    }
    void hold(HANDLE h)
    {
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        held_.push_back(h);
    }
    // Lets go of every file held or locked above.
    void releaseHeld()
    {
        for (const HANDLE h : held_) CloseHandle(h);
        held_.clear();
    }
    void TearDown() override
    {
        releaseHeld();
        ScratchDir::TearDown();
    }
    std::vector<HANDLE> held_;
#else
    void releaseHeld() {}
    // A UNIX socket of that name: the name exists, but open() fails even for root.
    void makeSocket(const std::string& name)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = (dir / name).string();
        ASSERT_LT(path.size(), sizeof(addr.sun_path));
        std::copy(path.begin(), path.end(), addr.sun_path);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        ::close(fd);
    }
    // A file that opens but cannot be read; returns the name to use.
    std::string makeUnreadable(const std::string& name)
    {
        fs::create_symlink("/proc/self/mem", dir / name);
        return name;
    }
#endif
    void replace(const std::string& name)
    {
        releaseHeld();
        fs::remove(dir / name);
    }

    // A run must match the reference for these bytes in every pane.
    void expectRunMatches(const StoreTally& t, const std::optional<std::string>& bytes)
    {
        const ref::RunResult r = ref::runOnBytes(bytes);
        EXPECT_EQ(t.sourceLines(), r.source);
        EXPECT_EQ(t.outputLines(), r.output);
        EXPECT_EQ(t.label.caption(), r.total);
        EXPECT_EQ(t.lastOpenResult(), r.openResult);
    }
};

TEST_F(Run, WorkedExample)
{
    writeFile(kSourceFile, "* name, area\r\nAlpha,420\r\n\r\nBeta, 3,21\r\nGamma,7\r\n");
    StoreTally t;
    t.source.appendLine("typed before the run");
    t.output.appendLine("typed as well");
    t.buDoItClick(nullptr);
    EXPECT_EQ(t.sourceLines(), (Lines{"* name, area", "Alpha,420", "", "Beta, 3,21", "Gamma,7"}));
    EXPECT_EQ(t.outputLines(), (Lines{kCompleted, kNoError, "====Ignored > > * name, area", "Alpha,420",
                                      "====Ignored > > (The source had a blank line here.)", "Beta, 3,21", "Gamma,7"}));
    EXPECT_EQ(t.label.caption(), "748");
    EXPECT_EQ(t.accumulator(), 748);
    EXPECT_EQ(t.nextLineToFetch(), 5);
    EXPECT_EQ(t.lastOpenResult(), 0);
}

TEST_F(Run, ReportLinesOfEachKind)
{
    const std::string bom = "\xEF\xBB\xBF";
    writeFile(kSourceFile, bom + "* first\n*,12\n\nName,-999\nName,x\n \nTexas,-30\nOhio,1\n");
    StoreTally t;
    t.buDoItClick();
    const Lines expected = {kCompleted,
                            kNoError,
                            noNumber(bom + "* first"), // the mark makes it an ordinary line
                            "====Ignored > > *,12",
                            "====Ignored > > (The source had a blank line here.)",
                            noNumber("Name,-999"),
                            noNumber("Name,x"),
                            noNumber(" "),
                            "Texas,-30",
                            "Ohio,1"};
    EXPECT_EQ(t.outputLines(), expected);
    EXPECT_EQ(t.label.caption(), "-29");
    EXPECT_EQ(noNumber("").size(), 66u);
    EXPECT_EQ(t.outputLines()[4].size(), 51u);
}

TEST_F(Run, OpenResultsOneAndTwo)
{
    struct Case {
        std::string what;
        std::optional<std::string> bytes; // nullopt: no file at all
        bool directory;
        std::string message;
    };
    const Case cases[] = {
        {"missing", std::nullopt, false, kNoSource},
        {"directory of that name", std::nullopt, true, kNoSource},
        {"empty file", ""s, false, kNothing},
        {"zero byte first", "\0abc\r\n"s, false, kNothing},
        {"only a cut lead byte", "\xC3"s, false, kNothing},
        {"only an overlong zero", "\xC0\x80zz"s, false, kNothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / kSourceFile);
        if (c.directory) fs::create_directory(dir / kSourceFile);
        if (c.bytes) writeFile(kSourceFile, *c.bytes);
        StoreTally t("12");
        t.source.appendLine("typed by the user");
        t.output.appendLine("typed as well");
        t.buDoItClick();
        EXPECT_EQ(t.sourceLines(), Lines{c.message});
        EXPECT_EQ(t.outputLines(), (Lines{kCompleted, kSee}));
        EXPECT_EQ(t.label.caption(), "0");
        EXPECT_EQ(t.accumulator(), 0);
        EXPECT_EQ(t.nextLineToFetch(), 0);
        EXPECT_EQ(t.lastOpenResult(), c.message == kNoSource ? 1 : 2);
    }
}

TEST_F(Run, SmallSources)
{
    struct Case {
        std::string what;
        std::string bytes;
    };
    const Case cases[] = {
        {"one line", "a,12"},
        {"one blank line", "\r\n"},
        {"last line blank", "a,12\n\n"},
        {"only the mark", "\xEF\xBB\xBF"},
        {"negative total", "a,-5\nb,-2147483648\n"},
        {"comments with numbers", "*,12\n*12,13\n"},
        {"lines cut by a zero", "a,10\nb,2\0\nc,3\n"s},
        {"one-digit lines count", "a,1\nb,2\nc,3,\nd,,4\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(kSourceFile, c.bytes);
        StoreTally t;
        t.buDoItClick();
        expectRunMatches(t, c.bytes);
        EXPECT_EQ(t.nextLineToFetch(), static_cast<std::int64_t>(ref::linesOf(c.bytes).size()));
    }
    writeFile(kSourceFile, "\n");
    StoreTally t;
    t.buDoItClick();
    EXPECT_EQ(t.outputLines(), (Lines{kCompleted, kNoError, "====Ignored > > (The source had a blank line here.)"}));
    EXPECT_EQ(t.label.caption(), "0");
}

// The total is exact: it never wraps at 32 bits.
TEST_F(Run, TotalsBeyond32Bits)
{
    struct Case {
        std::string bytes;
        std::string total;
    };
    const std::string max = "a,2147483647\n";
    const std::string min = "a,-2147483648\n";
    const Case cases[] = {
        {max + "b,01\n", "2147483648"},
        {max + "b,1\n", "2147483648"},
        {max + max + max, "6442450941"},
        {min + min + min, "-6442450944"},
        {min + "b,-1\n", "-2147483649"},
        {max + min, "-1"},
        {"a,$FFFFFFFF\nb,$80000000\n", "-2147483649"},
        {"a,0\nb,-0\n", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        writeFile(kSourceFile, c.bytes);
        StoreTally t;
        t.buDoItClick();
        EXPECT_EQ(t.label.caption(), c.total);
        EXPECT_EQ(std::to_string(t.accumulator()), c.total);
    }
    // Many lines: far past 2^32.
    std::string big;
    for (int i = 0; i < 5000; ++i) big += "S,2,147,483,647\r\n";
    writeFile(kSourceFile, big);
    StoreTally t;
    t.buDoItClick();
    EXPECT_EQ(t.label.caption(), "10737418235000");
}

TEST(FormatTotal, Decimal)
{
    EXPECT_EQ(formatTotal(0), "0");
    EXPECT_EQ(formatTotal(7), "7");
    EXPECT_EQ(formatTotal(-7), "-7");
    EXPECT_EQ(formatTotal(-2147483648ll), "-2147483648");
    EXPECT_EQ(formatTotal(4294967296ll), "4294967296");
    EXPECT_EQ(formatTotal(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(formatTotal(INT64_MAX), "9223372036854775807");
}

TEST_F(Run, RunningTwiceAndAFileThatChanges)
{
    writeFile(kSourceFile, "a,12\nb,30\n");
    StoreTally t;
    t.buDoItClick();
    const Lines source1 = t.sourceLines(), output1 = t.outputLines();
    const std::string total1 = t.label.caption();
    t.buDoItClick();
    EXPECT_EQ(t.sourceLines(), source1);
    EXPECT_EQ(t.outputLines(), output1);
    EXPECT_EQ(t.label.caption(), total1);
    EXPECT_EQ(total1, "42");

    writeFile(kSourceFile, "c,5\n");
    t.buDoItClick();
    expectRunMatches(t, "c,5\n"s);
    EXPECT_EQ(t.nextLineToFetch(), 1);

    replace(kSourceFile);
    t.buDoItClick();
    expectRunMatches(t, std::nullopt);
}

TEST(RunErrors, ClassesAndMessages)
{
    static_assert(std::is_base_of_v<EStreamError, EFOpenError>);
    static_assert(std::is_base_of_v<Exception, EStreamError>);
    static_assert(std::is_base_of_v<EStreamError, EReadError>);
    EXPECT_STREQ(EFOpenError("StatesWithArea.txt").what(), "Unable to open file \"StatesWithArea.txt\"");
    EXPECT_EQ(EFOpenError("StatesWithArea.txt").message().size(), 40u);
    EXPECT_STREQ(EReadError("x y").what(), "Unable to read file \"x y\"");
}

// After a failed open or read: both panes empty, the caption of the last
// completed run, the total 0 and the fetch index of the last run.
TEST_F(Run, StateAfterTheOpenErrorAndTheReadError)
{
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind == 0 ? "open error" : "read error");
        releaseHeld();
        fs::remove_all(dir / kSourceFile);
        writeFile(kSourceFile, "a,12\nb,30\nc\n");
        StoreTally t;
        t.buDoItClick();
        ASSERT_EQ(t.label.caption(), "42");
        ASSERT_EQ(t.nextLineToFetch(), 3);

        replace(kSourceFile);
        std::string name = kSourceFile;
        if (kind == 0) makeSocket(kSourceFile);
        else name = makeUnreadable(kSourceFile);
        const std::string expected = (kind == 0 ? "Unable to open file \""s : "Unable to read file \""s) + name + "\"";
        bool thrown = false;
        try {
            // The same run as on the fixed name, where the file has to have another.
            if (name == kSourceFile) t.buDoItClick();
            else t.runOn(name);
        } catch (const EFOpenError& e) {
            thrown = true;
            EXPECT_EQ(kind, 0);
            EXPECT_EQ(e.message(), expected);
        } catch (const EReadError& e) {
            thrown = true;
            EXPECT_EQ(kind, 1);
            EXPECT_EQ(e.message(), expected);
        }
        EXPECT_TRUE(thrown);
        EXPECT_TRUE(t.sourceLines().empty());
        EXPECT_TRUE(t.outputLines().empty());
        EXPECT_EQ(t.label.caption(), "42");
        EXPECT_EQ(t.accumulator(), 0);
        EXPECT_EQ(t.nextLineToFetch(), 3);

        // A fresh tally that has never completed keeps its first caption.
        StoreTally fresh;
        EXPECT_THROW(name == kSourceFile ? fresh.buDoItClick() : fresh.runOn(name), EStreamError);
        EXPECT_EQ(fresh.label.caption(), "(Not yet known)");
        EXPECT_EQ(fresh.nextLineToFetch(), 0);

        // The next run starts from scratch.
        replace(kSourceFile);
        writeFile(kSourceFile, "d,7\n");
        t.buDoItClick();
        expectRunMatches(t, "d,7\n"s);
    }
}

// The message carries the name exactly as passed.
TEST_F(Run, ErrorMessageUsesTheNameAsPassed)
{
    fs::create_directory(dir / "sub");
    makeSocket("sub/sock");
    StoreTally t;
    try {
        t.runOn("./sub/../sub/sock");
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.message(), "Unable to open file \"./sub/../sub/sock\"");
    }
    const std::string unreadable = makeUnreadable("mem link");
    try {
        t.runOn(unreadable);
        ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.message(), "Unable to read file \"" + unreadable + "\"");
    }
}

// A failed load leaves the pane as it was.
TEST_F(Run, FailedLoadChangesNothing)
{
    makeSocket("sock");
    const std::string unreadable = makeUnreadable("mem");
    for (const std::string& name : {"sock"s, unreadable}) {
        SCOPED_TRACE(name);
        LineStorePane pane;
        pane.appendLine("kept 1");
        pane.appendLine("kept 2");
        EXPECT_THROW(pane.loadFromFile(name), EStreamError);
        EXPECT_EQ(linesOfPane(pane), (Lines{"kept 1", "kept 2"}));
    }
}

TEST_F(Run, ReadOnlyFileLoadsNormally)
{
    writeFile(kSourceFile, "a,12\n");
    fs::permissions(dir / kSourceFile, fs::perms::owner_read);
    StoreTally t;
    t.buDoItClick();
    expectRunMatches(t, "a,12\n"s);
}

// The command-line style run on another name: the same as on the fixed name.
TEST_F(Run, RunOnAnotherName)
{
    const std::string bytes = "x,5\r\ny,$10\r\n*z\r\n";
    writeFile("other name.txt", bytes);
    StoreTally t;
    t.runOn("other name.txt");
    expectRunMatches(t, bytes);
    EXPECT_EQ(t.label.caption(), "21");
}

// The three steps of the source on their own.
TEST_F(Run, OpenFetchAndClose)
{
    writeFile("three.txt", "a\r\nb\r\nc");
    StoreTally t;
    EXPECT_EQ(t.bOpenSrcOfLines("three.txt"), 0);
    EXPECT_EQ(t.outputLines(), Lines{kCompleted});
    EXPECT_EQ(t.nextLineToFetch(), 0);
    std::string line = "old";
    std::int32_t status = 7;
    const Lines expected = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        t.FetchALine(line, status);
        EXPECT_EQ(line, expected[i]);
        EXPECT_EQ(status, i == 2 ? 1 : 0);
        EXPECT_EQ(t.nextLineToFetch(), i + 1);
    }
    t.CloseSource();
    EXPECT_EQ(t.sourceLines(), expected);
    EXPECT_EQ(t.nextLineToFetch(), 3);

    // A new open starts again from line 0 and reports its completion whatever the result.
    EXPECT_EQ(t.bOpenSrcOfLines("none.txt"), 1);
    EXPECT_EQ(t.nextLineToFetch(), 0);
    writeFile("empty.txt", "");
    EXPECT_EQ(t.bOpenSrcOfLines("empty.txt"), 2);
    EXPECT_EQ(t.outputLines(), (Lines{kCompleted, kCompleted, kCompleted}));
}

#if !defined(_WIN32)
TEST_F(Run, SymbolicLinks)
{
    writeFile("real.txt", "a,12\n");
    fs::create_directory(dir / "folder");
    struct Case {
        std::string target;
        int openResult;
    };
    // A link to a file loads it; a link to a folder or to nothing is no file.
    // A device reads like a file: /dev/null is an empty one.
    for (const Case& c : {Case{"real.txt", 0}, Case{"folder", 1}, Case{"missing.txt", 1}, Case{"/dev/null", 2}}) {
        SCOPED_TRACE(c.target);
        fs::remove_all(dir / kSourceFile);
        fs::create_symlink(c.target, dir / kSourceFile);
        StoreTally t;
        t.buDoItClick();
        EXPECT_EQ(t.lastOpenResult(), c.openResult);
        const std::optional<std::string> bytes = c.openResult == 0   ? std::optional<std::string>("a,12\n")
                                                 : c.openResult == 2 ? std::optional<std::string>("")
                                                                     : std::nullopt;
        expectRunMatches(t, bytes);
    }
    // A link loop exists but cannot be opened.
    fs::remove_all(dir / kSourceFile);
    fs::create_symlink(kSourceFile, dir / kSourceFile);
    StoreTally t;
    EXPECT_THROW(t.buDoItClick(), EFOpenError);
    EXPECT_TRUE(t.outputLines().empty());
}

#endif

// The streaming pane meets the same errors, with nothing written.
TEST_F(Run, StreamingPaneErrors)
{
    makeSocket("sock");
    const std::string unreadable = makeUnreadable("mem");
    StreamTally a;
    EXPECT_THROW(a.runOn("sock"), EFOpenError);
    EXPECT_TRUE(a.outputLines().empty());
    EXPECT_EQ(a.label.caption(), "(Not yet known)");
    StreamTally b;
    EXPECT_THROW(b.runOn(unreadable), EReadError);
    EXPECT_TRUE(b.outputLines().empty());
    EXPECT_TRUE(b.sourceAppends.empty());
    EXPECT_EQ(b.label.caption(), "(Not yet known)");
}

} // namespace
} // namespace velmoor::test
