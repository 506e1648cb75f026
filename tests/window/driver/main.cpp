// A test driver: the window program's own entry sequence, with a script of
// user actions played once the loop runs. Every line it prints is a marker for
// the process tests; "exit N" is printed only when the entry returns.
//
//   velmoor-test-driver [--no-design] ACTION...
//   ACTION: doit | quit | close | raise | platform, and the switches ok | abort |
//   raise-in-report that hold from the start
#include "velmoor/widgets/entry.h"
#include "velmoor/window/velmooru1.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <string>

namespace {

using namespace velmoor;

// A window class that has no layout description.
class TNoDesignF : public TForm {
    Q_OBJECT
public:
    TNoDesignF() : TForm("TNoDesignF") {}
};

std::deque<std::string> actions;
std::string answer = "ok";
bool raiseInReport = false;

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Answers every error report that opens, by the answer last scripted.
void watchReports()
{
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->property("answered").toBool()) return;
        box->setProperty("answered", true);
        QString text = box->text();
        text.replace(QLatin1String("\r\n"), QLatin1String("|"));
        say("report " + box->windowTitle().toStdString() + ": " + text.toStdString());
        if (raiseInReport) {
            raiseInReport = false;
            InvokeHandler([] { throw Exception("Second error"); });
            return;
        }
        for (QAbstractButton* button : box->buttons()) {
            if ((answer == "ok" && button->text() == QLatin1String("&OK")) ||
                (answer == "abort" && button->text() == QLatin1String("Abort"))) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
    });
    timer->start();
}

void playNext()
{
    if (actions.empty()) return;
    const std::string action = actions.front();
    actions.pop_front();
    say("action " + action);
    if (action == "doit") {
        QTest::mouseClick(velmoorF1->buDoIt, Qt::LeftButton);
        say("total " + velmoorF1->laTotal->caption());
    } else if (action == "quit") {
        QTest::mouseClick(velmoorF1->buQuit, Qt::LeftButton);
    } else if (action == "close") {
        velmoorF1->close();
    } else if (action == "platform") {
        say("platform " + QGuiApplication::platformName().toStdString());
    } else if (action == "raise") {
        InvokeHandler([] { throw Exception("Scripted error"); });
    }
    QTimer::singleShot(30, playNext);
}

} // namespace

int main(int argc, char** argv)
{
    bool noDesign = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Answers and the second-error switch hold from the start, so they
        // also cover a report shown while the main window is created.
        if (arg == "--no-design") noDesign = true;
        else if (arg == "ok" || arg == "abort") answer = arg;
        else if (arg == "raise-in-report") raiseInReport = true;
        else actions.push_back(arg);
    }
    int qtArgc = 1;
    EntryHooks hooks;
    hooks.afterInitialize = [] { watchReports(); };
    hooks.beforeRun = [] { QTimer::singleShot(50, playNext); };
    int code = 0;
    if (noDesign) {
        TNoDesignF* form = nullptr;
        code = RunProgram(qtArgc, argv, form, hooks);
    } else {
        code = RunProgram(qtArgc, argv, velmoorF1, hooks);
    }
    say("exit " + std::to_string(code));
    return code;
}

#include "main.moc"
