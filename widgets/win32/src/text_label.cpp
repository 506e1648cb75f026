// The auto-sized label on the system's static control, and the measure of a
// label's text at a candidate font size.
#include "velmoor/widgets/text_label.h"

#include <cstdlib>

namespace velmoor {

void TLabel::CreateHandle(HWND parent, int id, const form::ControlDescription& d)
{
    Adopt(CreateChild(parent, id, L"STATIC", SS_LEFT | SS_NOPREFIX, 0, d.bounds, d.text()));
}

void TLabel::setCaption(std::string_view text)
{
    if (!handle_) return;
    // The static control paints a new text at once, ahead of everything else
    // a command changes: the panes show theirs only when the window next
    // paints. The text is set past that paint, and the label is painted with
    // the rest, so that a run's total appears together with its report.
    DefWindowProcW(handle_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(win32::Widen(text).c_str()));
    if (host_) host_->ContentChanged(index_);
    InvalidateRect(handle_, nullptr, TRUE);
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

int FontSteps(const LOGFONTW& font)
{
    return std::abs(static_cast<int>(font.lfHeight));
}

LOGFONTW FontAtSteps(const LOGFONTW& font, int steps)
{
    LOGFONTW sized = font;
    const int base = FontSteps(font);
    sized.lfHeight = font.lfHeight < 0 ? -steps : steps;
    if (base > 0 && font.lfWidth != 0) sized.lfWidth = MulDiv(font.lfWidth, steps, base);
    return sized;
}

form::TextWidthAt LabelWidthIn(const LOGFONTW& font)
{
    return [font](std::string_view text, int steps) {
        const std::wstring wide = win32::Widen(text);
        const LOGFONTW candidate = steps == FontSteps(font) ? font : FontAtSteps(font, steps);
        HFONT made = CreateFontIndirectW(&candidate);
        if (!made) return 0;
        HDC screen = GetDC(nullptr);
        HGDIOBJ old = SelectObject(screen, made);
        SIZE extent{};
        if (!GetTextExtentPoint32W(screen, wide.c_str(), static_cast<int>(wide.size()), &extent)) extent.cx = 0;
        SelectObject(screen, old);
        ReleaseDC(nullptr, screen);
        DeleteObject(made);
        return static_cast<int>(extent.cx);
    };
}

} // namespace velmoor
