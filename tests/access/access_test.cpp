// Tests of a text pane's accessibility on Windows, under Wine: the MSAA object
// and the UI Automation provider of a pane, on a plain window whose pane
// model has a view of the test's own (cells of 8 by 16 pixels, one row per
// line). MSAA is read in-process and, through the system's oleacc, by the
// client program from another process; UI Automation's name and control type
// through the flat client functions, its Text pattern by calling the
// provider's interfaces in-process.
#include "pane_access.h"
#include "uia_interfaces.h"
#include "velmoor/pane/text_pane.h"
#include "velmoor/pane/utf16.h"

#include <ole2.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

using namespace velmoor;
using namespace velmoor::win32;
using namespace velmoor::win32::uia;
using Pos = PaneText::Pos;

namespace {

constexpr GUID kIID_IAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

constexpr int kLeft = 100, kTop = 120, kWidth = 400, kHeight = 200, kCell = 8, kRow = 16;

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
// A combining mark of U+0300 to U+036F, which joins the character before it.
bool isCombining(std::string_view s, std::size_t i)
{
    if (i + 1 >= s.size()) return false;
    const auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
    return (a == 0xCC && b >= 0x80) || (a == 0xCD && b <= 0xAF);
}
std::size_t nextPoint(std::string_view s, std::size_t i)
{
    ++i;
    while (i < s.size() && isContinuation(s[i])) ++i;
    return i;
}
std::size_t previousPoint(std::string_view s, std::size_t i)
{
    --i;
    while (i > 0 && isContinuation(s[i])) --i;
    return i;
}

// The pane's view for the tests: a character (with its combining marks) is
// one cell. Graphemes and words are the pane core's.
class GridView final : public PaneView {
public:
    TextPane* pane = nullptr;
    const PaneText& text() const { return pane->content(); }

    int column(std::int64_t piece, std::size_t byte) const
    {
        const std::string_view s = text().piece(piece);
        int n = 0;
        for (std::size_t i = 0; i < byte && i < s.size(); i = nextPoint(s, i))
            if (!isCombining(s, i)) ++n;
        return n;
    }
    std::size_t byteOfColumn(std::int64_t piece, int col) const
    {
        const std::string_view s = text().piece(piece);
        int n = 0;
        for (std::size_t i = 0; i < s.size(); i = nextPoint(s, i)) {
            if (isCombining(s, i)) continue;
            if (n == col) return i;
            ++n;
        }
        return s.size();
    }

    // Rows of this many columns where the pane wraps; 0: a line is one row.
    int wrapColumns = 0;
    int columns(std::int64_t piece) const { return column(piece, text().piece(piece).size()); }
    int wrap() const { return wrapColumns > 0 && pane->wordWrap() ? wrapColumns : 0; }

    bool isRightToLeft(std::int64_t) const override { return false; }
    int rowCount(std::int64_t piece) const override
    {
        return wrap() ? std::max(1, (columns(piece) + wrap() - 1) / wrap()) : 1;
    }
    int rowOf(Pos at) const override
    {
        return wrap() ? std::min(column(at.piece, at.byte) / wrap(), rowCount(at.piece) - 1) : 0;
    }
    Pos rowStart(Pos at) const override { return {at.piece, byteOfColumn(at.piece, rowOf(at) * wrap())}; }
    Pos rowEnd(Pos at) const override
    {
        const int row = rowOf(at);
        if (row + 1 < rowCount(at.piece)) return {at.piece, byteOfColumn(at.piece, (row + 1) * wrap())};
        return {at.piece, text().piece(at.piece).size()};
    }
    double xOf(Pos at) const override { return (column(at.piece, at.byte) - rowOf(at) * wrap()) * kCell; }
    Pos placeInRow(std::int64_t piece, int row, double x) const override
    {
        return {piece, byteOfColumn(piece, row * wrap() + static_cast<int>(std::lround(x / kCell)))};
    }
    int pageView(bool) override { return 0; }
    void onProgramChanging() override {}
    void onTextReplaced() override {}
    void onCatchUpLater() override {}
    void onCatchUp(bool) override {}
    void onEdited(const PaneEdit&) override {}
    void onCaretMoved() override {}
    void onWordWrapChanged() override {}
};

// A reference that releases what it holds.
template <typename T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* p) : p_(p) {}
    Ref(Ref&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    Ref& operator=(Ref&& other) noexcept
    {
        std::swap(p_, other.p_);
        return *this;
    }
    ~Ref() { reset(); }
    void reset()
    {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T** out()
    {
        reset();
        return &p_;
    }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

const wchar_t kPaneClass[] = L"VelmoorAccessTestPane";

// The top-level window the panes of all tests lie in, its client area at
// kLeft, kTop; made once, since destroying a shown top-level window under
// Wine on a bare X server takes seconds.
HWND frame()
{
    static HWND made = [] {
        WNDCLASSW c{};
        c.lpfnWndProc = DefWindowProcW;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"VelmoorAccessTestFrame";
        RegisterClassW(&c);
        return CreateWindowExW(0, c.lpszClassName, L"Velmoor access tests", WS_POPUP | WS_VISIBLE, kLeft, kTop, kWidth,
                               kHeight, nullptr, nullptr, c.hInstance, nullptr);
    }();
    return made;
}

// A pane as the window's code hosts one: a visible window at a known place,
// its model, and its PaneAccess answering WM_GETOBJECT.
class FakePane final : public PaneAccessHost {
public:
    GridView view;
    TextPane model{view};
    HWND window = nullptr;
    std::unique_ptr<PaneAccess> access;
    std::optional<Pos> scrolledTo;

    FakePane()
    {
        view.pane = &model;
        static const ATOM registered = [] {
            WNDCLASSW c{};
            c.lpfnWndProc = procedure;
            c.hInstance = GetModuleHandleW(nullptr);
            c.lpszClassName = kPaneClass;
            c.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
            return RegisterClassW(&c);
        }();
        (void)registered;
        window = CreateWindowExW(0, kPaneClass, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, kWidth, kHeight, frame(),
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        access = std::make_unique<PaneAccess>(*this);
    }
    ~FakePane() override
    {
        access.reset();
        DestroyWindow(window);
    }

    void setText(std::string_view utf8) { model.replace({}, model.content().end(), utf8); }
    std::int64_t offset(Pos at) const { return utf16OffsetIn(model.content(), at, 2); }
    Pos place(std::int64_t offset) const { return positionAtUtf16In(model.content(), offset, 2); }

    // PaneAccessHost
    HWND accessWindow() const override { return window; }
    TextPane& accessModel() override { return model; }
    std::wstring accessName() const override { return L"Source lines"; }
    std::vector<RECT> accessRangeRects(Pos from, Pos to) const override
    {
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        std::vector<RECT> rows;
        for (std::int64_t p = from.piece; p <= to.piece && p < kHeight / kRow; ++p) {
            const int a = p == from.piece ? view.column(p, from.byte) : 0;
            // A line break takes the cell after its line's end.
            const int b = p == to.piece ? view.column(p, to.byte) : view.column(p, model.content().piece(p).size()) + 1;
            rows.push_back({origin.x + a * kCell, origin.y + static_cast<LONG>(p) * kRow, origin.x + b * kCell,
                            origin.y + static_cast<LONG>(p + 1) * kRow});
        }
        return rows;
    }
    Pos accessPlaceAt(POINT screen) const override
    {
        ScreenToClient(window, &screen);
        const std::int64_t last = model.content().pieceCount() - 1;
        const std::int64_t piece = std::clamp<std::int64_t>(screen.y < 0 ? 0 : screen.y / kRow, 0, last);
        const int col = std::max(0, static_cast<int>(std::lround(double(screen.x) / kCell)));
        return {piece, view.byteOfColumn(piece, col)};
    }
    void accessScrollIntoView(Pos at) override { scrolledTo = at; }

private:
    static LRESULT CALLBACK procedure(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<FakePane*>(GetWindowLongPtrW(w, GWLP_USERDATA));
        if (message == WM_GETOBJECT && self && self->access) {
            LRESULT result = 0;
            if (self->access->handleGetObject(wParam, lParam, result)) return result;
        }
        return DefWindowProcW(w, message, wParam, lParam);
    }
};

class Com {
public:
    Com() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~Com() { CoUninitialize(); }
};

// Handles this thread's messages until none waits.
void pump()
{
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// Handles this thread's messages until done() holds, looking again whenever
// a message comes and every few milliseconds; no time limit of its own.
template <class F>
void pumpUntil(F&& done)
{
    for (pump(); !done(); pump()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
}

VARIANT self()
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = CHILDID_SELF;
    return v;
}

std::wstring taken(BSTR s)
{
    std::wstring out(s ? s : L"", s ? SysStringLen(s) : 0);
    SysFreeString(s);
    return out;
}

// The pane's text in the tests, with its UTF-16 form (CR LF, the emoji two
// units) to read expected texts from: offsets 0-6 "ab  cd", 6-8 a line
// break, 8-10 the empty line's break, 10 x, 11-13 e and its accent (one
// grapheme), 13 a blank, 14-16 the emoji, 16 y; 17 is the end.
constexpr std::string_view kMixed = "ab  cd\r\n\r\nxe\xCC\x81 \xF0\x9F\x98\x80y";
constexpr std::wstring_view kMixedWide = L"ab  cd\r\n\r\nxe\u0301 \U0001F600y";
constexpr std::string_view kTrailing = "ab\r\n";
constexpr std::string_view kRows = "abcdefghij\r\nxy";
constexpr std::wstring_view kRowsWide = L"abcdefghij\r\nxy";
constexpr std::wstring_view kTrailingWide = L"ab\r\n";

// ---- MSAA ----

class Msaa : public ::testing::Test {
protected:
    Com com;
    FakePane pane;

    Ref<IAccessible> object()
    {
        Ref<IAccessible> a;
        EXPECT_EQ(AccessibleObjectFromWindow(pane.window, static_cast<DWORD>(OBJID_CLIENT), kIID_IAccessible,
                                             reinterpret_cast<void**>(a.out())),
                  S_OK);
        return a;
    }
    std::wstring value(IAccessible* a)
    {
        BSTR s = nullptr;
        EXPECT_EQ(a->get_accValue(self(), &s), S_OK);
        return taken(s);
    }
};

TEST_F(Msaa, RoleNameValueStateLocation)
{
    pane.setText(kMixed);
    Ref<IAccessible> a = object();
    ASSERT_TRUE(a);
    VARIANT v;
    VariantInit(&v);
    ASSERT_EQ(a->get_accRole(self(), &v), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, ROLE_SYSTEM_TEXT);
    BSTR s = nullptr;
    ASSERT_EQ(a->get_accName(self(), &s), S_OK);
    EXPECT_EQ(taken(s), L"Source lines");
    EXPECT_EQ(value(a.get()), kMixedWide);

    SetFocus(nullptr);
    ASSERT_EQ(a->get_accState(self(), &v), S_OK);
    EXPECT_EQ(v.lVal, STATE_SYSTEM_FOCUSABLE);
    SetForegroundWindow(pane.window);
    SetFocus(pane.window);
    if (GetFocus() == pane.window) {
        ASSERT_EQ(a->get_accState(self(), &v), S_OK);
        EXPECT_EQ(v.lVal, STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED);
        ASSERT_EQ(a->get_accFocus(&v), S_OK);
        EXPECT_EQ(v.vt, VT_I4);
        EXPECT_EQ(v.lVal, CHILDID_SELF);
    }

    long x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(a->accLocation(&x, &y, &w, &h, self()), S_OK);
    EXPECT_EQ(std::vector<long>({x, y, w, h}), std::vector<long>({kLeft, kTop, kWidth, kHeight}));

    // A text box: no children, nothing to navigate to inside it, the point
    // inside it is itself, its parent is its window.
    long children = -1;
    EXPECT_EQ(a->get_accChildCount(&children), S_OK);
    EXPECT_EQ(children, 0);
    EXPECT_EQ(a->accNavigate(NAVDIR_FIRSTCHILD, self(), &v), S_FALSE);
    EXPECT_EQ(v.vt, VT_EMPTY);
    ASSERT_EQ(a->accHitTest(kLeft + 5, kTop + 5, &v), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, CHILDID_SELF);
    EXPECT_EQ(a->accHitTest(kLeft + kWidth + 5, kTop, &v), S_FALSE);
    EXPECT_EQ(v.vt, VT_EMPTY);
    Ref<IDispatch> parent;
    ASSERT_EQ(a->get_accParent(parent.out()), S_OK);
    ASSERT_TRUE(parent);
    // (Wine's window object tells no role: it is known by its window.)
    Ref<IOleWindow> window;
    ASSERT_EQ(parent->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(window.out())), S_OK);
    HWND parentWindow = nullptr;
    EXPECT_EQ(window->GetWindow(&parentWindow), S_OK);
    EXPECT_EQ(parentWindow, pane.window);
    HWND named = nullptr;
    EXPECT_EQ(WindowFromAccessibleObject(a.get(), &named), S_OK);
    EXPECT_EQ(named, pane.window);

    // A child id the object does not have.
    VARIANT other = self();
    other.lVal = 3;
    EXPECT_EQ(a->get_accRole(other, &v), E_INVALIDARG);
}

// The value hands over the text's start, cut before a character that does
// not fit whole; the text itself is never cut.
TEST_F(Msaa, ValueIsBounded)
{
    const auto n = static_cast<std::size_t>(PaneAccess::kValueUnits);
    Ref<IAccessible> a = object();
    ASSERT_TRUE(a);
    pane.setText(std::string(n + 10, 'x'));
    EXPECT_EQ(value(a.get()), std::wstring(n, L'x'));
    pane.setText(std::string(n - 1, 'x') + "\xF0\x9F\x98\x80" + "tail");
    EXPECT_EQ(value(a.get()), std::wstring(n - 1, L'x'));
    pane.setText(std::string(n - 1, 'x') + "\r\nnext");
    EXPECT_EQ(value(a.get()), std::wstring(n - 1, L'x'));
    pane.setText(std::string(n - 2, 'x') + "\r\nnext");
    EXPECT_EQ(value(a.get()), std::wstring(n - 2, L'x') + L"\r\n");
    EXPECT_EQ(pane.model.content().pieceBytes(), n - 2 + 4);
}

TEST_F(Msaa, SettingTheValueIsAnEditThatUndoes)
{
    pane.setText("old");
    Ref<IAccessible> a = object();
    ASSERT_TRUE(a);
    BSTR s = SysAllocString(L"new\r\ntext");
    EXPECT_EQ(a->put_accValue(self(), s), S_OK);
    SysFreeString(s);
    EXPECT_EQ(pane.model.content().text(), "new\r\ntext");
    pane.model.undo();
    EXPECT_EQ(pane.model.content().text(), "old");
}

// What a client still holds once the pane is gone answers, without reaching
// the pane.
TEST_F(Msaa, ObjectsOutliveThePane)
{
    Ref<IAccessible> a = object();
    ASSERT_TRUE(a);
    Ref<ITextRangeProvider> range;
    if (Ref<IRawElementProviderSimple> provider{pane.access->automationProvider()}) {
        Ref<IUnknown> pattern;
        ASSERT_EQ(provider->GetPatternProvider(kTextPatternId, pattern.out()), S_OK);
        Ref<ITextProvider> text;
        ASSERT_EQ(pattern->QueryInterface(kIID_ITextProvider, reinterpret_cast<void**>(text.out())), S_OK);
        ASSERT_EQ(text->get_DocumentRange(range.out()), S_OK);
    }
    pane.access.reset();
    VARIANT v;
    VariantInit(&v);
    EXPECT_FALSE(SUCCEEDED(a->get_accRole(self(), &v)));
    BSTR s = nullptr;
    EXPECT_FALSE(SUCCEEDED(a->get_accValue(self(), &s)));
    EXPECT_EQ(s, nullptr);
    if (range) {
        EXPECT_EQ(range->GetText(-1, &s), kElementNotAvailable);
        int moved = 0;
        EXPECT_EQ(range->Move(TextUnit_Word, 1, &moved), kElementNotAvailable);
    }
}

// The notices reach a listener through the system's WinEvents: focus and
// value change of the client object, the caret's move as the caret's.
TEST_F(Msaa, NoticesAreWinEvents)
{
    struct Seen {
        DWORD event;
        HWND window;
        LONG object;
        bool operator==(const Seen&) const = default;
    };
    static std::vector<Seen> seen;
    seen.clear();
    HWINEVENTHOOK hook = SetWinEventHook(
        EVENT_OBJECT_FOCUS, EVENT_OBJECT_VALUECHANGE, nullptr,
        [](HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
            if (child == CHILDID_SELF) seen.push_back({event, window, object});
        },
        GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    // With a UI Automation provider made, its events go out too.
    Ref<IRawElementProviderSimple> provider{pane.access->automationProvider()};
    pump();
    seen.clear();
    pane.access->notifyFocus();
    pane.access->notifyTextChanged();
    pane.access->notifyCaretMoved();
    pumpUntil([&] {
        std::size_t ours = 0;
        for (const Seen& s : seen) ours += s.window == pane.window;
        return ours >= 3;
    });
    UnhookWinEvent(hook);
    std::vector<Seen> ours;
    for (const Seen& s : seen)
        if (s.window == pane.window) ours.push_back(s);
    const std::vector<Seen> want = {{EVENT_OBJECT_FOCUS, pane.window, OBJID_CLIENT},
                                    {EVENT_OBJECT_VALUECHANGE, pane.window, OBJID_CLIENT},
                                    {EVENT_OBJECT_LOCATIONCHANGE, pane.window, OBJID_CARET}};
    EXPECT_TRUE(ours == want) << ours.size() << " notices of the pane";
}

// From another process, through the system's oleacc, as a screen reader
// reads it: the client program prints what it read.
TEST_F(Msaa, ReadFromAnotherProcess)
{
    pane.setText("ab\r\nc\xC3\xA9");
    SetForegroundWindow(pane.window);
    SetFocus(pane.window);
    const bool focused = GetFocus() == pane.window;

    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring client(path, length);
    client = client.substr(0, client.find_last_of(L"\\/") + 1) + L"velmoor-msaa-client.exe";
    std::wstring command = L"\"" + client + L"\" " + std::to_wstring(reinterpret_cast<std::uintptr_t>(pane.window));

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = writeEnd;
    start.hStdError = writeEnd;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    // Wine now and then fails to start a process while others start
    // (ERROR_INTERNAL_ERROR); the client never ran then, so it is started again.
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        started = CreateProcessW(client.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                                 &process) != FALSE;
        if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
        if (!started) Sleep(200);
    }
    ASSERT_TRUE(started) << "starting " << GetLastError();
    CloseHandle(writeEnd);

    // The client's calls come to this thread's apartment: it keeps pumping,
    // and reads the client's output as it comes.
    std::string out;
    for (;;) {
        DWORD available = 0;
        while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            char buffer[4096];
            DWORD got = 0;
            if (!ReadFile(readEnd, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) || got == 0) break;
            out.append(buffer, got);
        }
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) break;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 10, QS_ALLINPUT);
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(readEnd);

    EXPECT_EQ(code, 0u) << out;
    const std::string want = std::string("role 42\n") + "name Source lines\n" + "value ab\\r\\nc\xC3\xA9\n" +
                             (focused ? "state focused focusable\n" : "state focusable\n") +
                             "location 100,120,400,200\n" + "children 0\n" + "navigate first S_FALSE\n" +
                             "parent window same\n" + "hit self\n" + "hit none\n" + "window same\n";
    EXPECT_EQ(out, want);
}

// ---- UI Automation ----

class Automation : public ::testing::Test {
protected:
    Com com;
    FakePane pane;
    Ref<IRawElementProviderSimple> provider;
    Ref<ITextProvider> text;

    void SetUp() override
    {
        *provider.out() = pane.access->automationProvider();
        if (!provider) GTEST_SKIP() << "no UI Automation on this system";
        Ref<IUnknown> pattern;
        ASSERT_EQ(provider->GetPatternProvider(kTextPatternId, pattern.out()), S_OK);
        ASSERT_TRUE(pattern);
        ASSERT_EQ(pattern->QueryInterface(kIID_ITextProvider, reinterpret_cast<void**>(text.out())), S_OK);
    }

    // A range from one UTF-16 offset to another, as the selection gives it.
    Ref<ITextRangeProvider> range(std::int64_t from, std::int64_t to)
    {
        pane.model.select(pane.place(from), pane.place(to));
        return selection();
    }
    Ref<ITextRangeProvider> selection()
    {
        SAFEARRAY* array = nullptr;
        EXPECT_EQ(text->GetSelection(&array), S_OK);
        return only(array);
    }
    // The one range of an array of ranges, which it frees.
    static Ref<ITextRangeProvider> only(SAFEARRAY* array)
    {
        Ref<ITextRangeProvider> r;
        if (!array) return r;
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(array, 1, &lower);
        SafeArrayGetUBound(array, 1, &upper);
        EXPECT_EQ(upper - lower + 1, 1);
        IUnknown* first = nullptr;
        if (upper >= lower && SUCCEEDED(SafeArrayGetElement(array, &lower, &first)) && first) {
            first->QueryInterface(kIID_ITextRangeProvider, reinterpret_cast<void**>(r.out()));
            first->Release();
        }
        SafeArrayDestroy(array);
        return r;
    }
    // Where a range lies, read back through its Select.
    std::pair<std::int64_t, std::int64_t> span(ITextRangeProvider* r)
    {
        EXPECT_EQ(r->Select(), S_OK);
        return {pane.offset(pane.model.selectionStart()), pane.offset(pane.model.selectionEnd())};
    }
    std::wstring textOf(ITextRangeProvider* r, int maxLength = -1)
    {
        BSTR s = nullptr;
        EXPECT_EQ(r->GetText(maxLength, &s), S_OK);
        return taken(s);
    }
};

// UI Automation asks a provider on a thread of its own: the focused pane
// says it has the keyboard focus there too, as its MSAA object says.
TEST_F(Automation, TheFocusedPaneHasTheKeyboardFocusWhicheverThreadAsks)
{
    SetForegroundWindow(GetParent(pane.window));
    SetFocus(pane.window);
    ASSERT_EQ(GetFocus(), pane.window) << "the pane did not take the focus";
    auto askedElsewhere = [&] {
        VARIANT v;
        VariantInit(&v);
        HRESULT hr = E_FAIL;
        std::thread other([&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            hr = provider->GetPropertyValue(kHasKeyboardFocusPropertyId, &v);
            CoUninitialize();
        });
        other.join();
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(v.vt, VT_BOOL);
        return v.boolVal == VARIANT_TRUE;
    };
    EXPECT_TRUE(askedElsewhere());
    SetFocus(nullptr);
    EXPECT_FALSE(askedElsewhere());
}

TEST_F(Automation, PropertiesOfTheElement)
{
    VARIANT v;
    VariantInit(&v);
    ASSERT_EQ(provider->GetPropertyValue(kControlTypePropertyId, &v), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, kEditControlTypeId);
    ASSERT_EQ(provider->GetPropertyValue(kNamePropertyId, &v), S_OK);
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(taken(v.bstrVal), L"Source lines");
    ASSERT_EQ(provider->GetPropertyValue(kIsKeyboardFocusablePropertyId, &v), S_OK);
    EXPECT_EQ(v.vt, VT_BOOL);
    EXPECT_EQ(v.boolVal, VARIANT_TRUE);
    SetForegroundWindow(pane.window);
    SetFocus(pane.window);
    ASSERT_EQ(provider->GetPropertyValue(kHasKeyboardFocusPropertyId, &v), S_OK);
    EXPECT_EQ(v.boolVal, GetFocus() == pane.window ? VARIANT_TRUE : VARIANT_FALSE);
    SetFocus(nullptr);
    ASSERT_EQ(provider->GetPropertyValue(kHasKeyboardFocusPropertyId, &v), S_OK);
    EXPECT_EQ(v.boolVal, VARIANT_FALSE);

    // The Value pattern: the text, and a new text as the user's edit.
    pane.setText("ab\r\nc");
    ASSERT_EQ(provider->GetPropertyValue(kValueValuePropertyId, &v), S_OK);
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(taken(v.bstrVal), L"ab\r\nc");
    Ref<IUnknown> pattern;
    ASSERT_EQ(provider->GetPatternProvider(kValuePatternId, pattern.out()), S_OK);
    Ref<IValueProvider> value;
    ASSERT_EQ(pattern->QueryInterface(kIID_IValueProvider, reinterpret_cast<void**>(value.out())), S_OK);
    ASSERT_EQ(value->SetValue(L"new\r\ntext"), S_OK);
    EXPECT_EQ(pane.model.content().text(), "new\r\ntext");
    BSTR s = nullptr;
    ASSERT_EQ(value->get_Value(&s), S_OK);
    EXPECT_EQ(taken(s), L"new\r\ntext");
    pane.model.undo();
    EXPECT_EQ(pane.model.content().text(), "ab\r\nc");

    Ref<IRawElementProviderFragment> fragment;
    ASSERT_EQ(provider->QueryInterface(kIID_IRawElementProviderFragment, reinterpret_cast<void**>(fragment.out())),
              S_OK);
    UiaRect r{};
    ASSERT_EQ(fragment->get_BoundingRectangle(&r), S_OK);
    EXPECT_EQ(std::vector<double>({r.left, r.top, r.width, r.height}),
              std::vector<double>({kLeft, kTop, kWidth, kHeight}));
}

// The flat client functions reach the provider through the window, as a
// client in another process would.
TEST_F(Automation, ReadThroughTheWindow)
{
    const UiaFunctions& f = Uia();
    if (!f.nodeFromHandle || !f.getPropertyValue || !f.nodeRelease) GTEST_SKIP() << "no UI Automation client";
    HUIANODE node = nullptr;
    ASSERT_EQ(f.nodeFromHandle(pane.window, &node), S_OK);
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(f.getPropertyValue(node, kControlTypePropertyId, &v), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, kEditControlTypeId);
    VariantClear(&v);
    EXPECT_EQ(f.getPropertyValue(node, kNamePropertyId, &v), S_OK);
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(std::wstring(v.bstrVal, SysStringLen(v.bstrVal)), L"Source lines");
    VariantClear(&v);
    f.nodeRelease(node);
}

TEST_F(Automation, DocumentSelectionAndText)
{
    pane.setText(kMixed);
    SupportedTextSelection kind = SupportedTextSelection_None;
    EXPECT_EQ(text->get_SupportedTextSelection(&kind), S_OK);
    EXPECT_EQ(kind, SupportedTextSelection_Single);

    Ref<ITextRangeProvider> document;
    ASSERT_EQ(text->get_DocumentRange(document.out()), S_OK);
    EXPECT_EQ(textOf(document.get()), kMixedWide);
    EXPECT_EQ(textOf(document.get(), 3), L"ab ");
    EXPECT_EQ(textOf(document.get(), 0), L"");
    // A length that would cut the emoji in two stops before it.
    EXPECT_EQ(textOf(document.get(), 15), kMixedWide.substr(0, 14));
    BSTR s = nullptr;
    EXPECT_EQ(document->GetText(-2, &s), E_INVALIDARG);

    // The selection, whichever way it was made; without one, the caret.
    pane.model.select(pane.place(12), pane.place(4));
    Ref<ITextRangeProvider> selected = selection();
    ASSERT_TRUE(selected);
    EXPECT_EQ(textOf(selected.get()), kMixedWide.substr(4, 8));
    pane.model.setCaret(pane.place(6));
    selected.reset();
    Ref<ITextRangeProvider> caret = selection();
    EXPECT_EQ(textOf(caret.get()), L"");
    EXPECT_EQ(span(caret.get()), std::make_pair(std::int64_t{6}, std::int64_t{6}));

    // Select on a range makes it the pane's selection.
    Ref<ITextRangeProvider> word = range(4, 6);
    pane.model.setCaret({});
    ASSERT_EQ(word->Select(), S_OK);
    EXPECT_EQ(pane.offset(pane.model.selectionStart()), 4);
    EXPECT_EQ(pane.offset(pane.model.selectionEnd()), 6);

    // Clones are equal to their originals, and compare by their endpoints.
    Ref<ITextRangeProvider> clone;
    ASSERT_EQ(word->Clone(clone.out()), S_OK);
    BOOL same = FALSE;
    EXPECT_EQ(word->Compare(clone.get(), &same), S_OK);
    EXPECT_TRUE(same);
    EXPECT_EQ(document->Compare(word.get(), &same), S_OK);
    EXPECT_FALSE(same);
    int order = 0;
    EXPECT_EQ(
        document->CompareEndpoints(TextPatternRangeEndpoint_Start, word.get(), TextPatternRangeEndpoint_Start, &order),
        S_OK);
    EXPECT_LT(order, 0);
    EXPECT_EQ(
        document->CompareEndpoints(TextPatternRangeEndpoint_End, word.get(), TextPatternRangeEndpoint_End, &order),
        S_OK);
    EXPECT_GT(order, 0);
    EXPECT_EQ(word->CompareEndpoints(TextPatternRangeEndpoint_End, clone.get(), TextPatternRangeEndpoint_End, &order),
              S_OK);
    EXPECT_EQ(order, 0);
    // MoveEndpointByRange: the word's start to the document's start.
    ASSERT_EQ(
        clone->MoveEndpointByRange(TextPatternRangeEndpoint_Start, document.get(), TextPatternRangeEndpoint_Start),
        S_OK);
    EXPECT_EQ(textOf(clone.get()), L"ab  cd");
    // ... and its end to the document's start pulls its start along.
    ASSERT_EQ(clone->MoveEndpointByRange(TextPatternRangeEndpoint_End, document.get(), TextPatternRangeEndpoint_Start),
              S_OK);
    EXPECT_EQ(span(clone.get()), std::make_pair(std::int64_t{0}, std::int64_t{0}));

    Ref<IRawElementProviderSimple> enclosing;
    ASSERT_EQ(word->GetEnclosingElement(enclosing.out()), S_OK);
    EXPECT_EQ(enclosing.get(), provider.get());

    // A unit there is not, and a range of another pane.
    EXPECT_EQ(word->ExpandToEnclosingUnit(static_cast<TextUnit>(7)), E_INVALIDARG);
    FakePane other;
    Ref<IRawElementProviderSimple> otherProvider{other.access->automationProvider()};
    Ref<IUnknown> otherPattern;
    ASSERT_EQ(otherProvider->GetPatternProvider(kTextPatternId, otherPattern.out()), S_OK);
    Ref<ITextProvider> otherText;
    ASSERT_EQ(otherPattern->QueryInterface(kIID_ITextProvider, reinterpret_cast<void**>(otherText.out())), S_OK);
    Ref<ITextRangeProvider> foreign;
    ASSERT_EQ(otherText->get_DocumentRange(foreign.out()), S_OK);
    EXPECT_EQ(word->Compare(foreign.get(), &same), E_INVALIDARG);
    EXPECT_EQ(word->MoveEndpointByRange(TextPatternRangeEndpoint_Start, foreign.get(), TextPatternRangeEndpoint_Start),
              E_INVALIDARG);
}

// A byte order mark at the text's start (the line model keeps it as text)
// is a character like any other.
TEST_F(Automation, ByteOrderMarkIsText)
{
    pane.setText("\xEF\xBB\xBF* ab");
    Ref<ITextRangeProvider> document;
    ASSERT_EQ(text->get_DocumentRange(document.out()), S_OK);
    EXPECT_EQ(textOf(document.get()), L"\uFEFF* ab");
    Ref<ITextRangeProvider> first = range(0, 0);
    ASSERT_EQ(first->ExpandToEnclosingUnit(TextUnit_Character), S_OK);
    EXPECT_EQ(textOf(first.get()), L"\uFEFF");
}

TEST_F(Automation, FindText)
{
    pane.setText(std::string(kMixed) + "\r\nAB cd");
    const std::wstring wide = std::wstring(kMixedWide) + L"\r\nAB cd";
    Ref<ITextRangeProvider> document;
    ASSERT_EQ(text->get_DocumentRange(document.out()), S_OK);
    struct Find {
        const wchar_t* text;
        BOOL backward, ignoreCase;
        std::int64_t from, to; // -1: not found
    };
    const Find finds[] = {
        {L"cd", FALSE, FALSE, 4, 6},   {L"cd", TRUE, FALSE, 22, 24},         {L"AB", FALSE, FALSE, 19, 21},
        {L"AB", FALSE, TRUE, 0, 2},    {L"d\r\n\r\nx", FALSE, FALSE, 5, 11}, {L"\U0001F600y", FALSE, FALSE, 14, 17},
        {L"zz", FALSE, FALSE, -1, -1},
    };
    for (const Find& f : finds) {
        SCOPED_TRACE(testing::Message() << "finding " << std::wstring(f.text).size() << " units, backward "
                                        << f.backward << ", ignoring case " << f.ignoreCase);
        BSTR s = SysAllocString(f.text);
        Ref<ITextRangeProvider> found;
        EXPECT_EQ(document->FindText(s, f.backward, f.ignoreCase, found.out()), S_OK);
        SysFreeString(s);
        if (f.from < 0) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(textOf(found.get()), wide.substr(f.from, f.to - f.from));
        EXPECT_EQ(span(found.get()), std::make_pair(f.from, f.to));
    }
    // Only within the range.
    Ref<ITextRangeProvider> tail = range(6, 24);
    BSTR s = SysAllocString(L"ab");
    Ref<ITextRangeProvider> found;
    EXPECT_EQ(tail->FindText(s, FALSE, FALSE, found.out()), S_OK);
    EXPECT_FALSE(found);
    SysFreeString(s);
}

TEST_F(Automation, RangeFromPointAndRectangles)
{
    pane.setText(kMixed);
    auto at = [&](LONG x, LONG y) {
        Ref<ITextRangeProvider> r;
        EXPECT_EQ(text->RangeFromPoint({double(x), double(y)}, r.out()), S_OK);
        return span(r.get());
    };
    // Row 2, the fourth cell (x, é, the blank, then the emoji).
    EXPECT_EQ(at(kLeft + 3 * kCell + 1, kTop + 2 * kRow + 3), std::make_pair(std::int64_t{14}, std::int64_t{14}));
    EXPECT_EQ(at(kLeft + 1, kTop + 1), std::make_pair(std::int64_t{0}, std::int64_t{0}));
    // Off the text: the nearest place.
    EXPECT_EQ(at(kLeft + kWidth - 2, kTop + kHeight - 2), std::make_pair(std::int64_t{17}, std::int64_t{17}));

    // One rectangle per row, in screen pixels: left, top, width, height.
    Ref<ITextRangeProvider> r = range(2, 12);
    SAFEARRAY* array = nullptr;
    ASSERT_EQ(r->GetBoundingRectangles(&array), S_OK);
    ASSERT_NE(array, nullptr);
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    std::vector<double> values;
    for (LONG i = lower; i <= upper; ++i) {
        double d = 0;
        SafeArrayGetElement(array, &i, &d);
        values.push_back(d);
    }
    SafeArrayDestroy(array);
    EXPECT_EQ(values, std::vector<double>({116, 120, 40, 16, 100, 136, 8, 16, 100, 152, 16, 16}));

    // What is in view: here, the whole text.
    SAFEARRAY* visible = nullptr;
    ASSERT_EQ(text->GetVisibleRanges(&visible), S_OK);
    Ref<ITextRangeProvider> shown = only(visible);
    ASSERT_TRUE(shown);
    EXPECT_EQ(span(shown.get()), std::make_pair(std::int64_t{0}, std::int64_t{17}));

    ASSERT_EQ(r->ScrollIntoView(TRUE), S_OK);
    ASSERT_TRUE(pane.scrolledTo);
    EXPECT_EQ(pane.offset(*pane.scrolledTo), 2);
    ASSERT_EQ(r->ScrollIntoView(FALSE), S_OK);
    EXPECT_EQ(pane.offset(*pane.scrolledTo), 12);
}

// A range keeps its places through edits; where its text went, it ends up
// at the nearest place still there.
TEST_F(Automation, RangesSurviveEdits)
{
    pane.setText(kMixed);
    Ref<ITextRangeProvider> document;
    ASSERT_EQ(text->get_DocumentRange(document.out()), S_OK);
    Ref<ITextRangeProvider> last = range(14, 17);
    Ref<ITextRangeProvider> first = range(0, 2);
    pane.setText("ab");
    EXPECT_EQ(textOf(document.get()), L"ab");
    EXPECT_EQ(textOf(first.get()), L"ab");
    EXPECT_EQ(textOf(last.get()), L"");
    EXPECT_EQ(span(last.get()), std::make_pair(std::int64_t{2}, std::int64_t{2}));
    int moved = 0;
    ASSERT_EQ(last->Move(TextUnit_Character, -1, &moved), S_OK);
    EXPECT_EQ(moved, -1);
    EXPECT_EQ(span(last.get()), std::make_pair(std::int64_t{1}, std::int64_t{1}));
    pane.setText("");
    EXPECT_EQ(textOf(document.get()), L"");
    ASSERT_EQ(document->ExpandToEnclosingUnit(TextUnit_Line), S_OK);
    EXPECT_EQ(span(document.get()), std::make_pair(std::int64_t{0}, std::int64_t{0}));
}

// ---- moves and units, a table ----

enum class Op { Expand, Move, MoveStart, MoveEnd };

struct UnitCase {
    const char* name;
    std::string_view text;
    std::wstring_view wide;
    std::int64_t from, to; // the range before
    Op op;
    TextUnit unit;
    int count; // for the moves
    int moved;
    std::int64_t wantFrom, wantTo;
    int wrap = 0; // the pane wraps its rows at this many columns
};

void PrintTo(const UnitCase& c, std::ostream* os)
{
    *os << c.name;
}

class Units : public Automation, public ::testing::WithParamInterface<UnitCase> {};

TEST_P(Units, MoveAndExpand)
{
    const UnitCase& c = GetParam();
    pane.view.wrapColumns = c.wrap;
    pane.setText(c.text);
    Ref<ITextRangeProvider> r = range(c.from, c.to);
    ASSERT_TRUE(r);
    int moved = 12345;
    switch (c.op) {
    case Op::Expand:
        ASSERT_EQ(r->ExpandToEnclosingUnit(c.unit), S_OK);
        moved = 0;
        break;
    case Op::Move:
        ASSERT_EQ(r->Move(c.unit, c.count, &moved), S_OK);
        break;
    case Op::MoveStart:
        ASSERT_EQ(r->MoveEndpointByUnit(TextPatternRangeEndpoint_Start, c.unit, c.count, &moved), S_OK);
        break;
    case Op::MoveEnd:
        ASSERT_EQ(r->MoveEndpointByUnit(TextPatternRangeEndpoint_End, c.unit, c.count, &moved), S_OK);
        break;
    }
    EXPECT_EQ(moved, c.moved);
    EXPECT_EQ(textOf(r.get()), c.wide.substr(c.wantFrom, c.wantTo - c.wantFrom));
    EXPECT_EQ(span(r.get()), std::make_pair(c.wantFrom, c.wantTo));
}

constexpr TextUnit kChar = TextUnit_Character, kWord = TextUnit_Word, kLine = TextUnit_Line;

const UnitCase kUnitCases[] = {
    // ExpandToEnclosingUnit
    {"CharacterIsAGrapheme", kMixed, kMixedWide, 11, 11, Op::Expand, kChar, 0, 0, 11, 13},
    {"CharacterFromInsideAGrapheme", kMixed, kMixedWide, 12, 12, Op::Expand, kChar, 0, 0, 11, 13},
    {"CharacterAtALineEndIsTheBreak", kMixed, kMixedWide, 6, 6, Op::Expand, kChar, 0, 0, 6, 8},
    {"CharacterAtTheEndIsTheLast", kMixed, kMixedWide, 17, 17, Op::Expand, kChar, 0, 0, 16, 17},
    {"CharacterOfTheEmoji", kMixed, kMixedWide, 14, 14, Op::Expand, kChar, 0, 0, 14, 16},
    {"WordTakesItsBlanks", kMixed, kMixedWide, 2, 2, Op::Expand, kWord, 0, 0, 0, 4},
    {"WordAtALineEndIsTheBreak", kMixed, kMixedWide, 6, 6, Op::Expand, kWord, 0, 0, 6, 8},
    {"WordAtTheEndIsTheLast", kMixed, kMixedWide, 17, 17, Op::Expand, kWord, 0, 0, 16, 17},
    {"AnEmojiBeforeALetterIsAWordOfItsOwn", kMixed, kMixedWide, 14, 14, Op::Expand, kWord, 0, 0, 14, 16},
    {"LineTakesItsBreak", kMixed, kMixedWide, 3, 3, Op::Expand, kLine, 0, 0, 0, 8},
    {"EmptyLineIsItsBreak", kMixed, kMixedWide, 8, 8, Op::Expand, kLine, 0, 0, 8, 10},
    {"LastLineAtTheEnd", kMixed, kMixedWide, 17, 17, Op::Expand, kLine, 0, 0, 10, 17},
    {"LongerRangeShrinksToItsFirstLine", kMixed, kMixedWide, 3, 12, Op::Expand, kLine, 0, 0, 0, 8},
    {"FormatIsALine", kMixed, kMixedWide, 3, 3, Op::Expand, TextUnit_Format, 0, 0, 0, 8},
    {"ParagraphIsALine", kMixed, kMixedWide, 12, 12, Op::Expand, TextUnit_Paragraph, 0, 0, 10, 17},
    {"PageIsTheDocument", kMixed, kMixedWide, 3, 3, Op::Expand, TextUnit_Page, 0, 0, 0, 17},
    {"Document", kMixed, kMixedWide, 8, 9, Op::Expand, TextUnit_Document, 0, 0, 0, 17},
    {"LineAfterAFinalBreakIsEmpty", kTrailing, kTrailingWide, 4, 4, Op::Expand, kLine, 0, 0, 4, 4},
    {"CharacterAfterAFinalBreak", kTrailing, kTrailingWide, 4, 4, Op::Expand, kChar, 0, 0, 4, 4},
    {"WordAfterAFinalBreak", kTrailing, kTrailingWide, 4, 4, Op::Expand, kWord, 0, 0, 4, 4},
    {"LineBeforeAFinalBreak", kTrailing, kTrailingWide, 1, 1, Op::Expand, kLine, 0, 0, 0, 4},
    {"LineOfNoText", "", L"", 0, 0, Op::Expand, kLine, 0, 0, 0, 0},
    {"CharacterOfNoText", "", L"", 0, 0, Op::Expand, kChar, 0, 0, 0, 0},
    // Move: an empty range moves as a caret, a range as the unit it becomes
    {"CaretByCharacter", kMixed, kMixedWide, 10, 10, Op::Move, kChar, 1, 1, 11, 11},
    {"CaretOverAGrapheme", kMixed, kMixedWide, 10, 10, Op::Move, kChar, 2, 2, 13, 13},
    {"CaretBackOverALineBreak", kMixed, kMixedWide, 8, 8, Op::Move, kChar, -1, -1, 6, 6},
    {"CaretStopsAtTheEnd", kMixed, kMixedWide, 14, 14, Op::Move, kChar, 5, 2, 17, 17},
    {"CaretStopsAtTheStart", kMixed, kMixedWide, 1, 1, Op::Move, kChar, -3, -1, 0, 0},
    {"CaretByWords", kMixed, kMixedWide, 2, 2, Op::Move, kWord, 2, 2, 6, 6},
    {"WordToTheNext", kMixed, kMixedWide, 0, 4, Op::Move, kWord, 1, 1, 4, 6},
    {"WordToThePrevious", kMixed, kMixedWide, 4, 6, Op::Move, kWord, -1, -1, 0, 4},
    {"PartOfAWordBackIsTheWordBefore", kMixed, kMixedWide, 5, 6, Op::Move, kWord, -1, -1, 0, 4},
    {"LastWordGoesNowhere", kMixed, kMixedWide, 16, 17, Op::Move, kWord, 1, 0, 16, 17},
    {"LineToTheNext", kMixed, kMixedWide, 0, 8, Op::Move, kLine, 1, 1, 8, 10},
    {"LineStopsAtTheLastLine", kMixed, kMixedWide, 0, 8, Op::Move, kLine, 5, 2, 10, 17},
    {"CaretToItsLineStart", kMixed, kMixedWide, 12, 12, Op::Move, kLine, -1, -1, 10, 10},
    {"CaretUpALine", kMixed, kMixedWide, 12, 12, Op::Move, kLine, -2, -2, 8, 8},
    {"CaretToTheDocumentEnd", kMixed, kMixedWide, 0, 0, Op::Move, TextUnit_Document, 1, 1, 17, 17},
    {"DocumentGoesNowhere", kMixed, kMixedWide, 0, 17, Op::Move, TextUnit_Document, 1, 0, 0, 17},
    {"LineOntoTheEmptyLastLine", kTrailing, kTrailingWide, 0, 4, Op::Move, kLine, 1, 1, 4, 4},
    {"CharacterOntoTheFinalBreak", kTrailing, kTrailingWide, 1, 2, Op::Move, kChar, 1, 1, 2, 4},
    {"NoMove", kMixed, kMixedWide, 1, 5, Op::Move, kWord, 0, 0, 1, 5},
    // MoveEndpointByUnit
    {"EndByACharacter", kMixed, kMixedWide, 0, 0, Op::MoveEnd, kChar, 1, 1, 0, 1},
    {"EndToTheNextLine", kMixed, kMixedWide, 2, 2, Op::MoveEnd, kLine, 1, 1, 2, 8},
    {"EndOverALineBreakByWord", kMixed, kMixedWide, 0, 6, Op::MoveEnd, kWord, 1, 1, 0, 8},
    {"StartBackAWord", kMixed, kMixedWide, 5, 6, Op::MoveStart, kWord, -1, -1, 4, 6},
    {"StartPushesTheEnd", kMixed, kMixedWide, 0, 1, Op::MoveStart, kChar, 3, 3, 3, 3},
    {"EndPullsTheStart", kMixed, kMixedWide, 2, 6, Op::MoveEnd, kChar, -10, -6, 0, 0},
    {"EndAtTheEndGoesNowhere", kMixed, kMixedWide, 17, 17, Op::MoveEnd, TextUnit_Document, 1, 0, 17, 17},
    {"StartToThePreviousLine", kMixed, kMixedWide, 10, 12, Op::MoveStart, kLine, -1, -1, 8, 12},
    // Where the pane wraps, a line is a row on screen (rows of 4 here:
    // "abcd", "efgh", "ij" and the break, "xy"); a paragraph is a whole line.
    {"RowIsARowOnScreen", kRows, kRowsWide, 5, 5, Op::Expand, kLine, 0, 0, 4, 8, 4},
    {"LastRowTakesTheBreak", kRows, kRowsWide, 9, 9, Op::Expand, kLine, 0, 0, 8, 12, 4},
    {"ParagraphIsTheWholeLine", kRows, kRowsWide, 5, 5, Op::Expand, TextUnit_Paragraph, 0, 0, 0, 12, 4},
    {"RowToTheNext", kRows, kRowsWide, 0, 4, Op::Move, kLine, 1, 1, 4, 8, 4},
    {"RowsOntoTheNextLine", kRows, kRowsWide, 0, 4, Op::Move, kLine, 3, 3, 12, 14, 4},
    {"CaretToItsRowStart", kRows, kRowsWide, 6, 6, Op::Move, kLine, -1, -1, 4, 4, 4},
    {"CaretUpTwoRows", kRows, kRowsWide, 6, 6, Op::Move, kLine, -2, -2, 0, 0, 4},
    {"EndToTheRowsEnd", kRows, kRowsWide, 1, 1, Op::MoveEnd, kLine, 1, 1, 1, 4, 4},
    {"StartBackARowAcrossALine", kRows, kRowsWide, 12, 13, Op::MoveStart, kLine, -1, -1, 8, 13, 4},
};

INSTANTIATE_TEST_SUITE_P(Table, Units, ::testing::ValuesIn(kUnitCases),
                         [](const ::testing::TestParamInfo<UnitCase>& info) { return std::string(info.param.name); });

} // namespace
