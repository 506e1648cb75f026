#pragma once
// The application object: one per process, reached through the global
// `Application`. It connects to the windowing system, owns the windows, runs
// the event loop pass by pass and shows the error report for every error that
// escapes an event handler.
//
// Both widget sets share this one declaration and each defines it in its own
// application.cpp; what a set keeps of its toolkit (Qt's application object,
// the Win32 icons) lives in its Native, declared in the set's own sources.
#include "velmoor/form/error_report.h"
#include "velmoor/form/report.h"
#include "velmoor/tally/exceptions.h"

#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

namespace velmoor {

class TForm;

// When on, a window class must be built from its layout description;
// creating one whose description is missing is an error.
extern bool RequireDerivedFormResource;

class TApplication : private form::ReportView {
public:
    TApplication(int& argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Scales every window by the screen density when on; set before Initialize.
    bool Scaled = false;

    // Connects to the windowing system and loads the application icon
    // "MAINICON"; clears the terminated flag.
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
    // form::ErrorReport; the widget set shows it in its dialog.
    void HandleException(std::exception_ptr error) { report_.Report(std::move(error)); }
    void ShowException(std::string_view message) { report_.Show(message); }
    // The main window could not be created: the report, then the exit code.
    int CreationFailed(std::exception_ptr error) { return report_.CreationFailed(std::move(error)); }

    bool Initialized() const { return initialized_; }
    bool Terminated() const { return terminated_; }
    int ExitCode() const { return exitCode_; }
    TForm* MainForm() const;

    // The screen density the windows are scaled to, in dots per inch.
    int ScreenDensity() const;

    // An event handler failed: the error waits until the dispatch of the
    // event that ran the handler is over, so it never unwinds through the
    // toolkit's or the system's code; then it is reported.
    void HandlerFailed(std::exception_ptr error) { report_.HandlerFailed(std::move(error)); }
    // The dispatch of one event runs inside one of these (Qt: each notify;
    // Win32: each window procedure).
    struct Dispatch {
        Dispatch();
        ~Dispatch();
        Dispatch(const Dispatch&) = delete;
        Dispatch& operator=(const Dispatch&) = delete;
    };

    // What the widget set keeps of its toolkit; its own sources declare it.
    struct Native;
    Native& native() const { return *native_; }

private:
    void adopt(TForm* form);
    // How text that is not valid UTF-8 is read: the system's code page.
    static form::CodePageDecoder SystemCodePage();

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
    form::ErrorReport report_{*this, SystemCodePage()};
    std::unique_ptr<Native> native_;
};

// Set by the constructor of the one application object.
extern TApplication* Application;

inline TApplication::Dispatch::Dispatch()
{
    if (Application) Application->report_.EnterDispatch();
}

// The dispatch is over: an error raised inside it is reported now, on the way out.
inline TApplication::Dispatch::~Dispatch()
{
    if (Application) Application->report_.LeaveDispatch();
}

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
