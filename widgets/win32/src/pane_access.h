#pragma once
// A text pane's accessibility on Windows: the MSAA object (WM_GETOBJECT with
// OBJID_CLIENT) and the UI Automation provider with its Text and Value patterns
// (WM_GETOBJECT with UiaRootObjectId), both read from the pane's model, and the
// notices both layers expect when the focus, the text or the caret change.
//
// The pane owns one PaneAccess and answers for it (PaneAccessHost): its
// window, its model and what only its view knows, where text stands on the
// screen. The objects handed to clients may outlive the pane; once the pane's
// PaneAccess is gone they answer that the element is no longer there. Its
// destructor asks the host for the window once more, to tell the system the
// window's provider is gone: destroy it while the window is still there (on
// WM_DESTROY, say), or at least while accessWindow() still answers.
//
// The pane calls the notices itself, after its view has caught up: focus on
// WM_SETFOCUS, text changed after the program's or the user's change, caret
// moved after the caret or the selection moved. The system caret itself
// (CreateCaret, SetCaretPos), which magnifiers follow, stays the pane's.
#include "velmoor/pane/pane_text.h"
#include "velmoor/pane/text_pane.h"
#include "velmoor/tally/win32_api.h"

#include <string>
#include <vector>

namespace velmoor::win32 {

namespace uia {
class IRawElementProviderSimple;
}

class PaneAccessHost {
public:
    virtual ~PaneAccessHost() = default;
    virtual HWND accessWindow() const = 0;       // the pane's window
    virtual TextPane& accessModel() = 0;         // text, caret, anchor, select()
    virtual std::wstring accessName() const = 0; // the pane's accessible name
    // Screen rectangles of the text between two places: one per row in view (none when out of view).
    virtual std::vector<RECT> accessRangeRects(PaneText::Pos from, PaneText::Pos to) const = 0;
    virtual PaneText::Pos accessPlaceAt(POINT screen) const = 0; // nearest place to a screen point
    virtual void accessScrollIntoView(PaneText::Pos at) = 0;
};

class AccessibleObject;
class AutomationProvider;

class PaneAccess { // one per pane window, owned by the pane
public:
    // The most UTF-16 units the MSAA value hands over in one call: the text's
    // start, cut before a character that would not fit whole.
    static constexpr long kValueUnits = 65536;

    explicit PaneAccess(PaneAccessHost& host);
    ~PaneAccess(); // disconnects what clients still hold (CoDisconnectObject, UiaDisconnectProvider if present)
    PaneAccess(const PaneAccess&) = delete;
    PaneAccess& operator=(const PaneAccess&) = delete;

    bool handleGetObject(WPARAM wParam, LPARAM lParam, LRESULT& result); // OBJID_CLIENT and UiaRootObjectId
    void notifyFocus();
    void notifyTextChanged(); // the program's or the user's change, after the view caught up
    void notifyCaretMoved();  // the caret or the selection moved

    // The UI Automation provider, made on first use, with a reference for the
    // caller; none where the system lacks UI Automation. For the pane's own
    // tests, which call its Text pattern in-process.
    uia::IRawElementProviderSimple* automationProvider();

private:
    void ensureCom();

    PaneAccessHost& host_;
    AccessibleObject* msaa_ = nullptr;
    AutomationProvider* uia_ = nullptr;
    bool comStarted_ = false;
};

} // namespace velmoor::win32
