// How long the system's text controls take to take over and show a large
// text: the plain edit control and the rich-edit control, wrapping and not,
// each handed the whole text in one WM_SETTEXT, then painted once. Prints one
// line per control: the class, the wrapping, the lines, the seconds.
//
//   velmoor-bench-edit-controls [LINES [CLASS...]]
//   LINES defaults to 1000000; CLASS is edit, richedit20 or msftedit (all three
//   when none is named).
#include <windows.h>
#include <richedit.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void pump()
{
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

void measure(HWND parent, const wchar_t* cls, bool wrap, const std::wstring& text, long lines)
{
    DWORD style = WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL;
    if (!wrap) style |= ES_AUTOHSCROLL | WS_HSCROLL;
    HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, cls, L"", style, 10, 10, 400, 500, parent, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!edit) {
        std::printf("%ls: cannot be created\n", cls);
        return;
    }
    SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
    if (std::wstring(cls) != L"EDIT") SendMessageW(edit, EM_EXLIMITTEXT, 0, 0x7FFFFFFF);
    const auto start = std::chrono::steady_clock::now();
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    const double set = seconds(start);
    UpdateWindow(parent);
    pump();
    const double shown = seconds(start);
    const auto count = SendMessageW(edit, EM_GETLINECOUNT, 0, 0);
    const auto readStart = std::chrono::steady_clock::now();
    const auto length = SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0);
    std::wstring back(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(edit, WM_GETTEXT, back.size(), reinterpret_cast<LPARAM>(back.data()));
    const double read = seconds(readStart);
    std::printf("%-14ls %-7s %ld lines: set %.2f s, shown %.2f s, read back %.2f s (%lld rows, %lld units)\n", cls,
                wrap ? "wrap" : "no-wrap", lines, set, shown, read, static_cast<long long>(count),
                static_cast<long long>(length));
    std::fflush(stdout);
    const auto destroyStart = std::chrono::steady_clock::now();
    DestroyWindow(edit);
    std::printf("%-14ls %-7s destroyed in %.2f s\n", cls, wrap ? "wrap" : "no-wrap", seconds(destroyStart));
}

} // namespace

int main(int argc, char** argv)
{
    SetProcessDPIAware();
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    std::wstring text;
    text.reserve(static_cast<std::size_t>(lines) * 20);
    wchar_t line[64];
    for (long i = 0; i < lines; ++i) {
        const int n = swprintf(line, 64, L"State%07ld,%ld,%03ld\r\n", i, i % 1000, i % 997);
        text.append(line, static_cast<std::size_t>(n));
    }
    LoadLibraryW(L"riched20.dll");
    LoadLibraryW(L"msftedit.dll");
    HWND parent = CreateWindowExW(0, L"STATIC", L"bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 600, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    std::vector<const wchar_t*> classes;
    for (int i = 2; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "edit") classes.push_back(L"EDIT");
        else if (name == "richedit20") classes.push_back(RICHEDIT_CLASSW);
        else if (name == "msftedit") classes.push_back(MSFTEDIT_CLASS);
    }
    if (classes.empty()) classes = {L"EDIT", RICHEDIT_CLASSW, MSFTEDIT_CLASS};
    for (const wchar_t* cls : classes)
        for (bool wrap : {false, true}) measure(parent, cls, wrap, text, lines);
    DestroyWindow(parent);
    return 0;
}
