// Widget tests of the main window on the offscreen platform (its controls,
// layout, runs, and editing in its text panes by keyboard, mouse and
// clipboard), and process tests of the exit codes through the scripted driver.
#include "velmoor/tally/line_decoder.h"
#include "velmoor/widgets/application.h"
#include "velmoor/widgets/qt_application.h"
#include "velmoor/window/velmooru1.h"
#include "window_support.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDialogButtonBox>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace velmoor;
using namespace velmoor::wintest;

namespace {

int centreOf(const QWidget* w)
{
    return w->x() + w->width() / 2;
}

// Types the text a character at a time, as a keyboard layout delivers
// characters beyond ASCII: key events that carry the character's text.
void typeText(QWidget* widget, const QString& text)
{
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, n);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, ch);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, ch);
        QApplication::sendEvent(widget, &release);
        i += n;
    }
}

// A fresh main window, not yet shown.
class WindowTest : public MainWindowTest<false> {
protected:
    void show()
    {
        w->ShowWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, kNoLimitMs));
    }
    void doIt() { QTest::mouseClick(w->buDoIt, Qt::LeftButton); }

    // A drag of the splitter by dx pixels, pressed in its middle.
    void drag(int dx)
    {
        TSplitter* s = w->Splitter1;
        const QPoint local(7, 100);
        const QPoint global = s->mapToGlobal(local);
        QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, local);
        for (int step = 1; step <= 4; ++step) {
            const QPoint g(global.x() + dx * step / 4, global.y());
            QMouseEvent move(QEvent::MouseMove, QPointF(s->mapFromGlobal(g)), QPointF(g), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(s, &move);
        }
        const QPoint end(global.x() + dx, global.y());
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(s->mapFromGlobal(end)), QPointF(end), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(s, &release);
    }
};

// ---- start-up -----------------------------------------------------------

TEST_F(WindowTest, StartsWithItsCaptionTextsAndDesignBounds)
{
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Velmoor, vers: 11 Sept 21"));
    EXPECT_EQ(Application->Title(), "Velmoor");
    EXPECT_EQ(w->geometry(), QRect(933, 296, 545, 477));
    EXPECT_EQ(w->meSourceOfLines->text(), QStringLiteral("meSourceOfLines\r\n"));
    EXPECT_EQ(w->meOutput->text(), QStringLiteral("meOutput\r\n"));
    EXPECT_EQ(w->meSourceOfLines->lineCount(), 1);
    EXPECT_EQ(w->laTotal->text(), QStringLiteral("(Not yet known)"));
    EXPECT_EQ(w->laTxtResult->text(), QStringLiteral("The total of the numbers in the lines is...."));
    EXPECT_EQ(w->buQuit->text(), QStringLiteral("buQuit"));
    EXPECT_EQ(w->buDoIt->text(), QStringLiteral("Do It"));

    EXPECT_EQ(w->buQuit->geometry(), QRect(445, 8, 85, 25));
    EXPECT_EQ(w->buDoIt->geometry(), QRect(15, 8, 75, 25));
    EXPECT_EQ(w->meSourceOfLines->geometry(), QRect(15, 85, 200, 380));
    EXPECT_EQ(w->Splitter1->geometry(), QRect(216, 85, 15, 392));
    EXPECT_EQ(w->meOutput->geometry(), QRect(231, 85, 299, 380));
    EXPECT_EQ(centreOf(w->laTxtResult), 121);
    EXPECT_EQ(centreOf(w->laTotal), 58);
    EXPECT_EQ(w->laTxtResult->y(), 40);
    EXPECT_EQ(w->laTotal->y(), 56);
    EXPECT_EQ(w->laTotal->size(), w->laTotal->sizeHint());
}

TEST_F(WindowTest, ControlSettings)
{
    for (TButton* b : {w->buQuit, w->buDoIt}) {
        EXPECT_FALSE(b->isDefault());
        EXPECT_FALSE(b->autoDefault());
        EXPECT_FALSE(b->text().contains(QLatin1Char('&')));
    }
    EXPECT_EQ(w->laTotal->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(w->laTxtResult->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(w->Splitter1->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(w->Splitter1->cursor().shape(), Qt::SplitHCursor);
    // The source pane scrolls sideways; the output pane wraps instead.
    EXPECT_FALSE(w->meSourceOfLines->wordWrap());
    EXPECT_NE(w->meSourceOfLines->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(w->meOutput->wordWrap());
    EXPECT_EQ(w->meOutput->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Both panes take typing, and hold it as UTF-8.
    for (TMemo* pane : {w->meSourceOfLines, w->meOutput}) {
        pane->setCaret(pane->content().end());
        typeText(pane, QStringLiteral("x\u00E9"));
    }
    EXPECT_EQ(w->meSourceOfLines->widgetBytes(), QByteArray("meSourceOfLines\r\nx\xC3\xA9"));
    EXPECT_EQ(w->meOutput->widgetBytes(), QByteArray("meOutput\r\nx\xC3\xA9"));
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_EQ(QApplication::windowIcon().availableSizes().size(), 6);
    EXPECT_FALSE(w->isVisible()); // built hidden; Run shows it
}

TEST_F(WindowTest, TitleStandsInForTheProgramNameUntilSet)
{
    Application->SetTitle("");
    EXPECT_EQ(Application->Title(), "velmoor-window-tests");
}

TEST_F(WindowTest, FocusStartsOnQuitAndTabWalksTheControls)
{
    show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, kNoLimitMs));
    EXPECT_EQ(QApplication::focusWidget(), w->buQuit);
    const QList<QWidget*> order{w->meSourceOfLines, w->buDoIt, w->meOutput, w->buQuit};
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
    const QList<QWidget*> back{w->meOutput, w->buDoIt, w->meSourceOfLines, w->buQuit};
    for (QWidget* prev : back) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), prev);
    }
    // Tab in a pane moves on and inserts nothing.
    EXPECT_EQ(w->meSourceOfLines->text(), QStringLiteral("meSourceOfLines\r\n"));
    EXPECT_EQ(w->meOutput->text(), QStringLiteral("meOutput\r\n"));
}

// ---- layout ---------------------------------------------------------------

struct LayoutCase {
    int W, H;
    int quitLeft, doItLeft, txtCentre, totalCentre;
    int paneHeight, outputWidth;
};

class LayoutTest : public WindowTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutTest, ControlsFollowTheClientArea)
{
    const LayoutCase c = GetParam();
    show();
    w->resize(c.W, c.H);
    EXPECT_EQ(w->buQuit->geometry(), QRect(c.quitLeft, 8, 85, 25));
    EXPECT_EQ(w->buDoIt->geometry(), QRect(c.doItLeft, 8, 75, 25));
    EXPECT_EQ(centreOf(w->laTxtResult), c.txtCentre);
    EXPECT_EQ(centreOf(w->laTotal), c.totalCentre);
    EXPECT_EQ(w->meSourceOfLines->geometry(), QRect(15, 85, 200, c.paneHeight));
    EXPECT_EQ(w->Splitter1->geometry(), QRect(216, 85, 15, c.H - 85));
    EXPECT_EQ(w->meOutput->geometry(), QRect(231, 85, c.outputWidth, c.paneHeight));
}

INSTANTIATE_TEST_SUITE_P(
    Resizes, LayoutTest,
    ::testing::Values(LayoutCase{545, 477, 445, 15, 121, 58, 380, 299},
                      LayoutCase{645, 477, 545, 25, 143, 69, 380, 399}, // 100 wider: centre 61.54 -> 62
                      LayoutCase{1000, 477, 900, 58, 222, 106, 380, 754},
                      LayoutCase{300, 477, 200, -8, 67, 32, 380, 54},
                      LayoutCase{246, 477, 146, -14, 55, 26, 380, 0}, // S + 30: the output pane just closed
                      LayoutCase{200, 477, 100, -18, 44, 21, 380, 0}, // narrower than S + 30: width 0, splitter stays
                      LayoutCase{545, 600, 445, 15, 121, 58, 503, 299},
                      LayoutCase{545, 300, 445, 15, 121, 58, 203, 299},
                      LayoutCase{545, 90, 445, 15, 121, 58, 0, 299}), // panes' height never below 0
    [](const auto& info) { return "W" + std::to_string(info.param.W) + "H" + std::to_string(info.param.H); });

// ---- splitter ---------------------------------------------------------------

TEST_F(WindowTest, SplitterDragsWithinItsLimits)
{
    show();
    drag(50);
    EXPECT_EQ(w->Splitter1->x(), 266);
    EXPECT_EQ(w->meSourceOfLines->geometry(), QRect(15, 85, 250, 380));
    EXPECT_EQ(w->meOutput->geometry(), QRect(281, 85, 249, 380));

    drag(-1000);
    EXPECT_EQ(w->Splitter1->x(), 30);
    EXPECT_EQ(w->meSourceOfLines->width(), 14);
    EXPECT_EQ(w->meOutput->geometry(), QRect(45, 85, 485, 380));

    drag(1000);
    EXPECT_EQ(w->Splitter1->x(), 545 - 30);
    EXPECT_EQ(w->meOutput->geometry(), QRect(530, 85, 0, 380));
    EXPECT_EQ(w->meSourceOfLines->width(), 545 - 30 - 16);

    // The splitter's own position is kept through resizing.
    w->resize(700, 400);
    EXPECT_EQ(w->Splitter1->geometry(), QRect(515, 85, 15, 315));
    EXPECT_EQ(w->meOutput->geometry(), QRect(530, 85, 155, 303));
}

TEST_F(WindowTest, SplitterOnlyMovesLeftWhenTheOutputPaneIsClosed)
{
    show();
    w->resize(200, 477);
    drag(40);
    EXPECT_EQ(w->Splitter1->x(), 216);
    drag(-20);
    EXPECT_EQ(w->Splitter1->x(), 196);
    EXPECT_EQ(w->meOutput->width(), 0);
    EXPECT_EQ(w->meSourceOfLines->width(), 180);
}

TEST_F(WindowTest, CanOffsetIsConsultedOnEveryMove)
{
    show();
    ASSERT_TRUE(w->Splitter1->OnCanOffset); // bound by name from the description
    std::vector<int> proposed;
    bool accept = true;
    auto bound = w->Splitter1->OnCanOffset;
    w->Splitter1->OnCanOffset = [&](QObject* sender, int& offset, bool& ok) {
        bound(sender, offset, ok);
        proposed.push_back(offset);
        ok = accept;
    };
    drag(40); // four moves and the release, 10 pixels each, the last one 0
    EXPECT_EQ(proposed, (std::vector<int>{10, 10, 10, 10, 0}));
    EXPECT_EQ(w->Splitter1->x(), 256);
    proposed.clear();
    drag(-1000); // limited before the handler sees it
    EXPECT_EQ(proposed.front(), -226);
    EXPECT_EQ(w->Splitter1->x(), 30);
    accept = false;
    drag(100);
    EXPECT_EQ(w->Splitter1->x(), 30);
}

// ---- runs on the real panes ---------------------------------------------------

TEST_F(WindowTest, WorkedExampleFillsBothPanesAndTheTotal)
{
    show();
    writeFile("StatesWithArea.txt", "* name, area\r\nAlpha,420\r\n\r\nBeta, 3,21\r\nGamma,7\r\n");
    const int centreBefore = centreOf(w->laTotal);
    doIt();
    EXPECT_EQ(w->meSourceOfLines->text(), lines({"* name, area", "Alpha,420", "", "Beta, 3,21", "Gamma,7"}));
    EXPECT_EQ(w->meOutput->text(),
              lines({"bOpenSrcOfLines function completed",
                     "No error encountered loading source into meSource from file", "====Ignored > > * name, area",
                     "Alpha,420", "====Ignored > > (The source had a blank line here.)", "Beta, 3,21", "Gamma,7"}));
    EXPECT_EQ(w->meOutput->lineCount(), 7);
    EXPECT_EQ(w->meOutput->lineAt(7), ""); // past the last line: nothing
    EXPECT_EQ(w->meOutput->lineAt(-1), "");
    EXPECT_EQ(w->laTotal->text(), QStringLiteral("748"));
    EXPECT_EQ(w->laTotal->size(), w->laTotal->sizeHint());
    EXPECT_NEAR(centreOf(w->laTotal), centreBefore, 1);
    EXPECT_GT(w->laTotal->x(), w->laTxtResult->x());
    EXPECT_EQ(w->nextLineToFetch(), 5);

    // A second run on the same file leaves the same panes.
    const QString output = w->meOutput->text();
    doIt();
    EXPECT_EQ(w->meOutput->text(), output);
}

struct OutcomeCase {
    const char* name;
    bool present;
    std::string bytes;
    const char* sourceLine;
};

class OutcomeTest : public WindowTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(OutcomeTest, MissingOrEmptySourceIsReportedInThePanes)
{
    const OutcomeCase c = GetParam();
    if (c.present) writeFile("StatesWithArea.txt", c.bytes);
    doIt();
    EXPECT_EQ(w->meSourceOfLines->text(), lines({c.sourceLine}));
    EXPECT_EQ(w->meOutput->text(),
              lines({"bOpenSrcOfLines function completed",
                     "See meSource for message about error encountered loading source into meSource from file"}));
    EXPECT_EQ(w->laTotal->text(), QStringLiteral("0"));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, OutcomeTest,
    ::testing::Values(OutcomeCase{"missing", false, "",
                                  "Request to open source of lines failed: There was no source of the name specified."},
                      OutcomeCase{"empty", true, "",
                                  "Request to open source of lines failed: There was NOTHING, not even a blank line, "
                                  "in the source specified."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, UnreadableSourceIsReportedAndOkGoesOn)
{
    show();
    writeFile("StatesWithArea.txt", "Alpha,420\n");
    doIt();
    ASSERT_EQ(w->laTotal->text(), QStringLiteral("420"));
    QFile::remove("StatesWithArea.txt");
    const int fd = makeSocket("StatesWithArea.txt");
    ASSERT_GE(fd, 0);

    ReportLog log;
    {
        ReportAnswerer answerer(log, QStringLiteral("&OK"));
        doIt();
    }
    EXPECT_EQ(log.count, 1);
    EXPECT_EQ(log.title, QStringLiteral("Velmoor"));
    EXPECT_EQ(log.text, QStringLiteral("Unable to open file \"StatesWithArea.txt\".") + kReportTail);
    EXPECT_EQ(log.icon, QMessageBox::Critical);
    EXPECT_EQ(log.buttons, (QStringList{QStringLiteral("&OK"), QStringLiteral("Abort")}));
    EXPECT_EQ(log.defaultButton, QStringLiteral("&OK"));
    EXPECT_EQ(log.escapeButton, QStringLiteral("&OK"));
    // Both panes empty, the widgets too; the total of the last completed run stays.
    EXPECT_EQ(w->meSourceOfLines->text(), QString());
    EXPECT_EQ(w->meOutput->text(), QString());
    EXPECT_EQ(w->meOutput->lineCount(), 0);
    EXPECT_EQ(w->laTotal->text(), QStringLiteral("420"));
    EXPECT_EQ(w->accumulator(), 0);
    EXPECT_FALSE(Application->Terminated());

    // Esc counts as OK, and the next error is reported again.
    {
        ReportAnswerer answerer(log, QStringLiteral("Esc"));
        doIt();
    }
    EXPECT_EQ(log.count, 2);
    EXPECT_EQ(w->laTotal->text(), QStringLiteral("420"));

    // The program goes on: a later run works again.
    ::close(fd);
    QFile::remove("StatesWithArea.txt");
    writeFile("StatesWithArea.txt", "Beta,12\n");
    doIt();
    EXPECT_EQ(w->laTotal->text(), QStringLiteral("12"));
}

TEST_F(WindowTest, OpenErrorBeforeAnyRunKeepsNotYetKnown)
{
    const int fd = makeSocket("StatesWithArea.txt");
    ASSERT_GE(fd, 0);
    ReportLog log;
    {
        ReportAnswerer answerer(log, QStringLiteral("&OK"));
        doIt();
    }
    ::close(fd);
    EXPECT_EQ(log.count, 1);
    EXPECT_EQ(w->laTotal->text(), QStringLiteral("(Not yet known)"));
    EXPECT_EQ(w->meSourceOfLines->text(), QString());
}

TEST_F(WindowTest, ARunShowsBothPanesFromTheirStart)
{
    show();
    std::string text;
    for (int i = 0; i < 300; ++i) text += "Name" + std::to_string(i) + "," + std::string(60, '7') + "\n";
    writeFile("StatesWithArea.txt", text);
    doIt();
    for (TMemo* pane : {w->meSourceOfLines, w->meOutput}) {
        pane->setCaret({20, 2});
        pane->setCaret({30, 5}, true); // a selection
        pane->scrollToLine(150);
        pane->horizontalScrollBar()->setValue(40);
        ASSERT_GT(pane->firstVisibleLine(), 0);
        ASSERT_TRUE(pane->hasSelection());
    }
    ASSERT_GT(w->meSourceOfLines->horizontalOffset(), 0); // its lines are wider than the pane
    doIt();
    for (TMemo* pane : {w->meSourceOfLines, w->meOutput}) {
        EXPECT_EQ(pane->firstVisibleLine(), 0);
        EXPECT_EQ(pane->caret(), (TMemo::Pos{0, 0}));
        EXPECT_FALSE(pane->hasSelection());
        EXPECT_EQ(pane->horizontalOffset(), 0);
        EXPECT_EQ(pane->verticalScrollBar()->value(), 0);
    }
}

TEST_F(WindowTest, LongLinesWrapOnlyInTheOutputPane)
{
    show();
    const std::string longLine = "Name " + std::string(400, 'x') + " words " + std::string(50, 'y') + ",1234";
    writeFile("StatesWithArea.txt", longLine + "\n");
    doIt();
    EXPECT_EQ(w->meSourceOfLines->rowsOfLine(0), 1);
    EXPECT_GT(w->meOutput->rowsOfLine(2), 1);
    EXPECT_EQ(w->meOutput->rowsOfLine(0), 1); // a short line stays one row
    EXPECT_EQ(w->meOutput->lineAt(2), longLine);
    EXPECT_EQ(w->meSourceOfLines->lineAt(0), longLine);
    // A narrower pane wraps the line again, into more rows.
    const int rows = w->meOutput->rowsOfLine(2);
    w->resize(w->width() - 150, w->height());
    QCoreApplication::processEvents();
    EXPECT_GT(w->meOutput->rowsOfLine(2), rows);
    EXPECT_EQ(w->meSourceOfLines->rowsOfLine(0), 1);
}

TEST_F(WindowTest, EditsInAPaneBecomeItsLines)
{
    show();
    w->meSourceOfLines->setFocus();
    QTest::keyClick(w->meSourceOfLines, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(w->meSourceOfLines, "ab");
    QTest::keyClick(w->meSourceOfLines, Qt::Key_Return);
    QTest::keyClicks(w->meSourceOfLines, "cd");
    EXPECT_EQ(w->meSourceOfLines->text(), QStringLiteral("meSourceOfLines\r\nab\r\ncd"));
    ASSERT_EQ(w->meSourceOfLines->lineCount(), 3);
    EXPECT_EQ(w->meSourceOfLines->lineAt(1), "ab");
    EXPECT_EQ(w->meSourceOfLines->lineAt(2), "cd");
    // Appending after an edit keeps the edited lines.
    w->meSourceOfLines->appendLine("ef");
    w->meSourceOfLines->syncWidget();
    EXPECT_EQ(w->meSourceOfLines->text(), QStringLiteral("meSourceOfLines\r\nab\r\ncd\r\nef\r\n"));
    // A run replaces typed text.
    writeFile("StatesWithArea.txt", "Alpha,420\n");
    doIt();
    EXPECT_EQ(w->meSourceOfLines->text(), lines({"Alpha,420"}));

    // Typing after a run: the text the run handed over keeps UTF-8 and CR LF
    // line breaks, and the run itself cannot be undone.
    EXPECT_EQ(w->meOutput->widgetBytes(), QByteArray("bOpenSrcOfLines function completed\r\n"
                                                     "No error encountered loading source into meSource from file\r\n"
                                                     "Alpha,420\r\n"));
    for (TMemo* pane : {w->meSourceOfLines, w->meOutput}) {
        EXPECT_FALSE(pane->isUndoAvailable());
        EXPECT_FALSE(pane->isRedoAvailable());
    }
    w->meSourceOfLines->setFocus();
    QTest::keyClick(w->meSourceOfLines, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(w->meSourceOfLines, "g");
    QKeyEvent accented(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x00E9)));
    QApplication::sendEvent(w->meSourceOfLines, &accented);
    QTest::keyClick(w->meSourceOfLines, Qt::Key_Return);
    EXPECT_EQ(w->meSourceOfLines->widgetBytes(), QByteArray("Alpha,420\r\ng\xC3\xA9\r\n"));
    ASSERT_EQ(w->meSourceOfLines->lineCount(), 2);
    EXPECT_EQ(w->meSourceOfLines->lineAt(1), "g\xC3\xA9");
}

TEST_F(WindowTest, AppendsOutsideARunAreStoredAtOnceAndTheViewFollows)
{
    TMemo* pane = w->meOutput;
    pane->clear();
    EXPECT_EQ(pane->text(), QString()); // emptied at once
    pane->appendLine("one");
    pane->appendLine("two");
    EXPECT_EQ(pane->text(), QStringLiteral("one\r\ntwo\r\n")); // stored at once
    EXPECT_EQ(pane->lineCount(), 2);
    // Appends to a pane that shows text go to its end, after a line break
    // when its text lacks one.
    pane->setCaret(pane->content().end());
    pane->insertText(QStringLiteral("three"));
    EXPECT_EQ(pane->lineCount(), 3);
    pane->appendLine("four");
    EXPECT_EQ(pane->lineCount(), 4);
    EXPECT_EQ(pane->lineAt(3), "four");
    EXPECT_EQ(pane->text(), QStringLiteral("one\r\ntwo\r\nthree\r\nfour\r\n"));

    // On a shown pane the scroll range follows the appended lines once the
    // event loop has run.
    show();
    QCoreApplication::processEvents();
    const int before = pane->verticalScrollBar()->maximum();
    for (int i = 0; i < 500; ++i) pane->appendLine("line " + std::to_string(i));
    QCoreApplication::processEvents();
    EXPECT_GT(pane->verticalScrollBar()->maximum(), before);
    EXPECT_EQ(pane->lineCount(), 504);
    EXPECT_EQ(pane->lineAt(503), "line 499");
}

TEST_F(WindowTest, QuitAndCloseAskTheApplicationToEnd)
{
    show();
    QTest::mouseClick(w->buQuit, Qt::LeftButton);
    EXPECT_TRUE(Application->Terminated());
    EXPECT_TRUE(w->isVisible()); // nothing is closed at once
    Application->Initialize();
    EXPECT_FALSE(Application->Terminated());
    w->close();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_TRUE(w->isVisible());
}

// The pane's lines are always what the line model cuts from its text.
void expectTheLineModelsCut(const TMemo* pane)
{
    struct Collect final : LineSink {
        std::vector<std::string> lines{""};
        void lineBytes(const char* data, std::size_t size) override { lines.back().append(data, size); }
        void lineEnd() override { lines.emplace_back(); }
    } decoded;
    const QByteArray bytes = pane->widgetBytes();
    LineDecoder::decodeAll(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), decoded);
    decoded.lines.pop_back(); // the line in progress: empty once decoding is complete
    ASSERT_EQ(static_cast<std::int64_t>(decoded.lines.size()), pane->lineCount()) << bytes.toStdString();
    for (std::size_t i = 0; i < decoded.lines.size(); ++i)
        EXPECT_EQ(pane->lineAt(static_cast<std::int64_t>(i)), decoded.lines[i]) << i;
}

// The text the program sets (the design's text of a pane) is lines, each
// followed by a line break, cut at every kind of break, as the line model
// cuts them.
TEST_F(WindowTest, SetTextCutsAtEveryLineBreak)
{
    TMemo* pane = w->meSourceOfLines;
    pane->setText(QStringLiteral("ab\r\ncd\rz\n\nlast"));
    EXPECT_EQ(pane->widgetBytes(), QByteArray("ab\r\ncd\r\nz\r\n\r\nlast\r\n"));
    ASSERT_EQ(pane->lineCount(), 5);
    EXPECT_EQ(pane->lineAt(0), "ab");
    EXPECT_EQ(pane->lineAt(1), "cd");
    expectTheLineModelsCut(pane);
    EXPECT_FALSE(pane->isUndoAvailable());
}

TEST_F(WindowTest, TypedTextIsCutByTheLineModel)
{
    // Text the user inserts with a zero character and line breaks: the zero
    // character is dropped, and the lines follow the breaks.
    TMemo* source = w->meSourceOfLines;
    source->setCaret(source->content().end());
    source->insertText(QStringLiteral("ab\r\ncd") + QChar(0) + QStringLiteral("ef"));
    ASSERT_EQ(source->lineCount(), 3);
    EXPECT_EQ(source->lineAt(0), "meSourceOfLines");
    EXPECT_EQ(source->lineAt(1), "ab");
    EXPECT_EQ(source->lineAt(2), "cdef");
    expectTheLineModelsCut(source);
    // An appended line follows the pane's lines.
    source->appendLine("gh");
    source->syncWidget();
    EXPECT_EQ(source->widgetBytes(), QByteArray("meSourceOfLines\r\nab\r\ncdef\r\ngh\r\n"));
    expectTheLineModelsCut(source);

    // Every kind of line break, and characters beyond ASCII, in the middle
    // of a line.
    TMemo* output = w->meOutput;
    output->setCaret({0, 2});
    output->insertText(QStringLiteral("Montr\u00E9al\rx\ny\n\rz\u20AC"));
    EXPECT_EQ(output->widgetBytes(), QByteArray("meMontr\xC3\xA9"
                                                "al\r\nx\r\ny\r\n\r\nz\xE2\x82\xACOutput\r\n"));
    ASSERT_EQ(output->lineCount(), 5);
    EXPECT_EQ(output->lineAt(1), "x");
    EXPECT_EQ(output->lineAt(3), "");
    EXPECT_EQ(output->lineAt(4), "z\xE2\x82\xAC"
                                 "Output");
    EXPECT_EQ(output->caret(), (TMemo::Pos{4, 4}));
    expectTheLineModelsCut(output);
    // Typing goes on where the insert ended.
    QTest::keyClicks(output, QStringLiteral("y"));
    EXPECT_EQ(output->lineAt(4), "z\xE2\x82\xACyOutput");
    expectTheLineModelsCut(output);
    // Erasing a line break joins the lines, for the line model too.
    output->setCaret({1, 0});
    QTest::keyClick(output, Qt::Key_Backspace);
    EXPECT_EQ(output->lineAt(0), "meMontr\xC3\xA9"
                                 "alx");
    ASSERT_EQ(output->lineCount(), 4);
    expectTheLineModelsCut(output);
}

// ---- editing in a pane ----------------------------------------------------------

// One key press, or (Qt::Key_unknown) text typed a character at a time.
struct Stroke {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString typed;
};

Stroke key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    return {k, m, QString()};
}
Stroke typed(const QString& s)
{
    return {Qt::Key_unknown, Qt::NoModifier, s};
}
const Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;

// A text with its line breaks as LF alone, whatever the widget gave.
QString withLf(QString s)
{
    return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar(0x2029), QLatin1Char('\n'));
}

// The shown window, its source pane holding a text and the focus.
class EditingTest : public WindowTest {
protected:
    using Pos = TMemo::Pos;

    // The text exactly as given, put there as the user's edit.
    void start(const QString& text, Pos caret = {0, 0})
    {
        show();
        pane = w->meSourceOfLines;
        pane->clear();
        pane->insertText(text);
        pane->setFocus();
        pane->setCaret(caret);
    }
    // The text as the program gives it, each line followed by a line break,
    // with nothing to undo.
    void startWithLines(const QString& text, Pos caret = {0, 0})
    {
        show();
        pane = w->meSourceOfLines;
        pane->setText(text);
        pane->setFocus();
        pane->setCaret(caret);
        ASSERT_FALSE(pane->isUndoAvailable());
    }
    void press(const std::vector<Stroke>& strokes)
    {
        for (const Stroke& s : strokes) {
            if (s.key == Qt::Key_unknown) typeText(pane, s.typed);
            else QTest::keyClick(pane, s.key, s.modifiers);
        }
    }
    // The viewport point inside a character, nearer its start than its end.
    QPoint leftPartOf(Pos at) const
    {
        const QRect r = pane->characterRect(at);
        EXPECT_FALSE(r.isEmpty());
        return {r.left() + std::max(1, r.width() / 4), r.center().y()};
    }

    TMemo* pane = nullptr;
};

struct KeyCase {
    const char* name;
    QString before;
    TMemo::Pos at;
    std::vector<Stroke> strokes;
    QString after;
    TMemo::Pos caret;
    QString selected; // the selection afterwards, line breaks as LF; empty: none
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeyEditTest : public EditingTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyEditTest, KeysEditAndMoveAsInAPlainTextEditor)
{
    const KeyCase& c = GetParam();
    start(c.before, c.at);
    ASSERT_EQ(pane->caret(), c.at);
    press(c.strokes);
    EXPECT_EQ(pane->text(), c.after);
    EXPECT_EQ(pane->caret(), c.caret) << pane->caret().piece << "," << pane->caret().byte;
    EXPECT_EQ(pane->hasSelection(), !c.selected.isEmpty());
    EXPECT_EQ(withLf(pane->selectedText()), c.selected);
    expectTheLineModelsCut(pane);
}

const QString kEuro = QStringLiteral("\u20AC");               // three bytes of UTF-8
const QString kSmile = QString::fromUtf8("\xF0\x9F\x98\x80"); // four bytes, two UTF-16 units
const QString kHebrew = QStringLiteral("\u05D0\u05D1\u05D2"); // a line that runs right to left
// Joiners, direction marks and a private-use character: a keyboard layout
// types them as text (on the Persian layout, U+200C is a key of its own).
const QString kFormats = QStringLiteral("\u200C\u200D\u200E\u200F\uE000");

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyEditTest,
    ::testing::Values(
        // typing
        KeyCase{"typingInTheMiddle", "abc", {0, 1}, {typed("XY")}, "aXYbc", {0, 3}, {}},
        KeyCase{"typingBeyondAscii",
                "ab",
                {0, 1},
                {typed(QStringLiteral("\u00E9") + kEuro)},
                "a\u00E9" + kEuro + "b",
                {0, 6},
                {}},
        KeyCase{"typingOnTheEmptyLastLine", "ab\r\n", {1, 0}, {typed("c")}, "ab\r\nc", {1, 1}, {}},
        KeyCase{
            "typingFormatAndPrivateUseCharacters", "ab", {0, 1}, {typed(kFormats)}, "a" + kFormats + "b", {0, 16}, {}},
        // Backspace and Delete
        KeyCase{"backspace", "abc", {0, 2}, {key(Qt::Key_Backspace)}, "ac", {0, 1}, {}},
        KeyCase{"backspaceJoinsTwoLines", "ab\r\ncd", {1, 0}, {key(Qt::Key_Backspace)}, "abcd", {0, 2}, {}},
        KeyCase{"backspaceAtTheStart", "ab", {0, 0}, {key(Qt::Key_Backspace)}, "ab", {0, 0}, {}},
        KeyCase{"backspaceAWholeCharacter", "a" + kEuro, {0, 4}, {key(Qt::Key_Backspace)}, "a", {0, 1}, {}},
        KeyCase{"backspaceASurrogatePair", "a" + kSmile + "b", {0, 5}, {key(Qt::Key_Backspace)}, "ab", {0, 1}, {}},
        KeyCase{"delete", "abc", {0, 1}, {key(Qt::Key_Delete)}, "ac", {0, 1}, {}},
        KeyCase{"deleteJoinsTwoLines", "ab\r\ncd", {0, 2}, {key(Qt::Key_Delete)}, "abcd", {0, 2}, {}},
        KeyCase{"deleteTheLastBreak", "ab\r\n", {0, 2}, {key(Qt::Key_Delete)}, "ab", {0, 2}, {}},
        KeyCase{"deleteAtTheEnd", "ab", {0, 2}, {key(Qt::Key_Delete)}, "ab", {0, 2}, {}},
        KeyCase{"deleteASurrogatePair", "a" + kSmile + "b", {0, 1}, {key(Qt::Key_Delete)}, "ab", {0, 1}, {}},
        // Enter
        KeyCase{"enterSplitsALine", "abcd", {0, 2}, {key(Qt::Key_Return)}, "ab\r\ncd", {1, 0}, {}},
        KeyCase{
            "keypadEnterSplitsALine", "abcd", {0, 2}, {key(Qt::Key_Enter, Qt::KeypadModifier)}, "ab\r\ncd", {1, 0}, {}},
        KeyCase{"enterAtTheEndThenTyping", "ab", {0, 2}, {key(Qt::Key_Return), typed("c")}, "ab\r\nc", {1, 1}, {}},
        KeyCase{"enterTwiceMakesAnEmptyLine",
                "ab",
                {0, 1},
                {key(Qt::Key_Return), key(Qt::Key_Return)},
                "a\r\n\r\nb",
                {2, 0},
                {}},
        // moving the caret
        KeyCase{"rightCrossesALineBreak",
                "ab\r\ncd",
                {0, 1},
                {key(Qt::Key_Right), key(Qt::Key_Right)},
                "ab\r\ncd",
                {1, 0},
                {}},
        KeyCase{"leftCrossesALineBreak", "ab\r\ncd", {1, 0}, {key(Qt::Key_Left)}, "ab\r\ncd", {0, 2}, {}},
        KeyCase{"rightOverAThreeByteCharacter",
                "a" + kEuro + "b",
                {0, 1},
                {key(Qt::Key_Right)},
                "a" + kEuro + "b",
                {0, 4},
                {}},
        KeyCase{"rightOverASurrogatePair",
                "a" + kSmile + "b",
                {0, 1},
                {key(Qt::Key_Right)},
                "a" + kSmile + "b",
                {0, 5},
                {}},
        KeyCase{"leftAtTheStartStays", "ab", {0, 0}, {key(Qt::Key_Left)}, "ab", {0, 0}, {}},
        // On a line that runs right to left, Right goes back through the text
        // and Left on, and at the line's ends they cross to the next line.
        KeyCase{"rightOnARightToLeftLine", kHebrew, {0, 2}, {key(Qt::Key_Right)}, kHebrew, {0, 0}, {}},
        KeyCase{"leftOnARightToLeftLine", kHebrew, {0, 2}, {key(Qt::Key_Left)}, kHebrew, {0, 4}, {}},
        KeyCase{"rightFromARightToLeftLinesStart",
                "ab\r\n" + kHebrew,
                {1, 0},
                {key(Qt::Key_Right)},
                "ab\r\n" + kHebrew,
                {0, 2},
                {}},
        KeyCase{"leftFromARightToLeftLinesEnd",
                kHebrew + "\r\nab",
                {0, 6},
                {key(Qt::Key_Left)},
                kHebrew + "\r\nab",
                {1, 0},
                {}},
        KeyCase{"shiftLeftSelectsOnARightToLeftLine",
                kHebrew,
                {0, 0},
                {key(Qt::Key_Left, kShift)},
                kHebrew,
                {0, 2},
                kHebrew.left(1)},
        // A line that starts left to right goes on through its right-to-left words.
        KeyCase{"rightThroughAMixedLine",
                "ab " + kHebrew + " cd",
                {0, 3},
                {key(Qt::Key_Right), key(Qt::Key_Right)},
                "ab " + kHebrew + " cd",
                {0, 7},
                {}},
        KeyCase{"rightAtTheEndStays", "ab", {0, 2}, {key(Qt::Key_Right)}, "ab", {0, 2}, {}},
        KeyCase{
            "ctrlRightGoesToTheNextWord", "alpha beta", {0, 1}, {key(Qt::Key_Right, kCtrl)}, "alpha beta", {0, 6}, {}},
        KeyCase{
            "ctrlLeftGoesToTheWordsStart", "alpha beta", {0, 8}, {key(Qt::Key_Left, kCtrl)}, "alpha beta", {0, 6}, {}},
        // On a line that runs right to left Ctrl+Right and Ctrl+Left go the
        // way Right and Left do there.
        KeyCase{"ctrlRightOnARightToLeftLineGoesBack",
                kHebrew + " " + kHebrew,
                {0, 13},
                {key(Qt::Key_Right, kCtrl)},
                kHebrew + " " + kHebrew,
                {0, 7},
                {}},
        KeyCase{"ctrlLeftOnARightToLeftLineGoesOn",
                kHebrew + " " + kHebrew,
                {0, 0},
                {key(Qt::Key_Left, kCtrl)},
                kHebrew + " " + kHebrew,
                {0, 7},
                {}},
        KeyCase{"ctrlRightStopsAtAnApostrophe", "can't", {0, 0}, {key(Qt::Key_Right, kCtrl)}, "can't", {0, 3}, {}},
        KeyCase{
            "ctrlBackspaceErasesAWord", "alpha beta", {0, 10}, {key(Qt::Key_Backspace, kCtrl)}, "alpha ", {0, 6}, {}},
        KeyCase{"ctrlDeleteErasesAWord", "alpha beta", {0, 0}, {key(Qt::Key_Delete, kCtrl)}, "beta", {0, 0}, {}},
        KeyCase{"home", "ab\r\ncdef", {1, 2}, {key(Qt::Key_Home)}, "ab\r\ncdef", {1, 0}, {}},
        KeyCase{"end", "ab\r\ncdef\r\ngh", {1, 2}, {key(Qt::Key_End)}, "ab\r\ncdef\r\ngh", {1, 4}, {}},
        KeyCase{"ctrlHome", "ab\r\ncdef", {1, 2}, {key(Qt::Key_Home, kCtrl)}, "ab\r\ncdef", {0, 0}, {}},
        KeyCase{"ctrlEnd", "ab\r\ncd\r\n", {0, 1}, {key(Qt::Key_End, kCtrl)}, "ab\r\ncd\r\n", {2, 0}, {}},
        KeyCase{"downToAShortLineAndOnKeepsTheColumn",
                "abcdef\r\nx\r\nabcdef",
                {0, 4},
                {key(Qt::Key_Down), key(Qt::Key_Down)},
                "abcdef\r\nx\r\nabcdef",
                {2, 4},
                {}},
        KeyCase{"downToAShortLineGoesToItsEnd",
                "abcdef\r\nx\r\nabcdef",
                {0, 4},
                {key(Qt::Key_Down)},
                "abcdef\r\nx\r\nabcdef",
                {1, 1},
                {}},
        KeyCase{"upKeepsTheColumn",
                "abcdef\r\nx\r\nabcdef",
                {2, 4},
                {key(Qt::Key_Up), key(Qt::Key_Up)},
                "abcdef\r\nx\r\nabcdef",
                {0, 4},
                {}},
        // selecting
        KeyCase{"shiftRightSelects",
                "abcd",
                {0, 1},
                {key(Qt::Key_Right, kShift), key(Qt::Key_Right, kShift)},
                "abcd",
                {0, 3},
                "bc"},
        KeyCase{"shiftLeftSelects",
                "abcd",
                {0, 3},
                {key(Qt::Key_Left, kShift), key(Qt::Key_Left, kShift)},
                "abcd",
                {0, 1},
                "bc"},
        KeyCase{"shiftDownSelectsAcrossALine",
                "abc\r\ndef",
                {0, 1},
                {key(Qt::Key_Down, kShift)},
                "abc\r\ndef",
                {1, 1},
                "bc\nd"},
        KeyCase{
            "shiftEndSelectsToTheLineEnd", "abc\r\nd", {0, 1}, {key(Qt::Key_End, kShift)}, "abc\r\nd", {0, 3}, "bc"},
        KeyCase{"shiftCtrlEndSelectsToTheEnd",
                "ab\r\ncd",
                {0, 1},
                {key(Qt::Key_End, kShift | kCtrl)},
                "ab\r\ncd",
                {1, 2},
                "b\ncd"},
        KeyCase{"typingReplacesTheSelection",
                "abcd",
                {0, 1},
                {key(Qt::Key_Right, kShift), key(Qt::Key_Right, kShift), typed("X")},
                "aXd",
                {0, 2},
                {}},
        KeyCase{"backspaceErasesTheSelection",
                "ab\r\ncd",
                {0, 1},
                {key(Qt::Key_Down, kShift), key(Qt::Key_Backspace)},
                "ad",
                {0, 1},
                {}},
        KeyCase{"deleteErasesTheSelection",
                "abcd",
                {0, 3},
                {key(Qt::Key_Left, kShift), key(Qt::Key_Delete)},
                "abd",
                {0, 2},
                {}},
        KeyCase{"enterReplacesTheSelection",
                "abcd",
                {0, 1},
                {key(Qt::Key_Right, kShift), key(Qt::Key_Return)},
                "a\r\ncd",
                {1, 0},
                {}},
        KeyCase{"ctrlASelectsAll", "abc\r\ndef", {0, 1}, {key(Qt::Key_A, kCtrl)}, "abc\r\ndef", {1, 3}, "abc\ndef"},
        KeyCase{"ctrlAThenTypingReplacesAll",
                "abc\r\ndef\r\n",
                {0, 1},
                {key(Qt::Key_A, kCtrl), typed("z")},
                "z",
                {0, 1},
                {}},
        // The system editor's X11 key bindings.
        KeyCase{"ctrlKDeletesToTheLineEnd", "alpha\r\nbeta", {0, 2}, {key(Qt::Key_K, kCtrl)}, "al\r\nbeta", {0, 2}, {}},
        KeyCase{"ctrlKAtTheLineEndKeepsTheBreak",
                "alpha\r\nbeta",
                {0, 5},
                {key(Qt::Key_K, kCtrl)},
                "alpha\r\nbeta",
                {0, 5},
                {}},
        KeyCase{"ctrlKTwiceNeverJoinsTheLines",
                "alpha beta\r\ngamma",
                {0, 1},
                {key(Qt::Key_K, kCtrl), key(Qt::Key_K, kCtrl)},
                "a\r\ngamma",
                {0, 1},
                {}},
        KeyCase{"ctrlDDeletes", "abc", {0, 1}, {key(Qt::Key_D, kCtrl)}, "ac", {0, 1}, {}},
        KeyCase{"ctrlEGoesToTheLineEnd", "abc\r\nd", {0, 1}, {key(Qt::Key_E, kCtrl)}, "abc\r\nd", {0, 3}, {}},
        KeyCase{"threeBackspacesComeBackWithOneUndo",
                "abcdef",
                {0, 6},
                {key(Qt::Key_Backspace), key(Qt::Key_Backspace), key(Qt::Key_Backspace), key(Qt::Key_Z, kCtrl)},
                "abcdef",
                {0, 6},
                {}},
        KeyCase{"threeDeletesComeBackWithOneUndo",
                "abcdef",
                {0, 1},
                {key(Qt::Key_Delete), key(Qt::Key_Delete), key(Qt::Key_Delete), key(Qt::Key_Z, kCtrl)},
                "abcdef",
                {0, 4},
                {}},
        KeyCase{"f14Undoes", "ab", {0, 2}, {typed("c"), key(Qt::Key_F14)}, "ab", {0, 2}, {}},
        KeyCase{"ctrlYDoesNotRedo",
                "ab",
                {0, 2},
                {typed("c"), key(Qt::Key_Z, kCtrl), key(Qt::Key_Y, kCtrl)},
                "ab",
                {0, 2},
                {}},
        KeyCase{"altBackspaceDoesNotUndo",
                "ab",
                {0, 2},
                {typed("c"), key(Qt::Key_Backspace, Qt::AltModifier)},
                "abc",
                {0, 3},
                {}},
        KeyCase{"ctrlAThenDeleteEmpties",
                "abc\r\ndef",
                {1, 1},
                {key(Qt::Key_A, kCtrl), key(Qt::Key_Delete)},
                "",
                {0, 0},
                {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditingTest, TabMovesTheFocusAndInsertsNothing)
{
    startWithLines("ab\ncd", {1, 1});
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, kNoLimitMs));
    pane->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), pane);
    QTest::keyClick(pane, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w->buDoIt);
    QTest::keyClick(w->buDoIt, Qt::Key_Backtab, kShift);
    EXPECT_EQ(QApplication::focusWidget(), pane);
    QTest::keyClick(pane, Qt::Key_Backtab, kShift);
    EXPECT_EQ(QApplication::focusWidget(), w->buQuit);
    EXPECT_EQ(pane->text(), QStringLiteral("ab\r\ncd\r\n"));
    EXPECT_EQ(pane->caret(), (Pos{1, 1}));
    EXPECT_FALSE(pane->isUndoAvailable());
}

// Each spelling of copy, cut and paste among the system editor's X11 key
// bindings.
struct ClipboardKeys {
    const char* name;
    Stroke copy, cut, paste;
};

void PrintTo(const ClipboardKeys& c, std::ostream* os)
{
    *os << c.name;
}

class ClipboardKeyTest : public EditingTest, public ::testing::WithParamInterface<ClipboardKeys> {};

TEST_P(ClipboardKeyTest, CopyCutAndPaste)
{
    const ClipboardKeys& c = GetParam();
    start("one two", {0, 0});
    pane->setCaret({0, 3}, true);
    QApplication::clipboard()->clear();
    press({c.copy});
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("one"));
    pane->setCaret({0, 7});
    press({c.paste});
    EXPECT_EQ(pane->text(), QStringLiteral("one twoone"));
    pane->select({0, 4}, {0, 7});
    press({c.cut});
    EXPECT_EQ(pane->text(), QStringLiteral("one one"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("two"));
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, ClipboardKeyTest,
    ::testing::Values(ClipboardKeys{"ctrlLetters", key(Qt::Key_C, kCtrl), key(Qt::Key_X, kCtrl), key(Qt::Key_V, kCtrl)},
                      ClipboardKeys{"insertAndDelete", key(Qt::Key_Insert, kCtrl), key(Qt::Key_Delete, kShift),
                                    key(Qt::Key_Insert, kShift)},
                      ClipboardKeys{"sunKeys", key(Qt::Key_F16), key(Qt::Key_F20), key(Qt::Key_F18)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditingTest, CopyAndPasteRoundTripThroughTheClipboard)
{
    start("one\r\ntwo\r\n", {0, 1});
    pane->setCaret({1, 2}, true);
    QTest::keyClick(pane, Qt::Key_C, kCtrl);
    EXPECT_EQ(withLf(QApplication::clipboard()->text()), QStringLiteral("ne\ntw"));
    EXPECT_EQ(pane->text(), QStringLiteral("one\r\ntwo\r\n")); // copying changes nothing
    pane->setCaret(pane->content().end());
    QTest::keyClick(pane, Qt::Key_V, kCtrl);
    EXPECT_EQ(pane->text(), QStringLiteral("one\r\ntwo\r\nne\r\ntw"));
    EXPECT_EQ(pane->caret(), (Pos{3, 2}));
    expectTheLineModelsCut(pane);

    // Text another program put there, with its own line breaks.
    QApplication::clipboard()->setText(QStringLiteral("x\ny\rz\u00E9"));
    QTest::keyClick(pane, Qt::Key_V, kCtrl);
    EXPECT_EQ(pane->widgetBytes(), QByteArray("one\r\ntwo\r\nne\r\ntwx\r\ny\r\nz\xC3\xA9"));
    EXPECT_EQ(pane->caret(), (Pos{5, 3}));

    // Cut takes the selection away; pasting it brings it back.
    const QString whole = pane->text();
    QTest::keyClick(pane, Qt::Key_A, kCtrl);
    QTest::keyClick(pane, Qt::Key_X, kCtrl);
    EXPECT_EQ(pane->text(), QString());
    EXPECT_EQ(withLf(QApplication::clipboard()->text()), withLf(whole));
    QTest::keyClick(pane, Qt::Key_V, kCtrl);
    EXPECT_EQ(pane->text(), whole);
    expectTheLineModelsCut(pane);
}

struct UndoKeys {
    const char* name;
    Qt::Key redoKey;
    Qt::KeyboardModifiers redoModifiers;
};

class UndoTest : public EditingTest, public ::testing::WithParamInterface<UndoKeys> {
protected:
    void undo() { QTest::keyClick(pane, Qt::Key_Z, kCtrl); }
    void redo() { QTest::keyClick(pane, GetParam().redoKey, GetParam().redoModifiers); }
};

void PrintTo(const UndoKeys& c, std::ostream* os)
{
    *os << c.name;
}

TEST_P(UndoTest, UndoAndRedoTypingAndAPaste)
{
    startWithLines("ab", {0, 2});
    QTest::keyClicks(pane, "cd");
    ASSERT_EQ(pane->text(), QStringLiteral("abcd\r\n"));
    EXPECT_TRUE(pane->isUndoAvailable());
    EXPECT_FALSE(pane->isRedoAvailable());
    undo(); // the typing, as one edit
    EXPECT_EQ(pane->text(), QStringLiteral("ab\r\n"));
    EXPECT_EQ(pane->caret(), (Pos{0, 2}));
    EXPECT_FALSE(pane->isUndoAvailable());
    EXPECT_TRUE(pane->isRedoAvailable());
    redo();
    EXPECT_EQ(pane->text(), QStringLiteral("abcd\r\n"));
    EXPECT_EQ(pane->caret(), (Pos{0, 4}));
    EXPECT_FALSE(pane->isRedoAvailable());

    QApplication::clipboard()->setText(QStringLiteral("X\nY"));
    QTest::keyClick(pane, Qt::Key_V, kCtrl);
    ASSERT_EQ(pane->text(), QStringLiteral("abcdX\r\nY\r\n"));
    undo(); // the paste alone
    EXPECT_EQ(pane->text(), QStringLiteral("abcd\r\n"));
    EXPECT_EQ(pane->caret(), (Pos{0, 4}));
    EXPECT_EQ(pane->lineCount(), 1);
    undo();
    EXPECT_EQ(pane->text(), QStringLiteral("ab\r\n"));
    EXPECT_FALSE(pane->isUndoAvailable());
    redo();
    redo();
    EXPECT_EQ(pane->text(), QStringLiteral("abcdX\r\nY\r\n"));
    EXPECT_EQ(pane->caret(), (Pos{1, 1}));
    expectTheLineModelsCut(pane);

    // Undoing an erased line break brings the line back.
    QTest::keyClick(pane, Qt::Key_Home);
    QTest::keyClick(pane, Qt::Key_Backspace);
    ASSERT_EQ(pane->text(), QStringLiteral("abcdXY\r\n"));
    undo();
    EXPECT_EQ(pane->text(), QStringLiteral("abcdX\r\nY\r\n"));
    EXPECT_EQ(pane->lineCount(), 2);
    expectTheLineModelsCut(pane);

    // Typing elsewhere is an edit of its own.
    QTest::keyClick(pane, Qt::Key_End);
    QTest::keyClicks(pane, "1");
    QTest::keyClick(pane, Qt::Key_Home, kCtrl);
    QTest::keyClicks(pane, "2");
    ASSERT_EQ(pane->text(), QStringLiteral("2abcdX\r\nY1\r\n"));
    undo();
    EXPECT_EQ(pane->text(), QStringLiteral("abcdX\r\nY1\r\n"));
    undo();
    EXPECT_EQ(pane->text(), QStringLiteral("abcdX\r\nY\r\n"));

    // A new edit after an undo drops what could be redone.
    undo();
    ASSERT_EQ(pane->text(), QStringLiteral("abcd\r\n"));
    EXPECT_TRUE(pane->isRedoAvailable());
    QTest::keyClicks(pane, "e");
    EXPECT_FALSE(pane->isRedoAvailable());
    redo();
    EXPECT_EQ(pane->text(), QStringLiteral("abcde\r\n"));
    expectTheLineModelsCut(pane);
}

// The system's editor redoes with Ctrl+Shift+Z alone on X11; Ctrl+Y is
// not one of its keys (KeyEditTest).
INSTANTIATE_TEST_SUITE_P(RedoKeys, UndoTest, ::testing::Values(UndoKeys{"ctrlShiftZ", Qt::Key_Z, kCtrl | kShift}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditingTest, UndoOfTypingOverASelectionBringsTheSelectionBack)
{
    startWithLines("one two\nthree", {0, 4});
    pane->setCaret({1, 2}, true);
    QTest::keyClicks(pane, "X");
    ASSERT_EQ(pane->text(), QStringLiteral("one Xree\r\n"));
    QTest::keyClick(pane, Qt::Key_Z, kCtrl);
    EXPECT_EQ(pane->text(), QStringLiteral("one two\r\nthree\r\n"));
    EXPECT_EQ(pane->lineCount(), 2);
    QTest::keyClick(pane, Qt::Key_Z, kCtrl | kShift);
    EXPECT_EQ(pane->text(), QStringLiteral("one Xree\r\n"));
    expectTheLineModelsCut(pane);
}

TEST_F(EditingTest, TheContextMenuOffersTheEditingCommands)
{
    startWithLines("alpha beta", {0, 0});
    pane->setCaret({0, 5}, true);
    QApplication::clipboard()->clear();
    QStringList offered, enabled;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !offered.isEmpty()) return;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            offered << a->text();
            if (a->isEnabled()) enabled << a->text();
        }
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("&Copy")) a->trigger();
        menu->close();
    });
    poll.start(5);
    const QPoint at = leftPartOf({0, 2});
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, pane->viewport()->mapToGlobal(at));
    QApplication::sendEvent(pane->viewport(), &event);
    poll.stop();
    EXPECT_EQ(offered, (QStringList{"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"}));
    EXPECT_EQ(enabled, (QStringList{"Cu&t", "&Copy", "Delete", "Select All"})); // nothing to undo or paste
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("alpha"));
    EXPECT_EQ(pane->text(), QStringLiteral("alpha beta\r\n"));
}

TEST_F(EditingTest, AClickPlacesTheCaret)
{
    start("abc\r\ndefgh\r\n", {0, 0});
    const QPoint onG = leftPartOf({1, 3});
    EXPECT_EQ(pane->positionAt(onG), (Pos{1, 3}));
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, onG);
    EXPECT_EQ(pane->caret(), (Pos{1, 3}));
    EXPECT_FALSE(pane->hasSelection());
    EXPECT_TRUE(pane->caretRect().intersects(pane->characterRect({1, 3})));
    QTest::keyClicks(pane, "X");
    EXPECT_EQ(pane->text(), QStringLiteral("abc\r\ndefXgh\r\n"));

    // Shift and a click select from the caret to the place clicked.
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, kShift, leftPartOf({0, 1}));
    EXPECT_EQ(pane->caret(), (Pos{0, 1}));
    EXPECT_EQ(pane->anchor(), (Pos{1, 4}));
    EXPECT_EQ(withLf(pane->selectedText()), QStringLiteral("bc\ndefX"));

    // Past a line's end: the line's end; below the last line: the text's end.
    const int yOfLine1 = pane->characterRect({1, 0}).center().y();
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(pane->viewport()->width() - 4, yOfLine1));
    EXPECT_EQ(pane->caret(), (Pos{1, 6}));
    EXPECT_FALSE(pane->hasSelection());
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(4, pane->viewport()->height() - 4));
    EXPECT_EQ(pane->caret(), (Pos{2, 0}));
}

TEST_F(EditingTest, ADoubleClickSelectsAWord)
{
    start("alpha beta gamma");
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, leftPartOf({0, 7}));
    EXPECT_EQ(pane->selectedText(), QStringLiteral("beta"));
    EXPECT_EQ(std::min(pane->caret(), pane->anchor()), (Pos{0, 6}));
    EXPECT_EQ(std::max(pane->caret(), pane->anchor()), (Pos{0, 10}));
    QTest::keyClicks(pane, "delta");
    EXPECT_EQ(pane->text(), QStringLiteral("alpha delta gamma"));
}

TEST_F(EditingTest, ADoubleClickOnAnIdeographSelectsTheRun)
{
    // Han, Hiragana and Katakana run together as one word.
    start("x \xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x82\xAB y");
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, leftPartOf({0, 5}));
    EXPECT_EQ(pane->selectedText(), QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x82\xAB"));
}

TEST_F(EditingTest, ADoubleClickOnDigitsSelectsThemWithoutTheBlankAfter)
{
    start("line 01 of");
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, leftPartOf({0, 6}));
    EXPECT_EQ(pane->selectedText(), QStringLiteral("01"));
}

TEST_F(EditingTest, DraggingThePointerSelects)
{
    start("abc\r\ndefgh");
    QTest::mousePress(pane->viewport(), Qt::LeftButton, Qt::NoModifier, leftPartOf({0, 1}));
    QTest::mouseMove(pane->viewport(), leftPartOf({1, 2}));
    QTest::mouseRelease(pane->viewport(), Qt::LeftButton, Qt::NoModifier, leftPartOf({1, 2}));
    EXPECT_EQ(pane->anchor(), (Pos{0, 1}));
    EXPECT_EQ(pane->caret(), (Pos{1, 2}));
    EXPECT_EQ(withLf(pane->selectedText()), QStringLiteral("bc\nde"));
    QTest::keyClick(pane, Qt::Key_Delete);
    EXPECT_EQ(pane->text(), QStringLiteral("afgh"));
}

// The source pane does not wrap: the view follows the caret sideways.
TEST_F(EditingTest, TheViewFollowsTheCaretAlongALongLine)
{
    start("short\r\n" + QString(300, QLatin1Char('x')) + "\r\nend", {1, 0});
    ASSERT_FALSE(pane->wordWrap());
    EXPECT_EQ(pane->horizontalOffset(), 0);
    QTest::keyClick(pane, Qt::Key_End);
    EXPECT_EQ(pane->caret(), (Pos{1, 300}));
    EXPECT_GT(pane->horizontalOffset(), 0);
    EXPECT_EQ(pane->horizontalScrollBar()->value(), pane->horizontalOffset());
    EXPECT_TRUE(pane->viewport()->rect().contains(pane->caretRect()));
    QTest::keyClick(pane, Qt::Key_Home);
    EXPECT_EQ(pane->horizontalOffset(), 0);
    EXPECT_TRUE(pane->viewport()->rect().contains(pane->caretRect()));
}

// The output pane wraps: Up and Down go a row at a time through a long line.
TEST_F(EditingTest, UpAndDownGoThroughTheRowsOfAWrappedLine)
{
    show();
    pane = w->meOutput;
    ASSERT_TRUE(pane->wordWrap());
    QString words;
    for (int i = 0; i < 60; ++i) words += QStringLiteral("word%1 ").arg(i);
    pane->clear();
    pane->insertText("first\r\n" + words + "\r\nlast");
    const int rows = pane->rowsOfLine(1);
    ASSERT_GT(rows, 2);
    pane->setCaret({0, 0});
    QTest::keyClick(pane, Qt::Key_Down);
    EXPECT_EQ(pane->caret(), (Pos{1, 0}));
    std::size_t previous = 0;
    for (int row = 1; row < rows; ++row) {
        QTest::keyClick(pane, Qt::Key_Down);
        ASSERT_EQ(pane->caret().piece, 1) << row;
        EXPECT_GT(pane->caret().byte, previous) << row;
        previous = pane->caret().byte;
    }
    QTest::keyClick(pane, Qt::Key_Down);
    EXPECT_EQ(pane->caret().piece, 2);
    // End goes to the end of the row, not of the line.
    pane->setCaret({1, 0});
    QTest::keyClick(pane, Qt::Key_End);
    EXPECT_EQ(pane->caret().piece, 1);
    EXPECT_LT(pane->caret().byte, pane->lineAt(1).size());
    EXPECT_GT(pane->caret().byte, 0u);
}

// In the wrapping output pane, Right walks every character of a line of
// characters of every UTF-8 length, and each place's rectangle leads back
// to the place, in every row.
TEST_F(EditingTest, RightAndTheMouseAgreeOnEveryPlaceOfAWrappedLine)
{
    show();
    pane = w->meOutput;
    QString line;
    for (int i = 0; i < 12; ++i) line += QStringLiteral("wor\u00E9d \u20AC") + kSmile + QStringLiteral(" ");
    pane->clear();
    pane->insertText("first\r\n" + line + "\r\nlast");
    ASSERT_GT(pane->rowsOfLine(1), 2);
    const std::string bytes(pane->lineAt(1));
    std::vector<std::size_t> starts;
    for (std::size_t b = 0; b < bytes.size(); ++b)
        if ((static_cast<unsigned char>(bytes[b]) & 0xC0) != 0x80) starts.push_back(b);
    starts.push_back(bytes.size());

    pane->setCaret({1, 0});
    std::set<int> rowsSeen;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const Pos at{1, starts[k]};
        ASSERT_EQ(pane->caret(), at) << "after " << k << " presses of Right";
        const QRect r = pane->characterRect(at);
        if (k + 1 < starts.size() && bytes[starts[k]] != ' ' && r.width() >= 2) {
            EXPECT_EQ(pane->positionAt(QPoint(r.left() + 1, r.center().y())), at) << k;
            rowsSeen.insert(r.top());
        }
        QTest::keyClick(pane, Qt::Key_Right);
    }
    EXPECT_EQ(pane->caret(), (Pos{2, 0}));
    EXPECT_GT(rowsSeen.size(), 2u); // the places checked lie in several rows
}

TEST_F(EditingTest, AnInputMethodComposesAtTheCaretAndCommitsText)
{
    start("ab", {0, 1});
    QInputMethodEvent compose(QStringLiteral("u\u0308"), {});
    QApplication::sendEvent(pane, &compose);
    EXPECT_EQ(pane->text(), QStringLiteral("ab")); // composing changes no text
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("\u00FC"));
    QApplication::sendEvent(pane, &commit);
    EXPECT_EQ(pane->widgetBytes(), QByteArray("a\xC3\xBC"
                                              "b"));
    EXPECT_EQ(pane->caret(), (Pos{0, 3}));
    const QWidget* asWidget = pane; // the input method asks through QWidget
    EXPECT_EQ(asWidget->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("a\u00FC"
                                                                                           "b"));
    EXPECT_EQ(asWidget->inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
}

// A long text of short lines, the caret at its start.
class PagingTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        for (int i = 0; i < 500; ++i) text += QStringLiteral("line %1\r\n").arg(i);
        start(text);
        ASSERT_EQ(pane->firstVisibleLine(), 0);
        rowsInView = pane->viewport()->height() / pane->caretRect().height();
        ASSERT_GT(rowsInView, 5);
    }
    bool caretInView() const { return pane->viewport()->rect().contains(pane->caretRect()); }

    QString text;
    int rowsInView = 0;
};

TEST_F(PagingTest, PageDownAndUpMoveAPageAtATime)
{
    std::int64_t before = 0;
    for (int page = 1; page <= 3; ++page) {
        QTest::keyClick(pane, Qt::Key_PageDown);
        EXPECT_GE(pane->caret().piece, before + rowsInView - 2) << page;
        EXPECT_LE(pane->caret().piece, before + rowsInView) << page;
        EXPECT_TRUE(caretInView()) << page;
        before = pane->caret().piece;
    }
    EXPECT_GT(pane->firstVisibleLine(), 0);
    EXPECT_GT(pane->verticalScrollBar()->value(), 0);
    for (int page = 1; page <= 3; ++page) QTest::keyClick(pane, Qt::Key_PageUp);
    EXPECT_EQ(pane->caret(), (Pos{0, 0}));
    EXPECT_EQ(pane->firstVisibleLine(), 0);
    // Ctrl+End brings the last line into view.
    QTest::keyClick(pane, Qt::Key_End, kCtrl);
    EXPECT_EQ(pane->caret(), (Pos{500, 0}));
    EXPECT_GT(pane->firstVisibleLine(), 500 - rowsInView);
    EXPECT_TRUE(caretInView());
    EXPECT_EQ(pane->text(), text); // moving changed nothing
}

TEST_F(PagingTest, TheWheelAndTheScrollBarScrollTheView)
{
    QWheelEvent wheel(QPointF(20, 20), QPointF(pane->viewport()->mapToGlobal(QPoint(20, 20))), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pane->viewport(), &wheel);
    EXPECT_GT(pane->firstVisibleLine(), 0);
    EXPECT_EQ(pane->caret(), (Pos{0, 0})); // the caret stays where it was
    pane->verticalScrollBar()->setValue(200);
    EXPECT_GE(pane->firstVisibleLine(), 150);
    EXPECT_LE(pane->firstVisibleLine(), 200);
    // What is shown is what is clicked.
    const std::int64_t top = pane->firstVisibleLine();
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, leftPartOf({top + 1, 0}));
    EXPECT_EQ(pane->caret(), (Pos{top + 1, 0}));
    EXPECT_EQ(pane->firstVisibleLine(), top);
}

// As in the usual editors, Page Down scrolls the view by a page and the caret
// with it, keeping its place on the screen.
TEST_F(PagingTest, PageDownScrollsTheViewWithTheCaret)
{
    const int caretTop = pane->caretRect().top();
    QTest::keyClick(pane, Qt::Key_PageDown);
    EXPECT_GE(pane->firstVisibleLine(), rowsInView - 2);
    EXPECT_EQ(pane->caretRect().top(), caretTop);
    QTest::keyClick(pane, Qt::Key_PageUp);
    EXPECT_EQ(pane->firstVisibleLine(), 0);
    EXPECT_EQ(pane->caret(), (Pos{0, 0}));
}

// ---- the mouse, the clipboard, dropping and scrolling by rows --------------------

TEST_F(EditingTest, ATripleClickSelectsTheLine)
{
    start("alpha beta\r\ngamma delta\r\nend");
    const QPoint onBeta = leftPartOf({1, 7});
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, onBeta);
    EXPECT_EQ(pane->selectedText(), QStringLiteral("delta"));
    QTest::mousePress(pane->viewport(), Qt::LeftButton, Qt::NoModifier, onBeta);
    QTest::mouseRelease(pane->viewport(), Qt::LeftButton, Qt::NoModifier, onBeta);
    // The line with its break, as the system's editor takes it.
    EXPECT_EQ(pane->selectedText(), QStringLiteral("gamma delta\r\n"));
    EXPECT_EQ(pane->anchor(), (Pos{1, 0}));
    EXPECT_EQ(pane->caret(), (Pos{2, 0}));
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, leftPartOf({0, 1}));
    // The last line has no break to take.
    const QPoint onEnd = leftPartOf({2, 1});
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, onEnd);
    QTest::mousePress(pane->viewport(), Qt::LeftButton, Qt::NoModifier, onEnd);
    EXPECT_EQ(pane->selectedText(), QStringLiteral("end"));
    // Dragging on back takes whole lines with their breaks.
    QMouseEvent back(QEvent::MouseMove, QPointF(leftPartOf({0, 2})),
                     pane->viewport()->mapToGlobal(QPointF(leftPartOf({0, 2}))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(pane->viewport(), &back);
    EXPECT_EQ(withLf(pane->selectedText()), QStringLiteral("alpha beta\ngamma delta\nend"));
    QTest::mouseRelease(pane->viewport(), Qt::LeftButton, Qt::NoModifier, leftPartOf({0, 2}));
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, leftPartOf({0, 1}));
    // A third click long after the second is a click of its own.
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, onBeta);
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, onBeta);
    EXPECT_FALSE(pane->hasSelection());
}

TEST_F(EditingTest, ATripleClickOnAWrappedLineSelectsAllItsRows)
{
    show();
    pane = w->meOutput;
    ASSERT_TRUE(pane->wordWrap());
    QString line;
    for (int i = 0; i < 40; ++i) line += QStringLiteral("word%1 ").arg(i);
    pane->setText(line + QStringLiteral("\nnext"));
    pane->setFocus();
    pane->syncWidget();
    // A place on the line's second row.
    const int firstTop = pane->characterRect({0, 0}).top();
    std::size_t onSecond = 0;
    while (onSecond < 200 && pane->characterRect({0, onSecond}).top() == firstTop) ++onSecond;
    ASSERT_LT(onSecond, 200u) << "the line does not wrap";
    const QPoint at = leftPartOf({0, onSecond + 1});
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mousePress(pane->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(pane->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(pane->selectedText(), line + QStringLiteral("\r\n"));
    EXPECT_EQ(pane->anchor(), (Pos{0, 0}));
    EXPECT_EQ(pane->caret(), (Pos{1, 0}));
}

TEST_F(EditingTest, DraggingAfterADoubleClickGrowsByWords)
{
    start("one two three four five");
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, leftPartOf({0, 9}));
    ASSERT_EQ(pane->selectedText(), QStringLiteral("three"));
    // The pressed button moves into "four": the whole word joins.
    QMouseEvent move(QEvent::MouseMove, QPointF(leftPartOf({0, 15})),
                     pane->viewport()->mapToGlobal(QPointF(leftPartOf({0, 15}))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(pane->viewport(), &move);
    EXPECT_EQ(pane->selectedText(), QStringLiteral("three four"));
    // Back before the first word: "two" and "three", anchored at the end of "three".
    QMouseEvent back(QEvent::MouseMove, QPointF(leftPartOf({0, 5})),
                     pane->viewport()->mapToGlobal(QPointF(leftPartOf({0, 5}))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(pane->viewport(), &back);
    EXPECT_EQ(pane->selectedText(), QStringLiteral("two three"));
    EXPECT_EQ(pane->anchor(), (Pos{0, 13}));
    QTest::mouseRelease(pane->viewport(), Qt::LeftButton, Qt::NoModifier, leftPartOf({0, 5}));
}

TEST_F(EditingTest, HoldingThePointerBelowThePaneKeepsScrolling)
{
    QString many;
    for (int i = 0; i < 300; ++i) many += QStringLiteral("line %1\r\n").arg(i);
    start(many);
    QTest::mousePress(pane->viewport(), Qt::LeftButton, Qt::NoModifier, leftPartOf({0, 1}));
    const QPoint below(10, pane->viewport()->height() + 20);
    QMouseEvent move(QEvent::MouseMove, QPointF(below), pane->viewport()->mapToGlobal(QPointF(below)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane->viewport(), &move);
    const std::int64_t first = pane->firstVisibleLine();
    // No further move: the timer goes on scrolling and the selection follows.
    EXPECT_TRUE(waitUntil([&] { return pane->firstVisibleLine() > first + 2 && pane->caret().piece > first + 2; }));
    EXPECT_EQ(pane->anchor(), (Pos{0, 1}));
    QTest::mouseRelease(pane->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    const std::int64_t stopped = pane->firstVisibleLine();
    waitTicks(50, 6); // six periods of the pane's scrolling timer
    EXPECT_EQ(pane->firstVisibleLine(), stopped);
}

TEST_F(EditingTest, CopyingALargeSelectionGivesEveryLineWithLineFeeds)
{
    show();
    pane = w->meSourceOfLines;
    pane->clear();
    std::string expected;
    for (int i = 0; i < 200000; ++i) {
        const std::string line = "Name" + std::to_string(i) + ",1" + std::to_string(i % 7);
        pane->appendLine(line);
        expected += line + "\n";
    }
    pane->syncWidget();
    pane->setFocus();
    QTest::keyClick(pane, Qt::Key_A, kCtrl);
    QTest::keyClick(pane, Qt::Key_C, kCtrl);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected);
}

// Text dropped from another program lands where it is dropped, cut at its
// line breaks, selected.
TEST_F(EditingTest, TextDroppedFromAnotherProgramIsInserted)
{
    start("abc\r\ndef");
    QMimeData data;
    data.setText(QStringLiteral("X\nY"));
    const QPoint at = leftPartOf({1, 1});
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent over(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane->viewport(), &over);
    EXPECT_TRUE(over.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(pane->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction); // Ctrl copies
    EXPECT_EQ(pane->text(), QStringLiteral("abc\r\ndX\r\nYef"));
    EXPECT_EQ(withLf(pane->selectedText()), QStringLiteral("X\nY"));
    expectTheLineModelsCut(pane);
    // Only text is taken.
    QMimeData image;
    image.setData("image/png", QByteArray("\x89PNG"));
    QDragEnterEvent refused(at, Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane->viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

// The output pane scrolls by rows: a line that wraps to more rows than the
// pane shows can be scrolled through by the wheel, the scroll bar and paging.
class RowScrollTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        show();
        pane = w->meOutput;
        ASSERT_TRUE(pane->wordWrap());
        QString words;
        for (int i = 0; i < 800; ++i) words += QStringLiteral("w%1 ").arg(i);
        words += QStringLiteral("LAST");
        pane->clear();
        pane->appendLine("first");
        pane->appendLine(words.toStdString());
        pane->appendLine("after");
        pane->syncWidget();
        QCoreApplication::processEvents();
        rowsInView = pane->viewport()->height() / pane->fontMetrics().lineSpacing();
        ASSERT_GT(pane->rowsOfLine(1), 3 * rowsInView);
        lastWord = {1, pane->lineAt(1).size() - 4};
    }
    bool lastWordInView() const { return !pane->characterRect(lastWord).isNull(); }

    int rowsInView = 0;
    Pos lastWord;
};

TEST_F(RowScrollTest, TheScrollBarReachesEveryRow)
{
    EXPECT_FALSE(lastWordInView());
    QScrollBar* bar = pane->verticalScrollBar();
    EXPECT_GE(bar->maximum(), pane->rowsOfLine(1) + 2 - rowsInView); // every row counts
    for (int v = 0; v <= bar->maximum() && !lastWordInView(); ++v) bar->setValue(v);
    EXPECT_TRUE(lastWordInView());
    EXPECT_EQ(pane->firstVisibleLine(), 1);
}

TEST_F(RowScrollTest, TheWheelReachesEveryRow)
{
    for (int notch = 0; notch < 1000 && !lastWordInView(); ++notch) {
        QWheelEvent wheel(QPointF(20, 20), QPointF(pane->viewport()->mapToGlobal(QPoint(20, 20))), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(pane->viewport(), &wheel);
        ASSERT_LE(pane->firstVisibleLine(), 2);
    }
    EXPECT_TRUE(lastWordInView());
}

TEST_F(RowScrollTest, PagingReachesEveryRowAndTheCaretGoesAlong)
{
    pane->setFocus();
    pane->setCaret({0, 0});
    int pages = 0;
    while (!lastWordInView() && pages < 1000) {
        QTest::keyClick(pane, Qt::Key_PageDown);
        ++pages;
        EXPECT_TRUE(pane->viewport()->rect().contains(pane->caretRect())) << pages;
    }
    EXPECT_TRUE(lastWordInView());
    EXPECT_GE(pages, 3);
}

TEST_F(EditingTest, ARunCannotBeUndone)
{
    start("ab", {0, 2});
    QTest::keyClicks(pane, "cd");
    ASSERT_TRUE(pane->isUndoAvailable());
    writeFile("StatesWithArea.txt", "Alpha,420\n");
    doIt();
    const QString afterRun = lines({"Alpha,420"});
    ASSERT_EQ(pane->text(), afterRun);
    for (TMemo* m : {w->meSourceOfLines, w->meOutput}) {
        EXPECT_FALSE(m->isUndoAvailable());
        EXPECT_FALSE(m->isRedoAvailable());
    }
    QTest::keyClick(pane, Qt::Key_Z, kCtrl);
    QTest::keyClick(pane, Qt::Key_Z, kCtrl | kShift);
    EXPECT_EQ(pane->text(), afterRun);
    // Editing goes on from the run's text.
    QTest::keyClick(pane, Qt::Key_End, kCtrl);
    QTest::keyClicks(pane, "Beta,1");
    QTest::keyClick(pane, Qt::Key_Z, kCtrl);
    EXPECT_EQ(pane->text(), afterRun);
}

// A window built from the main window's description whose source pane
// notes the cursor at every use: the busy cursor holds through the whole
// run. (No Q_OBJECT: it is built from TvelmoorF1's description.)
class CursorSpyWindow : public TvelmoorF1 {
public:
    struct Spy final : Pane {
        Pane* real = nullptr;
        std::vector<bool> busy;
        void note()
        {
            busy.push_back(QGuiApplication::overrideCursor() &&
                           QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor);
        }
        void setWordWrapOff() override
        {
            note();
            real->setWordWrapOff();
        }
        void loadFromFile(const std::string& name) override
        {
            note();
            real->loadFromFile(name);
        }
        std::int64_t lineCount() const override
        {
            const_cast<Spy*>(this)->note();
            return real->lineCount();
        }
        std::string_view lineAt(std::int64_t i) const override
        {
            const_cast<Spy*>(this)->note();
            return real->lineAt(i);
        }
        void clear() override
        {
            note();
            real->clear();
        }
        void appendLine(std::string_view t) override
        {
            note();
            real->appendLine(t);
        }
    } spy;

protected:
    Pane& sourcePane() override
    {
        spy.real = meSourceOfLines;
        return spy;
    }
};

// Notes when a posted event arrives, and whether the cursor was busy then.
class PostedProbe : public QObject {
public:
    int delivered = 0;
    bool deliveredBusy = false;
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User) return QObject::event(e);
        ++delivered;
        deliveredBusy = QGuiApplication::overrideCursor() != nullptr;
        return true;
    }
};

TEST(BusyCursor, HoldsThroughEveryRunWithoutAnEventInBetween)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.entered());
    Application->Initialize();
    CursorSpyWindow* w = nullptr;
    Application->CreateForm(w);
    ASSERT_NE(w, nullptr);
    w->ShowWindow();
    writeFile("StatesWithArea.txt", "Alpha,420\nBeta,12\n");
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);

    PostedProbe probe;
    QCoreApplication::postEvent(&probe, new QEvent(QEvent::User));
    QTest::mouseClick(w->buDoIt, Qt::LeftButton);
    EXPECT_EQ(w->laTotal->text(), QStringLiteral("432"));
    ASSERT_FALSE(w->spy.busy.empty());
    EXPECT_EQ(std::count(w->spy.busy.begin(), w->spy.busy.end(), false), 0); // busy at every step
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);                   // restored at the end
    EXPECT_EQ(probe.delivered, 0);                                           // the run processed no event
    QCoreApplication::processEvents();
    EXPECT_EQ(probe.delivered, 1);
    EXPECT_FALSE(probe.deliveredBusy);

    // A run that ends in an error restores the cursor before the report.
    QFile::remove("StatesWithArea.txt");
    const int fd = makeSocket("StatesWithArea.txt");
    ASSERT_GE(fd, 0);
    bool busyInReport = true;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            busyInReport = QGuiApplication::overrideCursor() != nullptr;
            box->done(0);
        }
    });
    poll.start(5);
    w->spy.busy.clear();
    QTest::mouseClick(w->buDoIt, Qt::LeftButton);
    poll.stop();
    ::close(fd);
    EXPECT_FALSE(busyInReport);
    EXPECT_EQ(std::count(w->spy.busy.begin(), w->spy.busy.end(), false), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    delete w;
}

// A main window whose creation handler raises an error after its work.
class FailingCreateWindow : public TvelmoorF1 {
public:
    FailingCreateWindow()
    {
        PublishHandler("FormCreate", TNotifyEvent([this](QObject* sender) {
                           FormCreate(sender);
                           ++createRuns;
                           throw Exception("Scripted creation error");
                       }));
    }
    int createRuns = 0;
};

TEST(FormCreate, AnErrorIsReportedAtOnceAndCreationGoesOn)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.entered());
    Application->Initialize();
    Application->SetTitle("");
    ReportLog log;
    FailingCreateWindow* w = nullptr;
    {
        ReportAnswerer answerer(log, QStringLiteral("&OK"));
        Application->CreateForm(w);
        // Reported while the window was being created, before it was shown.
        EXPECT_EQ(log.count, 1);
    }
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->createRuns, 1);
    EXPECT_EQ(log.title, QStringLiteral("Velmoor")); // the handler set it before raising
    EXPECT_EQ(log.text, QStringLiteral("Scripted creation error.") + kReportTail);
    // The creation went on: scaled, placed, and the window works.
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Velmoor, vers: 11 Sept 21"));
    EXPECT_EQ(w->geometry(), QRect(933, 296, 545, 477));
    EXPECT_EQ(w->buQuit->geometry(), QRect(445, 8, 85, 25));
    EXPECT_EQ(w->meOutput->geometry(), QRect(231, 85, 299, 380));
    EXPECT_FALSE(Application->Terminated());
    w->ShowWindow();
    writeFile("StatesWithArea.txt", "Alpha,420\n");
    QTest::mouseClick(w->buDoIt, Qt::LeftButton);
    EXPECT_EQ(w->laTotal->text(), QStringLiteral("420"));
    EXPECT_EQ(log.count, 1);
    delete w;
}

// ---- the report text ---------------------------------------------------------

struct TextCase {
    const char* name;
    std::string message;
    QString shown;
};

class ReportTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReportTextTest, FullStopRule)
{
    EXPECT_EQ(ReportText(GetParam().message), GetParam().shown + kReportTail);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ReportTextTest,
    ::testing::Values(TextCase{"plain", "Unable to open file \"x\"", QStringLiteral("Unable to open file \"x\".")},
                      TextCase{"endsWithStop", "Done.", QStringLiteral("Done.")},
                      TextCase{"inner_stop", "a.b", QStringLiteral("a.b.")}, TextCase{"empty", "", QString()},
                      TextCase{"utf8", "Caf\xC3\xA9", QStringLiteral("Caf\u00E9.")},
                      TextCase{"notUtf8", "Caf\xE9", QStringLiteral("Caf\u00E9.")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReportWithoutLoop, TerminatedApplicationWritesToErrorOutput)
{
    Application->Terminate();
    testing::internal::CaptureStderr();
    Application->ShowException("Gone");
    const std::string err = testing::internal::GetCapturedStderr();
    Application->Initialize();
    EXPECT_EQ(err, (QStringLiteral("Gone.") + kReportTail).toStdString() + "\n");
}

// Every desktop's button order, as a style states it to its dialogs.
class ButtonOrderStyle : public QProxyStyle {
public:
    ButtonOrderStyle(QStyle* base, int layout) : QProxyStyle(base), layout_(layout) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == SH_DialogButtonLayout) return layout_;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

private:
    int layout_;
};

class ReportButtonOrderTest : public ::testing::TestWithParam<int> {};

TEST_P(ReportButtonOrderTest, OkStandsBeforeAbortAndIsTheDefault)
{
    const QString base = QApplication::style()->name();
    QApplication::setStyle(new ButtonOrderStyle(QStyleFactory::create(base), GetParam()));
    const ReportButtons seen = showReportButtons("Gone");
    QApplication::setStyle(QStyleFactory::create(base));
    EXPECT_EQ(seen.leftToRight, (QStringList{QStringLiteral("&OK"), QStringLiteral("Abort")}));
    EXPECT_EQ(seen.defaultButton, QStringLiteral("&OK"));
    EXPECT_FALSE(Application->Terminated()); // Esc counts as OK
}

INSTANTIATE_TEST_SUITE_P(Desktops, ReportButtonOrderTest,
                         ::testing::Values(QDialogButtonBox::WinLayout, QDialogButtonBox::MacLayout,
                                           QDialogButtonBox::KdeLayout, QDialogButtonBox::GnomeLayout,
                                           QDialogButtonBox::AndroidLayout),
                         [](const auto& info) { return "layout" + std::to_string(info.param); });

// ---- the caption's font ------------------------------------------------------------

int labelWidth(const QFont& font, const QString& text)
{
    TLabel probe;
    probe.setFont(font);
    probe.setText(text);
    return probe.sizeHint().width();
}

struct FitCase {
    const char* name;
    double points; // 0: a font set in pixels
    int pixels;
    double share; // the widest allowed, as a share of the text's width at the font's own size
};

class FontToFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FontToFitTest, LargestSizeThatFits)
{
    const FitCase c = GetParam();
    const QString text = QStringLiteral("The total of the numbers in the lines is....");
    QFont font = QApplication::font();
    if (c.points > 0) font.setPointSizeF(c.points);
    else font.setPixelSize(c.pixels);
    const int natural = labelWidth(font, text);
    const int widest = static_cast<int>(natural * c.share);
    const QFont fitted = FontToFit(font, text, widest);
    EXPECT_EQ(fitted.family(), font.family());
    if (natural <= widest) {
        EXPECT_EQ(fitted, font);
        return;
    }
    EXPECT_LE(labelWidth(fitted, text), widest);
    QFont larger = fitted;
    if (c.points > 0) {
        EXPECT_LT(fitted.pointSizeF(), c.points);
        larger.setPointSizeF(fitted.pointSizeF() + 0.1);
    } else {
        EXPECT_LT(fitted.pixelSize(), c.pixels);
        larger.setPixelSize(fitted.pixelSize() + 1);
    }
    EXPECT_GT(labelWidth(larger, text), widest);
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontToFitTest,
                         ::testing::Values(FitCase{"fits_already", 9, 0, 1.0},
                                           FitCase{"desktop_9pt_a_little", 9, 0, 0.975},
                                           FitCase{"large_20pt_half", 20, 0, 0.5}, FitCase{"small_7pt", 7, 0, 0.9},
                                           FitCase{"pixels_16", 0, 16, 0.8}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the program as a process ------------------------------------------------

struct ProcessCase {
    const char* name;
    QStringList args;
    bool socketSource;
    int exitCode;
    QStringList expected;  // markers that must appear, in order
    QStringList forbidden; // markers that must not appear
};

class ProcessTest : public ::testing::TestWithParam<ProcessCase> {};

void PrintTo(const ProcessCase& c, std::ostream* os)
{
    *os << c.name;
}
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.W << "x" << c.H;
}
void PrintTo(const OutcomeCase& c, std::ostream* os)
{
    *os << c.name;
}
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}
void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.name;
}

TEST_P(ProcessTest, EndsWithItsExitCode)
{
    const ProcessCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int fd = -1;
    if (c.socketSource) {
        const QString old = QDir::currentPath();
        QDir::setCurrent(dir.path());
        fd = makeSocket("StatesWithArea.txt");
        QDir::setCurrent(old);
        ASSERT_GE(fd, 0);
    } else {
        QFile f(dir.filePath("StatesWithArea.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Alpha,420\nBeta,7\n");
    }
    QProcess p;
    p.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELMOOR_TEST_DRIVER), c.args);
    ASSERT_TRUE(p.waitForFinished(-1));
    if (fd >= 0) ::close(fd);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), c.exitCode) << out.toStdString();
    qsizetype from = 0;
    for (const QString& marker : c.expected) {
        const qsizetype at = out.indexOf(marker, from);
        EXPECT_GE(at, 0) << "missing " << marker.toStdString() << " in\n" << out.toStdString();
        if (at >= 0) from = at + marker.size();
    }
    for (const QString& marker : c.forbidden)
        EXPECT_FALSE(out.contains(marker)) << "unexpected " << marker.toStdString() << " in\n" << out.toStdString();
}

const QString kOpenReport =
    QStringLiteral("report Velmoor: Unable to open file \"StatesWithArea.txt\".||Press OK to ignore and risk data "
                   "corruption.|Press Abort to kill the program.");

INSTANTIATE_TEST_SUITE_P(
    Driver, ProcessTest,
    ::testing::Values(
        ProcessCase{"quitButton", {"doit", "quit"}, false, 0, {"total 427", "action quit", "exit 0"}, {}},
        ProcessCase{"closeWindow", {"close"}, false, 0, {"action close", "exit 0"}, {}},
        ProcessCase{"openErrorOkThenQuit",
                    {"ok", "doit", "quit"},
                    true,
                    0,
                    {kOpenReport, "total (Not yet known)", "action quit", "exit 0"},
                    {}},
        ProcessCase{
            "openErrorAbort", {"abort", "doit", "quit"}, true, 0, {kOpenReport}, {"total", "action quit", "exit"}},
        ProcessCase{"errorWhileReporting",
                    {"raise-in-report", "doit", "quit"},
                    true,
                    0,
                    {kOpenReport},
                    {"total", "action quit", "exit"}},
        ProcessCase{"handlerErrorOk",
                    {"raise", "quit"},
                    false,
                    0,
                    {"report Velmoor: Scripted error.||Press OK", "action quit", "exit 0"},
                    {}},
        ProcessCase{"creationErrorOk",
                    {"--no-design", "ok"},
                    false,
                    217,
                    {"report velmoor-test-driver: Resource TNoDesignF not found.||Press OK", "exit 217"},
                    {"action"}},
        ProcessCase{"creationErrorAbort",
                    {"--no-design", "abort"},
                    false,
                    0,
                    {"report velmoor-test-driver: Resource TNoDesignF not found."},
                    {"exit"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
