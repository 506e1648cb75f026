// bench-window-doit [LINES]: writes a file of LINES record lines (1,000,000 by
// default), times `velmoor-tally --json` on it, then presses "Do It" in the
// real main window on the offscreen platform and times it until both panes
// have painted. Prints both times, their ratio, the peak resident memory,
// what a keystroke at the start and at the end of the report and a copy of
// the whole report cost, the peak of Select All, Delete and undo in each
// pane, and how long closing the window takes. The runner is timed on its
// threads and on one thread.
#include "source_lines.h"
#include "velmoor/widgets/application.h"
#include "velmoor/window/velmooru1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

double peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A value of /proc/self/status ("VmRSS", "VmHWM") in MiB.
double statusMiB(const char* name)
{
    std::ifstream status("/proc/self/status");
    const std::string key = std::string(name) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, key.size(), key) == 0) return std::stod(line.substr(key.size())) / 1024.0;
    return -1;
}
double residentMiB()
{
    return statusMiB("VmRSS");
}
// The peak since the last resetPeak().
double peakResidentMiB()
{
    return statusMiB("VmHWM");
}
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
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

    // The command-line runner on the same file, output discarded: on its
    // threads, and on one thread as the window runs.
    const auto timeTally = [&](bool oneThread) {
        std::vector<double> times;
        for (int round = 0; round < 3; ++round) {
            QProcess tally;
            tally.setStandardOutputFile(QProcess::nullDevice());
            tally.setStandardErrorFile(QProcess::nullDevice());
            if (oneThread) {
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert(QStringLiteral("VELMOOR_TALLY_THREADS"), QStringLiteral("1"));
                tally.setProcessEnvironment(env);
            }
            QElapsedTimer t;
            t.start();
            tally.start(QStringLiteral(VELMOOR_TALLY), {QStringLiteral("--json"), source});
            if (!tally.waitForFinished(600000)) return -1.0;
            times.push_back(t.nsecsElapsed() / 1e9);
        }
        std::sort(times.begin(), times.end());
        return times[1]; // the median of three
    };
    const double tallySeconds = timeTally(false);
    const double tallyOneThreadSeconds = timeTally(true);
    if (tallySeconds < 0 || tallyOneThreadSeconds < 0) return 1;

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
    std::printf("velmoor-tally --json, VELMOOR_TALLY_THREADS=1: %.3f s (median of 3)\n", tallyOneThreadSeconds);
    std::printf("window Do It until painted: %.3f s (median of 3)\n", windowSeconds);
    std::printf("ratio: %.2f (budget 5)\n", windowSeconds / tallySeconds);
    std::printf("ratio to one thread: %.2f (budget 3)\n", windowSeconds / tallyOneThreadSeconds);
    std::printf("peak RSS: %.1f MiB (%.1f MiB before the run; budget 400)\n", rssPeak, rssBefore);

    // Select All, Delete, then undo, in each pane: the peak of resident
    // memory over the steps, counted afresh from where it stands before them.
    const double fileMiB = static_cast<double>(QFileInfo(source).size()) / (1 << 20);
    for (TMemo* pane : {velmoorF1->meSourceOfLines, velmoorF1->meOutput}) {
        pane->setFocus();
        QCoreApplication::processEvents();
        resetPeak();
        const double start = residentMiB();
        t.restart();
        QTest::keyClick(pane, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(pane, Qt::Key_Delete);
        pane->viewport()->repaint();
        const double deleted = t.nsecsElapsed() / 1e9;
        const std::int64_t linesLeft = pane->lineCount();
        t.restart();
        QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
        pane->viewport()->repaint();
        const double undone = t.nsecsElapsed() / 1e9;
        const double peak = peakResidentMiB();
        std::printf("%s: Select All, Delete %.3f s (%lld lines left), undo %.3f s (%lld lines); peak %.1f MiB, "
                    "%.1f MiB before the steps; %.2fx the file (budget 3)\n",
                    pane->objectName().toUtf8().constData(), deleted, static_cast<long long>(linesLeft), undone,
                    static_cast<long long>(pane->lineCount()), peak, start, peak / fileMiB);
    }

    // "Do It" on a sparse file of 4 GiB of zero bytes, which holds no line,
    // with the address space limited to 1 GiB more than the process holds
    // while the run lasts (the paint afterwards is not limited: Qt starts
    // threads to paint).
    {
        const QString sparse = dir.filePath("sparse");
        QDir().mkpath(sparse);
        QDir::setCurrent(sparse);
        const std::string sparseFile = sparse.toStdString() + "/StatesWithArea.txt";
        std::ofstream{sparseFile};
        std::filesystem::resize_file(sparseFile, std::uintmax_t{4} << 30);
        // An error report, if one opens, is noted and answered with OK.
        QString report;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&report] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                report = box->text().section(QLatin1Char('\r'), 0, 0);
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == QLatin1String("&OK")) b->click();
            }
        });
        answer.start(20);
        rlimit old{};
        getrlimit(RLIMIT_AS, &old);
        rlimit limited = old;
        limited.rlim_cur = static_cast<rlim_t>(statusMiB("VmSize") * (1 << 20)) + (rlim_t{1} << 30);
        resetPeak();
        const double start = residentMiB();
        setrlimit(RLIMIT_AS, &limited);
        t.restart();
        QTest::mouseClick(velmoorF1->buDoIt, Qt::LeftButton);
        const double seconds = t.nsecsElapsed() / 1e9;
        setrlimit(RLIMIT_AS, &old);
        velmoorF1->meSourceOfLines->viewport()->repaint();
        const std::string_view first = velmoorF1->meSourceOfLines->lineAt(0);
        std::printf("sparse 4 GiB file under a limit of 1 GiB more: Do It %.3f s, peak %.1f MiB (%.1f MiB before); "
                    "source pane: %lld line(s), \"%.*s\"; error report: \"%s\"\n",
                    seconds, peakResidentMiB(), start, static_cast<long long>(velmoorF1->meSourceOfLines->lineCount()),
                    static_cast<int>(first.size()), first.data(), report.toUtf8().constData());
        QDir::setCurrent(dir.path());
    }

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
