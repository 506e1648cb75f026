#pragma once
// What the application objects of both widget sets do word for word: the
// silent error, the exit code of a failed creation, the message an escaped
// error is reported with, running a handler, and the construction of a
// window in CreateForm's order. Included by each set's application.h after
// its TApplication and `Application` are declared.
#include "velmoor/tally/exceptions.h"

#include <exception>
#include <new>
#include <optional>
#include <string>

namespace velmoor {

// The silent error: it ends a command without a report.
class EAbort : public Exception {
public:
    using Exception::Exception;
};

// The exit code of a program whose main window could not be created.
inline constexpr int kExitCreationError = 217;

// The message an escaped error is reported with; none for the silent error.
inline std::optional<std::string> ReportedMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return std::nullopt;
    } catch (const Exception& e) {
        return e.message();
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (...) {
        return std::string("Unknown error");
    }
}

// Runs a handler; an error it raises goes to the application's report.
template <class F>
void InvokeHandler(F&& handler)
{
    try {
        handler();
    } catch (...) {
        Application->HandlerFailed(std::current_exception());
    }
}

// Allocates the window, stores it in the reference before constructing it,
// then has it build itself (AfterConstruction). On failure the reference is
// set back to null and the error passes on.
template <class T>
T* ConstructForm(T*& reference)
{
    void* memory = ::operator new(sizeof(T));
    reference = static_cast<T*>(memory);
    T* form = nullptr;
    try {
        form = new (memory) T();
    } catch (...) {
        ::operator delete(memory);
        reference = nullptr;
        throw;
    }
    try {
        form->AfterConstruction();
    } catch (...) {
        delete form;
        reference = nullptr;
        throw;
    }
    return form;
}

} // namespace velmoor
