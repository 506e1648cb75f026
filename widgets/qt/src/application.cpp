// The application object of the Qt widget set: the event loop, the ways to
// end, and the error report's dialog, a message box.
#include "velmoor/widgets/application.h"

#include "velmoor/form/report.h"
#include "velmoor/widgets/qt_application.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace velmoor {

bool RequireDerivedFormResource = false;
TApplication* Application = nullptr;

QString ReportText(std::string_view message)
{
    return QString::fromStdString(form::ReportText(message));
}

struct TApplication::Native {
    QApplication* qt = nullptr;
    bool ownsQt = false;
    QPointer<TForm> mainForm;
    std::vector<QPointer<TForm>> forms;
};

namespace {

// Qt does not let an error cross its event loop: every dispatch is wrapped
// here, and an error that escaped it goes to the report once it is over.
class EventDispatch final : public QApplication {
public:
    EventDispatch(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override
    {
        TApplication::Dispatch dispatch;
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            Application->HandlerFailed(std::current_exception());
        }
        return false;
    }
};

} // namespace

namespace {

// While Qt connects to the windowing system its messages are held back. If no
// platform can be opened (no server at DISPLAY, a stale WAYLAND_DISPLAY) Qt
// ends the process with a fatal message and an abort; instead the program
// says in one line that it cannot open a display and exits with
// kNoDisplayExitCode. Once connected, what was held back goes to the handler
// that was there before, as if it had never been held.
struct HeldMessage {
    QtMsgType type;
    QString text;
    QByteArray category;
};
std::vector<HeldMessage>* heldMessages = nullptr;

// Where the program looked for a display, and the platforms it tried there in order.
QString DisplayName()
{
    const QByteArray x = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    QStringList names;
    if (!x.isEmpty()) names << QStringLiteral("DISPLAY=%1").arg(QString::fromLocal8Bit(x));
    if (!wayland.isEmpty()) names << QStringLiteral("WAYLAND_DISPLAY=%1").arg(QString::fromLocal8Bit(wayland));
    if (names.isEmpty()) names << QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    const QStringList platforms = QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM")).split(QLatin1Char(';'));
    return QStringLiteral("%1; tried %2")
        .arg(names.join(QStringLiteral(", ")), platforms.join(QStringLiteral(", then ")));
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        const QByteArray line =
            QStringLiteral("velmoor: cannot open a display (%1): no windowing system answers there\n")
                .arg(DisplayName())
                .toLocal8Bit();
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        std::fflush(stderr);
        std::_Exit(kNoDisplayExitCode);
    }
    heldMessages->push_back({type, text, QByteArray(context.category ? context.category : "")});
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : argc_(argc), argv_(argv), native_(std::make_unique<Native>())
{
    Application = this;
}

TApplication::~TApplication()
{
    for (auto& form : native_->forms) delete form.data();
    native_->forms.clear();
    if (native_->ownsQt) delete native_->qt;
    if (Application == this) Application = nullptr;
}

form::CodePageDecoder TApplication::SystemCodePage()
{
    return &form::Latin1ToUtf8;
}

TForm* TApplication::MainForm() const
{
    return native_->mainForm.data();
}

void TApplication::Initialize()
{
    terminated_ = false;
    QApplication*& qt_ = native_->qt;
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
            std::vector<HeldMessage> held;
            heldMessages = &held;
            const QtMessageHandler previous = qInstallMessageHandler(HoldMessage);
            qt_ = new EventDispatch(argc_, argv_);
            qInstallMessageHandler(previous);
            heldMessages = nullptr;
            for (const HeldMessage& m : held) {
                const QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
                qt_message_output(m.type, context, m.text);
            }
            native_->ownsQt = true;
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
    native_->forms.emplace_back(form);
    if (!native_->mainForm) {
        native_->mainForm = form;
        form->winId(); // the native window exists from here on, still hidden
    }
}

void TApplication::Run()
{
    if (!native_->mainForm) return;
    native_->mainForm->ShowWindow();
    // One pass dispatches what is waiting, or waits for the next event.
    while (!terminated_) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TApplication::Terminate()
{
    terminated_ = true;
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

std::string TApplication::Title() const
{
    if (!title_.empty()) return title_;
    if (argc_ > 0 && argv_ && argv_[0])
        return QFileInfo(QString::fromLocal8Bit(argv_[0])).completeBaseName().toStdString();
    return {};
}

int TApplication::ScreenDensity() const
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 96;
    return qRound(screen->logicalDotsPerInch());
}

bool TApplication::CanShowDialog() const
{
    return initialized_ && !terminated_ && native_->qt;
}

void TApplication::ReleaseMouseCapture()
{
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
}

form::ReportAnswer TApplication::ShowDialog(std::string_view text)
{
    QWidget* owner = QApplication::activeWindow();
    if (!owner) owner = native_->mainForm.data();
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(Title()),
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QMessageBox::NoButton, owner);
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
    return box.clickedButton() == abort ? form::ReportAnswer::Abort : form::ReportAnswer::Ok;
}

void TApplication::EndAtOnce(int exitCode)
{
    form::ReportView::EndAtOnce(exitCode);
}

} // namespace velmoor
