// The auto-sized label on the system's static control.
#include "velmoor/widgets/text_label.h"

namespace velmoor {

void TLabel::CreateHandle(HWND parent, int id, const form::ControlDescription& d)
{
    Adopt(CreateChild(parent, id, L"STATIC", SS_LEFT | SS_NOPREFIX, 0, d.bounds, d.text()));
}

void TLabel::setCaption(std::string_view text)
{
    if (!handle_) return;
    SetWindowTextW(handle_, win32::Widen(text).c_str());
    if (host_) host_->ContentChanged(index_);
}

std::string TLabel::caption() const
{
    return Text();
}

form::Size TLabel::NaturalSize() const
{
    if (!handle_) return {};
    const std::wstring text = win32::Widen(Text());
    HDC dc = GetDC(handle_);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(handle_, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    RECT r{0, 0, 0, 0};
    if (!text.empty())
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(handle_, dc);
    return form::Size{r.right - r.left, text.empty() ? metrics.tmHeight : r.bottom - r.top};
}

} // namespace velmoor
