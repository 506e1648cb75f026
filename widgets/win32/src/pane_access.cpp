// A text pane's MSAA object and UI Automation provider (see pane_access.h).
//
// Both kinds of object hold the host through a pointer that the pane's
// PaneAccess clears when it goes; a client that still holds one afterwards
// gets "not available" answers, never a call into a pane that is gone.
//
// The Text pattern's ranges keep two places of the text (piece and byte),
// so an edit elsewhere leaves them on the same characters where it can; an
// edit that removes their text moves them to the nearest place that is left.
// Units: a character is a grapheme (the view's caret stops), a word runs
// from one word stop of the caret to the next (its trailing blanks
// included), a line is a line of the text with its line break; a format run
// and a paragraph are lines, a page is the whole text. A line break is one
// character and one word of its own. At the text's end a unit is the one
// that ends there, unless the text ends with a line break: then it is the
// empty last line.
#include "pane_access.h"

#include "uia_interfaces.h"
#include "velmoor/pane/utf16.h"
#include "velmoor/tally/win32_text.h"

#include <ole2.h>
#include <oleacc.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace velmoor::win32 {

namespace uia {

const UiaFunctions& Uia()
{
    static const UiaFunctions functions = [] {
        UiaFunctions f;
        HMODULE dll = LoadLibraryW(L"uiautomationcore.dll");
        if (!dll) return f;
        auto find = [dll](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
                reinterpret_cast<void*>(GetProcAddress(dll, name)));
        };
        find(f.returnRawElementProvider, "UiaReturnRawElementProvider");
        find(f.hostProviderFromHwnd, "UiaHostProviderFromHwnd");
        find(f.raiseAutomationEvent, "UiaRaiseAutomationEvent");
        find(f.clientsAreListening, "UiaClientsAreListening");
        find(f.disconnectProvider, "UiaDisconnectProvider");
        find(f.getReservedNotSupportedValue, "UiaGetReservedNotSupportedValue");
        find(f.nodeFromHandle, "UiaNodeFromHandle");
        find(f.getPropertyValue, "UiaGetPropertyValue");
        find(f.nodeRelease, "UiaNodeRelease");
        return f;
    }();
    return functions;
}

} // namespace uia

using namespace uia;
using Pos = PaneText::Pos;

namespace {

// Whether a window has the keyboard focus, asked of its own thread's input
// state: UI Automation calls a provider on a thread of its own, whose
// GetFocus() knows no focus at all.
bool hasKeyboardFocus(HWND window)
{
    if (!window) return false;
    GUITHREADINFO input{};
    input.cbSize = sizeof input;
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    return thread && GetGUIThreadInfo(thread, &input) && input.hwndFocus == window;
}

// {618736e0-3c3d-11cf-810c-00aa00389b71}: defined here, since the import
// library's copy is a stub.
constexpr GUID kIID_IAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
// {00000114-0000-0000-c000-000000000046}
constexpr GUID kIID_IOleWindow = {0x00000114, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00020400-0000-0000-c000-000000000046}
constexpr GUID kIID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000000-0000-0000-c000-000000000046}
constexpr GUID kIID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// Our own ranges answer this one with themselves, so that two ranges of the
// same pane can be compared. {c1c33456-3497-4b4c-8cc7-3db5eacc7c6b}
constexpr GUID kIID_PaneRange = {0xc1c33456, 0x3497, 0x4b4c, {0x8c, 0xc7, 0x3d, 0xb5, 0xea, 0xcc, 0x7c, 0x6b}};

bool sameGuid(REFIID a, const GUID& b)
{
    return IsEqualGUID(a, b) != FALSE;
}

// ---- text as UTF-16 ----

// UTF-16 units written into room reserved beforehand.
struct Units16 {
    wchar_t* data;
    std::size_t size;
    std::size_t limit; // never more than the room
};

// Appends the UTF-8 text, as long as the units stay within their limit; a
// character that would not fit whole is left out. Returns whether all of it fit.
bool appendUnits(Units16& out, std::string_view utf8)
{
    if (utf8.empty()) return true;
    const std::size_t room = out.limit - out.size;
    std::size_t take = utf8.size(); // a byte makes at most one unit
    bool whole = true;
    if (take > room) {
        std::size_t units = 0, at = 0;
        while (at < utf8.size()) {
            const int u = utf16UnitsOfCharacter(utf8[at]);
            if (units + static_cast<std::size_t>(u) > room) break;
            units += static_cast<std::size_t>(u);
            ++at;
            while (at < utf8.size() && isUtf8Continuation(utf8[at])) ++at;
        }
        whole = at == utf8.size();
        take = at;
    }
    if (take == 0) return whole;
    const int got = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(take), out.data + out.size,
                                        static_cast<int>(room));
    out.size += static_cast<std::size_t>(std::max(got, 0));
    return whole;
}

// The most units the text between two places makes, at most maxUnits
// (negative: no bound): a byte of UTF-8, or of a CR LF, makes at most one.
std::size_t unitBound(const PaneText& text, Pos from, Pos to, std::int64_t maxUnits)
{
    if (to <= from || maxUnits == 0) return 0;
    const std::uint64_t bytes = text.offsetOf(to) - text.offsetOf(from);
    return static_cast<std::size_t>(maxUnits < 0 ? bytes : std::min<std::uint64_t>(bytes, maxUnits));
}

// Writes the text between two places with CR LF line breaks into room for
// `limit` units (unitBound's), and returns the units written. Only the pieces
// it needs are read.
std::size_t unitsBetween(const PaneText& text, Pos from, Pos to, std::size_t limit, wchar_t* room)
{
    Units16 out{room, 0, limit};
    if (to <= from || limit == 0) return 0;
    for (std::int64_t p = from.piece; p <= to.piece; ++p) {
        std::string_view s = text.piece(p);
        const std::size_t a = p == from.piece ? std::min(from.byte, s.size()) : 0;
        const std::size_t b = p == to.piece ? std::min(to.byte, s.size()) : s.size();
        if (!appendUnits(out, s.substr(a, b > a ? b - a : 0))) break;
        if (p == to.piece || out.limit - out.size < 2) break;
        out.data[out.size++] = L'\r';
        out.data[out.size++] = L'\n';
    }
    return out.size;
}

BSTR toBstr(const std::wstring& s)
{
    return SysAllocStringLen(s.data(), static_cast<UINT>(std::min<std::size_t>(s.size(), UINT_MAX)));
}

// The text between two places, at most maxUnits units (negative: all of
// it), as a string of the system's, written in place; none when there is no
// memory for it.
BSTR textBetween(const PaneText& text, Pos from, Pos to, std::int64_t maxUnits) noexcept
{
    const std::size_t bound = std::min<std::size_t>(unitBound(text, from, to, maxUnits), UINT_MAX);
    BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(bound));
    if (!out) return nullptr;
    const std::size_t n = unitsBetween(text, from, to, bound, out);
    if (n == bound) return out;
    // Fewer units than bytes (text beyond ASCII): a string of its own size.
    BSTR exact = SysAllocStringLen(out, static_cast<UINT>(n));
    SysFreeString(out);
    return exact;
}

// The same, as a string of ours.
std::wstring wideBetween(const PaneText& text, Pos from, Pos to)
{
    std::wstring out(unitBound(text, from, to, -1), L'\0');
    out.resize(unitsBetween(text, from, to, out.size(), out.data()));
    return out;
}

// The text's start as a value: at most PaneAccess::kValueUnits units.
BSTR valueOf(const PaneText& text) noexcept
{
    return textBetween(text, {}, text.end(), PaneAccess::kValueUnits);
}

// A new value replaces the whole text, as the user's edit (it can be undone).
HRESULT setValue(TextPane& model, std::wstring_view value) noexcept
{
    try {
        model.replace({}, model.content().end(), Narrow(value));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

RECT clientOnScreen(HWND window)
{
    RECT r{};
    GetClientRect(window, &r);
    MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool isSelf(const VARIANT& child)
{
    return (child.vt == VT_I4 && child.lVal == CHILDID_SELF) || (child.vt == VT_INT && child.intVal == CHILDID_SELF);
}

// ---- units of the Text pattern ----

// A Row is a row on screen where the pane wraps (a screen reader's line),
// and a whole line where it does not; a Line is always a whole line.
enum class Unit { Character, Word, Row, Line, Document };

bool unitOf(TextUnit unit, Unit* out)
{
    switch (unit) {
    case TextUnit_Character:
        *out = Unit::Character;
        return true;
    case TextUnit_Word:
        *out = Unit::Word;
        return true;
    case TextUnit_Line:
        *out = Unit::Row;
        return true;
    case TextUnit_Format:
    case TextUnit_Paragraph:
        *out = Unit::Line;
        return true;
    case TextUnit_Page:
    case TextUnit_Document:
        *out = Unit::Document;
        return true;
    }
    return false;
}

// The boundaries of the units in one pane's text.
class Units {
public:
    explicit Units(const TextPane& model)
        : model_(model), text_(model.content()), end_(text_.end()), rows_(model.wordWrap())
    {
    }

    Pos end() const { return end_; }

    // The next boundary after a place before the end, and the one before a
    // place after the start.
    Pos next(Unit unit, Pos at) const
    {
        switch (plain(unit)) {
        case Unit::Row:
            return row(at).second;
        case Unit::Character:
            return model_.nextStop(at, CaretStop::Character);
        case Unit::Word:
            return model_.nextStop(at, CaretStop::Word);
        case Unit::Line:
            return at.piece + 1 < text_.pieceCount() ? Pos{at.piece + 1, 0} : end_;
        case Unit::Document:
            break;
        }
        return end_;
    }
    Pos previous(Unit unit, Pos at) const
    {
        switch (plain(unit)) {
        case Unit::Row: {
            const Pos start = row(at).first;
            return start < at ? start : row(model_.previousStop(at, CaretStop::Character)).first;
        }
        case Unit::Character:
            return model_.previousStop(at, CaretStop::Character);
        case Unit::Word:
            return model_.previousStop(at, CaretStop::Word);
        case Unit::Line:
            return at.byte > 0 ? Pos{at.piece, 0} : Pos{at.piece - 1, 0};
        case Unit::Document:
            break;
        }
        return {};
    }
    bool isBoundary(Unit unit, Pos at) const
    {
        if (at == Pos{} || at == end_) return true;
        switch (plain(unit)) {
        case Unit::Row:
            return row(at).first == at;
        case Unit::Line:
            return at.byte == 0;
        case Unit::Document:
            return false;
        case Unit::Character:
        case Unit::Word:
            break;
        }
        if (at.byte == 0 || at.byte >= text_.piece(at.piece).size()) return true;
        const CaretStop stop = unit == Unit::Word ? CaretStop::Word : CaretStop::Character;
        return model_.nextStop(model_.previousStop(at, stop), stop) == at;
    }
    // The start of the unit a place lies in.
    Pos floor(Unit unit, Pos at) const { return isBoundary(unit, at) ? at : previous(unit, at); }
    // The unit that encloses a place: at the text's end the one that ends
    // there, or the empty last line.
    void enclose(Unit unit, Pos at, Pos* start, Pos* finish) const
    {
        unit = plain(unit);
        Pos s = at;
        if (unit == Unit::Document) s = {};
        else if (unit == Unit::Row) s = row(at).first;
        else if (unit == Unit::Line) s = {at.piece, 0};
        else if (at == end_ && at.byte > 0) s = previous(unit, at);
        else s = floor(unit, at);
        *start = s;
        *finish = s < end_ ? next(unit, s) : end_;
    }

private:
    Unit plain(Unit unit) const { return unit == Unit::Row && !rows_ ? Unit::Line : unit; }
    // The row a place stands on: its start, and where the next row starts.
    std::pair<Pos, Pos> row(Pos at) const
    {
        std::pair<Pos, Pos> r;
        model_.rowAround(at, &r.first, &r.second);
        return r;
    }

    const TextPane& model_;
    const PaneText& text_;
    Pos end_;
    bool rows_;
};

} // namespace

// ---- MSAA ----

class AccessibleObject final : public IAccessible, public IOleWindow {
public:
    explicit AccessibleObject(PaneAccessHost* host) : host_(host) {}
    void disconnect() { host_ = nullptr; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (sameGuid(riid, kIID_IUnknown) || sameGuid(riid, kIID_IDispatch) || sameGuid(riid, kIID_IAccessible))
            *out = static_cast<IAccessible*>(this);
        else if (sameGuid(riid, kIID_IOleWindow)) *out = static_cast<IOleWindow*>(this);
        else return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch: not offered; clients call the interface itself.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    // IOleWindow: the window the object belongs to.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override
    {
        if (!window) return E_POINTER;
        *window = nullptr;
        if (!host_) return RPC_E_DISCONNECTED;
        *window = host_->accessWindow();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override
    {
        if (!parent) return E_POINTER;
        *parent = nullptr;
        if (!host_) return RPC_E_DISCONNECTED;
        // The window's own object, as the system makes it.
        HWND window = host_->accessWindow();
        const HRESULT made =
            CreateStdAccessibleObject(window, OBJID_WINDOW, kIID_IDispatch, reinterpret_cast<void**>(parent));
        if (SUCCEEDED(made) && *parent) return made;
        return AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_WINDOW), kIID_IDispatch,
                                          reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override
    {
        if (!count) return E_POINTER;
        *count = 0;
        return host_ ? S_OK : RPC_E_DISCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!host_) return RPC_E_DISCONNECTED;
        return isSelf(child) ? S_FALSE : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override
    {
        return answerText(child, name, [this] { return host_->accessName(); });
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override
    {
        if (!value) return E_POINTER;
        *value = nullptr;
        if (!host_) return RPC_E_DISCONNECTED;
        if (!isSelf(child)) return E_INVALIDARG;
        *value = valueOf(host_->accessModel().content());
        return *value ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override { return none(child, out); }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override
    {
        if (!role) return E_POINTER;
        VariantInit(role);
        if (!host_) return RPC_E_DISCONNECTED;
        if (!isSelf(child)) return E_INVALIDARG;
        role->vt = VT_I4;
        role->lVal = ROLE_SYSTEM_TEXT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override
    {
        if (!state) return E_POINTER;
        VariantInit(state);
        if (!host_) return RPC_E_DISCONNECTED;
        if (!isSelf(child)) return E_INVALIDARG;
        HWND window = host_->accessWindow();
        long s = STATE_SYSTEM_FOCUSABLE;
        if (hasKeyboardFocus(host_->accessWindow())) s |= STATE_SYSTEM_FOCUSED;
        if (!IsWindowVisible(window)) s |= STATE_SYSTEM_INVISIBLE;
        if (!IsWindowEnabled(window)) s |= STATE_SYSTEM_UNAVAILABLE;
        state->vt = VT_I4;
        state->lVal = s;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* out) override { return none(child, out); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override
    {
        if (file) *file = nullptr;
        if (topic) *topic = 0;
        return host_ ? S_FALSE : RPC_E_DISCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* out) override { return none(child, out); }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override
    {
        if (!focus) return E_POINTER;
        VariantInit(focus);
        if (!host_) return RPC_E_DISCONNECTED;
        if (!hasKeyboardFocus(host_->accessWindow())) return S_FALSE;
        focus->vt = VT_I4;
        focus->lVal = CHILDID_SELF;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override
    {
        if (!selection) return E_POINTER;
        VariantInit(selection);
        return host_ ? S_FALSE : RPC_E_DISCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override { return none(child, out); }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override
    {
        if (!host_) return RPC_E_DISCONNECTED;
        if (!isSelf(child)) return E_INVALIDARG;
        if (flags & SELFLAG_TAKEFOCUS) SetFocus(host_->accessWindow());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override
    {
        if (!left || !top || !width || !height) return E_POINTER;
        *left = *top = *width = *height = 0;
        if (!host_) return RPC_E_DISCONNECTED;
        if (!isSelf(child)) return E_INVALIDARG;
        const RECT r = clientOnScreen(host_->accessWindow());
        *left = r.left;
        *top = r.top;
        *width = r.right - r.left;
        *height = r.bottom - r.top;
        return S_OK;
    }
    // A text box has no children: nothing lies inside it, and its
    // neighbours are its window's to tell.
    HRESULT STDMETHODCALLTYPE accNavigate(long, VARIANT start, VARIANT* end) override
    {
        if (!end) return E_POINTER;
        VariantInit(end);
        if (!host_) return RPC_E_DISCONNECTED;
        return isSelf(start) ? S_FALSE : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* hit) override
    {
        if (!hit) return E_POINTER;
        VariantInit(hit);
        if (!host_) return RPC_E_DISCONNECTED;
        const RECT r = clientOnScreen(host_->accessWindow());
        if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return S_FALSE;
        hit->vt = VT_I4;
        hit->lVal = CHILDID_SELF;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT) override
    {
        return host_ ? DISP_E_MEMBERNOTFOUND : RPC_E_DISCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override
    {
        return host_ ? DISP_E_MEMBERNOTFOUND : RPC_E_DISCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override
    {
        if (!host_) return RPC_E_DISCONNECTED;
        if (!isSelf(child)) return E_INVALIDARG;
        return setValue(host_->accessModel(), std::wstring_view(value ? value : L"", value ? SysStringLen(value) : 0));
    }

private:
    ~AccessibleObject() = default;

    template <typename Get>
    HRESULT answerText(const VARIANT& child, BSTR* out, Get get)
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!host_) return RPC_E_DISCONNECTED;
        if (!isSelf(child)) return E_INVALIDARG;
        const std::wstring s = get();
        if (s.empty()) return S_FALSE;
        *out = toBstr(s);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT none(const VARIANT& child, BSTR* out)
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!host_) return RPC_E_DISCONNECTED;
        return isSelf(child) ? S_FALSE : E_INVALIDARG;
    }

    PaneAccessHost* host_;
    LONG refs_ = 1;
};

// ---- UI Automation ----

class TextRange;

class AutomationProvider final : public IRawElementProviderSimple,
                                 public IRawElementProviderFragment,
                                 public IRawElementProviderFragmentRoot,
                                 public IValueProvider,
                                 public ITextProvider {
public:
    explicit AutomationProvider(PaneAccessHost* host) : host_(host) {}
    void disconnect() { host_ = nullptr; }
    PaneAccessHost* host() const { return host_; }
    IRawElementProviderSimple* simple() { return static_cast<IRawElementProviderSimple*>(this); }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (sameGuid(riid, kIID_IUnknown) || sameGuid(riid, kIID_IRawElementProviderSimple))
            *out = static_cast<IRawElementProviderSimple*>(this);
        else if (sameGuid(riid, kIID_IRawElementProviderFragment))
            *out = static_cast<IRawElementProviderFragment*>(this);
        else if (sameGuid(riid, kIID_IRawElementProviderFragmentRoot))
            *out = static_cast<IRawElementProviderFragmentRoot*>(this);
        else if (sameGuid(riid, kIID_IValueProvider)) *out = static_cast<IValueProvider*>(this);
        else if (sameGuid(riid, kIID_ITextProvider)) *out = static_cast<ITextProvider*>(this);
        else return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IRawElementProviderSimple
    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) override
    {
        if (!options) return E_POINTER;
        *options = ProviderOptions_ServerSideProvider;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPatternProvider(int patternId, IUnknown** pattern) override
    {
        if (!pattern) return E_POINTER;
        *pattern = nullptr;
        if (!host_) return kElementNotAvailable;
        if (patternId == kTextPatternId) *pattern = static_cast<ITextProvider*>(this);
        else if (patternId == kValuePatternId) *pattern = static_cast<IValueProvider*>(this);
        if (*pattern) AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPropertyValue(int propertyId, VARIANT* value) override
    {
        if (!value) return E_POINTER;
        VariantInit(value);
        if (!host_) return kElementNotAvailable;
        auto boolean = [value](bool on) {
            value->vt = VT_BOOL;
            value->boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
        };
        switch (propertyId) {
        case kControlTypePropertyId:
            value->vt = VT_I4;
            value->lVal = kEditControlTypeId;
            break;
        case kNamePropertyId:
            value->vt = VT_BSTR;
            value->bstrVal = toBstr(host_->accessName());
            if (!value->bstrVal) {
                value->vt = VT_EMPTY;
                return E_OUTOFMEMORY;
            }
            break;
        case kHasKeyboardFocusPropertyId:
            boolean(hasKeyboardFocus(host_->accessWindow()));
            break;
        case kIsKeyboardFocusablePropertyId:
            boolean(true);
            break;
        case kIsEnabledPropertyId:
            boolean(IsWindowEnabled(host_->accessWindow()) != FALSE);
            break;
        case kIsControlElementPropertyId:
        case kIsContentElementPropertyId:
        case kIsTextPatternAvailablePropertyId:
            boolean(true);
            break;
        case kIsValuePatternAvailablePropertyId:
            boolean(true);
            break;
        case kIsPasswordPropertyId:
        case kValueIsReadOnlyPropertyId:
            boolean(false);
            break;
        case kValueValuePropertyId:
            value->vt = VT_BSTR;
            value->bstrVal = valueOf(host_->accessModel().content());
            if (!value->bstrVal) {
                value->vt = VT_EMPTY;
                return E_OUTOFMEMORY;
            }
            break;
        default:
            break; // the window's own provider answers the rest
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** hostProvider) override
    {
        if (!hostProvider) return E_POINTER;
        *hostProvider = nullptr;
        if (!host_) return kElementNotAvailable;
        if (Uia().hostProviderFromHwnd) return Uia().hostProviderFromHwnd(host_->accessWindow(), hostProvider);
        return S_OK;
    }

    // IRawElementProviderFragment: the root of its window's fragment, with
    // no children; its parent and neighbours are its window's.
    HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection, IRawElementProviderFragment** found) override
    {
        if (!found) return E_POINTER;
        *found = nullptr;
        return host_ ? S_OK : kElementNotAvailable;
    }
    HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** id) override
    {
        if (!id) return E_POINTER;
        *id = nullptr; // the window's provider gives the root its id
        return host_ ? S_OK : kElementNotAvailable;
    }
    HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* rect) override
    {
        if (!rect) return E_POINTER;
        *rect = {};
        if (!host_) return kElementNotAvailable;
        const RECT r = clientOnScreen(host_->accessWindow());
        *rect = {static_cast<double>(r.left), static_cast<double>(r.top), static_cast<double>(r.right - r.left),
                 static_cast<double>(r.bottom - r.top)};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** roots) override
    {
        if (!roots) return E_POINTER;
        *roots = nullptr;
        return host_ ? S_OK : kElementNotAvailable;
    }
    HRESULT STDMETHODCALLTYPE SetFocus() override
    {
        if (!host_) return kElementNotAvailable;
        ::SetFocus(host_->accessWindow());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** root) override
    {
        if (!root) return E_POINTER;
        *root = nullptr;
        if (!host_) return kElementNotAvailable;
        *root = this;
        AddRef();
        return S_OK;
    }

    // IRawElementProviderFragmentRoot
    HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double, double, IRawElementProviderFragment** found) override
    {
        if (!found) return E_POINTER;
        *found = nullptr;
        if (!host_) return kElementNotAvailable;
        *found = this;
        AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** found) override
    {
        if (!found) return E_POINTER;
        *found = nullptr; // no element inside has the focus of its own
        return host_ ? S_OK : kElementNotAvailable;
    }

    // IValueProvider: the text's start, as MSAA's value; a new value
    // replaces the text, as the user's edit.
    HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) override
    {
        if (!host_) return kElementNotAvailable;
        return setValue(host_->accessModel(), value ? std::wstring_view(value) : std::wstring_view());
    }
    HRESULT STDMETHODCALLTYPE get_Value(BSTR* value) override
    {
        if (!value) return E_POINTER;
        *value = nullptr;
        if (!host_) return kElementNotAvailable;
        *value = valueOf(host_->accessModel().content());
        return *value ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* readOnly) override
    {
        if (!readOnly) return E_POINTER;
        *readOnly = FALSE;
        return host_ ? S_OK : kElementNotAvailable;
    }

    // ITextProvider
    HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** ranges) override;
    HRESULT STDMETHODCALLTYPE GetVisibleRanges(SAFEARRAY** ranges) override;
    HRESULT STDMETHODCALLTYPE RangeFromChild(IRawElementProviderSimple*, ITextRangeProvider** range) override
    {
        if (!range) return E_POINTER;
        *range = nullptr;
        return host_ ? E_INVALIDARG : kElementNotAvailable; // it has no children
    }
    HRESULT STDMETHODCALLTYPE RangeFromPoint(UiaPoint point, ITextRangeProvider** range) override;
    HRESULT STDMETHODCALLTYPE get_DocumentRange(ITextRangeProvider** range) override;
    HRESULT STDMETHODCALLTYPE get_SupportedTextSelection(SupportedTextSelection* selection) override
    {
        if (!selection) return E_POINTER;
        *selection = SupportedTextSelection_Single;
        return host_ ? S_OK : kElementNotAvailable;
    }

private:
    ~AutomationProvider() = default;
    HRESULT oneRange(Pos from, Pos to, SAFEARRAY** ranges);

    PaneAccessHost* host_;
    LONG refs_ = 1;
};

class TextRange final : public ITextRangeProvider {
public:
    TextRange(AutomationProvider* owner, Pos start, Pos end) : owner_(owner), start_(start), end_(end)
    {
        owner_->AddRef();
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (sameGuid(riid, kIID_IUnknown) || sameGuid(riid, kIID_ITextRangeProvider) || sameGuid(riid, kIID_PaneRange))
            *out = static_cast<ITextRangeProvider*>(this);
        else return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE Clone(ITextRangeProvider** clone) override
    {
        if (!clone) return E_POINTER;
        *clone = nullptr;
        if (!settle()) return kElementNotAvailable;
        *clone = new (std::nothrow) TextRange(owner_, start_, end_);
        return *clone ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE Compare(ITextRangeProvider* range, BOOL* same) override
    {
        if (!same) return E_POINTER;
        *same = FALSE;
        if (!settle()) return kElementNotAvailable;
        TextRange* other = ours(range);
        if (!other) return E_INVALIDARG;
        other->settle();
        *same = start_ == other->start_ && end_ == other->end_;
        other->Release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CompareEndpoints(TextPatternRangeEndpoint endpoint, ITextRangeProvider* target,
                                               TextPatternRangeEndpoint targetEndpoint, int* order) override
    {
        if (!order) return E_POINTER;
        *order = 0;
        if (!settle()) return kElementNotAvailable;
        TextRange* other = ours(target);
        if (!other) return E_INVALIDARG;
        other->settle();
        const Pos a = endpoint == TextPatternRangeEndpoint_Start ? start_ : end_;
        const Pos b = targetEndpoint == TextPatternRangeEndpoint_Start ? other->start_ : other->end_;
        other->Release();
        *order = a < b ? -1 : b < a ? 1 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ExpandToEnclosingUnit(TextUnit unit) override
    {
        if (!settle()) return kElementNotAvailable;
        Unit u{};
        if (!unitOf(unit, &u)) return E_INVALIDARG;
        units().enclose(u, start_, &start_, &end_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FindAttribute(int, VARIANT, BOOL, ITextRangeProvider** found) override
    {
        if (found) *found = nullptr;
        return E_NOTIMPL;
    }
    // The first (or last) place in the range where the text stands, as a
    // range; none when it is not there. The range's text is read whole.
    HRESULT STDMETHODCALLTYPE FindText(BSTR text, BOOL backward, BOOL ignoreCase, ITextRangeProvider** found) override
    {
        if (!found) return E_POINTER;
        *found = nullptr;
        if (!settle()) return kElementNotAvailable;
        std::wstring wanted(text ? text : L"", text ? SysStringLen(text) : 0);
        if (wanted.empty()) return E_INVALIDARG;
        try {
            const PaneText& content = model().content();
            std::wstring within = wideBetween(content, start_, end_);
            if (ignoreCase) {
                CharLowerBuffW(within.data(), static_cast<DWORD>(within.size()));
                CharLowerBuffW(wanted.data(), static_cast<DWORD>(wanted.size()));
            }
            const std::size_t at = backward ? within.rfind(wanted) : within.find(wanted);
            if (at == std::wstring::npos) return S_OK;
            const std::int64_t base = utf16OffsetIn(content, start_);
            Utf16Walk walk(content);
            std::int64_t unused = 0;
            const Pos from = walk.floor(base + static_cast<std::int64_t>(at), &unused);
            const Pos to = walk.ceil(base + static_cast<std::int64_t>(at + wanted.size()), &unused);
            *found = new (std::nothrow) TextRange(owner_, from, to);
            return *found ? S_OK : E_OUTOFMEMORY;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT STDMETHODCALLTYPE GetAttributeValue(int attributeId, VARIANT* value) override
    {
        if (!value) return E_POINTER;
        VariantInit(value);
        if (!settle()) return kElementNotAvailable;
        if (attributeId == kIsReadOnlyAttributeId) {
            value->vt = VT_BOOL;
            value->boolVal = VARIANT_FALSE;
            return S_OK;
        }
        // Any other attribute is not one this text has.
        if (Uia().getReservedNotSupportedValue) {
            IUnknown* notSupported = nullptr;
            if (SUCCEEDED(Uia().getReservedNotSupportedValue(&notSupported)) && notSupported) {
                value->vt = VT_UNKNOWN;
                value->punkVal = notSupported;
            }
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBoundingRectangles(SAFEARRAY** rectangles) override
    {
        if (!rectangles) return E_POINTER;
        *rectangles = nullptr;
        if (!settle()) return kElementNotAvailable;
        const std::vector<RECT> rows = owner_->host()->accessRangeRects(start_, end_);
        SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(rows.size() * 4));
        if (!array) return E_OUTOFMEMORY;
        LONG i = 0;
        for (const RECT& r : rows) {
            const double values[4] = {static_cast<double>(r.left), static_cast<double>(r.top),
                                      static_cast<double>(r.right - r.left), static_cast<double>(r.bottom - r.top)};
            for (double v : values) {
                SafeArrayPutElement(array, &i, &v);
                ++i;
            }
        }
        *rectangles = array;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetEnclosingElement(IRawElementProviderSimple** element) override
    {
        if (!element) return E_POINTER;
        *element = nullptr;
        if (!settle()) return kElementNotAvailable;
        *element = owner_->simple();
        owner_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetText(int maxLength, BSTR* text) override
    {
        if (!text) return E_POINTER;
        *text = nullptr;
        if (!settle()) return kElementNotAvailable;
        if (maxLength < -1) return E_INVALIDARG;
        *text = textBetween(model().content(), start_, end_, maxLength);
        return *text ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE Move(TextUnit unit, int count, int* moved) override
    {
        if (!moved) return E_POINTER;
        *moved = 0;
        if (!settle()) return kElementNotAvailable;
        Unit u{};
        if (!unitOf(unit, &u)) return E_INVALIDARG;
        if (count == 0) return S_OK;
        const Units units = this->units();
        const Pos last = units.end();
        const bool degenerate = start_ == end_;
        Pos at = degenerate ? start_ : units.floor(u, start_);
        int done = 0;
        if (count > 0) {
            while (done < count && at < last) {
                const Pos next = units.next(u, at);
                // A range that is a unit moves onto whole units only: none
                // starts at the end, but for the empty last line.
                const bool byLines = u == Unit::Line || u == Unit::Row;
                if (!degenerate && next == last && !(byLines && last.byte == 0)) break;
                at = next;
                ++done;
            }
        } else {
            while (done > count && Pos{} < at) {
                at = units.previous(u, at);
                --done;
            }
        }
        start_ = at;
        end_ = degenerate ? at : at < last ? units.next(u, at) : last;
        *moved = done;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MoveEndpointByUnit(TextPatternRangeEndpoint endpoint, TextUnit unit, int count,
                                                 int* moved) override
    {
        if (!moved) return E_POINTER;
        *moved = 0;
        if (!settle()) return kElementNotAvailable;
        Unit u{};
        if (!unitOf(unit, &u)) return E_INVALIDARG;
        const Units units = this->units();
        Pos at = endpoint == TextPatternRangeEndpoint_Start ? start_ : end_;
        int done = 0;
        while (done < count && at < units.end()) {
            at = units.next(u, at);
            ++done;
        }
        while (done > count && Pos{} < at) {
            at = units.previous(u, at);
            --done;
        }
        setEndpoint(endpoint, at);
        *moved = done;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MoveEndpointByRange(TextPatternRangeEndpoint endpoint, ITextRangeProvider* target,
                                                  TextPatternRangeEndpoint targetEndpoint) override
    {
        if (!settle()) return kElementNotAvailable;
        TextRange* other = ours(target);
        if (!other) return E_INVALIDARG;
        other->settle();
        const Pos at = targetEndpoint == TextPatternRangeEndpoint_Start ? other->start_ : other->end_;
        other->Release();
        setEndpoint(endpoint, at);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Select() override
    {
        if (!settle()) return kElementNotAvailable;
        model().select(start_, end_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddToSelection() override { return host() ? kInvalidOperation : kElementNotAvailable; }
    HRESULT STDMETHODCALLTYPE RemoveFromSelection() override
    {
        return host() ? kInvalidOperation : kElementNotAvailable;
    }
    HRESULT STDMETHODCALLTYPE ScrollIntoView(BOOL alignToTop) override
    {
        if (!settle()) return kElementNotAvailable;
        owner_->host()->accessScrollIntoView(alignToTop ? start_ : end_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetChildren(SAFEARRAY** children) override
    {
        if (!children) return E_POINTER;
        *children = nullptr;
        if (!settle()) return kElementNotAvailable;
        *children = SafeArrayCreateVector(VT_UNKNOWN, 0, 0);
        return *children ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~TextRange() { owner_->Release(); }

    PaneAccessHost* host() const { return owner_->host(); }
    TextPane& model() const { return owner_->host()->accessModel(); }
    Units units() const { return Units(model()); }

    // Brings the endpoints back into the text after edits, in order; false
    // once the pane is gone.
    bool settle()
    {
        if (!host()) return false;
        const PaneText& text = model().content();
        start_ = text.clamp(start_);
        end_ = text.clamp(end_);
        if (end_ < start_) end_ = start_;
        return true;
    }
    void setEndpoint(TextPatternRangeEndpoint endpoint, Pos at)
    {
        if (endpoint == TextPatternRangeEndpoint_Start) {
            start_ = at;
            if (end_ < start_) end_ = start_;
        } else {
            end_ = at;
            if (end_ < start_) start_ = end_;
        }
    }
    // Another range of this same pane, with a reference; none for any other.
    TextRange* ours(ITextRangeProvider* range) const
    {
        if (!range) return nullptr;
        TextRange* other = nullptr;
        if (FAILED(range->QueryInterface(kIID_PaneRange, reinterpret_cast<void**>(&other))) || !other) return nullptr;
        if (other->owner_ != owner_) {
            other->Release();
            return nullptr;
        }
        return other;
    }

    AutomationProvider* owner_;
    Pos start_, end_;
    LONG refs_ = 1;
};

HRESULT AutomationProvider::oneRange(Pos from, Pos to, SAFEARRAY** ranges)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
    if (!array) return E_OUTOFMEMORY;
    TextRange* range = new (std::nothrow) TextRange(this, from, to);
    if (!range) {
        SafeArrayDestroy(array);
        return E_OUTOFMEMORY;
    }
    LONG index = 0;
    const HRESULT put = SafeArrayPutElement(array, &index, static_cast<IUnknown*>(range));
    range->Release();
    if (FAILED(put)) {
        SafeArrayDestroy(array);
        return put;
    }
    *ranges = array;
    return S_OK;
}

HRESULT AutomationProvider::GetSelection(SAFEARRAY** ranges)
{
    if (!ranges) return E_POINTER;
    *ranges = nullptr;
    if (!host_) return kElementNotAvailable;
    const TextPane& model = host_->accessModel();
    // No selection: the caret, as an empty range.
    return oneRange(model.selectionStart(), model.selectionEnd(), ranges);
}

HRESULT AutomationProvider::GetVisibleRanges(SAFEARRAY** ranges)
{
    if (!ranges) return E_POINTER;
    *ranges = nullptr;
    if (!host_) return kElementNotAvailable;
    const RECT r = clientOnScreen(host_->accessWindow());
    Pos from = host_->accessPlaceAt({r.left, r.top});
    Pos to = host_->accessPlaceAt({r.right - 1, r.bottom - 1});
    if (to < from) std::swap(from, to);
    return oneRange(from, to, ranges);
}

HRESULT AutomationProvider::RangeFromPoint(UiaPoint point, ITextRangeProvider** range)
{
    if (!range) return E_POINTER;
    *range = nullptr;
    if (!host_) return kElementNotAvailable;
    const auto toLong = [](double v) {
        return static_cast<LONG>(std::clamp(std::floor(v), double(LONG_MIN), double(LONG_MAX)));
    };
    const Pos at = host_->accessModel().content().clamp(host_->accessPlaceAt({toLong(point.x), toLong(point.y)}));
    *range = new (std::nothrow) TextRange(this, at, at);
    return *range ? S_OK : E_OUTOFMEMORY;
}

HRESULT AutomationProvider::get_DocumentRange(ITextRangeProvider** range)
{
    if (!range) return E_POINTER;
    *range = nullptr;
    if (!host_) return kElementNotAvailable;
    *range = new (std::nothrow) TextRange(this, {}, host_->accessModel().content().end());
    return *range ? S_OK : E_OUTOFMEMORY;
}

// ---- PaneAccess ----

PaneAccess::PaneAccess(PaneAccessHost& host) : host_(host) {}

PaneAccess::~PaneAccess()
{
    if (msaa_) {
        msaa_->disconnect();
        CoDisconnectObject(static_cast<IAccessible*>(msaa_), 0);
        msaa_->Release();
    }
    if (uia_) {
        uia_->disconnect();
        const UiaFunctions& f = Uia();
        if (f.disconnectProvider) f.disconnectProvider(uia_->simple());
        // The system forgets the window's provider, while the window is there.
        HWND window = host_.accessWindow();
        if (f.returnRawElementProvider && window && IsWindow(window)) f.returnRawElementProvider(window, 0, 0, nullptr);
        uia_->Release();
    }
    if (comStarted_) CoUninitialize();
}

void PaneAccess::ensureCom()
{
    if (comStarted_) return;
    // Handing an object to another process goes through COM on this thread.
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    comStarted_ = hr == S_OK || hr == S_FALSE;
}

IRawElementProviderSimple* PaneAccess::automationProvider()
{
    if (!Uia().available()) return nullptr;
    if (!uia_) uia_ = new (std::nothrow) AutomationProvider(&host_);
    if (!uia_) return nullptr;
    uia_->AddRef();
    return uia_->simple();
}

bool PaneAccess::handleGetObject(WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    const auto id = static_cast<LONG>(static_cast<DWORD>(lParam));
    if (id == OBJID_CLIENT) {
        ensureCom();
        if (!msaa_) msaa_ = new (std::nothrow) AccessibleObject(&host_);
        if (!msaa_) return false;
        result = LresultFromObject(kIID_IAccessible, wParam, static_cast<IAccessible*>(msaa_));
        return true;
    }
    if (id == kRootObjectId && Uia().available()) {
        ensureCom();
        if (!uia_) uia_ = new (std::nothrow) AutomationProvider(&host_);
        if (!uia_) return false;
        result = Uia().returnRawElementProvider(host_.accessWindow(), wParam, lParam, uia_->simple());
        return true;
    }
    return false;
}

namespace {

void raise(AutomationProvider* provider, int eventId)
{
    const UiaFunctions& f = Uia();
    if (!provider || !f.raiseAutomationEvent) return;
    if (f.clientsAreListening && !f.clientsAreListening()) return;
    f.raiseAutomationEvent(provider->simple(), eventId);
}

} // namespace

void PaneAccess::notifyFocus()
{
    NotifyWinEvent(EVENT_OBJECT_FOCUS, host_.accessWindow(), OBJID_CLIENT, CHILDID_SELF);
    raise(uia_, kAutomationFocusChangedEventId);
}

void PaneAccess::notifyTextChanged()
{
    NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, host_.accessWindow(), OBJID_CLIENT, CHILDID_SELF);
    raise(uia_, kTextChangedEventId);
}

void PaneAccess::notifyCaretMoved()
{
    NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, host_.accessWindow(), OBJID_CARET, CHILDID_SELF);
    raise(uia_, kTextSelectionChangedEventId);
}

} // namespace velmoor::win32
