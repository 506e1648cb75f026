#include "velmoor/widgets/application.h"

#include "velmoor/form/report.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

namespace velmoor {

bool RequireDerivedFormResource = false;
TApplication* Application = nullptr;

QString ReportText(std::string_view message)
{
    return QString::fromStdString(form::ReportText(message));
}

// Qt does not let an error cross its event loop: every dispatch is wrapped
// here, and an error that escaped it goes to the report.
class TApplication::EventDispatch final : public QApplication {
public:
    EventDispatch(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override
    {
        TApplication* app = Application;
        ++app->dispatchDepth_;
        bool handled = false;
        try {
            handled = QApplication::notify(receiver, event);
        } catch (...) {
            if (!app->pending_) app->pending_ = std::current_exception();
        }
        --app->dispatchDepth_;
        if (app->pending_) {
            std::exception_ptr error = std::move(app->pending_);
            app->pending_ = nullptr;
            app->HandleException(error);
        }
        return handled;
    }
};

TApplication::TApplication(int& argc, char** argv) : argc_(argc), argv_(argv)
{
    Application = this;
}

TApplication::~TApplication()
{
    for (auto& form : forms_) delete form.data();
    forms_.clear();
    if (ownsQt_) delete qt_;
    if (Application == this) Application = nullptr;
}

void TApplication::Initialize()
{
    terminated_ = false;
    if (!qt_) {
        // The windows are scaled here by one factor per window (see TForm);
        // Qt's own scaling would multiply the screen position as well.
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
        // X11 first: there the window manager hears the window's requested
        // position, which no program can ask for on Wayland; Wayland second,
        // for sessions without an X server. A platform the user chose stays.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", kPlatforms);
        if (QApplication* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
            qt_ = existing;
        } else {
            qt_ = new EventDispatch(argc_, argv_);
            ownsQt_ = true;
        }
        qt_->setQuitOnLastWindowClosed(false);
        qt_->setDesktopFileName(QStringLiteral("velmoor"));
        QIcon icon;
        for (int size : {16, 32, 48, 64, 128, 256})
            icon.addFile(QStringLiteral(":/icons/MAINICON/velmoor-%1.png").arg(size), QSize(size, size));
        QApplication::setWindowIcon(icon);
    }
    initialized_ = true;
}

void TApplication::adopt(TForm* form)
{
    forms_.emplace_back(form);
    if (!mainForm_) {
        mainForm_ = form;
        form->winId(); // the native window exists from here on, still hidden
    }
}

void TApplication::Run()
{
    if (!mainForm_) return;
    mainForm_->ShowWindow();
    // One pass dispatches what is waiting, or waits for the next event.
    while (!terminated_)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TApplication::Terminate()
{
    terminated_ = true;
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

QString TApplication::Title() const
{
    if (!title_.isEmpty()) return title_;
    if (argc_ > 0 && argv_ && argv_[0]) return QFileInfo(QString::fromLocal8Bit(argv_[0])).completeBaseName();
    return {};
}

int TApplication::ScreenDensity() const
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 96;
    return qRound(screen->logicalDotsPerInch());
}

void TApplication::HandlerFailed(std::exception_ptr error)
{
    if (dispatchDepth_ > 0) {
        if (!pending_) pending_ = std::move(error);
        return;
    }
    HandleException(std::move(error));
}

void TApplication::HandleException(std::exception_ptr error)
{
    // A second error while a report is open ends the program.
    if (reportNesting_ > 0) endAtOnce(0);
    reportNesting_ = 1;
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    if (const auto message = ReportedMessage(error)) ShowException(*message);
    reportNesting_ = 0;
}

void TApplication::ShowException(std::string_view message)
{
    if (reportsSuppressed_) return;
    const QString text = ReportText(message);
    if (!initialized_ || terminated_ || !qt_) {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        return;
    }
    QWidget* owner = QApplication::activeWindow();
    if (!owner) owner = mainForm_.data();
    QMessageBox box(QMessageBox::Critical, Title(), text, QMessageBox::NoButton, owner);
    box.setObjectName(QStringLiteral("ErrorReport"));
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    // Both buttons take the one role that every desktop's button order keeps
    // in the order added, so OK stands before Abort on every theme (a GNOME
    // style theme would put a reject button before an accept button).
    QPushButton* ok = box.addButton(QStringLiteral("&OK"), QMessageBox::ActionRole);
    QPushButton* abort = box.addButton(QStringLiteral("Abort"), QMessageBox::ActionRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok); // Esc and closing the dialog count as OK
    box.exec();
    if (box.clickedButton() == abort) {
        reportsSuppressed_ = true;
        endAtOnce(0);
    }
}

void TApplication::endAtOnce(int exitCode)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exitCode);
}

} // namespace velmoor
