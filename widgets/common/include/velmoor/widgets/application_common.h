#pragma once
// What the application objects of both widget sets do word for word:
// running a handler, and the construction of a window in CreateForm's order.
// The error report's rules are the form layer's (velmoor/form/error_report.h).
// Included by each set's application.h after its TApplication and
// `Application` are declared.
#include "velmoor/form/error_report.h"

#include <exception>
#include <new>

namespace velmoor {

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
