// bench-window-doit [LINES]: writes a file of LINES record lines (1,000,000 by
// default), times `velmoor-tally --json` on it, then presses "Do It" in the
// real main window on the offscreen platform and times it until both panes
// have painted. Prints both times, their ratio, the peak resident memory,
// what a keystroke at the start and at the end of the report and a copy of
// the whole report cost, and how long closing the window takes.
#include "source_lines.h"
#include "velmoor/widgets/application.h"
#include "velmoor/window/velmooru1.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>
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
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    const QString source = dir.filePath("StatesWithArea.txt");
    velmoor::bench::writeSourceLines(source.toStdString(), lines);
    std::printf("source: %ld lines, %lld bytes\n", lines, static_cast<long long>(QFileInfo(source).size()));

    // The command-line runner on the same file, output discarded.
    std::vector<double> tallyTimes;
    for (int round = 0; round < 3; ++round) {
        QProcess tally;
        tally.setStandardOutputFile(QProcess::nullDevice());
        tally.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        tally.start(QStringLiteral(VELMOOR_TALLY), {QStringLiteral("--json"), source});
        if (!tally.waitForFinished(600000)) return 1;
        tallyTimes.push_back(t.nsecsElapsed() / 1e9);
    }
    std::sort(tallyTimes.begin(), tallyTimes.end());
    const double tallySeconds = tallyTimes[1]; // the median of three

    using namespace velmoor;
    TApplication application(argc, argv);
    RequireDerivedFormResource = true;
    Application->Scaled = true;
    Application->Initialize();
    Application->CreateForm(velmoorF1);
    velmoorF1->ShowWindow();
    if (!QTest::qWaitForWindowExposed(velmoorF1)) return 1;
    QDir::setCurrent(dir.path());
    const double rssBefore = peakRssMiB();

    QElapsedTimer t;
    std::vector<double> windowTimes;
    for (int round = 0; round < 3; ++round) {
        t.restart();
        QTest::mouseClick(velmoorF1->buDoIt, Qt::LeftButton);
        const double runSeconds = t.nsecsElapsed() / 1e9;
        // The first repaint paints everything the run left dirty in the
        // window, both panes included; the second finds little left to do.
        velmoorF1->meSourceOfLines->viewport()->repaint();
        const double firstPaintSeconds = t.nsecsElapsed() / 1e9 - runSeconds;
        velmoorF1->meOutput->viewport()->repaint();
        windowTimes.push_back(t.nsecsElapsed() / 1e9);
        std::printf("  press %d: run with hand-over %.3f s, first paint %.3f s, second paint %.3f s\n", round + 1,
                    runSeconds, firstPaintSeconds, windowTimes.back() - runSeconds - firstPaintSeconds);
        QCoreApplication::processEvents();
    }
    std::sort(windowTimes.begin(), windowTimes.end());
    const double windowSeconds = windowTimes[1];
    const double rssPeak = peakRssMiB();

    std::printf("total label: %s, output lines: %lld\n", velmoorF1->laTotal->caption().c_str(),
                static_cast<long long>(velmoorF1->meOutput->lineCount()));
    std::printf("velmoor-tally --json: %.3f s (median of 3)\n", tallySeconds);
    std::printf("window Do It until painted: %.3f s (median of 3)\n", windowSeconds);
    std::printf("ratio: %.2f (budget 5)\n", windowSeconds / tallySeconds);
    std::printf("peak RSS: %.1f MiB (%.1f MiB before the run; budget 400)\n", rssPeak, rssBefore);

    // Editing the report: a keystroke and its undo at the start and at the
    // end, then the whole report selected and copied.
    TMemo* report = velmoorF1->meOutput;
    report->setFocus();
    for (const bool atEnd : {false, true}) {
        report->setCaret(atEnd ? report->content().end() : TMemo::Pos{});
        t.restart();
        QTest::keyClick(report, Qt::Key_X);
        const double typed = t.nsecsElapsed() / 1e9;
        t.restart();
        QTest::keyClick(report, Qt::Key_Z, Qt::ControlModifier);
        std::printf("keystroke at the %s: %.2f ms, its undo %.2f ms\n", atEnd ? "end" : "start", typed * 1e3,
                    t.nsecsElapsed() / 1e6);
    }
    QTest::keyClick(report, Qt::Key_A, Qt::ControlModifier);
    t.restart();
    QTest::keyClick(report, Qt::Key_C, Qt::ControlModifier);
    std::printf("Ctrl+A, Ctrl+C of the report: %.3f s (peak RSS now %.1f MiB)\n", t.nsecsElapsed() / 1e9, peakRssMiB());

    t.restart();
    velmoorF1->close();
    QCoreApplication::processEvents();
    delete velmoorF1;
    velmoorF1 = nullptr;
    std::printf("closing the window: %.3f s\n", t.nsecsElapsed() / 1e9);
    return 0;
}
