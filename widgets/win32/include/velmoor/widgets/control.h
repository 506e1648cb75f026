#pragma once
// The base of every control of the Win32 widget set: a child window of a
// form, made from one entry of the form's control table. The form routes the
// notifications a control sends its parent back to the control.
#include "velmoor/form/description.h"
#include "velmoor/form/geometry.h"
#include "velmoor/widgets/win32.h"

#include <string>

namespace velmoor {

class TForm;

// The root of the objects that raise events.
class TObject {
public:
    virtual ~TObject() = default;
};

class TControl : public TObject {
public:
    TControl() = default;
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;
    ~TControl() override;

    HWND Handle() const { return handle_; }
    const std::string& Name() const { return name_; }
    // The bounds in the parent's client area.
    form::Rect Bounds() const;
    void SetBounds(const form::Rect& bounds);
    // The window text in UTF-8.
    std::string Text() const;
    // The size the control's content needs; auto-sized controls take it.
    virtual form::Size NaturalSize() const;
    // Whether Tab may give this control the focus (enabled and visible).
    bool CanFocus() const;

protected:
    friend class TForm;
    // Makes the child window under parent with the control id; the
    // description gives the design bounds and the control's settings.
    virtual void CreateHandle(HWND parent, int id, const form::ControlDescription& description) = 0;
    // A notification (WM_COMMAND code) the control sent its parent.
    virtual void Notify(WORD /*code*/) {}
    // Creates the child window of a system class and hands it the form's font.
    HWND CreateChild(HWND parent, int id, const wchar_t* windowClass, DWORD style, DWORD exStyle,
                     const form::Rect& bounds, std::string_view text);
    // Takes over a window made elsewhere (a replacement of the first one).
    void Adopt(HWND handle);

    std::string name_;
    HWND handle_ = nullptr;
};

} // namespace velmoor
