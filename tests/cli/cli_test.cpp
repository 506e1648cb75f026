// The command-line runner as a user meets it: a real process in a folder.
#include "velmoor_test/process.h"
#include "velmoor_test/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <memory>
#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

using velmoor_test::readFile;
using velmoor_test::RunResult;
using velmoor_test::TempDir;

const std::string kExe = VELMOOR_TALLY_EXE;
const std::string kGoldenDir = VELMOOR_GOLDEN_DIR;
const std::string kSource = "StatesWithArea.txt";

// With `general`, the runner takes its general paths only (its test hook), so
// that both ways of running are held to the same golden files.
RunResult tally(const TempDir& dir, const std::vector<std::string>& args = {}, bool general = false)
{
    velmoor_test::RunOptions options;
    options.cwd = dir.path().string();
    if (general) options.environment = {"VELMOOR_TALLY_GENERAL_PATH=1"};
    return velmoor_test::run(kExe, args, options);
}

// Compares with a golden file; on a mismatch writes <name>.actual beside it
// and shows the difference.
void expectGolden(const std::string& goldenPath, const std::string& actual)
{
    const std::string expected = readFile(goldenPath);
    if (expected == actual) return;
    const std::string actualPath = goldenPath + ".actual";
    std::ofstream(actualPath, std::ios::binary) << actual;
    const auto differ = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    const auto at = static_cast<std::size_t>(differ.first - expected.begin());
#if defined(_WIN32)
    ADD_FAILURE() << "output differs from " << goldenPath << " at byte " << at << "; see " << actualPath;
#else
    const auto diff = velmoor_test::run("/usr/bin/diff", {"-u", goldenPath, actualPath});
    ADD_FAILURE() << "output differs from " << goldenPath << " at byte " << at << ":\n" << diff.out;
#endif
}

std::vector<std::string> goldenCases()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kGoldenDir))
        if (entry.path().extension() == ".in") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Golden : public testing::TestWithParam<std::string> {};

// Each <name>.in is run as the source file; <name>.json is what --json prints,
// <name>.out what the default output prints.
TEST_P(Golden, JsonAndPlainReports)
{
    TempDir dir;
    dir.write(kSource, readFile(kGoldenDir + "/" + GetParam() + ".in"));
    for (const bool general : {false, true}) {
        SCOPED_TRACE(general ? "general paths" : "fast paths");
        const auto json = tally(dir, {"--json"}, general);
        expectGolden(kGoldenDir + "/" + GetParam() + ".json", json.out);
        const auto plain = tally(dir, {}, general);
        expectGolden(kGoldenDir + "/" + GetParam() + ".out", plain.out);
        EXPECT_EQ(json.exitCode, plain.exitCode);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, testing::ValuesIn(goldenCases()), [](const auto& info) { return info.param; });

TEST(Runner, ShippedExampleTotalsTheFiftyStates)
{
    TempDir dir;
    dir.write(kSource, readFile(VELMOOR_EXAMPLE));
    const auto r = tally(dir);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("\nThe total of the numbers in the lines is.... 3796676\n"), std::string::npos);
    EXPECT_EQ(r.err, "");
}

TEST(Runner, MissingSourceReportsOnStandardErrorAndExitsOne)
{
    TempDir dir;
    const auto r = tally(dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Request to open source of lines failed: There was no source of the name specified.\n");
    EXPECT_EQ(r.out, "bOpenSrcOfLines function completed\n"
                     "See meSource for message about error encountered loading source into meSource from file\n"
                     "The total of the numbers in the lines is.... 0\n");
}

TEST(Runner, DirectoryOfTheSourceNameCountsAsNoFile)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file(kSource));
    const auto r = tally(dir, {"--json"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.rfind("{\"open_result\": 1, ", 0), 0u) << r.out;
}

TEST(Runner, FileArgumentIsUsedExactlyAsPassed)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("sub"));
    dir.write("sub/other name.txt", "A,12\nB,30\n");
    const auto r = tally(dir, {"--json", "sub/other name.txt"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("\"total\": \"42\""), std::string::npos) << r.out;
    // A name that is only reachable as given, not from another folder.
    const auto elsewhere = tally(dir, {"--json", "other name.txt"});
    EXPECT_EQ(elsewhere.exitCode, 1);
}

// A name beyond ASCII reaches the file and the messages as the same UTF-8.
TEST(Runner, NonAsciiFileName)
{
    TempDir dir;
    const std::string name = "Z\xC3\xBCrich \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80.txt";
    dir.write(name, "Gen\xC3\xA8ve,12\r\nB\xC3\xA9,30\r\n");
    const auto r = tally(dir, {name});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "bOpenSrcOfLines function completed\n"
                     "No error encountered loading source into meSource from file\n"
                     "Gen\xC3\xA8ve,12\nB\xC3\xA9,30\n"
                     "The total of the numbers in the lines is.... 42\n");
    const auto json = tally(dir, {"--json", name});
    EXPECT_NE(json.out.find("\"source\": [\"Gen\\u00e8ve,12\", \"B\\u00e9,30\"]"), std::string::npos) << json.out;
    // A missing name beyond ASCII is no file, and a folder of such a name neither.
    const std::string other = "\xC3\x85ngstr\xC3\xB6m.txt";
    EXPECT_EQ(tally(dir, {other}).exitCode, 1);
    std::filesystem::create_directory(velmoor_test::utf8Path(dir.file(other)));
    EXPECT_EQ(tally(dir, {other}).exitCode, 1);
}

#if !defined(_WIN32)
void makeSocket(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::copy(path.begin(), path.end(), addr.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

#endif

// A source that cannot be used, for as long as `keep` lives; `file` is the
// name to pass, empty for the default.
struct Unusable {
    std::shared_ptr<void> keep;
    std::string file;
};

struct ErrorCase {
    const char* name;
    Unusable (*make)(const TempDir&);
    const char* message; // before the name in quotes
};

#if defined(_WIN32)
// Another program holds the source: velmoor-test-holder in one of its modes.
Unusable heldBy(const TempDir& d, const char* mode)
{
    d.write(kSource, "A,12\n");
    auto holder =
        std::make_shared<velmoor_test::Background>(VELMOOR_HOLDER_EXE, std::vector<std::string>{mode, d.file(kSource)});
    EXPECT_TRUE(holder->waitForLine("ready")) << "the holder did not take the file";
    return {holder, {}};
}

// A file that opens but fails its first read. Windows: every byte locked by
// another program. Wine does not enforce locks on reads; there the host's
// /proc/self/mem, through drive Z:, fails its first read as on Linux.
Unusable unreadable(const TempDir& d)
{
    const std::string hostMem = "Z:\\proc\\self\\mem";
    if (std::filesystem::exists(hostMem)) return {nullptr, hostMem};
    return heldBy(d, "locked");
}
#endif

class RunnerErrors : public testing::TestWithParam<ErrorCase> {};

// An error that ends the run: exit 2, the message on standard error, nothing
// of the report, and in JSON a null open result with the label's first text.
TEST_P(RunnerErrors, EndTheRunWithExitTwo)
{
    TempDir dir;
    const Unusable source = GetParam().make(dir);
    const std::string message =
        GetParam().message + std::string("\"") + (source.file.empty() ? kSource : source.file) + "\"";
    std::vector<std::string> args;
    if (!source.file.empty()) args.push_back(source.file);

    for (const bool general : {false, true}) {
        const auto plain = tally(dir, args, general);
        EXPECT_EQ(plain.exitCode, 2);
        EXPECT_EQ(plain.err, message + "\n");
        EXPECT_EQ(plain.out, "");
    }

    args.insert(args.begin(), "--json");
    const auto json = tally(dir, args);
    EXPECT_EQ(json.exitCode, 2);
    std::string escaped;
    for (char c : message) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    EXPECT_EQ(json.out, "{\"open_result\": null, \"source\": [], \"output\": [], \"total\": \"(Not yet known)\", "
                        "\"error\": \"" +
                            escaped + "\"}\n");
}

const ErrorCase kErrorCases[] = {
#if defined(_WIN32)
    {"HeldWithoutSharing", [](const TempDir& d) { return heldBy(d, "exclusive"); }, "Unable to open file "},
    {"OpenForWritingElsewhere", [](const TempDir& d) { return heldBy(d, "writer"); }, "Unable to open file "},
    {"ReadFailsAfterOpen", unreadable, "Unable to read file "},
#else
    {"SocketCannotBeOpened",
     [](const TempDir& d) {
         makeSocket(d.file(kSource));
         return Unusable{};
     },
     "Unable to open file "},
    {"ReadFailsAfterOpen",
     [](const TempDir& d) {
         std::filesystem::create_symlink("/proc/self/mem", d.file(kSource));
         return Unusable{};
     },
     "Unable to read file "},
#endif
};

INSTANTIATE_TEST_SUITE_P(Cases, RunnerErrors, testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

#if defined(_WIN32)
// On a console the report shows as the characters it spells, whatever the
// console's code page, and control characters are shown visibly.
TEST(Runner, ConsoleShowsTheCharactersOfTheReport)
{
    TempDir dir;
    dir.write(kSource, "Gen\xC3\xA8ve,12\r\n\xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80,30\r\nEsc\x1B[31m,1\r\n");
    // A console of this process's own, which the runner inherits; the
    // standard handles that CTest gave the test are put back afterwards.
    const HANDLE saved[3] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                             GetStdHandle(STD_ERROR_HANDLE)};
    FreeConsole();
    const bool made = AllocConsole() != 0;
    HANDLE screen = made ? CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr)
                         : INVALID_HANDLE_VALUE;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (screen != INVALID_HANDLE_VALUE && !GetConsoleScreenBufferInfo(screen, &info)) {
        CloseHandle(screen);
        screen = INVALID_HANDLE_VALUE;
    }
    std::vector<std::string> rows;
    int exitCode = -1;
    if (screen != INVALID_HANDLE_VALUE) {
        SetConsoleOutputCP(1252); // the bytes must not be read in the console's code page
        SetConsoleScreenBufferSize(screen, COORD{200, 100});
        velmoor_test::RunOptions options;
        options.cwd = dir.path().string();
        options.toConsole = true;
        exitCode = velmoor_test::run(kExe, {}, options).exitCode;
        for (SHORT y = 0; y < 7; ++y) {
            std::wstring row(200, L' ');
            DWORD got = 0;
            ReadConsoleOutputCharacterW(screen, row.data(), 200, COORD{0, y}, &got);
            row.resize(got);
            row.erase(row.find_last_not_of(L' ') + 1);
            const std::u8string utf8 = std::filesystem::path(row).u8string();
            rows.emplace_back(utf8.begin(), utf8.end());
        }
    }
    const bool hadScreen = screen != INVALID_HANDLE_VALUE;
    if (hadScreen) CloseHandle(screen);
    FreeConsole();
    SetStdHandle(STD_INPUT_HANDLE, saved[0]);
    SetStdHandle(STD_OUTPUT_HANDLE, saved[1]);
    SetStdHandle(STD_ERROR_HANDLE, saved[2]);
    if (!hadScreen) GTEST_SKIP() << "no console can be made here (Wine needs a display for one)";

    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(rows, (std::vector<std::string>{"bOpenSrcOfLines function completed",
                                              "No error encountered loading source into meSource from file",
                                              "Gen\xC3\xA8ve,12", "\xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80,30",
                                              "Esc^[[31m,1", "The total of the numbers in the lines is.... 43", ""}));
}
#endif

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* outStart;
    const char* errStart;
};

class RunnerUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(RunnerUsage, OptionsBehaveAsDocumented)
{
    TempDir dir;
    dir.write(kSource, "A,12\n");
    const auto r = tally(dir, GetParam().args);
    EXPECT_EQ(r.exitCode, GetParam().exitCode);
    EXPECT_EQ(r.out.rfind(GetParam().outStart, 0), 0u) << r.out;
    EXPECT_EQ(r.err.rfind(GetParam().errStart, 0), 0u) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerUsage,
    testing::Values(
        UsageCase{"Help", {"--help"}, 0, "Usage: velmoor-tally [--json] [FILE]\n", ""},
        UsageCase{"Version", {"--version"}, 0, "velmoor-tally ", ""},
        UsageCase{"UnknownOption", {"--frobnicate"}, 2, "", "velmoor-tally: unknown option '--frobnicate'\n"},
        UsageCase{"TwoFiles", {"a", "b"}, 2, "", "velmoor-tally: only one FILE may be given\n"},
        // After "--" a name that looks like an option is a file name.
        UsageCase{
            "DashDashEndsOptions", {"--", "--json"}, 1, "bOpenSrcOfLines function completed\n", "Request to open"},
        UsageCase{"JsonWithFile", {"--json", kSource}, 0, "{\"open_result\": 0, ", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Report lines are the source's bytes: piped output carries them unchanged,
// control characters included.
TEST(Runner, PipedOutputKeepsControlBytes)
{
    TempDir dir;
    dir.write(kSource, "Esc\x1b[31mred,12\n");
    const auto r = tally(dir);
    EXPECT_EQ(r.out.substr(0, r.out.find("The total")), "bOpenSrcOfLines function completed\n"
                                                        "No error encountered loading source into meSource from file\n"
                                                        "Esc\x1b[31mred,12\n");
}

} // namespace

namespace {

// A large file (beyond the 16 MiB from which the runner uses threads) of
// every kind of line, with bytes that JSON escapes: the runs on threads give
// exactly the run on one thread (VELMOOR_TALLY_THREADS=1), in both outputs.
TEST(Runner, ThreadsGiveTheOneThreadOutputOnALargeFile)
{
    TempDir dir;
    std::string text;
    const std::string lines[] = {
        "Alabama,52,420\r\n",
        "* comment, 12\r\n",
        "\r\n",
        "Bad,12a\n",
        "Quote\"d,\\7,7\r",
        "Caf\xc3\xa9,1,234\n",
        "Broken\xe9,99\r\n",
        "Tab\t,\x01\x1f,5\n",
        "Emoji \xf0\x9f\x98\x80,-42\r\n",
        "Hex,$FF\n",
        "\xf0\n",
        "Lone\xc0\x8a,12\r\n",
        "x,2147483647\n",
        "y,-2147483648\n",
        "\x80\x80\r",
    };
    std::uint32_t seed = 12345;
    while (text.size() < (std::size_t{20} << 20)) {
        seed = seed * 1103515245u + 12345u;
        text += lines[(seed >> 16) % std::size(lines)];
    }
    {
        std::ofstream(dir.file(kSource), std::ios::binary) << text;
    }
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "default output");
        const std::vector<std::string> args = json ? std::vector<std::string>{"--json"} : std::vector<std::string>{};
        velmoor_test::RunOptions one;
        one.cwd = dir.path().string();
        one.environment = {"VELMOOR_TALLY_THREADS=1"};
        const RunResult want = velmoor_test::run(kExe, args, one);
        ASSERT_EQ(want.exitCode, 0);
        for (const char* threads : {"VELMOOR_TALLY_THREADS=2", "VELMOOR_TALLY_THREADS=3"}) {
            velmoor_test::RunOptions many = one;
            many.environment = {threads};
            const RunResult got = velmoor_test::run(kExe, args, many);
            EXPECT_EQ(got.exitCode, want.exitCode) << threads;
            EXPECT_EQ(got.err, want.err) << threads;
            EXPECT_TRUE(got.out == want.out)
                << threads << ": " << got.out.size() << " bytes, expected " << want.out.size();
        }
    }
}

} // namespace

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer reserves terabytes of address space for its shadow, so the
// runner of such a build cannot start under a limit.
constexpr bool kLimitsAddressSpace = false;
#elif defined(_WIN32)
constexpr bool kLimitsAddressSpace = false;
#else
constexpr bool kLimitsAddressSpace = true;
#endif

// The run in `dir` with these settings; on Linux under an address-space limit
// (prlimit) when `limit` is set, so that a run that holds more than it should
// fails with "Out of memory" rather than passing.
RunResult tallyWith(const TempDir& dir, const std::vector<std::string>& args, const std::vector<std::string>& env,
                    std::uint64_t limitMiB = 0)
{
    velmoor_test::RunOptions options;
    options.cwd = dir.path().string();
    options.environment = env;
    if (kLimitsAddressSpace && limitMiB > 0)
        options.wrapper = {"/usr/bin/prlimit", "--as=" + std::to_string(limitMiB << 20), "--"};
    return velmoor_test::run(kExe, args, options);
}

const std::string kNothingMessage =
    "Request to open source of lines failed: There was NOTHING, not even a blank line, in the source specified.\n";

const char* const kThreadCounts[] = {"VELMOOR_TALLY_THREADS=1", "VELMOOR_TALLY_THREADS=2", "VELMOOR_TALLY_THREADS=4"};

// A sparse file of 4 GiB of zero bytes has no lines: its text ends at its
// first byte, and the reading stops there on any number of threads, in both
// outputs, whatever the file's size says (under a limit far below it).
TEST(RunnerBounds, SparseFileOfZeroBytesHasNoLinesAndIsNotReadOn)
{
    TempDir dir;
    {
        std::ofstream(dir.file(kSource), std::ios::binary);
    }
    std::filesystem::resize_file(dir.file(kSource), std::uintmax_t{4} << 30);
    for (const char* threads : kThreadCounts) {
        SCOPED_TRACE(threads);
        const RunResult plain = tallyWith(dir, {}, {threads}, 768);
        EXPECT_EQ(plain.exitCode, 1) << plain.err;
        EXPECT_EQ(plain.err, kNothingMessage);
        EXPECT_EQ(plain.out, "bOpenSrcOfLines function completed\n"
                             "See meSource for message about error encountered loading source into meSource from "
                             "file\n"
                             "The total of the numbers in the lines is.... 0\n");
        const RunResult json = tallyWith(dir, {"--json"}, {threads}, 768);
        EXPECT_EQ(json.exitCode, 1) << json.err;
        EXPECT_EQ(json.out.rfind("{\"open_result\": 2, \"source\": [\"Request to open source of lines failed: ", 0), 0u)
            << json.out;
    }
}

// Records beyond the size from which the threads are used (and beyond the
// first room --json makes for the text, so that it grows), a lead byte right
// before a zero byte, then a hole of zero bytes to 4 GiB: every run gives the
// lines before the zero byte (the lead byte's "?" included) and nothing after,
// exactly as the run on one thread of the same bytes without the hole.
TEST(RunnerBounds, TextEndsAtTheFirstZeroByteOfAHugeFile)
{
    TempDir dir;
    std::string text;
    for (int i = 0; text.size() < (std::size_t{40} << 20); ++i)
        text += (i % 7 == 0 ? "Long name of a place " : "P") + std::to_string(i) + "," + std::to_string(i % 1000 + 10) +
                (i % 3 == 0 ? "\r\n" : "\n");
    text += "Last,12\xE0";
    dir.write("cut.txt", text + std::string(4, '\0'));
    dir.write(kSource, text);
    std::filesystem::resize_file(dir.file(kSource), std::uintmax_t{4} << 30);
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "default output");
        std::vector<std::string> args;
        if (json) args.push_back("--json");
        std::vector<std::string> cutArgs = args;
        cutArgs.push_back("cut.txt");
        const RunResult want = tallyWith(dir, cutArgs, {"VELMOOR_TALLY_THREADS=1"});
        ASSERT_EQ(want.exitCode, 0) << want.err;
        ASSERT_NE(want.out.find(json ? "Last,12?\\\"was nearly okay" : "Last,12?\"was nearly okay"), std::string::npos);
        for (const char* threads : kThreadCounts) {
            const RunResult got = tallyWith(dir, args, {threads}, 1536);
            EXPECT_EQ(got.exitCode, 0) << threads << ": " << got.err;
            EXPECT_TRUE(got.out == want.out)
                << threads << ": " << got.out.size() << " bytes, expected " << want.out.size();
        }
    }
}

#if !defined(_WIN32)
// Standard output on a full disk: one plain line on standard error that says
// so, and exit 2, on one thread and on several, in both outputs; nothing of the
// run's own messages is mixed in.
TEST(RunnerBounds, FullDiskIsOnePlainLineAndExitTwo)
{
    TempDir dir;
    std::string big;
    for (int i = 0; big.size() < (std::size_t{17} << 20); ++i) big += "Place " + std::to_string(i) + ",1,234\n";
    dir.write("big.txt", big);
    dir.write("small.txt", "A,12\n");
    dir.write("none.txt", "");
    for (const char* file : {"small.txt", "big.txt", "none.txt"}) {
        for (const bool json : {false, true}) {
            for (const char* threads : {"VELMOOR_TALLY_THREADS=1", "VELMOOR_TALLY_THREADS=4"}) {
                SCOPED_TRACE(std::string(file) + (json ? " --json " : " ") + threads);
                velmoor_test::RunOptions options;
                options.cwd = dir.path().string();
                options.environment = {threads};
                options.wrapper = {"/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/full"};
                std::vector<std::string> args;
                if (json) args.push_back("--json");
                args.push_back(file);
                const RunResult r = velmoor_test::run(kExe, args, options);
                EXPECT_EQ(r.exitCode, 2);
                // A file without lines still says so, as the source pane would.
                const std::string before = std::string(file) == "none.txt" && !json ? kNothingMessage : "";
                EXPECT_EQ(r.err, before + "Unable to write to standard output: No space left on device\n");
            }
        }
    }
}
#endif

} // namespace

namespace {

// What a run should print, as pieces each repeated some number of times, and
// the bytes it did print compared with them as they come, so that an output
// of gigabytes is never held.
class StreamCheck {
public:
    struct Piece {
        std::string bytes;
        std::uint64_t times = 1;
    };
    explicit StreamCheck(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {}

    void feed(std::string_view got)
    {
        while (!got.empty() && ok_) {
            if (index_ == pieces_.size()) {
                fail("more bytes than expected");
                return;
            }
            const Piece& p = pieces_[index_];
            const std::uint64_t size = p.bytes.size() * p.times;
            const std::size_t at = static_cast<std::size_t>(offset_ % p.bytes.size());
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>({got.size(), size - offset_, p.bytes.size() - at}));
            if (got.compare(0, n, p.bytes, at, n) != 0) {
                fail("bytes differ");
                return;
            }
            got.remove_prefix(n);
            offset_ += n;
            position_ += n;
            if (offset_ == size) {
                ++index_;
                offset_ = 0;
            }
        }
    }
    // "" when every expected byte came and no other, else what went wrong.
    std::string verdict() const
    {
        if (ok_ && index_ != pieces_.size()) return "output ends early, at byte " + std::to_string(position_);
        return problem_;
    }

private:
    void fail(const char* what)
    {
        ok_ = false;
        problem_ =
            std::string(what) + " at byte " + std::to_string(position_) + " (piece " + std::to_string(index_) + ")";
    }
    std::vector<Piece> pieces_;
    std::size_t index_ = 0;
    std::uint64_t offset_ = 0;   // within the piece's repeats
    std::uint64_t position_ = 0; // within the whole output
    bool ok_ = true;
    std::string problem_;
};

// A line of a gigabyte (multi-byte characters and bad bytes all along it)
// with a number at its end, then long comment and no-number lines: the
// default output gives the report of the whole lines byte for byte under an
// address-space limit of half the line, on one thread and on several. --json,
// which holds the text, runs out of memory there and says so in one valid
// object.
TEST(RunnerBounds, LineOfAGigabyteIsStreamedUnderHalfItsSizeOfMemory)
{
    TempDir dir;
    const std::string plain(1013, 'n'); // most of a line is plain text, as most text is
    const std::string body = plain + "ab\xC3\xA9\xE9x\xF0\x9F\x98\x80 ";
    const std::string decoded = plain + "ab\xC3\xA9?x\xF0\x9F\x98\x80 ";
    const std::uint64_t big = (std::uint64_t{1} << 30) / body.size() + 1;
    const std::uint64_t medium = (std::uint64_t{8} << 20) / body.size();
    {
        std::ofstream file(dir.file(kSource), std::ios::binary);
        std::string block;
        for (int i = 0; i < 100000; ++i) block += body;
        auto repeat = [&](std::uint64_t times) {
            for (; times >= 100000; times -= 100000)
                file.write(block.data(), static_cast<std::streamsize>(block.size()));
            for (; times > 0; --times) file << body;
        };
        file << "Big";
        repeat(big);
        file << ",1,234\r\n*";
        repeat(medium);
        file << "\nNo number ";
        repeat(medium);
        file << ",12x\nLast,12";
        ASSERT_TRUE(file.good());
    }
    for (const char* threads : {"VELMOOR_TALLY_THREADS=1", "VELMOOR_TALLY_THREADS=4"}) {
        SCOPED_TRACE(threads);
        StreamCheck check({{"bOpenSrcOfLines function completed\n"
                            "No error encountered loading source into meSource from file\nBig"},
                           {decoded, big},
                           {",1,234\n====Ignored > > *"},
                           {decoded, medium},
                           {"\nLineFrmSource \"No number "},
                           {decoded, medium},
                           {",12x\"was nearly okay, but number could not be extracted\nLast,12\n"
                            "The total of the numbers in the lines is.... 1246\n"}});
        velmoor_test::RunOptions options;
        options.cwd = dir.path().string();
        options.environment = {threads};
        if (kLimitsAddressSpace)
            options.wrapper = {"/usr/bin/prlimit", "--as=" + std::to_string(std::uint64_t{512} << 20), "--"};
        options.onStdout = [&check](std::string_view bytes) { check.feed(bytes); };
        const RunResult r = velmoor_test::run(kExe, {}, options);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(check.verdict(), "");
    }
    if (!kLimitsAddressSpace) return;
    const RunResult json = tallyWith(dir, {"--json"}, {}, 512);
    EXPECT_EQ(json.exitCode, 2);
    EXPECT_EQ(json.err, "Out of memory\n");
    EXPECT_EQ(json.out, "{\"open_result\": null, \"source\": [], \"output\": [], \"total\": \"(Not yet known)\", "
                        "\"error\": \"Out of memory\"}\n");
}

} // namespace
