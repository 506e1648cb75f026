// Widget tests of the main window on the offscreen platform, and process
// tests of the exit codes through the scripted driver.
#include "velmoor/widgets/application.h"
#include "velmoor/window/velmooru1.h"
#include "window_support.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>

using namespace velmoor;
using namespace velmoor::wintest;

namespace {

int centreOf(const QWidget* w)
{
    return w->x() + w->width() / 2;
}

// A fresh main window, not yet shown.
class WindowTest : public MainWindowTest<false> {
protected:
    void show()
    {
        w->ShowWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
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
            QMouseEvent move(QEvent::MouseMove, QPointF(s->mapFromGlobal(g)), QPointF(g), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(s, &move);
        }
        const QPoint end(global.x() + dx, global.y());
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(s->mapFromGlobal(end)), QPointF(end),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(s, &release);
    }

};

// ---- start-up -----------------------------------------------------------

TEST_F(WindowTest, StartsWithItsCaptionTextsAndDesignBounds)
{
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Velmoor, vers: 11 Sept 21"));
    EXPECT_EQ(Application->Title(), QStringLiteral("Velmoor"));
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
    EXPECT_EQ(w->meSourceOfLines->SendScintilla(QsciScintillaBase::SCI_GETWRAPMODE), QsciScintillaBase::SC_WRAP_NONE);
    EXPECT_EQ(w->meSourceOfLines->SendScintilla(QsciScintillaBase::SCI_GETHSCROLLBAR), 1);
    EXPECT_EQ(w->meOutput->SendScintilla(QsciScintillaBase::SCI_GETWRAPMODE), QsciScintillaBase::SC_WRAP_WORD);
    EXPECT_EQ(w->meOutput->SendScintilla(QsciScintillaBase::SCI_GETCODEPAGE), QsciScintillaBase::SC_CP_UTF8);
    EXPECT_FALSE(w->meOutput->SendScintilla(QsciScintillaBase::SCI_GETREADONLY));
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_EQ(QApplication::windowIcon().availableSizes().size(), 6);
    EXPECT_FALSE(w->isVisible()); // built hidden; Run shows it
}

TEST_F(WindowTest, TitleStandsInForTheProgramNameUntilSet)
{
    Application->SetTitle(QString());
    EXPECT_EQ(Application->Title(), QStringLiteral("velmoor-window-tests"));
}

TEST_F(WindowTest, FocusStartsOnQuitAndTabWalksTheControls)
{
    show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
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

INSTANTIATE_TEST_SUITE_P(Resizes, LayoutTest, ::testing::Values(
    LayoutCase{545, 477, 445, 15, 121, 58, 380, 299},
    LayoutCase{645, 477, 545, 25, 143, 69, 380, 399},  // 100 wider: centre 61.54 -> 62
    LayoutCase{1000, 477, 900, 58, 222, 106, 380, 754},
    LayoutCase{300, 477, 200, -8, 67, 32, 380, 54},
    LayoutCase{246, 477, 146, -14, 55, 26, 380, 0},    // S + 30: the output pane just closed
    LayoutCase{200, 477, 100, -18, 44, 21, 380, 0},    // narrower than S + 30: width 0, splitter stays
    LayoutCase{545, 600, 445, 15, 121, 58, 503, 299},
    LayoutCase{545, 300, 445, 15, 121, 58, 203, 299},
    LayoutCase{545, 90, 445, 15, 121, 58, 0, 299}),    // panes' height never below 0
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
              lines({"bOpenSrcOfLines function completed", "No error encountered loading source into meSource from file",
                     "====Ignored > > * name, area", "Alpha,420", "====Ignored > > (The source had a blank line here.)",
                     "Beta, 3,21", "Gamma,7"}));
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

INSTANTIATE_TEST_SUITE_P(Sources, OutcomeTest, ::testing::Values(
    OutcomeCase{"missing", false, "",
                "Request to open source of lines failed: There was no source of the name specified."},
    OutcomeCase{"empty", true, "",
                "Request to open source of lines failed: There was NOTHING, not even a blank line, in the source specified."}),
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
        pane->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, 150L);
        pane->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 2000L);
        pane->SendScintilla(QsciScintillaBase::SCI_SETXOFFSET, 40L);
        ASSERT_GT(pane->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE), 0);
    }
    doIt();
    for (TMemo* pane : {w->meSourceOfLines, w->meOutput}) {
        EXPECT_EQ(pane->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE), 0);
        EXPECT_EQ(pane->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), 0);
        EXPECT_EQ(pane->SendScintilla(QsciScintillaBase::SCI_GETXOFFSET), 0);
    }
}

TEST_F(WindowTest, LongLinesWrapOnlyInTheOutputPane)
{
    show();
    const std::string longLine = "Name " + std::string(400, 'x') + " words " + std::string(50, 'y') + ",1234";
    writeFile("StatesWithArea.txt", longLine + "\n");
    doIt();
    auto displayLines = [](TMemo* m, int line) {
        return m->SendScintilla(QsciScintillaBase::SCI_WRAPCOUNT, static_cast<unsigned long>(line));
    };
    EXPECT_EQ(displayLines(w->meSourceOfLines, 0), 1);
    EXPECT_GT(displayLines(w->meOutput, 2), 1);
    EXPECT_EQ(w->meOutput->lineAt(2), longLine);
}

TEST_F(WindowTest, EditsInAPaneBecomeItsLines)
{
    show();
    w->meSourceOfLines->setFocus();
    w->meSourceOfLines->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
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
    for (TMemo* pane : {w->meSourceOfLines, w->meOutput}) {
        EXPECT_EQ(pane->SendScintilla(QsciScintillaBase::SCI_GETCODEPAGE), QsciScintillaBase::SC_CP_UTF8);
        EXPECT_EQ(pane->SendScintilla(QsciScintillaBase::SCI_GETEOLMODE), QsciScintillaBase::SC_EOL_CRLF);
        EXPECT_FALSE(pane->SendScintilla(QsciScintillaBase::SCI_CANUNDO));
    }
    w->meSourceOfLines->setFocus();
    w->meSourceOfLines->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    QTest::keyClicks(w->meSourceOfLines, "g");
    QKeyEvent accented(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x00E9)));
    QApplication::sendEvent(w->meSourceOfLines, &accented);
    QTest::keyClick(w->meSourceOfLines, Qt::Key_Return);
    EXPECT_EQ(w->meSourceOfLines->widgetBytes(), QByteArray("Alpha,420\r\ng\xC3\xA9\r\n"));
    ASSERT_EQ(w->meSourceOfLines->lineCount(), 2);
    EXPECT_EQ(w->meSourceOfLines->lineAt(1), "g\xC3\xA9");
}

TEST_F(WindowTest, AppendsOutsideARunReachTheWidgetOnTheNextPass)
{
    w->meOutput->clear();
    EXPECT_EQ(w->meOutput->text(), QString()); // emptied at once
    w->meOutput->appendLine("one");
    w->meOutput->appendLine("two");
    EXPECT_EQ(w->meOutput->text(), QString()); // not yet handed over
    QCoreApplication::processEvents();
    EXPECT_EQ(w->meOutput->text(), QStringLiteral("one\r\ntwo\r\n"));
    // Appends to a pane that shows text go to its end, after a line break
    // when its text lacks one.
    w->meOutput->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, 5UL, "three");
    EXPECT_EQ(w->meOutput->lineCount(), 3);
    w->meOutput->appendLine("four");
    EXPECT_EQ(w->meOutput->lineCount(), 4);
    EXPECT_EQ(w->meOutput->lineAt(3), "four");
    EXPECT_EQ(w->meOutput->text(), QStringLiteral("one\r\ntwo\r\nthree\r\nfour\r\n"));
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

TEST_F(WindowTest, TypedTextIsCutByTheLineModel)
{
    // Typed (here: inserted as the user's edit) text with a zero character:
    // the pane's lines end before it, as a loaded file's would.
    w->meSourceOfLines->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    w->meSourceOfLines->SendScintilla(QsciScintillaBase::SCI_ADDTEXT, 9UL, "ab\r\ncd\0ef");
    ASSERT_EQ(w->meSourceOfLines->lineCount(), 3);
    EXPECT_EQ(w->meSourceOfLines->lineAt(0), "meSourceOfLines");
    EXPECT_EQ(w->meSourceOfLines->lineAt(1), "ab");
    EXPECT_EQ(w->meSourceOfLines->lineAt(2), "cd");
    // An appended line follows the pane's lines; what stood after the zero
    // character was never one of them.
    w->meSourceOfLines->appendLine("gh");
    w->meSourceOfLines->syncWidget();
    EXPECT_EQ(w->meSourceOfLines->widgetBytes(), QByteArray("meSourceOfLines\r\nab\r\ncd\r\ngh\r\n"));

    // Bytes that are no UTF-8 read back as the line model decodes them.
    w->meOutput->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    w->meOutput->SendScintilla(QsciScintillaBase::SCI_ADDTEXT, 6UL, "Montr\xE9");
    w->meOutput->SendScintilla(QsciScintillaBase::SCI_ADDTEXT, 5UL, "al\r\nx");
    ASSERT_EQ(w->meOutput->lineCount(), 3);
    EXPECT_EQ(w->meOutput->lineAt(1), "Montr?al");
    EXPECT_EQ(w->meOutput->lineAt(2), "x");
    // Typing again drops the earlier cut.
    w->meOutput->SendScintilla(QsciScintillaBase::SCI_ADDTEXT, 1UL, "y");
    ASSERT_EQ(w->meOutput->lineCount(), 3);
    EXPECT_EQ(w->meOutput->lineAt(2), "xy");
}

// A window built from the main window's description whose source pane
// notes the cursor at every use: the busy cursor holds through the whole
// run. (No Q_OBJECT: it is built from TvelmoorF1's description.)
class CursorSpyWindow : public TvelmoorF1 {
public:
    struct Spy final : Pane {
        Pane* real = nullptr;
        std::vector<bool> busy;
        void note() { busy.push_back(QGuiApplication::overrideCursor() &&
                                     QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor); }
        void setWordWrapOff() override { note(); real->setWordWrapOff(); }
        void loadFromFile(const std::string& name) override { note(); real->loadFromFile(name); }
        std::int64_t lineCount() const override { const_cast<Spy*>(this)->note(); return real->lineCount(); }
        std::string_view lineAt(std::int64_t i) const override { const_cast<Spy*>(this)->note(); return real->lineAt(i); }
        void clear() override { note(); real->clear(); }
        void appendLine(std::string_view t) override { note(); real->appendLine(t); }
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
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);                  // restored at the end
    EXPECT_EQ(probe.delivered, 0); // the run processed no event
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
    Application->SetTitle(QString());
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

INSTANTIATE_TEST_SUITE_P(Messages, ReportTextTest, ::testing::Values(
    TextCase{"plain", "Unable to open file \"x\"", QStringLiteral("Unable to open file \"x\".")},
    TextCase{"endsWithStop", "Done.", QStringLiteral("Done.")},
    TextCase{"inner_stop", "a.b", QStringLiteral("a.b.")},
    TextCase{"empty", "", QString()},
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
    double share;  // the widest allowed, as a share of the text's width at the font's own size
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

INSTANTIATE_TEST_SUITE_P(Fonts, FontToFitTest, ::testing::Values(
    FitCase{"fits_already", 9, 0, 1.0},
    FitCase{"desktop_9pt_a_little", 9, 0, 0.975},
    FitCase{"large_20pt_half", 20, 0, 0.5},
    FitCase{"small_7pt", 7, 0, 0.9},
    FitCase{"pixels_16", 0, 16, 0.8}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the program as a process ------------------------------------------------

struct ProcessCase {
    const char* name;
    QStringList args;
    bool socketSource;
    int exitCode;
    QStringList expected;   // markers that must appear, in order
    QStringList forbidden;  // markers that must not appear
};

class ProcessTest : public ::testing::TestWithParam<ProcessCase> {};

void PrintTo(const ProcessCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.W << "x" << c.H; }
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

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
    ASSERT_TRUE(p.waitForFinished(30000));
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

INSTANTIATE_TEST_SUITE_P(Driver, ProcessTest, ::testing::Values(
    ProcessCase{"quitButton", {"doit", "quit"}, false, 0, {"total 427", "action quit", "exit 0"}, {}},
    ProcessCase{"closeWindow", {"close"}, false, 0, {"action close", "exit 0"}, {}},
    ProcessCase{"openErrorOkThenQuit", {"ok", "doit", "quit"}, true, 0,
                {kOpenReport, "total (Not yet known)", "action quit", "exit 0"}, {}},
    ProcessCase{"openErrorAbort", {"abort", "doit", "quit"}, true, 0, {kOpenReport},
                {"total", "action quit", "exit"}},
    ProcessCase{"errorWhileReporting", {"raise-in-report", "doit", "quit"}, true, 0, {kOpenReport},
                {"total", "action quit", "exit"}},
    ProcessCase{"handlerErrorOk", {"raise", "quit"}, false, 0,
                {"report Velmoor: Scripted error.||Press OK", "action quit", "exit 0"}, {}},
    ProcessCase{"creationErrorOk", {"--no-design", "ok"}, false, 217,
                {"report velmoor-test-driver: Resource TNoDesignF not found.||Press OK", "exit 217"}, {"action"}},
    ProcessCase{"creationErrorAbort", {"--no-design", "abort"}, false, 0,
                {"report velmoor-test-driver: Resource TNoDesignF not found."}, {"exit"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
