// Faults at the source name, through the real main window on the offscreen
// platform: what each kind of entry leaves in the panes' widgets and the total
// label, whether the error report opens and with which text, and that after OK
// the window goes on and the next run works.
#include "velmoor/pane/line_segments.h"
#include "velmoor/widgets/application.h"
#include "velmoor/window/velmooru1.h"
#include "velmoor_test/process_memory.h"
#include "window_support.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace velmoor;
using namespace velmoor::wintest;
using velmoor_test::AddressSpaceLimit;
using velmoor_test::statusKiB;
namespace fs = std::filesystem;

namespace {

const char* const kSource = "StatesWithArea.txt";

// What a fault makes at the source name in the current directory. It may hand
// back a descriptor to close once the run is over (a bound socket).
using MakeFault = std::function<int()>;

enum class Expect { NoSource, NoLines, Lines, Report };

struct FaultCase {
    const char* name;
    MakeFault make;
    Expect expect;
    std::vector<std::string> sourceLines; // Expect::Lines: the source pane's lines
    std::string total;                    // Expect::Lines: laTotal afterwards
    QString report;                       // Expect::Report: the message before the tail
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

int symlinkTo(const char* target)
{
    fs::create_symlink(target, kSource);
    return -1;
}

std::string noNumberReport(const std::string& line)
{
    return std::string(text::kNoNumberHead) + line + std::string(text::kNoNumberTail);
}

// A line of about 50 MB whose name field holds multi-byte characters and tabs.
const std::string& fiftyMegabyteLine()
{
    static const std::string line = [] {
        const std::string pattern = "abc \xC3\xA9\t\xF0\x9F\x98\x80 xyz ";
        std::string s;
        s.reserve((50u << 20) + 16);
        while (s.size() + pattern.size() < (50u << 20)) s += pattern;
        return s + ",56";
    }();
    return line;
}

const QString kOpenError = QStringLiteral("Unable to open file \"StatesWithArea.txt\".");
const QString kReadError = QStringLiteral("Unable to read file \"StatesWithArea.txt\".");

const FaultCase kCases[] = {
    {"Directory",
     [] {
         fs::create_directory(kSource);
         return -1;
     },
     Expect::NoSource,
     {},
     {},
     {}},
    {"FifoWithoutWriter",
     [] {
         if (::mkfifo(kSource, 0644) != 0) throw std::runtime_error("mkfifo");
         return -1;
     },
     Expect::NoLines,
     {},
     {},
     {}},
    {"Socket", [] { return makeSocket(QString::fromLatin1(kSource)); }, Expect::Report, {}, {}, kOpenError},
    {"DanglingSymlink", [] { return symlinkTo("nowhere.txt"); }, Expect::NoSource, {}, {}, {}},
    {"SymlinkLoop",
     [] {
         fs::create_symlink("other", kSource);
         fs::create_symlink(kSource, "other");
         return -1;
     },
     Expect::Report,
     {},
     {},
     kOpenError},
    {"SymlinkToDevNull", [] { return symlinkTo("/dev/null"); }, Expect::NoLines, {}, {}, {}},
    {"SymlinkToDevZero", [] { return symlinkTo("/dev/zero"); }, Expect::NoLines, {}, {}, {}},
    {"SymlinkToProcSelfMem", [] { return symlinkTo("/proc/self/mem"); }, Expect::Report, {}, {}, kReadError},
    {"EmptyFile",
     [] {
         writeFile(kSource, "");
         return -1;
     },
     Expect::NoLines,
     {},
     {},
     {}},
    {"FiftyMegabyteLine",
     [] {
         writeFile(kSource, fiftyMegabyteLine() + "\r\nTail,34\r\n");
         return -1;
     },
     Expect::Lines,
     {fiftyMegabyteLine(), "Tail,34"},
     "90",
     {}},
    // Little-endian UTF-16 with its byte-order mark: cut at the first zero byte.
    {"Utf16WithBom",
     [] {
         writeFile(kSource, std::string("\xFF\xFE"
                                        "A\0B\0,\0"
                                        "1\0"
                                        "2\0\r\0\n\0",
                                        16));
         return -1;
     },
     Expect::Lines,
     {"??A"},
     "0",
     {}},
};

class WindowFaults : public MainWindowTest<true, ::testing::TestWithParam<FaultCase>> {
protected:
    // A press of "Do It", then both panes painted, as the user would see them.
    void doIt()
    {
        QTest::mouseClick(w->buDoIt, Qt::LeftButton);
        w->meSourceOfLines->viewport()->repaint();
        w->meOutput->viewport()->repaint();
        QCoreApplication::processEvents();
    }

    static QByteArray widgetLines(const std::vector<std::string>& list)
    {
        QByteArray bytes;
        for (const std::string& line : list)
            bytes.append(line.data(), static_cast<qsizetype>(line.size())).append("\r\n");
        return bytes;
    }
};

TEST_P(WindowFaults, PanesTotalAndReport)
{
    const FaultCase& c = GetParam();
    // A completed run first, so that a total left unchanged can be told from 0.
    writeFile(kSource, "Alpha,420\n");
    doIt();
    ASSERT_EQ(w->laTotal->text(), QStringLiteral("420"));
    ASSERT_TRUE(QFile::remove(kSource));

    const int fd = c.make();
    ReportLog log;
    {
        ReportAnswerer answerer(log, QStringLiteral("&OK"));
        doIt();
    }
    if (fd >= 0) ::close(fd);

    const QByteArray source = w->meSourceOfLines->widgetBytes();
    const QByteArray output = w->meOutput->widgetBytes();
    switch (c.expect) {
    case Expect::NoSource:
    case Expect::NoLines: {
        EXPECT_EQ(log.count, 0);
        const std::string_view message = c.expect == Expect::NoSource ? text::kNoSource : text::kNothing;
        EXPECT_EQ(source, widgetLines({std::string(message)}));
        EXPECT_EQ(output, widgetLines({std::string(text::kOpenCompleted), std::string(text::kSeeSource)}));
        EXPECT_EQ(w->laTotal->text(), QStringLiteral("0"));
        EXPECT_EQ(w->lastOpenResult(), c.expect == Expect::NoSource ? 1 : 2);
        break;
    }
    case Expect::Lines: {
        EXPECT_EQ(log.count, 0);
        EXPECT_TRUE(source == widgetLines(c.sourceLines)) << "source pane differs, " << source.size() << " bytes";
        std::vector<std::string> reports{std::string(text::kOpenCompleted), std::string(text::kNoError)};
        for (const std::string& line : c.sourceLines) {
            const bool counted = c.total != "0" && line.find(',') != std::string::npos;
            reports.push_back(counted ? line : noNumberReport(line));
        }
        EXPECT_TRUE(output == widgetLines(reports)) << "output pane differs, " << output.size() << " bytes";
        EXPECT_EQ(w->meSourceOfLines->lineCount(), static_cast<std::int64_t>(c.sourceLines.size()));
        EXPECT_EQ(w->laTotal->text(), QString::fromStdString(c.total));
        // Every line keeps all its bytes, even where the pane shows only the
        // start of it; both panes paint it (doIt painted them) and draw it again.
        EXPECT_TRUE(w->meSourceOfLines->lineAt(0) == c.sourceLines.front());
        EXPECT_FALSE(w->meSourceOfLines->grab().isNull());
        EXPECT_FALSE(w->meOutput->grab().isNull());
        EXPECT_TRUE(w->meOutput->wordWrap());
        break;
    }
    case Expect::Report:
        EXPECT_EQ(log.count, 1);
        EXPECT_EQ(log.title, QStringLiteral("Velmoor"));
        EXPECT_EQ(log.text, c.report + kReportTail);
        EXPECT_EQ(log.icon, QMessageBox::Critical);
        // The run ended at the failed load: both panes empty, the last total kept.
        EXPECT_TRUE(source.isEmpty()) << source.left(200).toStdString();
        EXPECT_TRUE(output.isEmpty()) << output.left(200).toStdString();
        EXPECT_EQ(w->meSourceOfLines->lineCount(), 0);
        EXPECT_EQ(w->meOutput->lineCount(), 0);
        EXPECT_EQ(w->laTotal->text(), QStringLiteral("420"));
        EXPECT_EQ(w->accumulator(), 0);
        break;
    }

    // After OK the window goes on: enabled, not ending, and the next run on a
    // good file fills both panes again.
    EXPECT_FALSE(Application->Terminated());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    std::error_code ec;
    fs::remove_all(kSource, ec);
    fs::remove("other", ec);
    writeFile(kSource, "Beta,12\n");
    doIt();
    EXPECT_EQ(w->meSourceOfLines->widgetBytes(), QByteArray("Beta,12\r\n"));
    EXPECT_EQ(w->meOutput->widgetBytes(),
              widgetLines({std::string(text::kOpenCompleted), std::string(text::kNoError), "Beta,12"}));
    EXPECT_EQ(w->laTotal->text(), QStringLiteral("12"));
    EXPECT_TRUE(w->meOutput->wordWrap());
    EXPECT_EQ(w->meOutput->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(w->meSourceOfLines->wordWrap());
}

INSTANTIATE_TEST_SUITE_P(SourceName, WindowFaults, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A line longer than a pane shows keeps all its bytes: in the line, in the
// widget's text and in what is copied. The panes paint it without hanging,
// the output pane still wraps it, the source pane never does.
struct LongLineCase {
    const char* name;
    std::string pattern; // repeated to make the line
    std::size_t size;    // the line's bytes before ",56"
};

void PrintTo(const LongLineCase& c, std::ostream* os)
{
    *os << c.name;
}

// The window after a run on a file of the case's one long line.
class LongLines : public MainWindowTest<true, ::testing::TestWithParam<LongLineCase>> {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        const LongLineCase& c = GetParam();
        while (line.size() + c.pattern.size() <= c.size) line += c.pattern;
        line += ",56";
        writeFile(kSource, line + "\n");
        QTest::mouseClick(w->buDoIt, Qt::LeftButton);
        ASSERT_TRUE(w->meSourceOfLines->lineAt(0) == line);
    }

    static bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
    static bool isMark(char32_t cp)
    {
        const QChar::Category c = QChar::category(cp);
        return c == QChar::Mark_NonSpacing || c == QChar::Mark_SpacingCombining || c == QChar::Mark_Enclosing;
    }
    // Where the pane core cuts the line into the segments a pane lays out.
    std::vector<std::size_t> cuts() const
    {
        std::vector<std::size_t> at;
        for (std::size_t from = 0; from < line.size();) {
            from = LineSegments::segmentEnd(line, from, &isMark);
            if (from < line.size()) at.push_back(from);
        }
        return at;
    }

    std::string line;
};

TEST_P(LongLines, KeepAllTheirBytesAndPaint)
{
    for (TMemo* pane : {w->meSourceOfLines, w->meOutput}) {
        pane->viewport()->repaint();
        EXPECT_FALSE(pane->grab().isNull());
    }
    EXPECT_TRUE(w->meSourceOfLines->lineAt(0) == line);
    EXPECT_TRUE(w->meOutput->lineAt(2) == line);
    EXPECT_TRUE(w->meSourceOfLines->widgetBytes() == QByteArray::fromStdString(line + "\r\n"));
    EXPECT_EQ(w->laTotal->text(), QStringLiteral("56"));
    EXPECT_FALSE(w->meSourceOfLines->wordWrap());
    EXPECT_EQ(w->meSourceOfLines->rowsOfLine(0), 1);
    EXPECT_TRUE(w->meOutput->wordWrap());
    EXPECT_GT(w->meOutput->rowsOfLine(2), 1);
    // Selecting all takes the whole line.
    w->meSourceOfLines->selectAll();
    EXPECT_TRUE(w->meSourceOfLines->selectedText() == w->meSourceOfLines->text());
    // Typing at the line's end, beyond what is shown, lands there.
    TMemo* pane = w->meSourceOfLines;
    pane->setCaret({0, line.size()});
    QTest::keyClicks(pane, QStringLiteral("7"));
    EXPECT_TRUE(pane->lineAt(0) == line + "7");
}

// Editing keys at the end of what a pane shows of a line take one character
// or one line break, never the rest of the line.
TEST_P(LongLines, EditingKeysTakeOneCharacterOrOneBreak)
{
    TMemo* pane = w->meSourceOfLines;
    const QByteArray before = pane->widgetBytes();
    // Each key on the text the run left; undo brings all of it back.
    auto undoAll = [&] {
        while (pane->isUndoAvailable()) QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(pane->widgetBytes() == before);
    };

    // Delete at the end of the first segment.
    const std::vector<std::size_t> cutAt = cuts();
    std::size_t at = cutAt.empty() ? line.size() : cutAt.front();
    if (at < line.size()) {
        std::size_t next = at + 1;
        while (next < line.size() && isContinuation(line[next])) ++next;
        pane->setCaret({0, at});
        QTest::keyClick(pane, Qt::Key_Delete);
        const std::string expected = line.substr(0, at) + line.substr(next);
        EXPECT_EQ(pane->lineCount(), 1);
        EXPECT_EQ(pane->lineAt(0).size(), expected.size()) << "Delete at byte " << at;
        EXPECT_TRUE(pane->lineAt(0) == expected);
        undoAll();
    }
    // Backspace at the start of the next line joins it to the long line.
    pane->setCaret({1, 0});
    QTest::keyClick(pane, Qt::Key_Backspace);
    EXPECT_EQ(pane->content().pieceCount(), 1);
    EXPECT_EQ(pane->lineAt(0).size(), line.size()) << "Backspace after the line";
    EXPECT_TRUE(pane->widgetBytes() == QByteArray::fromStdString(line));
    undoAll();
    // Ctrl+End goes past the line's break; Left and Backspace take the
    // line's last character.
    QTest::keyClick(pane, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(pane->caret(), (TMemo::Pos{1, 0}));
    QTest::keyClick(pane, Qt::Key_Left);
    EXPECT_EQ(pane->caret(), (TMemo::Pos{0, line.size()})) << "Left from the next line";
    QTest::keyClick(pane, Qt::Key_Backspace);
    EXPECT_TRUE(pane->lineAt(0) == line.substr(0, line.size() - 1));
    EXPECT_EQ(pane->lineCount(), 1);
    undoAll();
}

// Every character of a long line can be reached, seen and copied, in the
// unwrapped source pane and the wrapping output pane: End goes to the line's
// end, the places around each stretch the view lays out on its own come into
// view where they are and map back from the screen, and Home, Shift+End,
// Ctrl+C copies the whole line.
TEST_P(LongLines, EveryCharacterIsReachableSeenAndCopied)
{
    struct PaneCase {
        TMemo* pane;
        std::int64_t piece;
    };
    for (const PaneCase& c : {PaneCase{w->meSourceOfLines, 0}, PaneCase{w->meOutput, 2}}) {
        TMemo* pane = c.pane;
        SCOPED_TRACE(pane->objectName().toStdString());
        pane->setFocus();
        pane->setCaret({c.piece, 0});
        QTest::keyClick(pane, Qt::Key_End);
        if (!pane->wordWrap()) {
            EXPECT_EQ(pane->caret(), (TMemo::Pos{c.piece, line.size()})) << "End stops short of the line's end";
        }
        // The places just before and after each cut between stretches, and
        // the line's last character.
        std::vector<std::size_t> places;
        for (const std::size_t cut : cuts()) {
            for (std::size_t at : {cut - 40, cut - 1, cut, cut + 1, cut + 40}) {
                while (at > 0 && at < line.size() && isContinuation(line[at])) --at;
                if (at < line.size()) places.push_back(at);
            }
        }
        places.push_back(line.size() - 1);
        qreal lastX = -1;
        for (const std::size_t at : places) {
            const TMemo::Pos place{c.piece, at};
            pane->setCaret(place); // brings it into view
            const QRect r = pane->characterRect(place);
            ASSERT_FALSE(r.isNull()) << "byte " << at << " is not in view after the caret went there";
            EXPECT_TRUE(pane->viewport()->rect().intersects(r)) << "byte " << at;
            EXPECT_EQ(pane->positionAt(QPoint(r.left() + 1, r.center().y())), place) << "byte " << at;
            // Along the unwrapped line the places go right, never back.
            const qreal x = pane->horizontalOffset() + r.left();
            if (!pane->wordWrap()) {
                EXPECT_GE(x, lastX) << "byte " << at;
            }
            lastX = x;
        }
        // End on the last row reaches the line's end.
        pane->setCaret({c.piece, line.size() - 1});
        QTest::keyClick(pane, Qt::Key_End);
        EXPECT_EQ(pane->caret(), (TMemo::Pos{c.piece, line.size()}));
        // The whole line, selected from the keyboard and copied.
        pane->setCaret({c.piece, 0});
        QTest::keyClick(pane, Qt::Key_Home);
        if (pane->wordWrap()) {
            pane->select({c.piece, 0}, {c.piece, line.size()});
        } else {
            QTest::keyClick(pane, Qt::Key_End, Qt::ShiftModifier);
        }
        QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
        const QString copied = QGuiApplication::clipboard()->text();
        EXPECT_EQ(copied.size(), QString::fromStdString(line).size());
        EXPECT_TRUE(copied == QString::fromStdString(line)) << "the copy lacks part of the line";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LongLines,
    ::testing::Values(LongLineCase{"wordsJustShown", "word ", LineSegments::kSegmentBytes - 3},
                      LongLineCase{"wordsJustPastShown", "word ", LineSegments::kSegmentBytes + 1},
                      // The shown part ends inside a three-byte character.
                      LongLineCase{"cutInsideACharacter", "ab\xE2\x82\xAC ", LineSegments::kSegmentBytes + 2},
                      LongLineCase{"oneLongWord", "n", 3 * LineSegments::kSegmentBytes},
                      LongLineCase{"fourMegabytes", "abc \xC3\xA9\t\xF0\x9F\x98\x80 xyz ", 4u << 20}),
    [](const auto& info) { return std::string(info.param.name); });

// The same fault twice in a row is reported twice: OK leaves no state behind
// that would swallow the second report.
TEST_F(WindowFaults, SecondOpenErrorIsReportedAgain)
{
    const int fd = makeSocket(QString::fromLatin1(kSource));
    ASSERT_GE(fd, 0);
    ReportLog log;
    {
        ReportAnswerer answerer(log, QStringLiteral("&OK"));
        doIt();
        doIt();
    }
    ::close(fd);
    EXPECT_EQ(log.count, 2);
    EXPECT_EQ(w->laTotal->text(), QStringLiteral("(Not yet known)"));
}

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

// Record lines, each carrying 17, about `bytes` of them; their count.
std::int64_t writeRecords(const char* name, std::size_t bytes)
{
    const std::string_view line = "Alabama,17\r\n";
    std::string text;
    text.reserve(bytes + line.size());
    std::int64_t lines = 0;
    for (; text.size() < bytes; ++lines) text += line;
    writeFile(name, text);
    return lines;
}

// Limits the address space while "Do It" runs, from the button's release
// to the end of the run or the opening of the error report. Only the run is
// limited: Qt 6.4 starts threads to paint (a window, the report) and waits
// for ever for one it could not start, and GLib ends the process when an
// allocation fails, neither of which is this program's to change. The
// address space in use when the report opens is noted.
class LimitDuringRun : public QObject {
public:
    LimitDuringRun(QWidget* button, std::uint64_t headroom) : button_(button), headroom_(headroom)
    {
        qApp->installEventFilter(this);
    }
    ~LimitDuringRun() override { lift(); }
    void lift() { limit_.reset(); }
    std::int64_t reportOpenedAtKiB = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == button_ && event->type() == QEvent::MouseButtonRelease) {
            limit_ =
                std::make_unique<AddressSpaceLimit>(static_cast<std::uint64_t>(statusKiB("VmSize")) * 1024 + headroom_);
            if (!limit_->set()) ADD_FAILURE() << "the address space could not be limited";
        } else if (event->type() == QEvent::Polish && qobject_cast<QMessageBox*>(watched) && limit_) {
            reportOpenedAtKiB = statusKiB("VmSize");
            lift();
        }
        return false;
    }

private:
    QWidget* button_;
    std::uint64_t headroom_;
    std::unique_ptr<AddressSpaceLimit> limit_;
};

// Running out of memory in a run: the report says so in the runner's words,
// the run ends where it failed, the memory it took is given back before the
// report opens, and after OK the window goes on: a smaller run under the same
// limit fills both panes.
TEST_F(WindowFaults, OutOfMemoryIsReportedAndTheWindowGoesOn)
{
    if (kSanitized) GTEST_SKIP() << "a sanitizer's allocator ends the process when memory runs out";
    writeFile(kSource, "Alpha,420\n");
    doIt();
    ASSERT_EQ(w->laTotal->text(), QStringLiteral("420"));
    writeRecords(kSource, 256u << 20);
    const std::int64_t sizeBefore = statusKiB("VmSize");
    ReportLog log;
    {
        // 160 MiB more than the address space holds at the run's start:
        // less than the source pane alone needs.
        LimitDuringRun limit(w->buDoIt, 160u << 20);
        {
            ReportAnswerer answerer(log, QStringLiteral("&OK"));
            QTest::mouseClick(w->buDoIt, Qt::LeftButton);
        }
        limit.lift();
        EXPECT_EQ(log.count, 1);
        EXPECT_EQ(log.text, QStringLiteral("Out of memory.") + kReportTail);
        EXPECT_EQ(log.title, QStringLiteral("Velmoor"));
        ASSERT_GE(limit.reportOpenedAtKiB, 0) << "no report opened while the run was limited";
        EXPECT_LT(limit.reportOpenedAtKiB - sizeBefore, 16 * 1024) << "the failed run's memory is still held";
        // The run ended in the load: both panes empty, the last total kept.
        w->meSourceOfLines->viewport()->repaint();
        w->meOutput->viewport()->repaint();
        EXPECT_EQ(w->meSourceOfLines->lineCount(), 0);
        EXPECT_EQ(w->meOutput->lineCount(), 0);
        EXPECT_EQ(w->laTotal->text(), QStringLiteral("420"));

        // Under the same limit, a smaller run completes.
        const std::int64_t lines = writeRecords(kSource, 16u << 20);
        QTest::mouseClick(w->buDoIt, Qt::LeftButton);
        limit.lift();
        EXPECT_EQ(log.count, 1);
        EXPECT_EQ(w->meSourceOfLines->lineCount(), lines);
        EXPECT_EQ(w->meOutput->lineCount(), lines + 2);
        EXPECT_EQ(w->laTotal->text(), QString::number(17 * lines));
        w->meSourceOfLines->viewport()->repaint();
        w->meOutput->viewport()->repaint();
    }
    EXPECT_FALSE(Application->Terminated());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
