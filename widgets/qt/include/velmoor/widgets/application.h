#pragma once
// The application object: one per process, reached through the global
// `Application`. It connects to the windowing system, owns the windows, runs
// the event loop pass by pass and shows the error report for every error that
// escapes an event handler.
#include "velmoor/form/error_report.h"
#include "velmoor/tally/exceptions.h"

#include <QApplication>
#include <QPointer>
#include <QString>

#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace velmoor {

class TForm;

// When on, a window class must be built from its layout description;
// creating one whose description is missing is an error.
extern bool RequireDerivedFormResource;

// The windowing platforms asked for when the user names none, in order.
inline constexpr const char* kPlatforms = "xcb;wayland";
// The exit code when none of those platforms can be opened: the program has
// said so on standard error in one line.
inline constexpr int kNoDisplayExitCode = 3;

// The text of the report for one error message: the message with a final
// "." added when it lacks one, an empty line, then the two instructions.
QString ReportText(std::string_view message);

class TApplication : private form::ReportView {
public:
    TApplication(int& argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Scales every window by the screen density when on; set before Initialize.
    bool Scaled = false;

    // Connects to the windowing system and loads the application icon;
    // clears the terminated flag.
    void Initialize();

    // Allocates the window, stores it in the reference before constructing it,
    // builds it from its layout description and runs its creation handler. On
    // failure the reference is set back to null and the error passes on. The
    // first window created becomes the main window.
    template <class T>
    void CreateForm(T*& reference);

    // Shows the main window and runs the event loop until Terminate.
    void Run();
    // The loop ends once its current pass is over.
    void Terminate();

    QString Title() const;
    void SetTitle(const QString& title) { title_ = title; }
    void SetTitle(std::string_view title)
    {
        title_ = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
    }

    // The error report for one error that escaped, by the rules of
    // form::ErrorReport; this set shows it in a message box.
    void HandleException(std::exception_ptr error) { report_.Report(std::move(error)); }
    void ShowException(std::string_view message) { report_.Show(message); }
    // The main window could not be created: the report, then the exit code.
    int CreationFailed(std::exception_ptr error) { return report_.CreationFailed(std::move(error)); }

    bool Initialized() const { return initialized_; }
    bool Terminated() const { return terminated_; }
    int ExitCode() const { return exitCode_; }
    TForm* MainForm() const { return mainForm_; }
    QApplication* qt() const { return qt_; }

    // The screen density the windows are scaled to, in dots per inch.
    int ScreenDensity() const;

    // An event handler failed: the error is reported once the dispatch of the
    // event that ran the handler is over, so it never unwinds through Qt.
    void HandlerFailed(std::exception_ptr error) { report_.HandlerFailed(std::move(error)); }

private:
    class EventDispatch;
    friend class EventDispatch;
    void adopt(TForm* form);

    // form::ReportView
    bool CanShowDialog() const override;
    void ReleaseMouseCapture() override;
    form::ReportAnswer ShowDialog(std::string_view text) override;

    int& argc_;
    char** argv_;
    QApplication* qt_ = nullptr;
    bool ownsQt_ = false;
    QString title_;
    bool initialized_ = false;
    bool terminated_ = false;
    int exitCode_ = 0;
    form::ErrorReport report_{*this};
    QPointer<TForm> mainForm_;
    std::vector<QPointer<TForm>> forms_;
};

// Set by the constructor of the one application object.
extern TApplication* Application;

} // namespace velmoor

#include "velmoor/widgets/application_common.h"
#include "velmoor/widgets/form.h"

namespace velmoor {

template <class T>
void TApplication::CreateForm(T*& reference)
{
    static_assert(std::is_base_of_v<TForm, T>, "a window class derives from TForm");
    T* form = ConstructForm(reference);
    adopt(form);
}

} // namespace velmoor
