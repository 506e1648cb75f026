// The error report's rules: nesting, the waiting error of a dispatch, the
// suppressed reports, and the exit codes of Abort and of a failed creation.
#include "velmoor/form/error_report.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>
#if defined(__GLIBC__)
#include <malloc.h>
#elif defined(_WIN32)
#include <malloc.h>
#endif

namespace velmoor::form {

std::optional<std::string> ReportedMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return std::nullopt;
    } catch (const Exception& e) {
        return e.message();
    } catch (const std::bad_alloc&) {
        // Each C++ runtime words its own; the report says what happened.
        return std::string(kOutOfMemory);
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (...) {
        return std::string("Unknown error");
    }
}

void ReportView::WriteErrorOutput(std::string_view text)
{
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}

bool IsOutOfMemory(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
}

void ReportView::GiveBackMemory()
{
    // What the failed command freed on its way out goes back to the system,
    // not only to the heap's free lists.
#if defined(__GLIBC__)
    ::malloc_trim(0);
#elif defined(_WIN32)
    ::_heapmin();
#endif
}

void ReportView::EndAtOnce(int exitCode)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exitCode);
}

ErrorReport::ErrorReport(ReportView& view, CodePageDecoder systemCodePage)
    : view_(view), systemCodePage_(systemCodePage)
{
}

void ErrorReport::EnterDispatch()
{
    ++depth_;
}

void ErrorReport::LeaveDispatch()
{
    if (depth_ > 0) --depth_;
    ReportPending();
}

void ErrorReport::HandlerFailed(std::exception_ptr error)
{
    if (nesting_ > 0) view_.EndAtOnce(0);
    if (depth_ > 0) {
        if (!pending_) {
            pending_ = std::move(error);
            pendingDepth_ = depth_;
        }
        return;
    }
    Report(std::move(error));
}

void ErrorReport::ReportPending()
{
    if (!pending_ || depth_ >= pendingDepth_) return;
    std::exception_ptr error = std::move(pending_);
    pending_ = nullptr;
    Report(std::move(error));
}

void ErrorReport::Report(std::exception_ptr error)
{
    if (nesting_ > 0) view_.EndAtOnce(0);
    nesting_ = 1;
    view_.ReleaseMouseCapture();
    const bool outOfMemory = IsOutOfMemory(error);
    if (const auto message = ReportedMessage(error)) {
        // The failed command's memory is all freed by now; a report of
        // running out of it is the moment to hand the freed pages back.
        if (outOfMemory) view_.GiveBackMemory();
        Show(*message);
    }
    error = nullptr;
    if (outOfMemory) view_.GiveBackMemory();
    nesting_ = 0;
}

void ErrorReport::Show(std::string_view message)
{
    if (suppressed_) return;
    const std::string text = ReportText(message, systemCodePage_);
    if (!view_.CanShowDialog()) {
        view_.WriteErrorOutput(text);
        return;
    }
    const ReportAnswer answer = view_.ShowDialog(text);
    if (answer == ReportAnswer::Abort) {
        suppressed_ = true;
        view_.EndAtOnce(0);
    }
    if (answer == ReportAnswer::NoDialog) view_.WriteErrorOutput(text);
    // After OK the program goes on where it was.
}

int ErrorReport::CreationFailed(std::exception_ptr error)
{
    Report(std::move(error));
    return kExitCreationError;
}

} // namespace velmoor::form
