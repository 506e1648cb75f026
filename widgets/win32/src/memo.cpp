// The multi-line text pane on the system's edit control.
#include "velmoor/widgets/memo.h"

#include "velmoor/pane/pane_text.h"
#include "velmoor/tally/line_decoder.h"

#include <cstring>
#include <memory>

namespace velmoor {

namespace {

constexpr DWORD kPaneExStyle = WS_EX_CLIENTEDGE;

} // namespace

DWORD TMemo::style() const
{
    // Enter makes a line break; Tab is kept by the window for the focus.
    DWORD s = ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_NOHIDESEL | WS_VSCROLL | WS_TABSTOP;
    if (!wordWrap_) s |= ES_AUTOHSCROLL | WS_HSCROLL;
    return s;
}

HWND TMemo::makeControl(HWND parent, int id, const form::Rect& bounds)
{
    HWND edit = CreateChild(parent, id, L"EDIT", style(), kPaneExStyle, bounds, {});
    // No limit of its own on the text's length, for typing as for loading.
    if (edit) SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
    return edit;
}

void TMemo::CreateHandle(HWND parent, int id, const form::ControlDescription& d)
{
    wordWrap_ = d.boolProperty("WordWrap").value_or(true);
    Adopt(makeControl(parent, id, d.bounds));
    // The design's text, one line per line of the description's text, cut
    // at every line break (CR LF, a lone CR or a lone LF) as the pane core
    // cuts whatever it is given.
    PaneText cut;
    cut.insert({}, d.text());
    lines_.clear();
    for (std::int64_t i = 0; i < cut.lineCount(); ++i) lines_.appendLine(cut.piece(i));
    controlStale_ = true;
    SyncControl();
}

void TMemo::SetWordWrap(bool on)
{
    if (on == wordWrap_) return;
    wordWrap_ = on;
    if (!handle_) return;
    // The edit control fixes its wrapping when it is made: a new one takes
    // the old one's place, text, place in the tab order and focus.
    HWND old = handle_;
    const bool hadFocus = GetFocus() == old;
    const bool modified = SendMessageW(old, EM_GETMODIFY, 0, 0) != 0;
    const LRESULT length = SendMessageW(old, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
    const LRESULT got =
        SendMessageW(old, WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    const form::Rect bounds = Bounds();
    HWND edit = makeControl(GetParent(old), GetDlgCtrlID(old), bounds);
    if (!edit) return;
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(edit, EM_SETMODIFY, modified ? TRUE : FALSE, 0);
    SetWindowPos(edit, old, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    handle_ = edit;
    if (hadFocus) SetFocus(edit);
    DestroyWindow(old);
}

void TMemo::setWordWrapOff()
{
    SetWordWrap(false);
}

void TMemo::loadFromFile(const std::string& fileName)
{
    lines_.loadFromFile(fileName); // a fresh store swapped in: an error changes nothing
    changed();
}

std::int64_t TMemo::lineCount() const
{
    resyncFromControl();
    return lines_.lineCount();
}

std::string_view TMemo::lineAt(std::int64_t index) const
{
    resyncFromControl();
    return lines_.lineAt(index);
}

void TMemo::clear()
{
    lines_.clear();
    changed();
}

void TMemo::appendLine(std::string_view text)
{
    resyncFromControl();
    if (sizeLike_ && lines_.lineCount() == 0) {
        // Most report lines are their source lines byte for byte; the
        // opening lines come on top. Longer reports grow from there.
        const LineStore& like = sizeLike_->lines_.store();
        lines_.store().reserve(like.byteSize() + 256, static_cast<std::size_t>(like.size()) + 4);
        sizeLike_ = nullptr;
    }
    lines_.appendLine(text);
    changed();
}

void TMemo::changed()
{
    controlStale_ = true;
    if (batchDepth_ == 0) SyncControl();
}

void TMemo::SyncControl()
{
    if (!controlStale_ || !handle_) return;
    const LineStore& store = lines_.store();
    const std::int64_t count = store.size();
    // The whole text in one hand-over, each line followed by CR LF.
    std::wstring wide;
    {
        std::string text;
        text.reserve(store.byteSize() + 2 * static_cast<std::size_t>(count));
        for (std::int64_t i = 0; i < count; ++i) {
            text += store.line(i);
            text += "\r\n";
        }
        wide = win32::Widen(text);
    }
    SendMessageW(handle_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    // Only the user's changes from here on make the store stale.
    SendMessageW(handle_, EM_SETMODIFY, FALSE, 0);
    controlStale_ = false;
}

void TMemo::resyncFromControl() const
{
    if (!handle_ || controlStale_ || !SendMessageW(handle_, EM_GETMODIFY, 0, 0)) return;
    // The user changed the text: it is cut into lines again by the line
    // model, as a loaded file would be.
    const std::string text = Text();
    LineStore fresh;
    LineDecoder::decodeAll(text, fresh);
    lines_.store().swap(fresh);
    SendMessageW(handle_, EM_SETMODIFY, FALSE, 0);
}

TMemo::Batch::Batch(std::initializer_list<TMemo*> panes) : panes_(panes)
{
    for (TMemo* pane : panes_) ++pane->batchDepth_;
}

TMemo::Batch::~Batch()
{
    for (TMemo* pane : panes_) {
        if (--pane->batchDepth_ == 0) {
            try {
                pane->SyncControl();
            } catch (...) {
                // Out of memory while handing over the text: the control keeps its old text.
            }
        }
    }
}

} // namespace velmoor
