#pragma once
// The generic controls a layout description may name: a push button and a
// vertical splitter bar. Both hand their events to handlers bound by name;
// the splitter's drags are limited and applied by the window's layout.
#include "velmoor/form/layout.h"
#include "velmoor/widgets/control.h"
#include "velmoor/widgets/events.h"

namespace velmoor {

// A system push button. Neither button is a default button: Space presses
// the focused one.
class TButton : public TControl {
public:
    TNotifyEvent OnClick;
    // Presses the button as a click would.
    void Click();

protected:
    void CreateHandle(HWND parent, int id, const form::ControlDescription& description) override;
    void Notify(WORD code) override;
};

// A bar of its own window class, "TSplitter", with the left-right resize
// cursor. Dragging it with the left button moves it; it takes no focus and
// has no keyboard handling.
class TSplitter : public TControl, public form::LayoutMember {
public:
    // The least left edge of the bar, in device pixels; not scaled.
    int MinSize() const { return minSize_; }
    void SetMinSize(int value) { minSize_ = value; }

    TCanOffsetEvent OnCanOffset;

protected:
    void CreateHandle(HWND parent, int id, const form::ControlDescription& description) override;

private:
    friend struct WindowRouting;
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    int screenX(LPARAM lParam) const;
    form::SplitterDrag::CanOffset canOffset();

    int minSize_ = form::kDefaultSplitterMinSize;
    form::SplitterDrag drag_;
};

} // namespace velmoor
