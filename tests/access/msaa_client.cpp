// An MSAA client, as a screen reader is one: from its own process it asks a
// window for its client object through the system's oleacc and prints what
// it reads, one line per question, for a test to compare.
//
//   velmoor-msaa-client HWND          the window, as a number (0x... or decimal)
//   velmoor-msaa-client CLASS ID      the child with control id ID of the
//                                     top-level window of class CLASS
//
// Lines: "role N", "name TEXT", "value TEXT" (CR and LF spelled \r and \n),
// "state NAMES", "location X,Y,W,H", "children N", "navigate first S_FALSE",
// "parent window same" when the parent is the window's own object, "hit self"
// or "hit none" at the location's centre and outside it, "window same" when
// the object names the window it came from.
// Exit status 0 when the object was found, 1 otherwise.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <ole2.h>
#include <oleacc.h>

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

// The import library's IID_IAccessible is a stub: the GUID itself.
constexpr GUID kIID_IAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

std::string utf8(const wchar_t* s, std::size_t n)
{
    if (n == 0) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(n), out.data(), size, nullptr, nullptr);
    return out;
}

std::string shown(BSTR s)
{
    std::string out;
    for (char c : utf8(s ? s : L"", s ? SysStringLen(s) : 0)) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

void line(const std::string& s)
{
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fputc('\n', stdout);
}

std::string states(long s)
{
    static const struct {
        long bit;
        const char* name;
    } names[] = {{STATE_SYSTEM_UNAVAILABLE, "unavailable"}, {STATE_SYSTEM_FOCUSED, "focused"},
                 {STATE_SYSTEM_READONLY, "readonly"},       {STATE_SYSTEM_INVISIBLE, "invisible"},
                 {STATE_SYSTEM_OFFSCREEN, "offscreen"},     {STATE_SYSTEM_FOCUSABLE, "focusable"},
                 {STATE_SYSTEM_SELECTABLE, "selectable"}};
    std::string out;
    for (const auto& n : names)
        if (s & n.bit) out += std::string(out.empty() ? "" : " ") + n.name;
    return out;
}

HWND target(int argc, wchar_t** argv)
{
    if (argc == 2) return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::wcstoull(argv[1], nullptr, 0)));
    if (argc == 3) {
        HWND top = FindWindowW(argv[1], nullptr);
        return top ? GetDlgItem(top, static_cast<int>(std::wcstol(argv[2], nullptr, 0))) : nullptr;
    }
    return nullptr;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    _setmode(_fileno(stdout), _O_BINARY); // LF line ends, as the test reads them
    HWND window = target(argc, argv);
    if (!window || !IsWindow(window)) {
        line("no window");
        return 1;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        line("no COM");
        return 1;
    }
    IAccessible* object = nullptr;
    const HRESULT found = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), kIID_IAccessible,
                                                     reinterpret_cast<void**>(&object));
    if (FAILED(found) || !object) {
        char text[64];
        std::snprintf(text, sizeof text, "no object 0x%08lx", static_cast<unsigned long>(found));
        line(text);
        CoUninitialize();
        return 1;
    }
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    char text[160];

    VARIANT v;
    VariantInit(&v);
    if (SUCCEEDED(object->get_accRole(self, &v)) && v.vt == VT_I4) {
        std::snprintf(text, sizeof text, "role %ld", static_cast<long>(v.lVal));
        line(text);
    }
    VariantClear(&v);
    BSTR s = nullptr;
    if (SUCCEEDED(object->get_accName(self, &s))) line("name " + shown(s));
    SysFreeString(s);
    s = nullptr;
    if (SUCCEEDED(object->get_accValue(self, &s))) line("value " + shown(s));
    SysFreeString(s);
    if (SUCCEEDED(object->get_accState(self, &v)) && v.vt == VT_I4) line("state " + states(v.lVal));
    VariantClear(&v);
    long x = 0, y = 0, w = 0, h = 0;
    if (SUCCEEDED(object->accLocation(&x, &y, &w, &h, self))) {
        std::snprintf(text, sizeof text, "location %ld,%ld,%ld,%ld", x, y, w, h);
        line(text);
    }
    long children = -1;
    if (SUCCEEDED(object->get_accChildCount(&children))) {
        std::snprintf(text, sizeof text, "children %ld", children);
        line(text);
    }
    if (object->accNavigate(NAVDIR_FIRSTCHILD, self, &v) == S_FALSE) line("navigate first S_FALSE");
    VariantClear(&v);
    IDispatch* parent = nullptr;
    if (SUCCEEDED(object->get_accParent(&parent)) && parent) {
        // The window's own object, known by the window it names.
        IOleWindow* up = nullptr;
        if (SUCCEEDED(parent->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&up))) && up) {
            HWND named = nullptr;
            if (SUCCEEDED(up->GetWindow(&named)) && named == window) line("parent window same");
            up->Release();
        }
        parent->Release();
    }
    const HRESULT inside = object->accHitTest(x + w / 2, y + h / 2, &v);
    line(inside == S_OK && v.vt == VT_I4 && v.lVal == CHILDID_SELF ? "hit self" : "hit none");
    VariantClear(&v);
    const HRESULT outside = object->accHitTest(x + w + 5, y + h + 5, &v);
    line(outside == S_FALSE && v.vt == VT_EMPTY ? "hit none" : "hit self");
    VariantClear(&v);
    HWND named = nullptr;
    if (SUCCEEDED(WindowFromAccessibleObject(object, &named)) && named == window) line("window same");

    object->Release();
    CoUninitialize();
    std::fflush(stdout);
    return 0;
}
