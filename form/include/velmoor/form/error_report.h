#pragma once
// The error report's rules, the same for every widget set: when an escaped
// error is reported, what a second error during a report does, what OK and
// Abort mean, and the exit codes. A widget set provides only what needs its
// toolkit (ReportView): the dialog, the mouse capture and whether a dialog
// can be shown at all.
#include "velmoor/form/report.h"
#include "velmoor/tally/exceptions.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace velmoor {

// The silent error: it ends a command without a report.
class EAbort : public Exception {
public:
    using Exception::Exception;
};

} // namespace velmoor

namespace velmoor::form {

// The exit code of a program whose main window could not be created, after
// the user chose OK in its report.
inline constexpr int kExitCreationError = 217;

// The message of running out of memory, the same whichever C++ runtime
// raised it (the report adds its full stop).
inline constexpr std::string_view kOutOfMemory = "Out of memory";

// The message an escaped error is reported with; none for the silent error.
// The error's own message, kOutOfMemory for std::bad_alloc and the errors
// derived from it, "Unknown error" for what is no std::exception.
std::optional<std::string> ReportedMessage(const std::exception_ptr& error);
// Whether the error is std::bad_alloc or derived from it.
bool IsOutOfMemory(const std::exception_ptr& error);

// The user's answer to the dialog; NoDialog when none could be made.
enum class ReportAnswer { Ok, Abort, NoDialog };

// What a widget set does for the report.
class ReportView {
public:
    // Whether the application is in a state to show a dialog: initialised
    // and not terminated.
    virtual bool CanShowDialog() const = 0;
    // Releases the mouse capture, if any window holds it.
    virtual void ReleaseMouseCapture() = 0;
    // Shows the modal dialog: the application's title, the error icon, this
    // text (UTF-8) and the buttons "&OK" (the default) and "Abort". Esc and
    // closing the dialog answer Ok.
    virtual ReportAnswer ShowDialog(std::string_view text) = 0;
    // The plain error output, for when no dialog can be shown: standard
    // error, the text and a line break.
    virtual void WriteErrorOutput(std::string_view text);
    // Hands the memory the heap holds free back to the system: before and
    // after the report of running out of memory, so that the dialog finds
    // room and the program goes on as small as before the failed command.
    virtual void GiveBackMemory();
    // Ends the process at once: no further pass of the event loop and no
    // close handler runs. Standard output and standard error are flushed.
    [[noreturn]] virtual void EndAtOnce(int exitCode);

protected:
    ~ReportView() = default;
};

// One per application object.
class ErrorReport {
public:
    explicit ErrorReport(ReportView& view, CodePageDecoder systemCodePage = Latin1ToUtf8);
    ErrorReport(const ErrorReport&) = delete;
    ErrorReport& operator=(const ErrorReport&) = delete;

    // The dispatch of one event begins and ends; dispatches nest. An error
    // raised inside a dispatch is reported as soon as that dispatch is over,
    // so that it never unwinds through the toolkit's or the system's code.
    void EnterDispatch();
    void LeaveDispatch();

    // An event handler failed. While a report is open the program ends at
    // once with exit code 0. Inside a dispatch the error waits for the end
    // of the dispatch (only the first error of a dispatch is kept); outside
    // one it is reported at once.
    void HandlerFailed(std::exception_ptr error);
    // Reports the waiting error if the dispatch it arose in is over.
    void ReportPending();

    // The report for one error that escaped: a second report while one is
    // open ends the program with exit code 0; the silent error shows nothing;
    // running out of memory gives the freed memory back (ReportView).
    void Report(std::exception_ptr error);
    // Shows the report of a message: nothing once reports are suppressed;
    // the dialog when one can be shown, else the plain error output. Abort
    // suppresses further reports and ends the program with exit code 0.
    void Show(std::string_view message);

    // An error escaped the creation of the main window, outside the event
    // loop: it is reported, and after OK the program ends with the returned
    // exit code, kExitCreationError.
    int CreationFailed(std::exception_ptr error);

    bool Reporting() const { return nesting_ > 0; }
    bool Suppressed() const { return suppressed_; }
    bool Pending() const { return pending_ != nullptr; }

private:
    ReportView& view_;
    CodePageDecoder systemCodePage_;
    bool suppressed_ = false;
    int nesting_ = 0;
    int depth_ = 0;
    std::exception_ptr pending_;
    int pendingDepth_ = 0; // the depth of the dispatch the waiting error arose in
};

} // namespace velmoor::form
