// The push button and the splitter bar on the system's windows.
#include "velmoor/widgets/controls.h"

#include "velmoor/widgets/application.h"
#include "window_routing.h"

#include <windowsx.h>

namespace velmoor {

void TButton::CreateHandle(HWND parent, int id, const form::ControlDescription& d)
{
    Adopt(CreateChild(parent, id, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, d.bounds, d.text()));
}

void TButton::Notify(WORD code)
{
    if (code == BN_CLICKED) Click();
}

void TButton::Click()
{
    if (OnClick) InvokeHandler([this] { OnClick(this); });
}

namespace {

constexpr const wchar_t* kSplitterClass = L"TSplitter";

} // namespace

void TSplitter::CreateHandle(HWND parent, int id, const form::ControlDescription& d)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExW(instance, kSplitterClass, &wc)) {
        wc = WNDCLASSEXW{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &WindowRouting::Proc<TSplitter>;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32644) /* IDC_SIZEWE */);
        // A plain bar in the window's own colour, no bevel.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
        wc.lpszClassName = kSplitterClass;
        RegisterClassExW(&wc);
    }
    const form::Rect& b = d.bounds;
    HWND bar = CreateWindowExW(0, kSplitterClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, b.left, b.top, b.width,
                               b.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
    Adopt(bar);
}

int TSplitter::screenX(LPARAM lParam) const
{
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(handle_, &p);
    return p.x;
}

form::SplitterDrag::CanOffset TSplitter::canOffset()
{
    if (!OnCanOffset) return {};
    return [this](int& offset, bool& accept) { InvokeHandler([&] { OnCanOffset(this, offset, accept); }); };
}

LRESULT TSplitter::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE:
        handle_ = window;
        break;
    case WM_LBUTTONDOWN:
        if (host_) {
            SetCapture(window);
            drag_.Press(screenX(lParam), Bounds().left);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (drag_.Active() && host_) drag_.Move(screenX(lParam), Bounds().left, *host_, index_, canOffset());
        return 0;
    case WM_LBUTTONUP:
        if (drag_.Active() && host_) {
            const int x = screenX(lParam);
            drag_.Release(x, Bounds().left, *host_, index_, canOffset());
            ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        // The capture was taken away (another window, Esc in a menu): the drag
        // ends where the bar now is.
        if (reinterpret_cast<HWND>(lParam) != window) drag_.Cancel();
        return 0;
    case WM_NCDESTROY:
        handle_ = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace velmoor
