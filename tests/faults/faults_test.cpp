// The fault matrix: hostile inputs and special files, each run through the real
// velmoor-tally process, with its outcome asserted: exit status, the JSON
// fields, and what goes to stdout and stderr.
#include "json_reader.h"
#include "velmoor/reference/model.h"
#include "velmoor/reference/random_files.h"
#include "velmoor_test/process.h"
#include "velmoor_test/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using velmoor_test::RunOptions;
using velmoor_test::RunResult;
using velmoor_test::TempDir;
using velmoor_test::writeFile;

namespace {

const std::string kExe = VELMOOR_TALLY_EXE;

const std::string kOpenCompleted = "bOpenSrcOfLines function completed";
const std::string kNoError = "No error encountered loading source into meSource from file";
const std::string kSeeSource =
    "See meSource for message about error encountered loading source into meSource from file";
const std::string kNoSource = "Request to open source of lines failed: There was no source of the name specified.";
const std::string kNothing =
    "Request to open source of lines failed: There was NOTHING, not even a blank line, in the source specified.";
const std::string kTotalCaption = "The total of the numbers in the lines is.... ";

std::string noNumber(const std::string& line)
{
    return "LineFrmSource \"" + line + "\"was nearly okay, but number could not be extracted";
}

// What a run prints with --json, read back.
struct JsonRun {
    bool hasOpenResult = false;
    long long openResult = -1;
    std::vector<std::string> source;
    std::vector<std::string> output;
    std::string total;
    bool hasError = false;
    std::string error;
};

JsonRun readJson(const RunResult& r)
{
    JsonRun j;
    EXPECT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), '\n');
    const faults::JsonValue v = faults::parseJson(r.out);
    const auto& open = v.at("open_result");
    j.hasOpenResult = !open.isNull();
    j.openResult = open.number;
    j.source = v.at("source").strings();
    j.output = v.at("output").strings();
    j.total = v.at("total").string;
    j.hasError = !v.at("error").isNull();
    j.error = v.at("error").string;
    return j;
}

RunResult tally(const std::vector<std::string>& args, RunOptions options = {})
{
    RunResult r = velmoor_test::run(kExe, args, options);
    EXPECT_FALSE(r.timedOut) << "velmoor-tally hung";
    EXPECT_EQ(r.signal, 0) << "velmoor-tally died of a signal; stderr:\n" << r.err;
    return r;
}

// Default output of a completed run: report lines, then the total line.
std::string plainCompleted(const std::vector<std::string>& reports, const std::string& total)
{
    std::string out = kOpenCompleted + "\n" + kNoError + "\n";
    for (const auto& line : reports) out += line + "\n";
    return out + kTotalCaption + total + "\n";
}

std::string plainNoLines()
{
    return kOpenCompleted + "\n" + kSeeSource + "\n" + kTotalCaption + "0\n";
}

// ---------------------------------------------------------------------------
// Special files at the default source name: the expected outcome of each kind.

enum class Outcome { NoSource, NoLines, OpenError, ReadError };

struct SpecialCase {
    const char* name;
    std::function<std::string(const TempDir&)> make; // returns the name to pass, empty for the default
    Outcome outcome;
};

std::string defaultName(const TempDir& dir)
{
    return dir.file("StatesWithArea.txt");
}

const SpecialCase kSpecialCases[] = {
    {"Directory",
     [](const TempDir& d) {
         fs::create_directory(defaultName(d));
         return std::string();
     },
     Outcome::NoSource},
#if !defined(_WIN32)
    {"FifoWithoutWriter",
     [](const TempDir& d) {
         if (::mkfifo(defaultName(d).c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
         return std::string();
     },
     Outcome::NoLines},
    {"Socket",
     [](const TempDir& d) {
         const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         const std::string path = defaultName(d);
         if (path.size() >= sizeof addr.sun_path) throw std::runtime_error("socket path too long");
         std::strcpy(addr.sun_path, path.c_str());
         if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("bind");
         ::close(s); // the socket file stays
         return std::string();
     },
     Outcome::OpenError},
    {"DanglingSymlink",
     [](const TempDir& d) {
         fs::create_symlink(d.file("nowhere.txt"), defaultName(d));
         return std::string();
     },
     Outcome::NoSource},
    {"SymlinkLoop",
     [](const TempDir& d) {
         fs::create_symlink(d.file("other"), defaultName(d));
         fs::create_symlink(defaultName(d), d.file("other"));
         return std::string();
     },
     Outcome::OpenError},
    {"SymlinkToDevNull",
     [](const TempDir& d) {
         fs::create_symlink("/dev/null", defaultName(d));
         return std::string();
     },
     Outcome::NoLines},
    {"SymlinkToDevZero",
     [](const TempDir& d) {
         fs::create_symlink("/dev/zero", defaultName(d));
         return std::string();
     },
     Outcome::NoLines},
    {"ProcSelfMem", [](const TempDir&) { return std::string("/proc/self/mem"); }, Outcome::ReadError},
#else
    // Windows devices: NUL reads as an empty file.
    {"NulDevice", [](const TempDir&) { return std::string("NUL"); }, Outcome::NoLines},
    {"FolderOnTheWayIsAFile",
     [](const TempDir& d) {
         writeFile(defaultName(d), "A,12\n");
         return defaultName(d) + "\\inner.txt";
     },
     Outcome::NoSource},
#endif
    {"EmptyFile",
     [](const TempDir& d) {
         writeFile(defaultName(d), "");
         return std::string();
     },
     Outcome::NoLines},
    {"Missing", [](const TempDir&) { return std::string(); }, Outcome::NoSource},
};

void PrintTo(const SpecialCase& c, std::ostream* os)
{
    *os << c.name;
}

class SpecialFile : public ::testing::TestWithParam<SpecialCase> {};

TEST_P(SpecialFile, OutcomeInJsonAndPlainOutput)
{
    const SpecialCase& c = GetParam();
    TempDir dir;
    const std::string name = c.make(dir);
    std::vector<std::string> args;
    if (!name.empty()) args.push_back(name);
    const std::string shownName = name.empty() ? "StatesWithArea.txt" : name;
    RunOptions options;
    options.cwd = dir.path().string();
    options.timeoutSeconds = 60; // /dev/zero and a FIFO must not block

    std::vector<std::string> jsonArgs = {"--json"};
    jsonArgs.insert(jsonArgs.end(), args.begin(), args.end());
    const RunResult json = tally(jsonArgs, options);
    const JsonRun j = readJson(json);
    const RunResult plain = tally(args, options);

    switch (c.outcome) {
    case Outcome::NoSource:
    case Outcome::NoLines: {
        const std::string message = c.outcome == Outcome::NoSource ? kNoSource : kNothing;
        EXPECT_EQ(json.exitCode, 1);
        ASSERT_TRUE(j.hasOpenResult);
        EXPECT_EQ(j.openResult, c.outcome == Outcome::NoSource ? 1 : 2);
        EXPECT_EQ(j.source, std::vector<std::string>{message});
        EXPECT_EQ(j.output, (std::vector<std::string>{kOpenCompleted, kSeeSource}));
        EXPECT_EQ(j.total, "0");
        EXPECT_FALSE(j.hasError);
        EXPECT_EQ(json.err, "");

        EXPECT_EQ(plain.exitCode, 1);
        EXPECT_EQ(plain.out, plainNoLines());
        EXPECT_EQ(plain.err, message + "\n");
        break;
    }
    case Outcome::OpenError:
    case Outcome::ReadError: {
        const std::string message =
            std::string(c.outcome == Outcome::OpenError ? "Unable to open file \"" : "Unable to read file \"") +
            shownName + "\"";
        EXPECT_EQ(json.exitCode, 2);
        EXPECT_FALSE(j.hasOpenResult);
        EXPECT_TRUE(j.source.empty());
        EXPECT_TRUE(j.output.empty());
        EXPECT_EQ(j.total, "(Not yet known)");
        ASSERT_TRUE(j.hasError);
        EXPECT_EQ(j.error, message);
        EXPECT_EQ(json.err, message + "\n");

        EXPECT_EQ(plain.exitCode, 2);
        EXPECT_EQ(plain.out, "");
        EXPECT_EQ(plain.err, message + "\n");
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Matrix, SpecialFile, ::testing::ValuesIn(kSpecialCases),
                         [](const auto& info) { return std::string(info.param.name); });

#if !defined(_WIN32)
// A file the user may not read: run as an unprivileged user, since root reads anything.
TEST(Permissions, UnreadableFileIsTheOpenError)
{
    const std::string setpriv = velmoor_test::findInPath("setpriv");
    ASSERT_FALSE(setpriv.empty()) << "setpriv is not installed (scripts/install-deps --all)";
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const std::string file = defaultName(dir);
    writeFile(file, "Alpha,420\n");
    fs::permissions(file, fs::perms::owner_write);

    RunOptions options;
    options.cwd = dir.path().string();
    options.wrapper = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};

    // The same user reads a readable file normally, so the failure below is the permission.
    writeFile(dir.file("readable.txt"), "Alpha,420\n");
    fs::permissions(dir.file("readable.txt"), fs::perms::owner_read | fs::perms::others_read);
    const RunResult ok = tally({"readable.txt"}, options);
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(ok.out, plainCompleted({"Alpha,420"}, "420"));

    const RunResult json = tally({"--json"}, options);
    const JsonRun j = readJson(json);
    EXPECT_EQ(json.exitCode, 2);
    EXPECT_FALSE(j.hasOpenResult);
    EXPECT_EQ(j.error, "Unable to open file \"StatesWithArea.txt\"");
    EXPECT_EQ(j.total, "(Not yet known)");
    EXPECT_EQ(json.err, "Unable to open file \"StatesWithArea.txt\"\n");

    const RunResult plain = tally({}, options);
    EXPECT_EQ(plain.exitCode, 2);
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(plain.err, "Unable to open file \"StatesWithArea.txt\"\n");
}

// ---------------------------------------------------------------------------
// A FIFO with a writer that sends its text in pieces, with pauses, splitting a
// CR LF pair and a character: everything up to the writer's close is read.

TEST(Fifo, SlowWriterIsReadUntilItCloses)
{
    const std::vector<std::string> pieces = {"Alpha,420\r", "\nZo\xC3", "\xAB,1,2\r\n* note\n", "\nBeta, 3,21"};
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "default output");
        TempDir dir;
        const std::string fifo = defaultName(dir);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        // Held open for reading and writing, so the FIFO has a writer before the
        // runner opens it; closing it is the writer's end of file.
        const int fd = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::thread writer([&] {
            for (const auto& piece : pieces) {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                if (::write(fd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) std::abort();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            ::close(fd);
        });
        RunOptions options;
        options.cwd = dir.path().string();
        options.timeoutSeconds = 60;
        const RunResult r = tally(json ? std::vector<std::string>{"--json"} : std::vector<std::string>{}, options);
        writer.join();

        const std::vector<std::string> lines = {"Alpha,420", "Zo\xC3\xAB,1,2", "* note", "", "Beta, 3,21"};
        const std::vector<std::string> reports = {"Alpha,420", "Zo\xC3\xAB,1,2", "====Ignored > > * note",
                                                  "====Ignored > > (The source had a blank line here.)", "Beta, 3,21"};
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        if (json) {
            const JsonRun j = readJson(r);
            EXPECT_EQ(j.openResult, 0);
            EXPECT_EQ(j.source, lines);
            std::vector<std::string> output = {kOpenCompleted, kNoError};
            output.insert(output.end(), reports.begin(), reports.end());
            EXPECT_EQ(j.output, output);
            EXPECT_EQ(j.total, "753");
        } else {
            EXPECT_EQ(r.out, plainCompleted(reports, "753"));
        }
    }
}

#endif

// ---------------------------------------------------------------------------
// Files that change.

TEST(Changes, FileReplacedBetweenTwoRunsIsReadAfresh)
{
    TempDir dir;
    RunOptions options;
    options.cwd = dir.path().string();
    writeFile(defaultName(dir), "Alpha,420\nBeta,7,7\n");
    const RunResult first = tally({}, options);
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.out, plainCompleted({"Alpha,420", "Beta,7,7"}, "497"));

    // Replaced by another inode ...
    writeFile(dir.file("next.txt"), "Gamma,-5\r\n");
    fs::rename(dir.file("next.txt"), defaultName(dir));
    const RunResult second = tally({"--json"}, options);
    const JsonRun j = readJson(second);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(j.source, std::vector<std::string>{"Gamma,-5"});
    EXPECT_EQ(j.total, "-5");

    // ... rewritten in place, and removed.
    writeFile(defaultName(dir), "");
    EXPECT_EQ(tally({}, options).out, plainNoLines());
    fs::remove(defaultName(dir));
    const RunResult gone = tally({}, options);
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_EQ(gone.err, kNoSource + "\n");
}

// A big file of identical 16-byte record lines.
constexpr std::int64_t kRecordValue = 1234567890;
const std::string kRecord = "Name,1234567890\n";

void writeRecords(const std::string& path, std::size_t count)
{
    std::string block;
    for (int i = 0; i < 65536; ++i) block += kRecord;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::size_t done = 0; done < count; done += 65536)
        out.write(block.data(),
                  static_cast<std::streamsize>(std::min<std::size_t>(65536, count - done) * kRecord.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// The default output of n records: checked by counting, not by building it.
void expectRecordsOutput(const RunResult& r, std::size_t n, const std::string& tail = {})
{
    const std::string head = kOpenCompleted + "\n" + kNoError + "\n";
    const std::string totalLine = kTotalCaption + std::to_string(static_cast<std::int64_t>(n) * kRecordValue) + "\n";
    ASSERT_EQ(r.out.size(), head.size() + n * kRecord.size() + tail.size() + totalLine.size());
    EXPECT_EQ(r.out.compare(0, head.size(), head), 0);
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(r.out.compare(head.size() + i * kRecord.size(), kRecord.size(), kRecord), 0) << "report line " << i;
    EXPECT_EQ(r.out.substr(r.out.size() - totalLine.size()), totalLine);
}

#if defined(_WIN32)
// The streaming runner reads as it reports, and its report goes through a pipe
// that the test drains, so the file is still open when the first output
// arrives. The runner opens it with writers denied: another program can
// neither open it for writing nor replace it until the run ends, and the run
// reads the file whole.
TEST(Changes, WritersAreDeniedWhileTheFileIsRead)
{
    TempDir dir;
    const std::string file = defaultName(dir);
    const std::size_t total = 16u << 20 >> 4;
    writeRecords(file, total);
    RunOptions options;
    options.cwd = dir.path().string();
    DWORD writeError = 0;
    bool replaced = true;
    options.onFirstOutput = [&] {
        const HANDLE h =
            CreateFileW(velmoor_test::utf8Path(file).wstring().c_str(), GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
        writeError = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        writeFile(dir.file("new.txt"), "New,5\n");
        std::error_code ec;
        fs::rename(dir.file("new.txt"), file, ec);
        replaced = !ec;
    };
    const RunResult r = tally({}, options);
    EXPECT_EQ(writeError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(replaced);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    expectRecordsOutput(r, total);
    // Once the run has ended, the file can be replaced, and the next run sees the new one.
    fs::rename(dir.file("new.txt"), file);
    EXPECT_EQ(tally({}, options).out, plainCompleted({"New,5"}, "5"));
}

#else
// The streaming runner reads as it reports, and its report goes through a pipe
// that the test drains: until the test reads on, the runner cannot be more than
// a few megabytes into the file. So a change made as soon as the first output
// arrives lands at a known point.
// What was read before the file shrank is the content, so the run reports at
// least the records kept and stops well before the old end: the reading may
// be ahead of the first output by the blocks in flight, never by the file.
TEST(Changes, FileTruncatedWhileReadEndsAtTheNewEnd)
{
    TempDir dir;
    const std::string file = defaultName(dir);
    const std::size_t total = 128u << 20 >> 4; // 128 MiB of records
    const std::size_t kept = 8u << 20 >> 4;    // truncated to 8 MiB
    writeRecords(file, total);
    RunOptions options;
    options.cwd = dir.path().string();
    options.onFirstOutput = [&] { fs::resize_file(file, kept * kRecord.size()); };
    const RunResult r = tally({}, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string head = kOpenCompleted + "\n" + kNoError + "\n";
    ASSERT_GE(r.out.size(), head.size());
    std::size_t n = 0;
    while (r.out.compare(head.size() + n * kRecord.size(), kRecord.size(), kRecord) == 0) ++n;
    EXPECT_GE(n, kept);
    EXPECT_LT(n, total / 2) << "the run read on to the file's old end";
    expectRecordsOutput(r, n);
}

TEST(Changes, FileReplacedWhileReadKeepsTheOpenedFile)
{
    TempDir dir;
    const std::string file = defaultName(dir);
    const std::size_t total = 16u << 20 >> 4;
    writeRecords(file, total);
    RunOptions options;
    options.cwd = dir.path().string();
    options.onFirstOutput = [&] {
        writeFile(dir.file("new.txt"), "New,5\n");
        fs::rename(dir.file("new.txt"), file);
    };
    const RunResult r = tally({}, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    expectRecordsOutput(r, total);
    // The next run sees the new file.
    EXPECT_EQ(tally({}, options).out, plainCompleted({"New,5"}, "5"));
}

#endif

// ---------------------------------------------------------------------------
// Long lines.

// A line of exactly `units` UTF-16 code units, mixing one-unit ASCII and
// two-byte characters with two-unit four-byte ones, ending in ",12". With
// `straddle`, a four-byte character spans units 65,534 and 65,535.
std::string lineOfUnits(std::size_t units, bool straddle)
{
    std::string line = "Long";
    std::size_t n = 4;
    const std::size_t body = units - 3; // ",12" at the end
    const std::size_t straddleAt = 65533;
    while (n < body) {
        if (straddle && n == straddleAt && n + 2 <= body) {
            line += "\xF0\x9F\x98\x80"; // U+1F600, two units
            n += 2;
        } else if (!straddle && n % 7 == 3 && n + 2 <= body && n + 2 < straddleAt) {
            line += "\xF0\x9F\x98\x80";
            n += 2;
        } else if (n % 3 == 0) {
            line += "\xC3\xA9"; // U+00E9, one unit
            n += 1;
        } else {
            line += static_cast<char>('a' + n % 26);
            n += 1;
        }
    }
    return line + ",12";
}

TEST(LongLines, LinesAroundTheUtf16BufferSizeAreReadWhole)
{
    struct Case {
        std::size_t units;
        bool straddle;
    };
    for (const Case c : {Case{65534, false}, Case{65535, false}, Case{65535, true}, Case{65536, true}}) {
        SCOPED_TRACE(std::to_string(c.units) + (c.straddle ? " units, straddling" : " units"));
        TempDir dir;
        const std::string line = lineOfUnits(c.units, c.straddle);
        writeFile(defaultName(dir), line + "\r\nNext,30\r\n");
        RunOptions options;
        options.cwd = dir.path().string();
        const RunResult plain = tally({}, options);
        EXPECT_EQ(plain.exitCode, 0);
        EXPECT_TRUE(plain.out == plainCompleted({line, "Next,30"}, "42")) << "report differs";
        const RunResult json = tally({"--json"}, options);
        const JsonRun j = readJson(json);
        EXPECT_TRUE((j.source == std::vector<std::string>{line, "Next,30"})) << "source lines differ";
        EXPECT_EQ(j.total, "42");
    }
}

TEST(LongLines, FiftyMegabyteLine)
{
    TempDir dir;
    std::string line;
    line.reserve(50u << 20);
    const std::string pattern = "abc \xC3\xA9\t\xF0\x9F\x98\x80 xyz,";
    while (line.size() + pattern.size() < (50u << 20)) line += pattern;
    line += "1,2"; // its number field is everything after the first comma: too long to count
    writeFile(defaultName(dir), line + "\nTail,34\n");
    RunOptions options;
    options.cwd = dir.path().string();
    const RunResult r = tally({}, options);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out == plainCompleted({noNumber(line), "Tail,34"}, "34")) << "report differs";

    // The same line with a plain name field counts.
    const std::string counted(50u << 20, 'n');
    writeFile(defaultName(dir), counted + ",56\n");
    const RunResult r2 = tally({"--json"}, options);
    const JsonRun j = readJson(r2);
    EXPECT_TRUE(j.source == std::vector<std::string>{counted + ",56"});
    EXPECT_EQ(j.total, "56");
}

// ---------------------------------------------------------------------------
// Encodings: ill-formed four-byte forms, encoded surrogates, UTF-16.

struct EncodingCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines; // empty: the file has no lines
    std::string total;
};

const EncodingCase kEncodingCases[] = {
    {"BeyondU10FFFF",
     "A\xF4\x90\x80\x80"
     "B,12\n",
     {"A?B,12"},
     "12"},
    {"TopOfF7", "\xF7\xBF\xBF\xBF,3,4\n", {"?,3,4"}, "34"},
    {"F5LeadWithContinuations", "\xF5\x80\x80\x80x,1\n", {"?x,1"}, "1"},
    {"OverlongFourByte", "\xF0\x8F\xBF\xBF,10\n", {"?,10"}, "10"},
    {"U10FFFFIsKept", "\xF4\x8F\xBF\xBF,10\n", {"\xF4\x8F\xBF\xBF,10"}, "10"},
    {"HighSurrogate", "\xED\xA0\x80,11\n", {"?,11"}, "11"},
    {"LowSurrogate", "x\xED\xBF\xBFy,11\n", {"x?y,11"}, "11"},
    {"SurrogatePairInThreeByteForms", "\xED\xA0\xBD\xED\xB8\x80,22\n", {"??,22"}, "22"},
    {"NeighboursOfTheSurrogatesAreKept", "\xED\x9F\xBF\xEE\x80\x80,33\n", {"\xED\x9F\xBF\xEE\x80\x80,33"}, "33"},
    {"Utf16LeWithBom",
     std::string("\xFF\xFE"
                 "A\0B\0,\0"
                 "1\0"
                 "2\0\r\0\n\0",
                 16),
     {"??A"},
     "0"},
    {"Utf16BeWithBom", std::string("\xFE\xFF\0A\0B", 6), {"??"}, "0"},
    {"Utf16LeWithoutBom",
     std::string("N\0,\0"
                 "1\0"
                 "2\0",
                 8),
     {"N"},
     "0"},
    {"Utf16BeWithoutBom",
     std::string("\0N\0,\0"
                 "1\0"
                 "2",
                 8),
     {},
     "0"},
    {"Utf16LeBomAndLoneCr", std::string("\xFF\xFE\r\0", 4), {"??"}, "0"},
};

void PrintTo(const EncodingCase& c, std::ostream* os)
{
    *os << c.name;
}

class Encoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(Encoding, LinesAndTotal)
{
    const EncodingCase& c = GetParam();
    TempDir dir;
    writeFile(defaultName(dir), c.bytes);
    RunOptions options;
    options.cwd = dir.path().string();
    const RunResult r = tally({"--json"}, options);
    const JsonRun j = readJson(r);
    if (c.lines.empty()) {
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(j.openResult, 2);
        EXPECT_EQ(j.source, std::vector<std::string>{kNothing});
    } else {
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(j.openResult, 0);
        EXPECT_EQ(j.source, c.lines);
        ASSERT_EQ(j.output.size(), c.lines.size() + 2);
        for (std::size_t k = 0; k < c.lines.size(); ++k) {
            if (c.total == "0") EXPECT_EQ(j.output[k + 2], noNumber(c.lines[k]));
            else EXPECT_EQ(j.output[k + 2], c.lines[k]);
        }
    }
    EXPECT_EQ(j.total, c.total);
    // The default output carries the same lines, byte for byte.
    const RunResult plain = tally({}, options);
    EXPECT_EQ(plain.exitCode, r.exitCode);
    if (!c.lines.empty()) {
        std::vector<std::string> reports(j.output.begin() + 2, j.output.end());
        EXPECT_EQ(plain.out, plainCompleted(reports, c.total));
    }
    // And the reference model reads the bytes the same way.
    const velmoor::ref::RunResult want = velmoor::ref::runOnBytes(c.bytes);
    EXPECT_EQ(j.source, want.source);
    EXPECT_EQ(j.output, want.output);
    EXPECT_EQ(plain.out, velmoor::ref::plainRunnerOutput(want));
}

INSTANTIATE_TEST_SUITE_P(Matrix, Encoding, ::testing::ValuesIn(kEncodingCases),
                         [](const auto& info) { return std::string(info.param.name); });

#if !defined(_WIN32)
// ---------------------------------------------------------------------------
// Seeded random files through the real process, both outputs against the
// reference model: small files of every awkward kind, and large ones made of
// many of them, so that lines, characters and line breaks fall across the
// runner's reads.

void expectReferenceRun(const std::string& bytes, const std::string& what, bool general)
{
    SCOPED_TRACE(what + (general ? " (general paths)" : " (fast paths)"));
    TempDir dir;
    writeFile(defaultName(dir), bytes);
    RunOptions options;
    options.cwd = dir.path().string();
    // The runner's test hook: its general paths only.
    if (general) options.environment = {"VELMOOR_TALLY_GENERAL_PATH=1"};
    const velmoor::ref::RunResult want = velmoor::ref::runOnBytes(bytes);
    const int exitCode = want.openResult == 0 ? 0 : 1;

    const RunResult plain = tally({}, options);
    EXPECT_EQ(plain.exitCode, exitCode);
    EXPECT_TRUE(plain.out == velmoor::ref::plainRunnerOutput(want)) << "default output differs from the reference";
    EXPECT_EQ(plain.err, want.openResult == 0 ? "" : want.source.front() + "\n");

    const RunResult json = tally({"--json"}, options);
    EXPECT_EQ(json.exitCode, exitCode);
    const JsonRun j = readJson(json);
    EXPECT_EQ(j.openResult, want.openResult);
    EXPECT_TRUE(j.source == want.source) << "JSON source differs from the reference";
    EXPECT_TRUE(j.output == want.output) << "JSON output differs from the reference";
    EXPECT_EQ(j.total, want.total);
    EXPECT_FALSE(j.hasError);
}

TEST(Reference, RandomFilesInBothOutputs)
{
    velmoor::ref::RandomFiles gen(0xFA17u);
    for (int n = 0; n < 150 && !::testing::Test::HasFailure(); ++n) {
        const std::string bytes = gen.file();
        expectReferenceRun(bytes, "file " + std::to_string(n), false);
        expectReferenceRun(bytes, "file " + std::to_string(n), true);
    }
}

TEST(Reference, LargeRandomFilesAcrossReads)
{
    velmoor::ref::RandomFiles gen(0xFA18u);
    for (int n = 0; n < 3 && !::testing::Test::HasFailure(); ++n) {
        std::string bytes;
        while (bytes.size() < (std::size_t{3} << 20)) {
            std::string piece = gen.file();
            // A NUL would end the text early; keep it for the last piece only.
            for (char& c : piece)
                if (c == '\0') c = '0';
            bytes += piece + "\n";
        }
        if (n == 1) bytes += std::string("tail,12\0after", 14);
        expectReferenceRun(bytes, "large file " + std::to_string(n), false);
        expectReferenceRun(bytes, "large file " + std::to_string(n), true);
    }
}

// ---------------------------------------------------------------------------
// Terminal safety: on a terminal, control characters other than tab are shown
// visibly; through a pipe the bytes stay as they are; JSON escapes them.

// What a terminal is expected to receive for the bytes the runner writes.
std::string shownOnTerminal(const std::string& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n' || c == '\t') {
            out += static_cast<char>(c);
        } else if (c < 32) {
            out += '^';
            out += static_cast<char>(c + 64);
        } else if (c == 127) {
            out += "^?";
        } else if (c == 0xC2 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(bytes[i + 1]) <= 0x9F) {
            const auto cp = static_cast<unsigned char>(bytes[i + 1]);
            out += "<U+00";
            out += hex[cp >> 4];
            out += hex[cp & 15];
            out += '>';
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

TEST(Terminal, ControlsShownOnATerminalAndKeptInAPipe)
{
    TempDir dir;
    const std::vector<std::string> lines = {
        "Esc\x1B[31mRed\x1B[0m,12", // an escape sequence that would recolour the terminal
        "Bell\x07 and del\x7F,1,0", // BEL and DEL
        "Tab\tstays,\t5",           // tab is shown as it is
        "C1\xC2\x9B"
        "2J csi,7",                   // the C1 control sequence introducer
        "Next\xC2\x85line,3",         // NEL
        "No number \x1B]0;title\x07", // an OSC title change, in a no-number report
        "* comment \x08\x08\x08",     // backspaces in a comment
        "Caf\xC3\xA9 \xC2\xA0ok,1",   // ordinary non-ASCII, and U+00A0, stay
        "Ctl\x01\x1F\x0B\x0C,2",
    };
    std::string file;
    for (const auto& l : lines) file += l + "\r\n";
    writeFile(defaultName(dir), file);

    RunOptions options;
    options.cwd = dir.path().string();
    const RunResult piped = tally({}, options);
    ASSERT_EQ(piped.exitCode, 0);
    const std::vector<std::string> reports = {
        lines[0], lines[1], lines[2], lines[3], lines[4], noNumber(lines[5]), "====Ignored > > " + lines[6],
        lines[7], lines[8]};
    const std::string expected = plainCompleted(reports, "40");
    EXPECT_EQ(piped.out, expected) << "piped output must stay byte for byte";

    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    termios raw{};
    ASSERT_EQ(::tcgetattr(slave, &raw), 0);
    ::cfmakeraw(&raw); // no CR added before LF: the test sees the runner's bytes
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
    options.childStdout = slave; // run() closes it after the fork
    options.parentStdout = master;
    const RunResult onTerminal = tally({}, options);
    ::close(master);
    EXPECT_EQ(onTerminal.exitCode, 0);
    EXPECT_EQ(onTerminal.out, shownOnTerminal(expected));
    EXPECT_EQ(onTerminal.out.find('\x1B'), std::string::npos);

    RunOptions jsonOptions;
    jsonOptions.cwd = dir.path().string();
    const RunResult json = tally({"--json"}, jsonOptions);
    // JSON must escape C0 controls; DEL may stand as it is. Non-ASCII is escaped too.
    for (const char c : json.out) EXPECT_TRUE(c == '\n' || (c >= 32 && c <= 127)) << "raw byte in JSON output";
    EXPECT_NE(json.out.find("Esc\\u001b[31mRed\\u001b[0m,12"), std::string::npos);
    EXPECT_NE(json.out.find("C1\\u009b2J csi,7"), std::string::npos);
    EXPECT_EQ(readJson(json).source, lines);
}

#endif

// ---------------------------------------------------------------------------
// A text file of more than 2 GiB through the streaming runner: offsets and line
// counts past 32 bits, and a total far beyond 32 bits. Labelled slow.

TEST(Slow, TwoGibibyteFileInTheStreamingRunner)
{
    TempDir dir;
    const std::string file = defaultName(dir);
    const std::size_t records = (std::size_t{2} << 30) / kRecord.size(); // exactly 2 GiB
    writeRecords(file, records);
    {
        std::ofstream tail(file, std::ios::binary | std::ios::app);
        tail << "Last,7\r\n";
    }
    ASSERT_GT(fs::file_size(file), std::uintmax_t{1} << 31);
    RunOptions options;
    options.cwd = dir.path().string();
    options.timeoutSeconds = 1500;
    // The report is checked as it streams in, not kept: it is as big as the file.
    const std::string head = kOpenCompleted + "\n" + kNoError + "\n";
    const std::string tail =
        "Last,7\n" + kTotalCaption + std::to_string(static_cast<std::int64_t>(records) * kRecordValue + 7) + "\n";
    const std::uint64_t recordsEnd = head.size() + std::uint64_t{records} * kRecord.size();
    std::uint64_t position = 0;
    std::uint64_t firstMismatch = ~std::uint64_t{0};
    options.onStdout = [&](std::string_view bytes) {
        for (const char c : bytes) {
            char want;
            if (position < head.size()) want = head[position];
            else if (position < recordsEnd) want = kRecord[(position - head.size()) % kRecord.size()];
            else if (position - recordsEnd < tail.size()) want = tail[position - recordsEnd];
            else want = '\0'; // nothing more is expected
            if (c != want && firstMismatch == ~std::uint64_t{0}) firstMismatch = position;
            ++position;
        }
    };
    const RunResult r = tally({}, options);
    fs::remove(file);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(position, recordsEnd + tail.size());
    EXPECT_EQ(firstMismatch, ~std::uint64_t{0}) << "output differs at byte " << firstMismatch;
}

} // namespace
