// bench-window-a11y [LINES]: loads a file of LINES record lines (10,000,000
// by default) into a text pane on the offscreen platform and times what a
// screen reader asks of it through the accessibility layer, with the caret at
// the text's end (where each offset is furthest from the start): the
// character count, a short range, the caret's offset, the line, word and
// character at the caret, a character's rectangle and the character at a
// point, setting the caret, and inserting and deleting a character; then a
// caret move by the Right key and a typed character, with the notices they
// send to a listening screen reader. For scale it also times building the
// whole text once, as answering from a copy of the whole text would on every
// question. Prints the median of 5 rounds of each, and the peak resident
// memory before and after the questions (and after the whole text).
//
// bench-window-a11y --doit [LINES]: presses "Do It" in the main window seven
// times on a file of LINES record lines (1,000,000 by default) and prints
// each press's time until the window handled its events again, the fastest
// and the median.
//
// A screen reader listens when the program runs on an accessibility bus
// (tests/window/with-atspi.sh, on an X server): the benchmark then tells the
// bus's registry that it listens for the text's events, so the platform's
// bridge sends each notice onto the bus as it would to a screen reader.
// Without one, the same figures show the cost with no one listening.
#include "source_lines.h"
#include "velmoor/widgets/application.h"
#include "velmoor/widgets/memo.h"
#include "velmoor/window/velmooru1.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

double peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double medianMs(const std::function<void()>& question)
{
    std::vector<double> times;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        question();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// On an accessibility bus, asks its registry to send this process the
// text's events, as a screen reader does; returns whether one listens now.
bool listenAsAScreenReader()
{
    if (!QAccessible::isActive()) return false;
    const QDBusMessage address = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    QDBusConnection bus =
        QDBusConnection::connectToBus(address.arguments().value(0).toString(), QStringLiteral("bench-reader"));
    if (!bus.isConnected()) return false;
    bool all = true;
    for (const char* event : {"object:text-changed", "object:text-caret-moved", "object:text-selection-changed"}) {
        QDBusMessage listen = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
        listen.setArguments({QString::fromLatin1(event)});
        all = bus.call(listen, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage && all;
    }
    QTest::qWait(300); // the bridge hears of the listener
    return all;
}

void sendKey(QWidget* widget, Qt::Key key, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

int pressDoIt(int argc, char** argv)
{
    const long lines = argc > 2 ? std::atol(argv[2]) : 1000000;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    const QString source = dir.filePath("StatesWithArea.txt");
    velmoor::bench::writeSourceLines(source.toStdString(), lines);
    std::printf("source: %ld lines, %lld bytes\n", lines, static_cast<long long>(QFileInfo(source).size()));

    using namespace velmoor;
    TApplication application(argc, argv);
    Application->Initialize();
    Application->CreateForm(velmoorF1);
    velmoorF1->ShowWindow();
    if (!QTest::qWaitForWindowExposed(velmoorF1)) return 1;
    QDir::setCurrent(dir.path());
    const bool listening = listenAsAScreenReader();
    std::printf("screen reader listening: %s\n", listening ? "yes" : "no");

    std::vector<double> times;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(velmoorF1->buDoIt, Qt::LeftButton);
        const double click = static_cast<double>(t.nsecsElapsed()) / 1e9;
        QCoreApplication::processEvents();
        times.push_back(static_cast<double>(t.nsecsElapsed()) / 1e9);
        std::printf("  press %d: %.3f s (the click %.3f s, the events after it %.3f s)\n", round + 1, times.back(),
                    click, times.back() - click);
    }
    std::sort(times.begin(), times.end());
    std::printf("Do It: fastest %.3f s, median %.3f s (of 7), peak RSS %.0f MiB\n", times[0], times[3], peakRssMiB());
    delete velmoorF1;
    velmoorF1 = nullptr;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--doit") == 0) return pressDoIt(argc, argv);
    const long lines = argc > 1 ? std::atol(argv[1]) : 10000000;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    velmoor::TApplication application(argc, argv);
    velmoor::Application->Initialize();

    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    const QString source = dir.filePath("StatesWithArea.txt");
    velmoor::bench::writeSourceLines(source.toStdString(), lines);
    std::printf("source: %ld lines, %lld bytes\n", lines, static_cast<long long>(QFileInfo(source).size()));

    velmoor::TMemo pane;
    pane.resize(400, 500);
    pane.show();
    if (!QTest::qWaitForWindowExposed(&pane)) return 1;
    pane.loadFromFile(source.toStdString());
    pane.syncWidget();
    pane.setCaret(pane.content().end());
    QApplication::processEvents();
    const double rssLoaded = peakRssMiB();

    const bool listening = listenAsAScreenReader();
    std::printf("screen reader listening: %s\n", listening ? "yes" : "no");
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&pane);
    QAccessibleTextInterface* text = iface->textInterface();
    QAccessibleEditableTextInterface* edit = iface->editableTextInterface();
    const int count = text->characterCount();
    const int caret = text->cursorPosition();
    std::printf("characters: %d, caret at %d\n", count, caret);

    int s = 0, e = 0;
    long sink = 0; // read at the end, so no answer is optimised away
    struct Row {
        const char* what;
        std::function<void()> question;
    };
    const QRect r = text->characterRect(caret - 3);
    const std::vector<Row> rows = {
        {"characterCount()", [&] { sink += text->characterCount(); }},
        {"text(caret-100, caret)", [&] { sink += text->text(caret - 100, caret).size(); }},
        {"text(middle, middle+100)", [&] { sink += text->text(count / 2, count / 2 + 100).size(); }},
        {"cursorPosition()", [&] { sink += text->cursorPosition(); }},
        {"pane's own utf16Offset(caret)", [&] { sink += pane.utf16Offset(pane.caret()); }},
        {"textAtOffset(caret-3, line)",
         [&] { sink += text->textAtOffset(caret - 3, QAccessible::LineBoundary, &s, &e).size(); }},
        {"textAtOffset(caret-3, word)",
         [&] { sink += text->textAtOffset(caret - 3, QAccessible::WordBoundary, &s, &e).size(); }},
        {"textAtOffset(caret-3, char)",
         [&] { sink += text->textAtOffset(caret - 3, QAccessible::CharBoundary, &s, &e).size(); }},
        {"characterRect(caret-3)", [&] { sink += text->characterRect(caret - 3).x(); }},
        {"offsetAtPoint(centre)", [&] { sink += text->offsetAtPoint(r.center()); }},
        {"setCursorPosition(caret-3)", [&] { text->setCursorPosition(caret - 3); }},
        {"insertText + deleteText",
         [&] {
             edit->insertText(caret - 3, QStringLiteral("x"));
             edit->deleteText(caret - 3, caret - 2);
         }},
        // The user's keys, with what they tell a listening screen reader.
        {"Left, Right (2 caret moves)",
         [&] {
             sendKey(&pane, Qt::Key_Left);
             sendKey(&pane, Qt::Key_Right);
         }},
        {"typing x, Backspace (2 keys)",
         [&] {
             sendKey(&pane, Qt::Key_X, QStringLiteral("x"));
             sendKey(&pane, Qt::Key_Backspace);
         }},
    };
    for (const Row& row : rows) std::printf("%-30s %10.2f ms\n", row.what, medianMs(row.question));
    std::printf("peak RSS: %.0f MiB loaded, %.0f MiB after the questions\n", rssLoaded, peakRssMiB());
    std::printf("%-30s %10.2f ms\n", "whole text, for scale", medianMs([&] { sink += pane.text().size(); }));
    std::printf("peak RSS after the whole text: %.0f MiB (checksum %ld)\n", peakRssMiB(), sink);
    return 0;
}
