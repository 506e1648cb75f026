#pragma once
// The application object: one per process, reached through the global
// `Application`. It connects to the windowing system, owns the windows, runs
// the event loop pass by pass and shows the error report, a task dialog of
// the system's common controls 6, for every error that escapes an event
// handler.
#include "velmoor/form/error_report.h"
#include "velmoor/tally/exceptions.h"
#include "velmoor/widgets/win32.h"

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

// The report's custom buttons; Esc and closing the dialog give IDCANCEL.
inline constexpr int kReportOk = IDOK;
inline constexpr int kReportAbort = IDABORT;

class TApplication : private form::ReportView {
public:
    TApplication(int& argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Scales every window by the screen density when on; set before Initialize.
    bool Scaled = false;

    // Registers the common controls, loads the application icon "MAINICON"
    // and clears the terminated flag.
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

    // The title of every report; the program file's name while none is set.
    std::string Title() const;
    void SetTitle(std::string_view title) { title_.assign(title); }

    // The error report for one error that escaped, by the rules of
    // form::ErrorReport; this set shows it in a task dialog.
    void HandleException(std::exception_ptr error) { report_.Report(std::move(error)); }
    void ShowException(std::string_view message) { report_.Show(message); }
    // The main window could not be created: the report, then the exit code.
    int CreationFailed(std::exception_ptr error) { return report_.CreationFailed(std::move(error)); }

    bool Initialized() const { return initialized_; }
    bool Terminated() const { return terminated_; }
    int ExitCode() const { return exitCode_; }
    TForm* MainForm() const { return mainForm_; }
    HICON Icon() const { return icon_; }
    HICON SmallIcon() const { return smallIcon_; }

    // The screen density the windows are scaled to, in dots per inch.
    int ScreenDensity() const;

    // An event handler failed: inside a window procedure the error waits
    // until the message's dispatch is over, so it never unwinds through the
    // system's code; then it is reported.
    void HandlerFailed(std::exception_ptr error) { report_.HandlerFailed(std::move(error)); }
    // Window procedures run inside this count; see HandlerFailed.
    struct Dispatch {
        Dispatch();
        ~Dispatch();
        Dispatch(const Dispatch&) = delete;
        Dispatch& operator=(const Dispatch&) = delete;
    };

private:
    void adopt(TForm* form);

    // form::ReportView
    bool CanShowDialog() const override;
    void ReleaseMouseCapture() override;
    form::ReportAnswer ShowDialog(std::string_view text) override;
    [[noreturn]] void EndAtOnce(int exitCode) override;

    int& argc_;
    char** argv_;
    std::string title_;
    bool initialized_ = false;
    bool terminated_ = false;
    int exitCode_ = 0;
    // Text that is not valid UTF-8 is taken in the system's code page.
    form::ErrorReport report_{*this, &win32::AnsiToUtf8};
    TForm* mainForm_ = nullptr;
    std::vector<TForm*> forms_;
    HICON icon_ = nullptr;
    HICON smallIcon_ = nullptr;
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
