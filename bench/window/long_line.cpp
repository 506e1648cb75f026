// bench-window-long-line [MEGABYTES]: a file of one record line of that many
// megabytes of words (4 by default) between two short lines; presses "Do It"
// in the real main window on the offscreen platform, then times what a user
// does with the long line: the first paint, End on it in the source pane, a
// keystroke at its end and its undo, a sideways scroll step, a copy of the
// whole line, and in the wrapping output pane Ctrl+End, a keystroke there and
// a page up. Prints each time and the peak resident memory.
#include "velmoor/widgets/application.h"
#include "velmoor/window/velmooru1.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

double peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    const long megabytes = argc > 1 ? std::max(1L, std::atol(argv[1])) : 4;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    std::string line;
    line.reserve(static_cast<std::size_t>(megabytes) << 20);
    char word[32];
    for (long i = 0; line.size() + 16 < (static_cast<std::size_t>(megabytes) << 20); ++i) {
        std::snprintf(word, sizeof word, "word%07ld ", i);
        line += word;
    }
    line += "end,56";
    {
        std::ofstream out(dir.filePath("StatesWithArea.txt").toStdString(), std::ios::binary);
        out << "Alpha,1\r\n" << line << "\r\nBeta,2\r\n";
    }
    std::printf("source: a line of %zu bytes between two short ones\n", line.size());

    using namespace velmoor;
    TApplication application(argc, argv);
    RequireDerivedFormResource = true;
    Application->Scaled = true;
    Application->Initialize();
    Application->CreateForm(velmoorF1);
    velmoorF1->ShowWindow();
    if (!QTest::qWaitForWindowExposed(velmoorF1)) return 1;
    QDir::setCurrent(dir.path());

    QElapsedTimer t;
    auto report = [&t](const char* what) { std::printf("%-44s %9.2f ms\n", what, t.nsecsElapsed() / 1e6); };
    t.start();
    QTest::mouseClick(velmoorF1->buDoIt, Qt::LeftButton);
    report("Do It");
    TMemo* source = velmoorF1->meSourceOfLines;
    TMemo* output = velmoorF1->meOutput;
    t.restart();
    source->viewport()->repaint();
    output->viewport()->repaint();
    report("first paint of both panes");

    source->setFocus();
    source->setCaret({1, 0});
    source->viewport()->repaint();
    t.restart();
    QTest::keyClick(source, Qt::Key_End);
    source->viewport()->repaint();
    report("source: End on the long line, painted");
    t.restart();
    QTest::keyClick(source, Qt::Key_X);
    source->viewport()->repaint();
    report("source: a keystroke at its end, painted");
    t.restart();
    QTest::keyClick(source, Qt::Key_Z, Qt::ControlModifier);
    source->viewport()->repaint();
    report("source: its undo, painted");
    t.restart();
    source->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    source->viewport()->repaint();
    report("source: a sideways scroll step, painted");
    t.restart();
    QTest::keyClick(source, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClick(source, Qt::Key_C, Qt::ControlModifier);
    report("source: Shift+Home, Ctrl+C");
    const bool whole = QGuiApplication::clipboard()->text() == QString::fromStdString(line);

    output->setFocus();
    output->setCaret({});
    output->viewport()->repaint();
    t.restart();
    QTest::keyClick(output, Qt::Key_End, Qt::ControlModifier);
    output->viewport()->repaint();
    report("output: Ctrl+End, painted");
    output->setCaret({3, line.size()});
    output->viewport()->repaint();
    t.restart();
    QTest::keyClick(output, Qt::Key_X);
    output->viewport()->repaint();
    report("output: a keystroke at the long line's end");
    t.restart();
    QTest::keyClick(output, Qt::Key_PageUp);
    output->viewport()->repaint();
    report("output: PageUp, painted");
    std::printf("the copy holds the whole line: %s\n", whole ? "yes" : "NO");
    std::printf("peak RSS: %.1f MiB\n", peakRssMiB());
    delete velmoorF1;
    velmoorF1 = nullptr;
    return whole ? 0 : 1;
}
