#pragma once
// A top-level window built from its layout description, the designer form
// carried by the program file as the resource named after the window class
// (RCDATA "TVELMOORF1" for TvelmoorF1). The form layer reads the description
// into its control table and places the controls; this class makes a child
// window of each control, binds the fields and the handlers named in the
// description, and keeps the children where the layout puts them.
#include "velmoor/form/errors.h"
#include "velmoor/form/layout.h"
#include "velmoor/widgets/control.h"
#include "velmoor/widgets/events.h"
#include "velmoor/widgets/win32.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velmoor {

struct WindowRouting;

class TForm : public TObject, private form::LayoutHost {
public:
    // className names the window class, its layout description and the
    // system window class of its window.
    explicit TForm(std::string className);
    ~TForm() override;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    const std::string& ClassName() const { return className_; }
    HWND Handle() const { return handle_; }

    // The second half of the construction, run by CreateForm once the object
    // exists: makes the hidden window, applies the layout description, binds
    // fields and handlers, runs the creation handler and scales the window
    // to the screen density.
    void AfterConstruction();

    // Makes the window visible at its bounds, brings it to the front and
    // gives the focus to the first control in tab order.
    void ShowWindow();

    void SetCaption(std::string_view caption);
    std::string Caption() const;

    // Places every control by its anchoring from the present client size.
    void Realign();

    form::Size ClientSize() const;
    int PixelsPerInch() const { return layout_.pixelsPerInch(); }
    // The font of the window and all its controls.
    HFONT Font() const { return font_; }

    // Handles the keys the window keeps for itself before the message is
    // dispatched: Tab and Shift+Tab move the focus through the tab order.
    // Returns true when the message was used.
    bool PreTranslateMessage(const MSG& message);

    // The control that has the focus, or that had it when the window was
    // last deactivated.
    HWND FocusedControl() const;
    void RestoreFocus(HWND control);

protected:
    template <class C>
    void PublishField(const char* name, C*& field)
    {
        fields_.push_back({name, [&field](TControl* c) {
                               field = dynamic_cast<C*>(c);
                               return field != nullptr;
                           }});
    }
    void PublishHandler(const char* name, TNotifyEvent handler);
    void PublishHandler(const char* name, TCanOffsetEvent handler);

private:
    struct Field {
        std::string name;
        std::function<bool(TControl*)> bind;
    };

    // form::LayoutHost
    void ContentChanged(std::size_t control) override;
    int LimitSplitterOffset(std::size_t bar, int offset) const override;
    void MoveSplitter(std::size_t bar, int newLeft) override;

    friend struct WindowRouting;
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void createWindow(const form::FormDescription& description);
    // The font of the window and its controls, fitted to its labels.
    HFONT fittedFont(const form::FormDescription& description) const;
    void createControls(const form::FormDescription& description);
    void bindFieldsAndHandlers(const form::FormDescription& description);
    void scaleTo(int pixelsPerInch);
    // Moves and sizes the window so that its client area has this size with
    // its top-left corner at the layout's screen position.
    void placeClient(form::Size client);
    void moveFocus(bool forward);
    TControl* controlOf(HWND child) const;

    std::string className_;
    HWND handle_ = nullptr;
    HFONT font_ = nullptr;
    std::vector<Field> fields_;
    std::map<std::string, TNotifyEvent> notifyHandlers_;
    std::map<std::string, TCanOffsetEvent> canOffsetHandlers_;
    TNotifyEvent onCreate_;
    form::FormLayout layout_;
    std::vector<TControl*> controls_; // owned; in the order of the control table
    std::vector<TControl*> tabOrder_;
    HWND lastFocus_ = nullptr;
    bool realigning_ = false;
    bool built_ = false;
};

} // namespace velmoor
