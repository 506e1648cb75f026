// Memory of the window over many runs: after the first runs have warmed up the
// caches of Qt, the font system and the panes, further presses of "Do It"
// must leave the resident memory flat. A leak of a pane's text, of the line
// store or of a report dialog would grow it by far more than the bound.
#include "velmoor/widgets/application.h"
#include "velmoor/window/velmooru1.h"
#include "window_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

using namespace velmoor;
using namespace velmoor::wintest;

namespace {

double residentMiB()
{
    long pages = 0, resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::string tenThousandLines()
{
    std::string text;
    for (int i = 0; i < 10000; ++i) {
        if (i % 50 == 0) text += "* comment " + std::to_string(i) + "\r\n";
        else if (i % 97 == 0) text += "\r\n";
        else text += "State number " + std::to_string(i) + "," + std::to_string(100 + i % 900) + "\r\n";
    }
    return text;
}

struct GrowthCase {
    const char* name;
    bool openError; // every press meets the open error and the report is answered OK
};

void PrintTo(const GrowthCase& c, std::ostream* os)
{
    *os << c.name;
}

class WindowGrowth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(WindowGrowth, TwoHundredPressesKeepMemoryFlat)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's quarantine holds freed memory; the leak check there is LeakSanitizer's";
#endif
    const GrowthCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString oldDir = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    int fd = -1;
    if (c.openError) {
        fd = makeSocket(QStringLiteral("StatesWithArea.txt"));
        ASSERT_GE(fd, 0);
    } else {
        writeFile(QStringLiteral("StatesWithArea.txt"), tenThousandLines());
    }

    Application->Initialize();
    TvelmoorF1* w = nullptr;
    Application->CreateForm(w);
    w->ShowWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, kNoLimitMs));

    ReportLog log;
    ReportAnswerer answerer(log, QStringLiteral("&OK"));
    double afterWarmUp = 0;
    for (int press = 1; press <= 200; ++press) {
        QTest::mouseClick(w->buDoIt, Qt::LeftButton);
        w->meSourceOfLines->viewport()->repaint();
        w->meOutput->viewport()->repaint();
        QCoreApplication::processEvents();
        if (press == 20) afterWarmUp = residentMiB();
    }
    const double atEnd = residentMiB();
    std::printf("resident memory after press 20: %.1f MiB, after press 200: %.1f MiB, growth %.2f MiB\n", afterWarmUp,
                atEnd, atEnd - afterWarmUp);
    ::testing::Test::RecordProperty("rss_after_20_kib", static_cast<int>(afterWarmUp * 1024));
    ::testing::Test::RecordProperty("rss_after_200_kib", static_cast<int>(atEnd * 1024));

    if (c.openError) {
        EXPECT_EQ(log.count, 200);
        EXPECT_EQ(w->laTotal->text(), QStringLiteral("(Not yet known)"));
    } else {
        EXPECT_EQ(log.count, 0);
        EXPECT_EQ(w->meSourceOfLines->lineCount(), 10000);
        EXPECT_EQ(w->meOutput->lineCount(), 10002);
    }
    EXPECT_LT(atEnd - afterWarmUp, 10.0) << "the window's memory grows from run to run";

    delete w;
    if (fd >= 0) ::close(fd);
    QDir::setCurrent(oldDir);
}

INSTANTIATE_TEST_SUITE_P(Presses, WindowGrowth,
                         ::testing::Values(GrowthCase{"TenThousandLines", false},
                                           GrowthCase{"OpenErrorAnsweredOk", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
