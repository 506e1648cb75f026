#pragma once
// Helpers shared by the window's test programs: a fresh main window,
// answering the error report and reading its buttons' order, files and
// sockets at the source name, and the panes' expected texts.
#include "velmoor/widgets/application.h"
#include "velmoor/window/velmooru1.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>

namespace velmoor::wintest {

// The time limit of a wait in these tests: far beyond the time limit of any
// test, so that a wait ends by what it waits for, or by the test's limit.
constexpr int kNoLimitMs = 24 * 60 * 60 * 1000;

// Runs the event loop until done() holds, looking every few milliseconds.
template <class F>
bool waitUntil(F&& done)
{
    return QTest::qWaitFor(std::forward<F>(done), kNoLimitMs);
}

// Runs the event loop for `ticks` periods of a timer of `intervalMs`: a
// timer of that interval that still ran would have fired meanwhile, however
// slowly the machine goes.
inline void waitTicks(int intervalMs, int ticks)
{
    int seen = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&seen] { ++seen; });
    timer.start(intervalMs);
    (void)waitUntil([&seen, ticks] { return seen >= ticks; });
}

inline const QString kReportTail =
    QStringLiteral("\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Abort to kill the program.");

// What the error reports looked like, and the answer they got.
struct ReportLog {
    int count = 0;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
    QString escapeButton;
    bool mainWindowBlocked = false;
};

// Answers every report that opens while it lives: by a button's text, or by
// "Esc" for the Escape key.
class ReportAnswerer {
public:
    ReportAnswerer(ReportLog& log, QString answer) : log_(log), answer_(std::move(answer))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(5);
    }

private:
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->property("seen").toBool()) return;
        box->setProperty("seen", true);
        ++log_.count;
        log_.title = box->windowTitle();
        log_.text = box->text();
        log_.icon = box->icon();
        log_.buttons.clear();
        for (QAbstractButton* b : box->buttons()) log_.buttons << b->text();
        log_.buttons.sort();
        log_.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        log_.escapeButton = box->escapeButton() ? box->escapeButton()->text() : QString();
        log_.mainWindowBlocked = Application->MainForm() && !Application->MainForm()->isEnabled()
                                     ? true
                                     : QApplication::activeModalWidget() == box;
        if (answer_ == QLatin1String("Esc")) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        for (QAbstractButton* b : box->buttons())
            if (b->text() == answer_) QTest::mouseClick(b, Qt::LeftButton);
    }

    ReportLog& log_;
    QString answer_;
    QTimer timer_;
};

// A fresh temporary folder, the current one while it lives.
class ScratchFolder {
public:
    ScratchFolder() : old_(QDir::currentPath()) { entered_ = dir_.isValid() && QDir::setCurrent(dir_.path()); }
    ~ScratchFolder() { QDir::setCurrent(old_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    bool entered() const { return entered_; }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString old_;
    bool entered_ = false;
};

// A fresh main window in a fresh current folder, shown first when Shown is
// true; deleted, and the folder left, after the test.
template <bool Shown, class Base = ::testing::Test>
class MainWindowTest : public Base {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.entered());
        Application->Initialize(); // clears the terminated flag of an earlier test
        Application->SetTitle("");
        Application->CreateForm(w);
        ASSERT_NE(w, nullptr);
        if (Shown) {
            w->ShowWindow();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w, kNoLimitMs));
        }
    }
    void TearDown() override
    {
        delete w;
        w = nullptr;
    }

    TvelmoorF1* w = nullptr;
    ScratchFolder folder_;
};

// The report's buttons from left to right on the screen, and its default
// button, as the report of one message shows them; it is answered with Esc.
struct ReportButtons {
    QStringList leftToRight;
    QString defaultButton;
};

inline ReportButtons showReportButtons(std::string_view message)
{
    ReportButtons seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !seen.leftToRight.isEmpty()) return;
        QList<QAbstractButton*> buttons = box->buttons();
        std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
            return a->mapToGlobal(QPoint(0, 0)).x() < b->mapToGlobal(QPoint(0, 0)).x();
        });
        for (QAbstractButton* b : buttons) seen.leftToRight << b->text();
        seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    poll.start(5);
    Application->ShowException(message);
    return seen;
}

inline void writeFile(const QString& name, const std::string& bytes)
{
    std::ofstream out(name.toStdString(), std::ios::binary);
    out << bytes;
}

// A UNIX socket of that name: it exists, but opening it for reading fails.
// Returns the socket, to be closed by the caller, or -1.
inline int makeSocket(const QString& name)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray path = QDir::current().absoluteFilePath(name).toLocal8Bit();
    if (static_cast<std::size_t>(path.size()) >= sizeof addr.sun_path) {
        ::close(fd);
        return -1;
    }
    std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A pane's widget text for these lines: each followed by CR LF.
inline QString lines(std::initializer_list<const char*> list)
{
    QString text;
    for (const char* line : list) text += QString::fromUtf8(line) + QStringLiteral("\r\n");
    return text;
}

} // namespace velmoor::wintest
