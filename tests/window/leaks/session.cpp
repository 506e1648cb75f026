// A short session of the window program, through its own entry sequence:
// "Do It" on the example, then "Do It" on a source that cannot be opened with
// the report answered OK, then the quit button. Exits 0 when every step looked
// right; in the sanitizer build LeakSanitizer checks the whole process at exit.
#include "velmoor/widgets/entry.h"
#include "velmoor/window/velmooru1.h"
#include "window_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <memory>

using namespace velmoor;
using namespace velmoor::wintest;

namespace {

int failures = 0;

void check(bool ok, const char* what)
{
    if (ok) return;
    ++failures;
    std::fprintf(stderr, "session step failed: %s\n", what);
}

void playSession()
{
    writeFile(QStringLiteral("StatesWithArea.txt"), "* name, area\r\nAlpha,420\r\n\r\nBeta, 3,21\r\nGamma,7\r\n");
    QTest::mouseClick(velmoorF1->buDoIt, Qt::LeftButton);
    check(velmoorF1->meOutput->lineCount() == 7, "the example gives seven output lines");
    const QString total = velmoorF1->laTotal->text();
    check(total != QLatin1String("(Not yet known)"), "the example's total is shown");

    QFile::remove(QStringLiteral("StatesWithArea.txt"));
    const int fd = makeSocket(QStringLiteral("StatesWithArea.txt"));
    check(fd >= 0, "a socket at the source name");
    {
        ReportLog log;
        ReportAnswerer answerer(log, QStringLiteral("&OK"));
        QTest::mouseClick(velmoorF1->buDoIt, Qt::LeftButton);
        check(log.count == 1, "the open error is reported once");
        check(log.text.startsWith(QLatin1String("Unable to open file \"StatesWithArea.txt\".")), "the report's text");
    }
    if (fd >= 0) ::close(fd);
    check(velmoorF1->laTotal->text() == total, "the total stays after OK");
    QTest::mouseClick(velmoorF1->buQuit, Qt::LeftButton);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path())) return 2;
    EntryHooks hooks;
    hooks.beforeRun = [] { QTimer::singleShot(0, playSession); };
    const int code = RunProgram(argc, argv, velmoorF1, hooks);
    if (code != 0) std::fprintf(stderr, "exit code %d\n", code);
    return failures == 0 ? code : 1;
}
