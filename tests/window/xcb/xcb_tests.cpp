// Tests of the main window on a real X server (run under Xvfb): the caption
// label's font at the screen's density, the order of the report's buttons
// under the desktop theme, what a screen reader hears of the panes, the busy
// cursor the server shows during a run, and the platform the program asks
// for when none is named.
#include "velmoor/pane/key_map.h"
#include "velmoor/widgets/application.h"
#include "velmoor/window/velmooru1.h"
#include "window_support.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QDialogButtonBox>
#include <QProcess>
#include <QRegularExpression>
#include <QStyle>
#include <QTemporaryDir>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <fstream>
#include <string>
#include <utility>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace velmoor;
using namespace velmoor::wintest;

namespace {

const QString kCaption = QStringLiteral("The total of the numbers in the lines is....");

class XcbWindowTest : public MainWindowTest<true> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        MainWindowTest<true>::SetUp();
    }
    void doIt() { QTest::mouseClick(w->buDoIt, Qt::LeftButton); }
};

std::string recordLines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += "Name" + std::to_string(i) + "," + std::to_string(10 + i % 90) + "\r\n";
    return text;
}

// ---- the caption's font ------------------------------------------------------

TEST_F(XcbWindowTest, CaptionFitsInsideTheWindowInTheDesktopFamily)
{
    const int dpi = Application->ScreenDensity();
    if (const int forced = qEnvironmentVariableIntValue("QT_FONT_DPI")) {
        ASSERT_EQ(dpi, forced);
    }
    const int widest = 242 * dpi / 96;
    const QFont desktop = QApplication::font();
    const QFont shown = w->laTxtResult->font();
    EXPECT_EQ(shown.family(), desktop.family());
    EXPECT_LE(shown.pointSizeF(), desktop.pointSizeF());

    const QRect client(QPoint(0, 0), w->size());
    for (QWidget* label : {static_cast<QWidget*>(w->laTxtResult), static_cast<QWidget*>(w->laTotal)}) {
        EXPECT_TRUE(client.contains(label->geometry()))
            << label->objectName().toStdString() << " at " << label->x() << "," << label->y() << " size "
            << label->width() << "x" << label->height() << " in " << w->width() << "x" << w->height();
        EXPECT_EQ(label->size(), label->sizeHint()); // the whole text shows
    }
    EXPECT_EQ(w->laTxtResult->text(), kCaption);
    EXPECT_LE(w->laTxtResult->width(), widest);
    EXPECT_GE(w->laTxtResult->x(), 0);
    // Every control shows the same font.
    for (QWidget* control :
         std::initializer_list<QWidget*>{w->buQuit, w->buDoIt, w->laTotal, w->meOutput, w->meSourceOfLines})
        EXPECT_EQ(control->font(), shown) << control->objectName().toStdString();
    // No larger: a tenth of a point more no longer fits.
    if (shown.pointSizeF() < desktop.pointSizeF()) {
        QFont larger = shown;
        larger.setPointSizeF(shown.pointSizeF() + 0.1);
        TLabel probe;
        probe.setFont(larger);
        probe.setText(kCaption);
        EXPECT_GT(probe.sizeHint().width(), widest);
    }
    // A run's total keeps both labels inside as well.
    writeFile("StatesWithArea.txt", recordLines(5));
    doIt();
    EXPECT_TRUE(client.contains(w->laTotal->geometry()));
    EXPECT_TRUE(client.contains(w->laTxtResult->geometry()));
}

// ---- the report's buttons ------------------------------------------------------

TEST_F(XcbWindowTest, ReportShowsOkBeforeAbortUnderTheDesktopTheme)
{
    if (qgetenv("QT_QPA_PLATFORMTHEME") == "gnome") {
        // The theme is in force: its dialogs order their buttons the GNOME way.
        ASSERT_EQ(QApplication::style()->styleHint(QStyle::SH_DialogButtonLayout),
                  static_cast<int>(QDialogButtonBox::GnomeLayout));
    }
    const ReportButtons seen = showReportButtons("Unable to open file \"StatesWithArea.txt\"");
    EXPECT_EQ(seen.leftToRight, (QStringList{QStringLiteral("&OK"), QStringLiteral("Abort")}));
    EXPECT_EQ(seen.defaultButton, QStringLiteral("&OK"));
    EXPECT_FALSE(Application->Terminated()); // Esc counts as OK
}

// ---- a screen reader -------------------------------------------------------------

struct HeardText {
    QObject* object;
    QAccessible::Event type;
    QString removed;
    QString inserted;
};
std::vector<HeardText> heard;
// Where the caret was said to go, and the selections heard, for each pane.
struct HeardCaret {
    QObject* object;
    QAccessible::Event type;
    int cursor;
    int selectionStart;
    int selectionEnd;
};
std::vector<HeardCaret> heardCarets;

void hear(QAccessibleEvent* event)
{
    switch (event->type()) {
    case QAccessible::TextCaretMoved:
        heardCarets.push_back({event->object(), event->type(),
                               static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition(), -1, -1});
        break;
    case QAccessible::TextSelectionChanged: {
        auto* e = static_cast<QAccessibleTextSelectionEvent*>(event);
        heardCarets.push_back(
            {event->object(), event->type(), e->cursorPosition(), e->selectionStart(), e->selectionEnd()});
        break;
    }
    case QAccessible::TextUpdated: {
        auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        heard.push_back({event->object(), event->type(), e->textRemoved(), e->textInserted()});
        break;
    }
    case QAccessible::TextInserted:
        heard.push_back(
            {event->object(), event->type(), {}, static_cast<QAccessibleTextInsertEvent*>(event)->textInserted()});
        break;
    case QAccessible::TextRemoved:
        heard.push_back(
            {event->object(), event->type(), static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved(), {}});
        break;
    default:
        break;
    }
}

// Hears what the panes tell a screen reader; the program runs on an
// accessibility bus that treats one as listening (with-atspi.sh).
class Listening {
public:
    Listening()
    {
        heard.clear();
        heardCarets.clear();
        previous_ = QAccessible::installUpdateHandler(hear);
    }
    ~Listening() { QAccessible::installUpdateHandler(previous_); }

private:
    QAccessible::UpdateHandler previous_ = nullptr;
};

// A pane's text as its accessible text spells it: each line break "\n".
QString lf(QString text)
{
    return text.remove(u'\r');
}

// The place at an offset of the accessible text (each line break one unit),
// from that rule: the line is the count of breaks before it, the byte the
// UTF-8 length of the line's part before it.
TMemo::Pos placeAt(const QString& all, int offset)
{
    const int lineStart = static_cast<int>(all.lastIndexOf(u'\n', offset - 1)) + 1;
    return {all.left(offset).count(u'\n'),
            static_cast<std::size_t>(all.mid(lineStart, offset - lineStart).toUtf8().size())};
}

std::vector<HeardText> heardFrom(QObject* pane)
{
    std::vector<HeardText> out;
    for (const HeardText& h : heard)
        if (h.object == pane) out.push_back(h);
    return out;
}

TEST_F(XcbWindowTest, AScreenReaderHearsEachPaneOncePerRun)
{
    ASSERT_TRUE(QAccessible::isActive()) << "no screen reader listens (run under with-atspi.sh)";
    writeFile("StatesWithArea.txt", recordLines(500));
    Listening listening;
    doIt();

    const std::vector<HeardText> source = heardFrom(w->meSourceOfLines);
    const std::vector<HeardText> output = heardFrom(w->meOutput);
    ASSERT_EQ(source.size(), 1u);
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(source[0].type, QAccessible::TextUpdated);
    EXPECT_EQ(source[0].removed, QStringLiteral("meSourceOfLines\n"));
    EXPECT_EQ(source[0].inserted, lf(w->meSourceOfLines->text()));
    EXPECT_EQ(output[0].removed, QStringLiteral("meOutput\n"));
    EXPECT_EQ(output[0].inserted, lf(w->meOutput->text()));
    EXPECT_EQ(w->meOutput->lineCount(), 502);

    // Both panes read back whole through their accessible text.
    for (TMemo* pane : {w->meSourceOfLines, w->meOutput}) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(pane);
        ASSERT_NE(iface, nullptr);
        ASSERT_NE(iface->textInterface(), nullptr);
        const int count = iface->textInterface()->characterCount();
        EXPECT_EQ(count, lf(pane->text()).size());
        EXPECT_EQ(iface->textInterface()->text(0, count), lf(pane->text()));
    }

    // A second run: again one notice a pane, from the first run's text.
    const QString firstOutput = w->meOutput->text();
    heard.clear();
    writeFile("StatesWithArea.txt", recordLines(3));
    doIt();
    ASSERT_EQ(heardFrom(w->meOutput).size(), 1u);
    EXPECT_EQ(heardFrom(w->meOutput)[0].removed, lf(firstOutput));
    EXPECT_EQ(heardFrom(w->meOutput)[0].inserted, lf(w->meOutput->text()));

    // Typing is heard as typing, as the widget tells it.
    heard.clear();
    w->meSourceOfLines->setFocus();
    QTest::keyClick(w->meSourceOfLines, Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(w->meSourceOfLines->caret(), w->meSourceOfLines->content().end());
    const int end = static_cast<int>(lf(w->meSourceOfLines->text()).size());
    heardCarets.clear();
    QTest::keyClicks(w->meSourceOfLines, "x");
    const std::vector<HeardText> typed = heardFrom(w->meSourceOfLines);
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0].type, QAccessible::TextInserted);
    EXPECT_EQ(typed[0].inserted, QStringLiteral("x"));
    // ... and the caret is heard moving past it.
    ASSERT_FALSE(heardCarets.empty());
    EXPECT_EQ(heardCarets.back().object, w->meSourceOfLines);
    EXPECT_EQ(heardCarets.back().type, QAccessible::TextCaretMoved);
    EXPECT_EQ(heardCarets.back().cursor, end + 1);
}

// The global rectangle a widget covers on the screen.
QRect onScreen(const QWidget* widget)
{
    return {widget->mapToGlobal(QPoint(0, 0)), widget->size()};
}

TEST_F(XcbWindowTest, AScreenReaderReadsAndEditsBothPanes)
{
    ASSERT_TRUE(QAccessible::isActive()) << "no screen reader listens (run under with-atspi.sh)";
    // "é" is one UTF-16 unit, the emoji two.
    writeFile("StatesWithArea.txt", "Caf\xC3\xA9 au lait,12\r\nSmile \xF0\x9F\x98\x80 wide,3\r\n" + recordLines(40));
    doIt();
    Listening listening;

    for (TMemo* pane : {w->meSourceOfLines, w->meOutput}) {
        SCOPED_TRACE(pane->objectName().toStdString());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(pane);
        ASSERT_NE(iface, nullptr);
        QAccessibleTextInterface* text = iface->textInterface();
        QAccessibleEditableTextInterface* edit = iface->editableTextInterface();
        ASSERT_NE(text, nullptr);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::EditableText);
        EXPECT_EQ(iface->object(), pane);
        EXPECT_TRUE(iface->state().editable);
        EXPECT_TRUE(iface->state().multiLine);
        EXPECT_TRUE(iface->state().focusable);
        EXPECT_FALSE(iface->state().readOnly);
        w->activateWindow();
        pane->setFocus();
        if (QTest::qWaitForWindowActive(w)) {
            EXPECT_TRUE(iface->state().focused);
        }
        EXPECT_EQ(iface->rect(), onScreen(pane));

        const QString all = lf(pane->text());
        ASSERT_EQ(text->characterCount(), all.size());
        EXPECT_EQ(text->text(0, text->characterCount()), all);

        // A range in the middle: across the first line break, from inside the
        // first line to the emoji, and the emoji alone.
        const int e = static_cast<int>(all.indexOf(QStringLiteral("\u00E9")));
        const int smile = static_cast<int>(all.indexOf(QString::fromUtf8("\xF0\x9F\x98\x80")));
        ASSERT_GT(e, 0);
        ASSERT_GT(smile, e);
        const int lineBreak = static_cast<int>(all.indexOf(u'\n', e));
        ASSERT_LT(lineBreak, smile);
        EXPECT_EQ(text->text(e - 2, smile + 3), all.mid(e - 2, smile + 3 - (e - 2)));
        EXPECT_EQ(text->text(smile, smile + 2), QString::fromUtf8("\xF0\x9F\x98\x80"));
        EXPECT_EQ(text->text(lineBreak, lineBreak + 1), QStringLiteral("\n"));
        int start = -1, end = -1;
        EXPECT_EQ(text->textAtOffset(smile, QAccessible::CharBoundary, &start, &end),
                  QString::fromUtf8("\xF0\x9F\x98\x80"));
        EXPECT_EQ(start, smile);
        EXPECT_EQ(end, smile + 2);
        const int secondLine = lineBreak + 1;
        const int secondEnd = static_cast<int>(all.indexOf(u'\n', secondLine)) + 1;
        EXPECT_EQ(text->textAtOffset(smile, QAccessible::LineBoundary, &start, &end),
                  all.mid(secondLine, secondEnd - secondLine));
        EXPECT_EQ(start, secondLine);
        EXPECT_EQ(end, secondEnd);

        // The caret, where the pane has it and where the reader puts it.
        heardCarets.clear();
        pane->setCaret(placeAt(all, smile));
        EXPECT_EQ(text->cursorPosition(), smile);
        ASSERT_FALSE(heardCarets.empty());
        EXPECT_EQ(heardCarets.back().type, QAccessible::TextCaretMoved);
        EXPECT_EQ(heardCarets.back().cursor, smile);
        text->setCursorPosition(e);
        EXPECT_EQ(pane->caret(), placeAt(all, e));
        EXPECT_EQ(text->cursorPosition(), e);
        EXPECT_EQ(text->selectionCount(), 0);

        // The selection, both ways round.
        heardCarets.clear();
        text->setSelection(0, e, smile + 2);
        EXPECT_EQ(text->selectionCount(), 1);
        text->selection(0, &start, &end);
        EXPECT_EQ(start, e);
        EXPECT_EQ(end, smile + 2);
        EXPECT_EQ(lf(pane->selectedText()), all.mid(e, smile + 2 - e));
        EXPECT_EQ(text->cursorPosition(), smile + 2);
        ASSERT_FALSE(heardCarets.empty());
        EXPECT_EQ(heardCarets.back().type, QAccessible::TextSelectionChanged);
        EXPECT_EQ(heardCarets.back().selectionStart, e);
        EXPECT_EQ(heardCarets.back().selectionEnd, smile + 2);
        text->setSelection(0, smile, e);
        text->selection(0, &start, &end);
        EXPECT_EQ(start, e);
        EXPECT_EQ(end, smile);
        EXPECT_EQ(text->cursorPosition(), e);
        text->removeSelection(0);
        EXPECT_EQ(text->selectionCount(), 0);
        EXPECT_EQ(text->cursorPosition(), e);

        // Characters on the screen, inside the pane, found again at their centres.
        pane->setCaret({});
        const QRect paneOnScreen = onScreen(pane->viewport());
        for (const int at : {0, e, smile, secondLine + 1}) {
            SCOPED_TRACE(at);
            const QRect r = text->characterRect(at);
            ASSERT_FALSE(r.isEmpty());
            EXPECT_TRUE(paneOnScreen.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
            EXPECT_EQ(text->offsetAtPoint(r.center()), at);
        }
        EXPECT_LT(text->characterRect(e).left(), text->characterRect(e + 1).left());
        EXPECT_GT(text->characterRect(smile).top(), text->characterRect(e).top());
        EXPECT_EQ(text->offsetAtPoint(paneOnScreen.topLeft() - QPoint(5, 5)), -1);

        // Editing: the pane's text and lines change, the edit is heard.
        const std::int64_t lines = pane->lineCount();
        heard.clear();
        edit->insertText(e + 1, QStringLiteral("XY"));
        EXPECT_EQ(lf(pane->text()), QString(all).insert(e + 1, QStringLiteral("XY")));
        ASSERT_EQ(heardFrom(pane).size(), 1u);
        EXPECT_EQ(heardFrom(pane)[0].type, QAccessible::TextInserted);
        EXPECT_EQ(heardFrom(pane)[0].inserted, QStringLiteral("XY"));
        edit->deleteText(e + 1, e + 3);
        EXPECT_EQ(lf(pane->text()), all);
        const std::int64_t line = placeAt(all, e).piece;
        const std::string first(pane->lineAt(line));
        edit->insertText(lineBreak, QStringLiteral("\r\nA new line"));
        EXPECT_EQ(pane->lineCount(), lines + 1);
        EXPECT_EQ(pane->lineAt(line), first);
        EXPECT_EQ(pane->lineAt(line + 1), "A new line");
        edit->deleteText(lineBreak, secondLine); // the line break before the new line
        EXPECT_EQ(pane->lineCount(), lines);
        EXPECT_EQ(pane->lineAt(line), first + "A new line");
        const QString before = pane->text();
        edit->replaceText(0, 4, QStringLiteral("Tea"));
        EXPECT_EQ(pane->text(), QStringLiteral("Tea") + before.mid(4));
        EXPECT_EQ(text->characterCount(), lf(pane->text()).size());
        EXPECT_EQ(text->text(0, text->characterCount()), lf(pane->text()));
    }
}

TEST_F(XcbWindowTest, AScreenReaderHearsTheCaretAndTheSelectionMove)
{
    ASSERT_TRUE(QAccessible::isActive()) << "no screen reader listens (run under with-atspi.sh)";
    TMemo* pane = w->meOutput;
    pane->setText(QStringLiteral("one two\nthree"));
    pane->setCaret({});
    Listening listening;
    auto heardHere = [&] {
        std::vector<HeardCaret> out;
        for (const HeardCaret& h : heardCarets)
            if (h.object == pane) out.push_back(h);
        heardCarets.clear();
        return out;
    };

    pane->setCaret({1, 2}); // "th|ree", the line break one unit
    std::vector<HeardCaret> h = heardHere();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].type, QAccessible::TextCaretMoved);
    EXPECT_EQ(h[0].cursor, 10);

    pane->setCaret({0, 4}, true); // selects "two\nth", the caret at its start
    h = heardHere();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].type, QAccessible::TextCaretMoved);
    EXPECT_EQ(h[0].cursor, 4);
    EXPECT_EQ(h[1].type, QAccessible::TextSelectionChanged);
    EXPECT_EQ(std::pair(h[1].selectionStart, h[1].selectionEnd), std::pair(4, 10));

    pane->setCaret({0, 4}); // the selection goes, the caret stays
    h = heardHere();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].type, QAccessible::TextSelectionChanged);
    EXPECT_EQ(h[0].selectionStart, h[0].selectionEnd);

    pane->setCaret({0, 4}); // nothing moved: nothing to tell
    EXPECT_TRUE(heardHere().empty());

    QTest::keyClick(pane, Qt::Key_Right);
    h = heardHere();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].cursor, 5);
    QTest::keyClick(pane, Qt::Key_End, Qt::ShiftModifier);
    h = heardHere();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].cursor, 7);
    EXPECT_EQ(std::pair(h[1].selectionStart, h[1].selectionEnd), std::pair(5, 7));

    // A selection or an edit by the reader is told once, where it ends.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(pane);
    iface->textInterface()->setSelection(0, 8, 11);
    h = heardHere();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].type, QAccessible::TextCaretMoved);
    EXPECT_EQ(h[0].cursor, 11);
    EXPECT_EQ(std::pair(h[1].selectionStart, h[1].selectionEnd), std::pair(8, 11));
    iface->editableTextInterface()->insertText(0, QStringLiteral("A "));
    h = heardHere();
    ASSERT_EQ(h.size(), 2u); // the text before the selection grew
    EXPECT_EQ(h[0].cursor, 13);
    EXPECT_EQ(std::pair(h[1].selectionStart, h[1].selectionEnd), std::pair(10, 13));
    EXPECT_EQ(pane->selectedText(), QStringLiteral("thr"));
    iface->editableTextInterface()->deleteText(15, 17); // after the selection: nothing moved
    EXPECT_EQ(pane->text(), QStringLiteral("A one two\r\nthree"));
    EXPECT_TRUE(heardHere().empty());
}

// A screen reader's side of the accessibility bus, in this process: it asks
// the platform's bridge what a screen reader asks, and waits for the answer
// in an event loop, as the bridge answers on this very thread.
class BusReader {
public:
    BusReader()
    {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
        bus_ = QDBusConnection::connectToBus(reply.arguments().value(0).toString(), QStringLiteral("reader"));
        if (!bus_.isConnected()) return;
        // The bridge: this process's other connection to the bus.
        const QStringList names = bus_.interface()->registeredServiceNames().value();
        for (const QString& name : names)
            if (name.startsWith(u':') && name != bus_.baseService() &&
                bus_.interface()->servicePid(name).value() == static_cast<uint>(getpid()))
                bridge_ = name;
    }
    ~BusReader() { QDBusConnection::disconnectFromBus(QStringLiteral("reader")); }
    bool found() const { return !bridge_.isEmpty(); }
    // The bridge is still connected to the bus.
    bool onBus() const { return found() && bus_.interface()->isServiceRegistered(bridge_).value(); }

    QList<QVariant> call(QObject* object, const char* interface, const char* method, const QList<QVariant>& args = {})
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(bridge_, pathOf(object), QLatin1String(interface), QLatin1String(method));
        message.setArguments(args);
        QDBusPendingCall pending = bus_.asyncCall(message, 5000);
        QDBusPendingCallWatcher watcher(pending);
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        if (!pending.isFinished()) loop.exec();
        const QDBusMessage reply = pending.reply();
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method << ": " << reply.errorMessage().toStdString();
        return reply.arguments();
    }
    QVariant property(QObject* object, const char* interface, const char* name)
    {
        const QList<QVariant> reply =
            call(object, "org.freedesktop.DBus.Properties", "Get", {QLatin1String(interface), QLatin1String(name)});
        return reply.isEmpty() ? QVariant() : qvariant_cast<QDBusVariant>(reply[0]).variant();
    }

private:
    static QString pathOf(QObject* object)
    {
        return QStringLiteral("/org/a11y/atspi/accessible/%1")
            .arg(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(object)));
    }

    QDBusConnection bus_{QString()};
    QString bridge_;

    friend class HeardOnTheBus;
};

// The text notices a screen reader on the bus receives from the bridge, once
// it has told the registry it listens for them (the bridge sends only the
// events someone listens for).
class HeardOnTheBus : public QObject {
    Q_OBJECT
public:
    explicit HeardOnTheBus(BusReader& reader) : reader_(reader)
    {
        QDBusMessage listen = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
        listen.setArguments({QStringLiteral("object:text-changed")});
        registered_ = reader_.bus_.call(listen, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
        reader_.bus_.connect(reader_.bridge_, QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                             QStringLiteral("TextChanged"), this, SLOT(heard(QDBusMessage)));
    }
    bool registered() const { return registered_; }
    // The notices of this object are counted apart and kept out of texts.
    void setProbe(QObject* object) { probePath_ = BusReader::pathOf(object); }
    // The texts of the notices heard so far: (kind, text).
    std::vector<std::pair<QString, QString>> texts;
    int probeNotices = 0;

private slots:
    void heard(const QDBusMessage& message)
    {
        if (!probePath_.isEmpty() && message.path() == probePath_) {
            ++probeNotices;
            return;
        }
        const QList<QVariant> args = message.arguments();
        if (args.size() < 4) return;
        texts.emplace_back(args[0].toString(), qvariant_cast<QDBusVariant>(args[3]).variant().toString());
    }

private:
    BusReader& reader_;
    bool registered_ = false;
    QString probePath_;
};

TEST_F(XcbWindowTest, AScreenReaderReadsAndEditsThePanesOverTheBus)
{
    ASSERT_TRUE(QAccessible::isActive()) << "no screen reader listens (run under with-atspi.sh)";
    writeFile("StatesWithArea.txt", "Caf\xC3\xA9 au lait,12\r\nSmile \xF0\x9F\x98\x80 wide,3\r\n" + recordLines(40));
    doIt();
    BusReader reader;
    ASSERT_TRUE(reader.found()) << "the bridge is not on the accessibility bus";
    constexpr const char* kText = "org.a11y.atspi.Text";
    constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
    constexpr uint kScreen = 0; // coordinates on the screen

    for (TMemo* pane : {w->meSourceOfLines, w->meOutput}) {
        SCOPED_TRACE(pane->objectName().toStdString());
        const QString all = lf(pane->text());
        const QStringList interfaces = reader.call(pane, kAccessible, "GetInterfaces").value(0).toStringList();
        EXPECT_TRUE(interfaces.contains(QLatin1String(kText))) << interfaces.join(u' ').toStdString();
        EXPECT_TRUE(interfaces.contains(QLatin1String("org.a11y.atspi.EditableText")));
        EXPECT_EQ(reader.call(pane, kAccessible, "GetRoleName").value(0).toString(), QStringLiteral("text"));
        const QList<uint> states = qdbus_cast<QList<uint>>(reader.call(pane, kAccessible, "GetState").value(0));
        ASSERT_EQ(states.size(), 2);
        auto has = [&](int bit) { return (states[bit / 32] >> (bit % 32)) & 1u; };
        EXPECT_TRUE(has(7));  // editable
        EXPECT_TRUE(has(11)); // focusable
        EXPECT_TRUE(has(17)); // multi-line

        EXPECT_EQ(reader.property(pane, kText, "CharacterCount").toInt(), all.size());
        EXPECT_EQ(reader.call(pane, kText, "GetText", {0, -1}).value(0).toString(), all);
        const int smile = static_cast<int>(all.indexOf(QString::fromUtf8("\xF0\x9F\x98\x80")));
        const int e = static_cast<int>(all.indexOf(QStringLiteral("\u00E9")));
        EXPECT_EQ(reader.call(pane, kText, "GetText", {e, smile + 2}).value(0).toString(), all.mid(e, smile + 2 - e));

        // The line at the emoji, as a reader reads the line under the caret.
        const QList<QVariant> line = reader.call(pane, kText, "GetTextAtOffset", {smile, 5u}); // line start
        ASSERT_EQ(line.size(), 3);
        const int lineStart = static_cast<int>(all.lastIndexOf(u'\n', smile)) + 1;
        EXPECT_EQ(line[1].toInt(), lineStart);
        EXPECT_TRUE(line[0].toString().startsWith(QStringLiteral("Smile ")));

        // The caret and the selection, set and read over the bus.
        EXPECT_TRUE(reader.call(pane, kText, "SetCaretOffset", {smile}).value(0).toBool());
        EXPECT_EQ(pane->caret(), placeAt(all, smile));
        EXPECT_EQ(reader.property(pane, kText, "CaretOffset").toInt(), smile);
        EXPECT_TRUE(reader.call(pane, kText, "SetSelection", {0, e, smile + 2}).value(0).toBool());
        EXPECT_EQ(reader.call(pane, kText, "GetNSelections").value(0).toInt(), 1);
        const QList<QVariant> selection = reader.call(pane, kText, "GetSelection", {0});
        ASSERT_EQ(selection.size(), 2);
        EXPECT_EQ(std::pair(selection[0].toInt(), selection[1].toInt()), std::pair(e, smile + 2));
        EXPECT_EQ(lf(pane->selectedText()), all.mid(e, smile + 2 - e));
        pane->setCaret({});

        // Where a character is on the screen, and the character at that point.
        const QList<QVariant> box = reader.call(pane, kText, "GetCharacterExtents", {e, kScreen});
        ASSERT_EQ(box.size(), 4);
        const QRect r(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt());
        EXPECT_TRUE(onScreen(pane->viewport()).contains(r))
            << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        EXPECT_EQ(
            reader.call(pane, kText, "GetOffsetAtPoint", {r.center().x(), r.center().y(), kScreen}).value(0).toInt(),
            e);

        // Editing over the bus.
        EXPECT_TRUE(reader.call(pane, "org.a11y.atspi.EditableText", "InsertText", {e + 1, QStringLiteral("XY"), 2})
                        .value(0)
                        .toBool());
        EXPECT_EQ(lf(pane->text()), QString(all).insert(e + 1, QStringLiteral("XY")));
        EXPECT_TRUE(reader.call(pane, "org.a11y.atspi.EditableText", "DeleteText", {e + 1, e + 3}).value(0).toBool());
        EXPECT_EQ(lf(pane->text()), all);
    }
}

TEST_F(XcbWindowTest, AScreenReaderOnTheBusHearsThePanesByNameAndEveryCharacter)
{
    ASSERT_TRUE(QAccessible::isActive()) << "no screen reader listens (run under with-atspi.sh)";
    // A file that starts with a byte order mark: the line model keeps it,
    // and so does every text a screen reader gets.
    writeFile("StatesWithArea.txt", "\xEF\xBB\xBF"
                                    "Alpha,12\r\nBeta,3\r\n");
    const QString bom(QChar(0xFEFF));
    {
        Listening listening;
        doIt();
        const std::vector<HeardText> source = heardFrom(w->meSourceOfLines);
        ASSERT_EQ(source.size(), 1u);
        EXPECT_EQ(source[0].inserted, bom + QStringLiteral("Alpha,12\nBeta,3\n"));
    }
    BusReader reader;
    ASSERT_TRUE(reader.found()) << "the bridge is not on the accessibility bus";
    constexpr const char* kText = "org.a11y.atspi.Text";
    constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
    EXPECT_EQ(reader.property(w->meSourceOfLines, kAccessible, "Name").toString(), QStringLiteral("Source lines"));
    EXPECT_EQ(reader.property(w->meOutput, kAccessible, "Name").toString(), QStringLiteral("Report"));
    EXPECT_EQ(reader.property(w->meSourceOfLines, kText, "CharacterCount").toInt(), 17);
    // The reader's side decodes every string it gets without a leading byte
    // order mark, so the mark is asked for as a character; this bridge
    // answers with the character's first byte of UTF-8, as a signed byte.
    const int first = reader.call(w->meSourceOfLines, kText, "GetCharacterAtOffset", {0}).value(0).toInt();
    EXPECT_TRUE(first == 0xFEFF || first == static_cast<signed char>(0xEF)) << first;
    EXPECT_EQ(reader.call(w->meSourceOfLines, kText, "GetText", {1, -1}).value(0).toString(),
              QStringLiteral("Alpha,12\nBeta,3\n"));
    // The line breaks are one character each: the second line starts at 10.
    const QList<QVariant> line = reader.call(w->meSourceOfLines, kText, "GetTextAtOffset", {11, 5u}); // line start
    ASSERT_EQ(line.size(), 3);
    EXPECT_EQ(line[0].toString(), QStringLiteral("Beta,3\n"));
    EXPECT_EQ(std::pair(line[1].toInt(), line[2].toInt()), std::pair(10, 17));
}

// Writes a source of that many record lines without holding it in memory.
void writeRecordLines(const char* name, int count)
{
    std::ofstream out(name, std::ios::binary);
    std::string chunk;
    for (int i = 0; i < count; ++i) {
        chunk += "Name" + std::to_string(i) + "," + std::to_string(10 + i % 90) + "\r\n";
        if (chunk.size() > (1u << 20)) {
            out << chunk;
            chunk.clear();
        }
    }
    out << chunk;
}

TEST_F(XcbWindowTest, AScreenReaderStaysOnTheBusThroughARunOfTenMillionLines)
{
    ASSERT_TRUE(QAccessible::isActive()) << "no screen reader listens (run under with-atspi.sh)";
    constexpr int kLines = 10000000;
    writeRecordLines("StatesWithArea.txt", kLines);
    const QString lastLine = QStringLiteral("Name%1,%2\n").arg(kLines - 1).arg(10 + (kLines - 1) % 90);

    // The run with a screen reader on the bus listening for text changes:
    // each pane's hand-over goes onto the bus to it.
    BusReader reader;
    ASSERT_TRUE(reader.found()) << "the bridge is not on the accessibility bus";
    HeardOnTheBus onTheBus(reader);
    ASSERT_TRUE(onTheBus.registered());
    {
        // The bridge passes notices on once it has learnt of the listener: a
        // pane of the test's own is edited until one of its notices is heard.
        TMemo probe;
        onTheBus.setProbe(&probe);
        int edits = 0;
        ASSERT_TRUE(waitUntil([&] {
            probe.setText(QString::number(++edits));
            return onTheBus.probeNotices > 0;
        }));
    }
    doIt();
    ASSERT_EQ(w->meSourceOfLines->lineCount(), kLines);
    // A removal and an insertion for each pane.
    EXPECT_TRUE(waitUntil([&] { return onTheBus.texts.size() >= 4; })) << onTheBus.texts.size();
    for (const auto& [kind, text] : onTheBus.texts) {
        EXPECT_TRUE(kind == QStringLiteral("insert") || kind == QStringLiteral("delete")) << kind.toStdString();
        EXPECT_LE(text.toUtf8().size(), static_cast<qsizetype>(TMemo::kNoticeBytes));
    }
    ASSERT_TRUE(reader.onBus()) << "the bridge left the accessibility bus";
    constexpr const char* kText = "org.a11y.atspi.Text";
    constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
    for (TMemo* pane : {w->meSourceOfLines, w->meOutput}) {
        SCOPED_TRACE(pane->objectName().toStdString());
        QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(pane)->textInterface();
        const int count = reader.property(pane, kText, "CharacterCount").toInt();
        EXPECT_EQ(count, pane->utf16Length() - (pane->content().pieceCount() - 1));
        EXPECT_EQ(reader.call(pane, kAccessible, "GetRoleName").value(0).toString(), QStringLiteral("text"));
        const QString tail = reader.call(pane, kText, "GetText", {count - 40, count}).value(0).toString();
        EXPECT_EQ(tail, text->text(count - 40, count));
        if (pane == w->meSourceOfLines) {
            EXPECT_TRUE(tail.endsWith(lastLine)) << tail.toStdString();
        }
        EXPECT_TRUE(reader.call(pane, kText, "SetCaretOffset", {count - 1}).value(0).toBool());
        EXPECT_EQ(reader.property(pane, kText, "CaretOffset").toInt(), count - 1);
    }

    // What the panes tell in a second run, heard in this process: once each,
    // a bounded start of the old and the new text; then a keystroke at the
    // end, heard with its offset.
    Listening listening;
    doIt();
    for (TMemo* pane : {w->meSourceOfLines, w->meOutput}) {
        const std::vector<HeardText> told = heardFrom(pane);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].type, QAccessible::TextUpdated);
        EXPECT_LE(told[0].removed.toUtf8().size(), static_cast<qsizetype>(TMemo::kNoticeBytes));
        EXPECT_LE(told[0].inserted.toUtf8().size(), static_cast<qsizetype>(TMemo::kNoticeBytes));
        EXPECT_GT(told[0].inserted.size(), 60000); // as much as the bound allows
        QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(pane)->textInterface();
        EXPECT_EQ(text->text(0, static_cast<int>(told[0].inserted.size())), told[0].inserted);
    }
    TMemo* source = w->meSourceOfLines;
    const int count = QAccessible::queryAccessibleInterface(source)->textInterface()->characterCount();
    source->setFocus();
    source->setCaret(source->content().end());
    heard.clear();
    heardCarets.clear();
    {
        // Straight to the pane, whichever window the server has made active
        // meanwhile (QEvent::KeyPress, which the X headers shadow).
        QKeyEvent key(static_cast<QEvent::Type>(6), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(source, &key);
    }
    const std::vector<HeardText> typed = heardFrom(source);
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0].type, QAccessible::TextInserted);
    ASSERT_FALSE(heardCarets.empty());
    EXPECT_EQ(heardCarets.back().cursor, count + 1);
}

// ---- the busy cursor on the server --------------------------------------------------

// The cursor the server shows, sampled from a connection of its own while the
// window's thread is busy.
class CursorWatch {
public:
    CursorWatch() : display_(XOpenDisplay(nullptr))
    {
        int event = 0, error = 0;
        if (display_ && XFixesQueryExtension(display_, &event, &error)) {
            usable_ = true;
            thread_ = std::thread([this] {
                while (!stop_) {
                    if (XFixesCursorImage* image = XFixesGetCursorImage(display_)) {
                        seen_.insert(image->cursor_serial);
                        XFree(image);
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                }
            });
        }
    }
    ~CursorWatch()
    {
        stop();
        if (display_) XCloseDisplay(display_);
    }
    void stop()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool usable() const { return usable_; }
    std::set<unsigned long> seen() const { return seen_; }

    static unsigned long now()
    {
        Display* d = XOpenDisplay(nullptr);
        unsigned long serial = 0;
        if (XFixesCursorImage* image = XFixesGetCursorImage(d)) {
            serial = image->cursor_serial;
            XFree(image);
        }
        XCloseDisplay(d);
        return serial;
    }

private:
    Display* display_;
    bool usable_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::set<unsigned long> seen_;
};

TEST_F(XcbWindowTest, TheServerShowsTheBusyCursorDuringARun)
{
    // A run long enough to be sampled many times.
    writeFile("StatesWithArea.txt", recordLines(400000));
    QWidget* viewport = w->meOutput->viewport();
    const QPoint target = viewport->mapToGlobal(QPoint(100, 100));
    QTest::mouseMove(viewport, QPoint(100, 100));
    QCursor::setPos(target);
    // The pointer is there once the server says so and the pane has seen it
    // come; asking the server where it is goes there and back, so the server
    // has also taken the cursor the pane asked for on the way in.
    ASSERT_TRUE(waitUntil([&] { return viewport->underMouse() && QCursor::pos() == target; }));
    const unsigned long before = CursorWatch::now();
    std::set<unsigned long> during;
    {
        CursorWatch watch;
        ASSERT_TRUE(watch.usable());
        doIt();
        watch.stop();
        during = watch.seen();
    }
    // The cursor is given back at the end of the run; a round trip to the
    // server (where is the pointer?) has it take that too.
    QCoreApplication::processEvents();
    (void)QCursor::pos();
    const unsigned long after = CursorWatch::now();
    EXPECT_EQ(after, before);
    during.erase(before);
    EXPECT_FALSE(during.empty()) << "the server never showed another cursor during the run";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// ---- the platform --------------------------------------------------------------------

// The driver's output (both channels) and exit code, in a folder of its own.
std::pair<QString, int> runDriver(const QProcessEnvironment& env, const QStringList& args)
{
    QTemporaryDir dir;
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment withRuntime = env;
    if (!env.contains(QStringLiteral("XDG_RUNTIME_DIR")))
        withRuntime.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    p.setProcessEnvironment(withRuntime);
    p.start(QStringLiteral(VELMOOR_TEST_DRIVER), args);
    if (!p.waitForFinished(-1)) return {QStringLiteral("(no end)"), -1};
    return {QString::fromUtf8(p.readAll()), p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1};
}

// ---- the X selection -----------------------------------------------------------

// A selection made by the keyboard is offered as the X selection, as one
// made by the mouse is, with line feeds for its line breaks.
TEST_F(XcbWindowTest, AKeyboardSelectionBecomesTheXSelection)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(clipboard->supportsSelection());
    TMemo* pane = w->meSourceOfLines;
    pane->setText(QStringLiteral("alpha\nbeta"));
    pane->setFocus();
    pane->setCaret({0, 2});
    QTest::keyClick(pane, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(pane, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(clipboard->text(QClipboard::Selection), QStringLiteral("ph"));
    QTest::keyClick(pane, Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(QClipboard::Selection), QStringLiteral("pha\nbeta\n"));
    QTest::keyClick(pane, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(QClipboard::Selection), QStringLiteral("alpha\nbeta\n"));
    // A middle click in the other pane pastes it there.
    TMemo* other = w->meOutput;
    other->setText(QStringLiteral("x"));
    QTest::mouseClick(other->viewport(), Qt::MiddleButton, Qt::NoModifier, QPoint(200, 5));
    EXPECT_EQ(other->text(), QStringLiteral("xalpha\r\nbeta\r\n\r\n"));
}

// ---- the keys --------------------------------------------------------------------

// A key combination of the system's bindings as the pane core's key table
// spells it; PaneKey::Other for a key the table has no name for.
std::pair<PaneKey, unsigned> tableKeyOf(QKeyCombination keys)
{
    static const std::pair<Qt::Key, PaneKey> kNamed[] = {
        {Qt::Key_Left, PaneKey::Left},
        {Qt::Key_Right, PaneKey::Right},
        {Qt::Key_Up, PaneKey::Up},
        {Qt::Key_Down, PaneKey::Down},
        {Qt::Key_Home, PaneKey::Home},
        {Qt::Key_End, PaneKey::End},
        {Qt::Key_PageUp, PaneKey::PageUp},
        {Qt::Key_PageDown, PaneKey::PageDown},
        {Qt::Key_Backspace, PaneKey::Backspace},
        {Qt::Key_Delete, PaneKey::Delete},
        {Qt::Key_Insert, PaneKey::Insert},
        {Qt::Key_Return, PaneKey::Return},
        {Qt::Key_Enter, PaneKey::Enter},
        {Qt::Key_F14, PaneKey::F14},
        {Qt::Key_F16, PaneKey::F16},
        {Qt::Key_F18, PaneKey::F18},
        {Qt::Key_F20, PaneKey::F20},
    };
    PaneKey key = PaneKey::Other;
    for (const auto& [qt, pane] : kNamed)
        if (keys.key() == qt) key = pane;
    if (keys.key() >= Qt::Key_A && keys.key() <= Qt::Key_Z) key = paneKeyOfLetter(static_cast<char32_t>(keys.key()));
    unsigned modifiers = 0;
    if (keys.keyboardModifiers() & Qt::ShiftModifier) modifiers |= kPaneShift;
    if (keys.keyboardModifiers() & Qt::ControlModifier) modifiers |= kPaneCtrl;
    if (keys.keyboardModifiers() & Qt::AltModifier) modifiers |= kPaneAlt;
    if (keys.keyboardModifiers() & Qt::MetaModifier) modifiers |= kPaneMeta;
    return {key, modifiers};
}

// The Linux rows of the key table are the system's key bindings on X11, as
// the plain-text editor uses them: every binding of each editing key gives
// that key's command, and every row is one of those bindings.
TEST(XcbKeyBindings, TheLinuxRowsAreTheSystemEditorsBindings)
{
    using S = QKeySequence;
    using C = PaneCommand;
    // The editing keys the editor carries out, and the keys bound on X11
    // that it leaves alone (no command).
    const std::vector<std::pair<S::StandardKey, std::optional<C>>> editing = {
        {S::MoveToNextChar, C::MoveRight},
        {S::MoveToPreviousChar, C::MoveLeft},
        {S::SelectNextChar, C::SelectRight},
        {S::SelectPreviousChar, C::SelectLeft},
        {S::MoveToNextWord, C::MoveNextWord},
        {S::MoveToPreviousWord, C::MovePreviousWord},
        {S::SelectNextWord, C::SelectNextWord},
        {S::SelectPreviousWord, C::SelectPreviousWord},
        {S::MoveToStartOfLine, C::MoveStartOfRow},
        {S::MoveToEndOfLine, C::MoveEndOfRow},
        {S::SelectStartOfLine, C::SelectStartOfRow},
        {S::SelectEndOfLine, C::SelectEndOfRow},
        {S::MoveToStartOfDocument, C::MoveStartOfDocument},
        {S::MoveToEndOfDocument, C::MoveEndOfDocument},
        {S::SelectStartOfDocument, C::SelectStartOfDocument},
        {S::SelectEndOfDocument, C::SelectEndOfDocument},
        {S::MoveToNextLine, C::MoveNextRow},
        {S::MoveToPreviousLine, C::MovePreviousRow},
        {S::SelectNextLine, C::SelectNextRow},
        {S::SelectPreviousLine, C::SelectPreviousRow},
        {S::MoveToNextPage, C::MoveNextPage},
        {S::MoveToPreviousPage, C::MovePreviousPage},
        {S::SelectNextPage, C::SelectNextPage},
        {S::SelectPreviousPage, C::SelectPreviousPage},
        {S::SelectAll, C::SelectAll},
        {S::Undo, C::Undo},
        {S::Redo, C::Redo},
        {S::Cut, C::Cut},
        {S::Copy, C::Copy},
        {S::Paste, C::Paste}, // Ctrl+Shift+Insert pastes the X selection instead
        {S::Delete, C::DeleteNextChar},
        {S::DeleteStartOfWord, C::DeleteStartOfWord},
        {S::DeleteEndOfWord, C::DeleteEndOfWord},
        {S::DeleteEndOfLine, C::DeleteEndOfLine},
        {S::InsertParagraphSeparator, C::InsertLineBreak},
        {S::InsertLineSeparator, C::InsertLineBreak},
        {S::Deselect, std::nullopt},
        {S::DeleteCompleteLine, std::nullopt},
    };
    const QKeyCombination primaryPaste(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Insert);
    std::set<std::pair<PaneKey, unsigned>> bound;
    for (const auto& [standard, command] : editing) {
        const QList<QKeySequence> bindings = S::keyBindings(standard);
        if (command) {
            EXPECT_FALSE(bindings.isEmpty()) << "standard key " << standard;
        }
        for (const QKeySequence& sequence : bindings) {
            ASSERT_EQ(sequence.count(), 1);
            const auto [key, modifiers] = tableKeyOf(sequence[0]);
            std::optional<C> want = command;
            if (sequence[0] == primaryPaste) want = C::PastePrimary;
            EXPECT_EQ(paneCommandOf(PaneSystem::Linux, key, modifiers), want)
                << sequence.toString().toStdString() << " (standard key " << standard << ")";
            bound.insert({key, modifiers});
        }
    }
    // Backspace, with or without Shift, is the editor's own key, outside the bindings.
    const std::set<std::pair<PaneKey, unsigned>> own = {{PaneKey::Backspace, 0}, {PaneKey::Backspace, kPaneShift}};
    for (const PaneKeyRow& row : paneKeyRows()) {
        if (!(row.systems & static_cast<unsigned>(PaneSystem::Linux))) continue;
        const std::pair<PaneKey, unsigned> keys{row.key, row.modifiers};
        EXPECT_TRUE(bound.count(keys) || own.count(keys))
            << "key " << static_cast<int>(row.key) << " modifiers " << row.modifiers << " is no binding of X11";
    }
}

// ---- the X selection of any size -------------------------------------------------

// Reads the X selection PRIMARY as another program does, on a connection of
// its own (a large text comes in parts, by the INCR protocol); empty when
// nobody answers within 20 s.
std::string readPrimaryAsAnotherClient()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return {};
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "VELMOOR_PRIMARY", False);
    const Atom incr = XInternAtom(display, "INCR", False);
    XConvertSelection(display, XA_PRIMARY, utf8, property, window, CurrentTime);
    XFlush(display);
    std::string text;
    bool inParts = false, done = false;
    // Takes the property's value away and returns it, with its type.
    auto take = [&](Atom* type) {
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::string value;
        if (XGetWindowProperty(display, window, property, 0, 1L << 28, True, AnyPropertyType, type, &format, &items,
                               &after, &data) == Success &&
            data) {
            value.assign(reinterpret_cast<const char*>(data), items * static_cast<unsigned long>(format / 8));
            XFree(data);
        }
        return value;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < until) {
        if (!XPending(display)) {
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            poll(&connection, 1, 100);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionNotify) {
            if (event.xselection.property == None) break;
            Atom type = None;
            std::string value = take(&type);
            if (type == incr) inParts = true; // taking the property asked for the first part
            else {
                text = std::move(value);
                done = true;
            }
        } else if (event.type == PropertyNotify && inParts && event.xproperty.atom == property &&
                   event.xproperty.state == PropertyNewValue) {
            Atom type = None;
            const std::string part = take(&type);
            if (part.empty()) done = true;
            else text += part;
        }
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return done ? text : std::string();
}

// What another program reads of the X selection, while this one's event
// loop answers it.
std::string primaryAsAnotherProgramReadsIt()
{
    std::atomic<bool> finished = false;
    std::string read;
    std::thread reader([&] {
        read = readPrimaryAsAnotherClient();
        finished = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.load(); }, 30000)) << "the reader never finished";
    reader.join();
    return read;
}

// A selection of any size reaches the X selection, handed over when asked,
// and the X selection keeps the last selected text after later edits.
TEST_F(XcbWindowTest, ASelectionOfAnySizeBecomesTheXSelectionAndOutlivesEdits)
{
    ASSERT_TRUE(QGuiApplication::clipboard()->supportsSelection());
    TMemo* pane = w->meSourceOfLines;
    std::string lines, expected;
    for (int i = 0; i < 24000; ++i) {
        const std::string line = "line " + std::to_string(i) + " of a selection larger than one MiB";
        lines += line + "\n";
        expected += line + "\n";
    }
    ASSERT_GT(expected.size(), std::size_t{1} << 20);
    pane->setText(QString::fromStdString(lines));
    pane->setFocus();
    QTest::keyClick(pane, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(primaryAsAnotherProgramReadsIt(), expected);

    // The selection goes with Delete; the X selection still gives it, to
    // another program and to a middle click in the other pane.
    QTest::keyClick(pane, Qt::Key_Delete);
    ASSERT_EQ(pane->text(), QString());
    QTest::keyClicks(pane, "new");
    EXPECT_EQ(primaryAsAnotherProgramReadsIt(), expected);
    TMemo* other = w->meOutput;
    other->setText(QString());
    QTest::mouseClick(other->viewport(), Qt::MiddleButton, Qt::NoModifier, QPoint(20, 5));
    EXPECT_EQ(other->lineCount(), 24000);
    EXPECT_EQ(other->lineAt(23999), "line 23999 of a selection larger than one MiB");

    // A new selection replaces it, and undoing the edits keeps it too.
    pane->select({0, 0}, {0, 2});
    EXPECT_EQ(primaryAsAnotherProgramReadsIt(), "ne");
    QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(primaryAsAnotherProgramReadsIt(), "ne");
}

TEST(ProgramPlatform, AsksForX11FirstAndWaylandSecond)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    const auto [out, code] = runDriver(env, {QStringLiteral("platform"), QStringLiteral("quit")});
    EXPECT_TRUE(out.contains(QStringLiteral("platform xcb"))) << out.toStdString();
    EXPECT_EQ(code, 0) << out.toStdString();

    // Without an X server the X11 platform fails and Wayland is tried next
    // (here there is no Wayland compositor either); the one line the program
    // then writes names the platforms in the order tried.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("XDG_RUNTIME_DIR");
    const auto [failed, failedCode] = runDriver(env, {QStringLiteral("platform"), QStringLiteral("quit")});
    const qsizetype x11 = failed.indexOf(QLatin1String("xcb"));
    const qsizetype wayland = failed.indexOf(QLatin1String("wayland"));
    EXPECT_GE(x11, 0) << failed.toStdString();
    EXPECT_GT(wayland, x11) << failed.toStdString();
    // The driver never got as far as its script.
    EXPECT_FALSE(
        failed.contains(QRegularExpression(QStringLiteral("^platform "), QRegularExpression::MultilineOption)));
    EXPECT_NE(failedCode, 0);
}

} // namespace

#include "xcb_tests.moc"
