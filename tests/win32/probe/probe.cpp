// The window program's own entry sequence with one fault built in, for the
// exit-code tests of the error report under Wine:
//
//   velmoor-win32-probe no-design     the main window's class has no layout
//                                     description: the creation error
//   velmoor-win32-probe create-raises the creation handler raises; the
//                                     window is built all the same
//   velmoor-win32-probe second-error  a timer raises every 2 s, so an
//                                     error arrives while a report is open
//   velmoor-win32-probe fonts         the real window, which first prints
//                                     the system's message font ("message
//                                     HEIGHT FACE"), then the font of the
//                                     window and of each control: "font
//                                     ID|window HEIGHT FACE same|other" (the
//                                     same font object as the window's or
//                                     another) or "font ID none"
//   velmoor-win32-probe margins       the real window, which first prints
//                                     the text margins of each pane and of
//                                     a system edit box of the same size,
//                                     frame and font: "pane|edit ID
//                                     margins LEFT RIGHT text LEFT GAP"
//                                     (EM_GETMARGINS, then where EM_GETRECT
//                                     starts and how far it ends from the
//                                     client area's right edge)
//   velmoor-win32-probe late-total    the real window, in which a command
//                                     writes a total, then works on for 3 s
//                                     without handling a message: once the
//                                     file "go" is there, it writes 12345
//                                     into laTotal, makes the file
//                                     "total-set" and works on
#include "velmoor/widgets/entry.h"
#include "velmoor/window/velmooru1.h"

#include <cstdio>
#include <string>

namespace {

using namespace velmoor;

// A window class that the program file carries no description for.
class TNoDesignF : public TForm {
public:
    TNoDesignF() : TForm("TNoDesignF") {}
};

// The main window, with a creation handler that fails.
class TRaisingF1 : public TvelmoorF1 {
public:
    TRaisingF1()
    {
        PublishHandler("FormCreate", TNotifyEvent([](TObject*) { throw Exception("The creation handler failed"); }));
    }
};

void printFont(const std::string& what, HFONT font, HFONT windowFont)
{
    LOGFONTW f{};
    if (!font || !GetObjectW(font, sizeof f, &f)) {
        std::printf("font %s none\n", what.c_str());
        return;
    }
    std::printf("font %s %ld %s %s\n", what.c_str(), static_cast<long>(f.lfHeight), win32::Narrow(f.lfFaceName).c_str(),
                font == windowFont ? "same" : "other");
}

void printFonts()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        std::printf("message %ld %s\n", static_cast<long>(metrics.lfMessageFont.lfHeight),
                    win32::Narrow(metrics.lfMessageFont.lfFaceName).c_str());
    const HFONT windowFont = velmoorF1->Font();
    printFont("window", windowFont, windowFont);
    for (HWND child = GetWindow(velmoorF1->Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        printFont(std::to_string(GetDlgCtrlID(child)), reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)),
                  windowFont);
    std::fflush(stdout);
}

void printMargins(const char* what, int id, HWND window)
{
    const LRESULT margins = SendMessageW(window, EM_GETMARGINS, 0, 0);
    RECT text{}, client{};
    SendMessageW(window, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
    GetClientRect(window, &client);
    std::printf("%s %d margins %d %d text %ld %ld\n", what, id, LOWORD(margins), HIWORD(margins),
                static_cast<long>(text.left), static_cast<long>(client.right - text.right));
}

void printPaneMargins()
{
    for (TMemo* pane : {velmoorF1->meSourceOfLines, velmoorF1->meOutput}) {
        HWND window = pane->Handle();
        const int id = GetDlgCtrlID(window);
        printMargins("pane", id, window);
        // An edit box with the pane's frame, client area and font.
        RECT client{};
        GetClientRect(window, &client);
        RECT outer = client;
        const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
        AdjustWindowRectEx(&outer, WS_CHILD, FALSE, exStyle);
        HWND edit =
            CreateWindowExW(exStyle, L"EDIT", L"", WS_CHILD | ES_MULTILINE, 0, 0, outer.right - outer.left,
                            outer.bottom - outer.top, velmoorF1->Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
        SendMessageW(edit, WM_SETFONT, SendMessageW(window, WM_GETFONT, 0, 0), FALSE);
        printMargins("edit", id, edit);
        DestroyWindow(edit);
    }
    std::fflush(stdout);
}

void CALLBACK lateTotalOnTimer(HWND, UINT, UINT_PTR timer, DWORD)
{
    if (GetFileAttributesW(L"go") == INVALID_FILE_ATTRIBUTES) return;
    KillTimer(nullptr, timer);
    InvokeHandler([] {
        velmoorF1->laTotal->setCaption("12345");
        HANDLE marker = CreateFileW(L"total-set", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
        Sleep(3000);
    });
}

void CALLBACK raiseOnTimer(HWND, UINT, UINT_PTR, DWORD)
{
    InvokeHandler([] { throw Exception("Timer error"); });
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "no-design") {
        TNoDesignF* window = nullptr;
        return RunProgram(argc, argv, window);
    }
    if (mode == "create-raises") {
        TRaisingF1* window = nullptr;
        return RunProgram(argc, argv, window);
    }
    if (mode == "second-error") {
        EntryHooks hooks;
        hooks.beforeRun = [] { SetTimer(nullptr, 0, 2000, &raiseOnTimer); };
        return RunProgram(argc, argv, velmoorF1, hooks);
    }
    if (mode == "fonts") {
        EntryHooks hooks;
        hooks.beforeRun = printFonts;
        return RunProgram(argc, argv, velmoorF1, hooks);
    }
    if (mode == "margins") {
        EntryHooks hooks;
        hooks.beforeRun = printPaneMargins;
        return RunProgram(argc, argv, velmoorF1, hooks);
    }
    if (mode == "late-total") {
        EntryHooks hooks;
        hooks.beforeRun = [] { SetTimer(nullptr, 0, 100, &lateTotalOnTimer); };
        return RunProgram(argc, argv, velmoorF1, hooks);
    }
    std::fprintf(stderr, "usage: velmoor-win32-probe no-design|create-raises|second-error|fonts|margins|late-total\n");
    return 2;
}
