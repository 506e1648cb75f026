// A test driver that works the real window program from another process, the
// way any Windows tool can: it finds the windows by class, reads the
// controls' bounds and texts through WM_GETTEXT, clicks buttons, types keys,
// answers the error report and closes windows. Every result is one line on
// standard output; a step that fails prints "fail ..." and ends with 1.
//
//   velmoor-win32-driver STEP...
//   wait CLASS [MS]     the visible top-level window of that class; prints
//                       "window CAPTION|X,Y,W,H" (client area on the screen)
//   controls            "control ID CLASS X,Y,W,H STYLE" per child, in the client
//   text ID             "text ID ESCAPED" (CR, LF, \ and bytes < 32 escaped)
//   click ID            presses the button
//   idle                waits until the program handles its messages again
//   focus | close | gone [MS]
//   sleep MS            a pause of at least MS (past the double-click time)
//   settle              waits until the program has handled all that waits
//                       for it (input, posted messages, paints)
//   key NAME            a key with ctrl+, shift+, alt+ before it: tab, return, space,
//                       escape, back, left, right, up, down, home, end, pgup, pgdn,
//                       delete, insert, comma, a letter or digit
//   report [MS]         "report TITLE|CONTENT" then "button TEXT" per button
//                       ("default" after the default one)
//   answer TEXT         clicks the report's button of that text
//   close-report        sends WM_CLOSE to the report
//   resize W H          gives the window a client area of W x H
//   drag ID DX          drags control ID by DX pixels with the left button,
//                       pressed in its middle, in four moves and a release
//   hold FILE | release holds the file open for writing, shared with no one,
//                       so that the program cannot open it; lets it go
//   press ID            the real mouse (SendInput) pressed in the middle of
//                       control ID, as a user would
//   move DX [MOST]      the pressed mouse moved DX pixels across, in steps of
//                       at most MOST pixels (8), waiting for the program after
//                       each
//   release             the mouse button released where the pointer is
//   colours ID [L T R B] "colours ID N RRGGBB:COUNT..." of what the screen
//                       shows of control ID (its window rectangle, widened by
//                       L, T, R, B pixels), most frequent first
//   area X Y W H        "area X,Y,W,H N RRGGBB:COUNT..." of what the screen
//                       shows of that part of the window's client area, once
//                       the program has settled (area-now: at once)
//   face                "face RRGGBB", the system's colour of window faces
//   touch FILE          makes an empty file
//   wait-file FILE [MS] waits until the file exists
//   wait-firstline ID N waits until the first line in view of control ID is
//                       N or later
// A wait without MS has no time limit of its own: the test's is the only one.
// With VELMOOR_ENDED naming a file that exists once the program has ended,
// "wait" and "report" fail at once when it has ended before its window came.
// The edit box's messages, sent to control ID (TEXT spells \r, \n, \\, \xHH):
//   settext ID TEXT | replacesel ID TEXT | setsel ID A B
//   sel ID              "sel ID A B A' B'": EM_GETSEL's two pointers, its result
//   length ID | linecount ID | lineindex ID N | linelength ID N | firstline ID
//   gettext ID ROOM     "gettext ID N TEXT": WM_GETTEXT into ROOM characters
//   getline ID N ROOM   "getline ID N COUNT TEXT": EM_GETLINE into ROOM characters
//   style ID | posfromchar ID N ("posfromchar ID N X Y": EM_POSFROMCHAR)
//   paint ID            has the control paint now
//   redraw ID           has the control paint all of itself, frame included
//   doit ID P1 P2       "doit SECONDS": clicks button ID until the window is
//                       idle again and panes P1 and P2 have painted
//   bench ID WHAT N     "bench ID WHAT MEDIAN_MS MAX_MS" of N steps, each with
//                       its paint: char, back, down, scroll, page, wheel
//   benchresize N P1 P2 "benchresize MEDIAN_MS MAX_MS": N resize steps of the window
//   benchsplit N ID P1 P2 "benchsplit MEDIAN_MS MAX_MS": N steps of splitter ID
//   clickat ID X Y N    N clicks of the left button at a client point (N
//                       followed by "shift": with Shift held)
//   mousedown | mousemove | mouseup ID X Y   the left button at a client point
//   wheel ID DELTA v|h  a turn of the wheel (WM_MOUSEWHEEL, WM_MOUSEHWHEEL)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// A wait with no time limit of its own.
constexpr int kNoLimit = -1;
// How long a message sent to the program may take: far beyond the time limit
// of any test, so that the test's own limit is the one that ends a hang.
constexpr UINT kSendLimitMs = 3600000;

HWND mainWindow = nullptr;
HANDLE heldFile = INVALID_HANDLE_VALUE;
HWND reportWindow = nullptr;
std::string mainClass;
POINT pointer{}; // where the real mouse is, after "press" and "move"

std::string narrow(const std::wstring& w)
{
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::wstring widen(const std::string& s)
{
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string textOf(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kSendLimitMs, &length)) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL,
                        kSendLimitMs, &got);
    text.resize(static_cast<std::size_t>(got));
    return narrow(text);
}

std::string className(HWND window)
{
    wchar_t name[256];
    const int n = GetClassNameW(window, name, 256);
    return narrow(std::wstring(name, static_cast<std::size_t>(n > 0 ? n : 0)));
}

std::string escaped(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\\') out += "\\\\";
        else if (c < 32) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else out += static_cast<char>(c);
    }
    return out;
}

void say(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

[[noreturn]] void fail(const std::string& what)
{
    say("fail " + what);
    std::exit(1);
}

// Polls until done() holds, every few milliseconds; false once ms have gone
// by (never, for kNoLimit).
template <class F>
bool waitFor(int ms, F&& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    while (!done()) {
        if (ms >= 0 && std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

HWND findTopLevel(const std::string& cls, DWORD process)
{
    struct Search {
        std::string cls;
        DWORD process;
        HWND found;
    } search{cls, process, nullptr};
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (IsWindowVisible(w) && className(w) == s->cls && (!s->process || pid == s->process)) {
                s->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<HWND> children(HWND parent)
{
    std::vector<HWND> list;
    EnumChildWindows(
        parent,
        [](HWND w, LPARAM p) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&list));
    return list;
}

HWND control(int id)
{
    if (!mainWindow) fail("no window");
    HWND c = GetDlgItem(mainWindow, id);
    if (!c) fail("no control " + std::to_string(id));
    return c;
}

std::string rectText(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left) + "," +
           std::to_string(r.bottom - r.top);
}

// The program has ended: the file named by VELMOOR_ENDED exists.
bool programEnded()
{
    static const std::wstring file = [] {
        const char* name = std::getenv("VELMOOR_ENDED");
        return name ? widen(name) : std::wstring();
    }();
    return !file.empty() && GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
}

DWORD mainProcess()
{
    DWORD pid = 0;
    if (mainWindow) GetWindowThreadProcessId(mainWindow, &pid);
    return pid;
}

// A message sent to the window and answered: the thread that owns it has
// handled every message sent to it before and is back at its queue. False
// when the window has gone.
bool roundTrip(HWND window)
{
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kSendLimitMs, &result) != 0;
}

void idle()
{
    if (mainWindow && !roundTrip(mainWindow) && IsWindow(mainWindow)) fail("the window does not answer");
}

std::vector<HWND> children(HWND parent);

// Waits until the thread of the window has handled all that waited for it:
// the input that went to it, the messages posted to it and the paints that
// were due. A thread takes up a paint only once no message and no input
// waits for it, so one pixel of the window made invalid proves the queue
// before it empty once it is valid again; the window and its controls are
// painted once none of them is left to paint, and the round trip after that
// proves the last paint ended. The pixel is the window's top left one, bare
// background in the main window and the report, and it is not erased:
// nothing on the screen changes.
void settle(HWND window)
{
    if (!window || !IsWindow(window)) return;
    const RECT pixel{0, 0, 1, 1};
    InvalidateRect(window, &pixel, FALSE);
    waitFor(kNoLimit, [window] {
        if (!IsWindow(window)) return true;
        if (GetUpdateRect(window, nullptr, FALSE)) return false;
        for (HWND c : children(window))
            if (IsWindowVisible(c) && GetUpdateRect(c, nullptr, FALSE)) return false;
        return true;
    });
    if (!roundTrip(window) && IsWindow(window)) fail("the window does not answer");
}

// One key with its modifiers: "ctrl+shift+left", "shift+insert", "a".
void key(const std::string& name)
{
    std::vector<WORD> held;
    WORD vk = 0;
    std::string k = name;
    for (;;) {
        if (k.rfind("shift+", 0) == 0) held.push_back(VK_SHIFT), k = k.substr(6);
        else if (k.rfind("ctrl+", 0) == 0) held.push_back(VK_CONTROL), k = k.substr(5);
        else if (k.rfind("alt+", 0) == 0) held.push_back(VK_MENU), k = k.substr(4);
        else break;
    }
    struct Named {
        const char* name;
        WORD vk;
        bool extended;
    };
    static const Named kNamed[] = {
        {"tab", VK_TAB, false},         {"return", VK_RETURN, false}, {"space", VK_SPACE, false},
        {"escape", VK_ESCAPE, false},   {"back", VK_BACK, false},     {"left", VK_LEFT, true},
        {"right", VK_RIGHT, true},      {"up", VK_UP, true},          {"down", VK_DOWN, true},
        {"home", VK_HOME, true},        {"end", VK_END, true},        {"pgup", VK_PRIOR, true},
        {"pgdn", VK_NEXT, true},        {"delete", VK_DELETE, true},  {"insert", VK_INSERT, true},
        {"comma", VK_OEM_COMMA, false}, {"f10", VK_F10, false},       {"apps", VK_APPS, true},
    };
    bool extended = false;
    for (const Named& n : kNamed)
        if (k == n.name) vk = n.vk, extended = n.extended;
    if (!vk && k.size() == 1 && std::isalnum(static_cast<unsigned char>(k[0])))
        vk = static_cast<WORD>(std::toupper(k[0]));
    if (!vk) fail("unknown key " + name);
    std::vector<INPUT> inputs;
    auto add = [&](WORD v, bool up, bool ext) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = v;
        in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(v, MAPVK_VK_TO_VSC));
        in.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (ext ? KEYEVENTF_EXTENDEDKEY : 0);
        inputs.push_back(in);
    };
    for (WORD h : held) add(h, false, false);
    add(vk, false, extended);
    add(vk, true, extended);
    for (auto it = held.rbegin(); it != held.rend(); ++it) add(*it, true, false);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    // The keys go through the system's input queue, behind the messages sent
    // to the program: they have been handled once the program has settled.
    settle(mainWindow);
}

LRESULT sent(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The left button at a point of a control's client area, once, twice or
// three times in a row (a double click is the system's down, up, double
// click, up), sent to the control as the system sends them, each message
// handled before the next.
void clickAt(HWND window, int x, int y, int times, bool shift)
{
    const LPARAM at = MAKELPARAM(static_cast<short>(x), static_cast<short>(y));
    const WPARAM keys = MK_LBUTTON | (shift ? MK_SHIFT : 0);
    for (int i = 0; i < times; ++i) {
        sent(window, i == 1 ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, keys, at);
        sent(window, WM_LBUTTONUP, keys & ~MK_LBUTTON, at);
    }
}

// A step's text argument: \r, \n, \\ and \xHH (bytes of UTF-8) spelt out.
std::wstring unescaped(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        if (c == 'r') out += '\r';
        else if (c == 'n') out += '\n';
        else if (c == 'x' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else out += c;
    }
    return widen(out);
}

LRESULT sent(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, kSendLimitMs, &result)) fail("no answer");
    return static_cast<LRESULT>(result);
}

// N steps of `step`, each timed until the window is idle again and panes
// P1 and P2 have painted; says "NAME MEDIAN_MS MAX_MS".
template <class Step>
void timedSteps(const char* name, int n, int first, int second, Step step)
{
    std::vector<double> ms;
    for (int k = 0; k < n; ++k) {
        const auto start = std::chrono::steady_clock::now();
        step(k);
        idle();
        for (int id : {first, second}) {
            InvalidateRect(control(id), nullptr, FALSE);
            sent(control(id), WM_PAINT, 0, 0);
        }
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    char line[96];
    std::snprintf(line, sizeof line, "%s %.2f %.2f", name, ms[ms.size() / 2], ms.back());
    say(line);
}

// Moves the pointer to a screen point with the real mouse, the button held or not.
void mouseTo(POINT p, DWORD buttonFlags)
{
    SetCursorPos(p.x, p.y);
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = static_cast<LONG>((static_cast<long long>(p.x) * 65535 + GetSystemMetrics(SM_CXSCREEN) / 2) /
                                 std::max(1, GetSystemMetrics(SM_CXSCREEN) - 1));
    in.mi.dy = static_cast<LONG>((static_cast<long long>(p.y) * 65535 + GetSystemMetrics(SM_CYSCREEN) / 2) /
                                 std::max(1, GetSystemMetrics(SM_CYSCREEN) - 1));
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttonFlags;
    SendInput(1, &in, sizeof in);
    // The input goes through the system's queue, behind the messages sent to
    // the program: it has been handled once the program has settled.
    settle(mainWindow);
}

// What the screen shows in a rectangle, as a count of pixels per colour:
// once the program has settled, so that what is read is what stays on the
// screen (a program paints once its queue is empty, after what "idle" waits
// for), or at once, while the program is busy.
std::map<COLORREF, int> screenColours(const RECT& r, bool settled = true)
{
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    std::map<COLORREF, int> counts;
    if (w <= 0 || h <= 0) return counts;
    if (settled) settle(mainWindow);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) fail("no bitmap for the screen's pixels");
    HGDIOBJ old = SelectObject(memory, bitmap);
    if (!BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY)) fail("the screen cannot be read");
    GdiFlush();
    const auto* pixel = static_cast<const DWORD*>(bits);
    for (int i = 0; i < w * h; ++i) ++counts[pixel[i] & 0xFFFFFF];
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return counts;
}

// "N RRGGBB:COUNT...": the colours the screen shows in a rectangle, most
// frequent first.
std::string colourCounts(const RECT& r, bool settled = true)
{
    std::vector<std::pair<int, COLORREF>> byCount;
    for (const auto& [colour, count] : screenColours(r, settled)) byCount.emplace_back(count, colour);
    std::sort(byCount.rbegin(), byCount.rend());
    std::string line = std::to_string(byCount.size());
    for (const auto& [count, colour] : byCount) {
        char text[32];
        std::snprintf(text, sizeof text, " %06lX:%d", static_cast<unsigned long>(colour), count);
        line += text;
    }
    return line;
}

} // namespace

int main(int argc, char** argv)
{
    // The driver reads the window in the same pixels as the program.
    SetProcessDPIAware();
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        auto arg = [&]() -> std::string {
            if (i + 1 >= argc) fail(step + " needs an argument");
            return argv[++i];
        };
        auto optionalMs = [&](int fallback) {
            if (i + 1 < argc && std::isdigit(static_cast<unsigned char>(argv[i + 1][0]))) return std::atoi(argv[++i]);
            return fallback;
        };
        if (step == "wait") {
            mainClass = arg();
            const int ms = optionalMs(kNoLimit);
            if (!waitFor(ms, [] { return (mainWindow = findTopLevel(mainClass, 0)) != nullptr || programEnded(); }) ||
                !mainWindow)
                fail(programEnded() ? "the program ended before its window came" : "no window of class " + mainClass);
            RECT r{};
            GetClientRect(mainWindow, &r);
            MapWindowPoints(mainWindow, HWND_DESKTOP, reinterpret_cast<POINT*>(&r), 2);
            say("window " + textOf(mainWindow) + "|" + rectText(r));
        } else if (step == "controls") {
            for (HWND c : children(control(1) ? mainWindow : nullptr)) {
                if (GetParent(c) != mainWindow) continue;
                RECT r{};
                GetWindowRect(c, &r);
                MapWindowPoints(HWND_DESKTOP, mainWindow, reinterpret_cast<POINT*>(&r), 2);
                char style[16];
                std::snprintf(style, sizeof style, "%08lX", static_cast<unsigned long>(GetWindowLongW(c, GWL_STYLE)));
                say("control " + std::to_string(GetDlgCtrlID(c)) + " " + className(c) + " " + rectText(r) + " " +
                    style);
            }
        } else if (step == "text") {
            const int id = std::atoi(arg().c_str());
            say("text " + std::to_string(id) + " " + escaped(textOf(control(id))));
        } else if (step == "click") {
            // Sent, not posted: a posted click would wait behind the sent
            // messages that "idle" uses. A click whose handler opens a report
            // or runs long returns after the time-out and goes on there.
            DWORD_PTR result = 0;
            SendMessageTimeoutW(control(std::atoi(arg().c_str())), BM_CLICK, 0, 0, SMTO_NORMAL, 500, &result);
        } else if (step == "idle") {
            idle();
        } else if (step == "settle") {
            settle(mainWindow);
        } else if (step == "focus") {
            GUITHREADINFO info{};
            info.cbSize = sizeof info;
            const DWORD thread = mainWindow ? GetWindowThreadProcessId(mainWindow, nullptr) : 0;
            if (!GetGUIThreadInfo(thread, &info)) fail("no thread information");
            say("focus " + std::to_string(info.hwndFocus ? GetDlgCtrlID(info.hwndFocus) : 0));
        } else if (step == "key") {
            key(arg());
            idle();
        } else if (step == "close") {
            PostMessageW(mainWindow, WM_CLOSE, 0, 0);
        } else if (step == "gone") {
            const int ms = optionalMs(kNoLimit);
            if (!waitFor(ms, [] { return !IsWindow(mainWindow); })) fail("the window is still there");
            say("gone");
        } else if (step == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(arg().c_str())));
        } else if (step == "report") {
            const int ms = optionalMs(kNoLimit);
            const DWORD process = mainProcess();
            if (!waitFor(
                    ms,
                    [&] { return (reportWindow = findTopLevel("#32770", process)) != nullptr || programEnded(); }) ||
                !reportWindow)
                fail(programEnded() ? "the program ended before its window came" : "no report");
            // The dialog has its controls filled once its own loop answers:
            // it runs that loop after it is made and shown.
            if (!roundTrip(reportWindow)) fail("the report went away");
            std::string content;
            std::vector<std::string> buttons;
            for (HWND c : children(reportWindow)) {
                if (!IsWindowVisible(c)) continue;
                const std::string cls = className(c);
                if (cls == "Button") {
                    const LONG style = GetWindowLongW(c, GWL_STYLE);
                    const bool isDefault = (style & 0x0F) == BS_DEFPUSHBUTTON;
                    buttons.push_back("button " + textOf(c) + (isDefault ? " default" : ""));
                } else if (cls == "Static") {
                    const std::string t = textOf(c);
                    if (!t.empty()) content += (content.empty() ? "" : "|") + escaped(t);
                }
            }
            say("report " + textOf(reportWindow) + "|" + content);
            for (const std::string& b : buttons) say(b);
        } else if (step == "answer") {
            const std::string wanted = arg();
            if (!reportWindow) fail("no report");
            HWND button = nullptr;
            for (HWND c : children(reportWindow))
                if (className(c) == "Button" && textOf(c) == wanted) button = c;
            if (!button) fail("no button " + wanted);
            // The click is sent: when the send returns it has been handled
            // (and the dialog hidden), or it has ended the program. A click
            // the dialog takes while it still settles can be lost: it is
            // repeated while the dialog stays once it has settled.
            auto gone = [] { return !IsWindow(reportWindow) || !IsWindowVisible(reportWindow); };
            for (int attempt = 0; attempt < 10 && !gone(); ++attempt) {
                DWORD_PTR result = 0;
                SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_NORMAL, kSendLimitMs, &result);
                if (!gone()) settle(reportWindow);
            }
            if (!gone()) fail("the report stays after " + wanted);
            reportWindow = nullptr;
        } else if (step == "close-report") {
            if (!reportWindow) fail("no report");
            PostMessageW(reportWindow, WM_CLOSE, 0, 0);
            waitFor(kNoLimit, [] { return !IsWindow(reportWindow) || !IsWindowVisible(reportWindow); });
            reportWindow = nullptr;
        } else if (step == "resize") {
            const int w = std::atoi(arg().c_str());
            const int h = std::atoi(arg().c_str());
            if (!mainWindow) fail("no window");
            RECT r{0, 0, w, h};
            AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(mainWindow, GWL_STYLE)), FALSE,
                               static_cast<DWORD>(GetWindowLongW(mainWindow, GWL_EXSTYLE)));
            SetWindowPos(mainWindow, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            idle();
        } else if (step == "drag") {
            HWND bar = control(std::atoi(arg().c_str()));
            const int dx = std::atoi(arg().c_str());
            RECT r{};
            GetWindowRect(bar, &r);
            const POINT press{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            // Each message is sent, not posted, so that its point is taken
            // relative to where the bar is when it arrives.
            auto send = [&](UINT message, WPARAM keys, int screenX) {
                POINT p{screenX, press.y};
                ScreenToClient(bar, &p);
                sent(bar, message, keys, MAKELPARAM(static_cast<short>(p.x), static_cast<short>(p.y)));
            };
            send(WM_LBUTTONDOWN, MK_LBUTTON, press.x);
            for (int k = 1; k <= 4; ++k) send(WM_MOUSEMOVE, MK_LBUTTON, press.x + dx * k / 4);
            send(WM_LBUTTONUP, 0, press.x + dx);
            idle();
        } else if (step == "settext") {
            HWND pane = control(std::atoi(arg().c_str()));
            const std::wstring text = unescaped(arg());
            sent(pane, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        } else if (step == "replacesel") {
            HWND pane = control(std::atoi(arg().c_str()));
            const std::wstring text = unescaped(arg());
            sent(pane, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
        } else if (step == "setsel") {
            HWND pane = control(std::atoi(arg().c_str()));
            const int a = std::atoi(arg().c_str());
            const int b = std::atoi(arg().c_str());
            sent(pane, EM_SETSEL, static_cast<WPARAM>(a), static_cast<LPARAM>(b));
        } else if (step == "sel") {
            // Both ways the edit box answers: the pointers and the result.
            const int id = std::atoi(arg().c_str());
            DWORD a = 0xDEAD, b = 0xDEAD;
            const LRESULT both =
                sent(control(id), EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
            say("sel " + std::to_string(id) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                std::to_string(LOWORD(both)) + " " + std::to_string(HIWORD(both)));
        } else if (step == "length") {
            const int id = std::atoi(arg().c_str());
            say("length " + std::to_string(id) + " " + std::to_string(sent(control(id), WM_GETTEXTLENGTH, 0, 0)));
        } else if (step == "gettext") {
            // WM_GETTEXT into a buffer of that many characters.
            const int id = std::atoi(arg().c_str());
            const int room = std::atoi(arg().c_str());
            std::wstring buffer(static_cast<std::size_t>(room) + 1, L'#');
            const LRESULT n =
                sent(control(id), WM_GETTEXT, static_cast<WPARAM>(room), reinterpret_cast<LPARAM>(buffer.data()));
            say("gettext " + std::to_string(id) + " " + std::to_string(n) + " " +
                escaped(narrow(buffer.substr(0, static_cast<std::size_t>(n)))));
        } else if (step == "linecount") {
            const int id = std::atoi(arg().c_str());
            say("linecount " + std::to_string(id) + " " + std::to_string(sent(control(id), EM_GETLINECOUNT, 0, 0)));
        } else if (step == "lineindex" || step == "linelength") {
            const int id = std::atoi(arg().c_str());
            const int n = std::atoi(arg().c_str());
            const UINT message = step == "lineindex" ? EM_LINEINDEX : EM_LINELENGTH;
            say(step + " " + std::to_string(id) + " " + std::to_string(n) + " " +
                std::to_string(static_cast<int>(sent(control(id), message, static_cast<WPARAM>(n), 0))));
        } else if (step == "getline") {
            // EM_GETLINE into a buffer of that many characters.
            const int id = std::atoi(arg().c_str());
            const int line = std::atoi(arg().c_str());
            const int room = std::atoi(arg().c_str());
            std::wstring buffer(static_cast<std::size_t>(std::max(room, 1)) + 1, L'#');
            buffer[0] = static_cast<wchar_t>(room);
            const LRESULT n =
                sent(control(id), EM_GETLINE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(buffer.data()));
            say("getline " + std::to_string(id) + " " + std::to_string(line) + " " + std::to_string(n) + " " +
                escaped(narrow(buffer.substr(0, static_cast<std::size_t>(n)))));
        } else if (step == "firstline") {
            const int id = std::atoi(arg().c_str());
            say("firstline " + std::to_string(id) + " " +
                std::to_string(sent(control(id), EM_GETFIRSTVISIBLELINE, 0, 0)));
        } else if (step == "style") {
            const int id = std::atoi(arg().c_str());
            char style[16];
            std::snprintf(style, sizeof style, "%08lX",
                          static_cast<unsigned long>(GetWindowLongW(control(id), GWL_STYLE)));
            say("style " + std::to_string(id) + " " + style);
        } else if (step == "clickat") {
            HWND window = control(std::atoi(arg().c_str()));
            const int x = std::atoi(arg().c_str());
            const int y = std::atoi(arg().c_str());
            const std::string times = arg();
            clickAt(window, x, y, std::atoi(times.c_str()), times.find("shift") != std::string::npos);
            idle();
        } else if (step == "mousedown" || step == "mousemove" || step == "mouseup") {
            // The left button pressed, the pointer moved with it held, or the
            // button released, at a client point (it may lie outside the control).
            HWND window = control(std::atoi(arg().c_str()));
            const int x = std::atoi(arg().c_str());
            const int y = std::atoi(arg().c_str());
            const UINT message = step == "mousedown"   ? WM_LBUTTONDOWN
                                 : step == "mousemove" ? WM_MOUSEMOVE
                                                       : WM_LBUTTONUP;
            sent(window, message, step == "mouseup" ? 0 : MK_LBUTTON,
                 MAKELPARAM(static_cast<short>(x), static_cast<short>(y)));
        } else if (step == "wheel") {
            // A turn of the wheel over a control, sent to it as the system does.
            HWND window = control(std::atoi(arg().c_str()));
            const int delta = std::atoi(arg().c_str());
            const bool sideways = arg() == "h";
            RECT r{};
            GetWindowRect(window, &r);
            sent(window, sideways ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<short>(delta)),
                 MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        } else if (step == "posfromchar") {
            const int id = std::atoi(arg().c_str());
            const int n = std::atoi(arg().c_str());
            const LRESULT xy = sent(control(id), EM_POSFROMCHAR, static_cast<WPARAM>(n), 0);
            say("posfromchar " + std::to_string(id) + " " + std::to_string(n) + " " +
                std::to_string(static_cast<short>(LOWORD(xy))) + " " + std::to_string(static_cast<short>(HIWORD(xy))));
        } else if (step == "redraw") {
            // Has the control paint all of itself again, frame and scroll
            // bars included, whether or not anything changed.
            HWND window = control(std::atoi(arg().c_str()));
            RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW);
            idle();
        } else if (step == "paint") {
            // Has the control paint what is invalid now, and waits for it.
            HWND window = control(std::atoi(arg().c_str()));
            InvalidateRect(window, nullptr, FALSE);
            sent(window, WM_PAINT, 0, 0);
        } else if (step == "doit") {
            // Times a click of the button until the window handles messages
            // again and both panes have painted: "doit SECONDS".
            HWND button = control(std::atoi(arg().c_str()));
            const int first = std::atoi(arg().c_str());
            const int second = std::atoi(arg().c_str());
            const auto start = std::chrono::steady_clock::now();
            DWORD_PTR result = 0;
            SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_NORMAL, kSendLimitMs, &result);
            idle();
            for (int id : {first, second}) {
                InvalidateRect(control(id), nullptr, FALSE);
                sent(control(id), WM_PAINT, 0, 0);
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            char line[64];
            std::snprintf(line, sizeof line, "doit %.3f", seconds);
            say(line);
        } else if (step == "bench") {
            // One editing or scrolling step N times, each with the paint it
            // causes: "bench ID WHAT MEDIAN_MS MAX_MS". WHAT: char (typing),
            // back (Backspace), down (the caret a row down), scroll (a row),
            // page (a page), wheel (a turn down).
            HWND window = control(std::atoi(arg().c_str()));
            const std::string what = arg();
            const int n = std::max(1, std::atoi(arg().c_str()));
            std::vector<double> ms;
            for (int k = 0; k < n; ++k) {
                const auto start = std::chrono::steady_clock::now();
                if (what == "char") sent(window, WM_CHAR, 'x', 1);
                else if (what == "back") sent(window, WM_KEYDOWN, VK_BACK, 1);
                else if (what == "down") sent(window, WM_KEYDOWN, VK_DOWN, 1);
                else if (what == "scroll") sent(window, WM_VSCROLL, SB_LINEDOWN, 0);
                else if (what == "page") sent(window, WM_VSCROLL, SB_PAGEDOWN, 0);
                else if (what == "wheel") sent(window, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<short>(-120)), 0);
                else fail("unknown bench step " + what);
                InvalidateRect(window, nullptr, FALSE);
                sent(window, WM_PAINT, 0, 0);
                ms.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            }
            std::sort(ms.begin(), ms.end());
            char line[128];
            std::snprintf(line, sizeof line, "bench %d %s %.2f %.2f", GetDlgCtrlID(window), what.c_str(),
                          ms[ms.size() / 2], ms.back());
            say(line);
        } else if (step == "benchresize") {
            // The window a few pixels wider and back, N times, each step until
            // the window is idle and panes P1 and P2 have painted:
            // "benchresize MEDIAN_MS MAX_MS".
            const int n = std::max(1, std::atoi(arg().c_str()));
            const int first = std::atoi(arg().c_str());
            const int second = std::atoi(arg().c_str());
            RECT r{};
            GetWindowRect(mainWindow, &r);
            timedSteps("benchresize", n, first, second, [&](int k) {
                const int wider = (k % 2 == 0) ? 8 : 0;
                SetWindowPos(mainWindow, nullptr, 0, 0, r.right - r.left + wider, r.bottom - r.top + wider,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            });
        } else if (step == "benchsplit") {
            // The splitter (control ID) dragged 8 pixels one way and back, N
            // times, by the messages its window gets from the mouse; each
            // step until the window is idle and panes P1 and P2 have painted:
            // "benchsplit MEDIAN_MS MAX_MS".
            const int n = std::max(1, std::atoi(arg().c_str()));
            HWND bar = control(std::atoi(arg().c_str()));
            const int first = std::atoi(arg().c_str());
            const int second = std::atoi(arg().c_str());
            RECT r{};
            GetWindowRect(bar, &r);
            const int pressedAt = r.left + 1; // on the screen
            const int y = (r.bottom - r.top) / 2;
            sent(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, y));
            timedSteps("benchsplit", n, first, second, [&](int k) {
                GetWindowRect(bar, &r);
                const int to = pressedAt + ((k % 2 == 0) ? 8 : 0);
                sent(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<short>(to - r.left), y));
            });
            GetWindowRect(bar, &r);
            sent(bar, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<short>(pressedAt - r.left), y));
        } else if (step == "hold") {
            heldFile = CreateFileW(widen(arg()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            if (heldFile == INVALID_HANDLE_VALUE) fail("cannot hold the file");
        } else if (step == "release") {
            if (heldFile != INVALID_HANDLE_VALUE) CloseHandle(heldFile);
            heldFile = INVALID_HANDLE_VALUE;
        } else if (step == "press") {
            RECT r{};
            GetWindowRect(control(std::atoi(arg().c_str())), &r);
            pointer = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            mouseTo(pointer, 0);
            mouseTo(pointer, MOUSEEVENTF_LEFTDOWN);
        } else if (step == "move") {
            int dx = std::atoi(arg().c_str());
            const int most = std::max(1, optionalMs(8));
            while (dx != 0) {
                const int part = std::clamp(dx, -most, most);
                pointer.x += part;
                dx -= part;
                mouseTo(pointer, 0);
            }
        } else if (step == "release") {
            mouseTo(pointer, MOUSEEVENTF_LEFTUP);
        } else if (step == "area" || step == "area-now") {
            if (!mainWindow) fail("no window");
            const int x = std::atoi(arg().c_str());
            const int y = std::atoi(arg().c_str());
            const int w = std::atoi(arg().c_str());
            const int h = std::atoi(arg().c_str());
            RECT r{x, y, x + w, y + h};
            MapWindowPoints(mainWindow, HWND_DESKTOP, reinterpret_cast<POINT*>(&r), 2);
            say("area " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
                std::to_string(h) + " " + colourCounts(r, step == "area"));
        } else if (step == "touch") {
            HANDLE file = CreateFileW(widen(arg()).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) fail("cannot make the file");
            CloseHandle(file);
        } else if (step == "wait-file") {
            const std::wstring name = widen(arg());
            const int ms = optionalMs(kNoLimit);
            if (!waitFor(ms, [&] { return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; }))
                fail("no file " + narrow(name));
        } else if (step == "wait-firstline") {
            HWND window = control(std::atoi(arg().c_str()));
            const int line = std::atoi(arg().c_str());
            waitFor(kNoLimit, [&] { return sent(window, EM_GETFIRSTVISIBLELINE, 0, 0) >= line; });
        } else if (step == "face") {
            const COLORREF face = GetSysColor(COLOR_BTNFACE);
            char text[16];
            std::snprintf(text, sizeof text, "%02X%02X%02X", GetRValue(face), GetGValue(face), GetBValue(face));
            say(std::string("face ") + text);
        } else if (step == "colours") {
            const int id = std::atoi(arg().c_str());
            RECT r{};
            GetWindowRect(control(id), &r);
            if (i + 1 < argc && (std::isdigit(static_cast<unsigned char>(argv[i + 1][0])) || argv[i + 1][0] == '-')) {
                r.left -= std::atoi(arg().c_str());
                r.top -= std::atoi(arg().c_str());
                r.right += std::atoi(arg().c_str());
                r.bottom += std::atoi(arg().c_str());
            }
            say("colours " + std::to_string(id) + " " + colourCounts(r));
        } else {
            fail("unknown step " + step);
        }
    }
    return 0;
}
