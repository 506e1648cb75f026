// The child window behind every control of the Win32 widget set.
#include "velmoor/widgets/control.h"

#include <algorithm>

namespace velmoor {

TControl::~TControl()
{
    if (handle_ && IsWindow(handle_)) DestroyWindow(handle_);
}

form::Rect TControl::Bounds() const
{
    RECT r{};
    if (!handle_) return {};
    GetWindowRect(handle_, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(handle_), reinterpret_cast<POINT*>(&r), 2);
    return form::Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void TControl::SetBounds(const form::Rect& b)
{
    if (!handle_) return;
    if (Bounds() == b) return;
    SetWindowPos(handle_, nullptr, b.left, b.top, std::max(0, b.width), std::max(0, b.height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string TControl::Text() const
{
    return handle_ ? win32::WindowText(handle_) : std::string();
}

form::Size TControl::NaturalSize() const
{
    const form::Rect b = Bounds();
    return form::Size{b.width, b.height};
}

bool TControl::CanFocus() const
{
    return handle_ && IsWindowVisible(handle_) && IsWindowEnabled(handle_);
}

HWND TControl::CreateChild(HWND parent, int id, const wchar_t* windowClass, DWORD style, DWORD exStyle,
                           const form::Rect& b, std::string_view text)
{
    const std::wstring wide = win32::Widen(text);
    // Siblings clipped: a control never paints over its neighbour, even
    // while the layout moves them one after the other.
    HWND child = CreateWindowExW(exStyle, windowClass, wide.c_str(), style | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
                                 b.left, b.top, b.width, b.height, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (!child) return nullptr;
    if (HFONT font = reinterpret_cast<HFONT>(SendMessageW(parent, WM_GETFONT, 0, 0)))
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

void TControl::Adopt(HWND handle)
{
    handle_ = handle;
}

} // namespace velmoor
