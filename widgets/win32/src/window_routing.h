#pragma once
// The window procedure of the program's own window classes (the forms and
// the splitter): it ties each window to its object through the window's
// user data, counts the dispatch for the application, and keeps every error
// from unwinding through the system's code by handing it to the report.
#include "velmoor/widgets/application.h"

namespace velmoor {

struct WindowRouting {
    // C has handleMessage(HWND, UINT, WPARAM, LPARAM) and is the creation
    // parameter of its windows.
    template <class C>
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<C*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!self || !Application) return DefWindowProcW(window, message, wParam, lParam);
        if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        TApplication::Dispatch dispatch;
        try {
            return self->handleMessage(window, message, wParam, lParam);
        } catch (...) {
            Application->HandlerFailed(std::current_exception());
            return 0;
        }
    }
};

} // namespace velmoor
