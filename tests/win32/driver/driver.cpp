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
//   focus | close | gone [MS] | sleep MS
//   key NAME...         tab, shift+tab, return, space, a letter or digit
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
//                       shows of that part of the window's client area
//   face                "face RRGGBB", the system's colour of window faces
//   touch FILE          makes an empty file
//   wait-file FILE [MS] waits until the file exists (30 s at most)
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
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 60000, &length)) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 60000,
                        &got);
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

template <class F>
bool waitFor(int ms, F&& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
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

DWORD mainProcess()
{
    DWORD pid = 0;
    if (mainWindow) GetWindowThreadProcessId(mainWindow, &pid);
    return pid;
}

void key(const std::string& name)
{
    std::vector<WORD> held;
    WORD vk = 0;
    std::string k = name;
    if (k.rfind("shift+", 0) == 0) {
        held.push_back(VK_SHIFT);
        k = k.substr(6);
    }
    if (k == "tab") vk = VK_TAB;
    else if (k == "return") vk = VK_RETURN;
    else if (k == "space") vk = VK_SPACE;
    else if (k == "escape") vk = VK_ESCAPE;
    else if (k.size() == 1 && std::isalnum(static_cast<unsigned char>(k[0])))
        vk = static_cast<WORD>(std::toupper(k[0]));
    else fail("unknown key " + name);
    std::vector<INPUT> inputs;
    auto add = [&](WORD v, bool up) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = v;
        in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(in);
    };
    for (WORD h : held) add(h, false);
    add(vk, false);
    add(vk, true);
    for (auto it = held.rbegin(); it != held.rend(); ++it) add(*it, true);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    // The keys go through the system's input queue: give them time to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

void idle()
{
    DWORD_PTR result = 0;
    if (mainWindow && !SendMessageTimeoutW(mainWindow, WM_NULL, 0, 0, SMTO_NORMAL, 300000, &result) &&
        IsWindow(mainWindow))
        fail("the window does not answer");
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
    // The input goes through the system's queue: give it time to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    idle();
}

// What the screen shows in a rectangle, as a count of pixels per colour.
std::map<COLORREF, int> screenColours(const RECT& r)
{
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    std::map<COLORREF, int> counts;
    if (w <= 0 || h <= 0) return counts;
    // A program paints once its queue is empty, after what "idle" waits for:
    // give it time to, so that what is read is what stays on the screen.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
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
std::string colourCounts(const RECT& r)
{
    std::vector<std::pair<int, COLORREF>> byCount;
    for (const auto& [colour, count] : screenColours(r)) byCount.emplace_back(count, colour);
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
            const int ms = optionalMs(30000);
            if (!waitFor(ms, [] { return (mainWindow = findTopLevel(mainClass, 0)) != nullptr; }))
                fail("no window of class " + mainClass);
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
            const int ms = optionalMs(30000);
            if (!waitFor(ms, [] { return !IsWindow(mainWindow); })) fail("the window is still there");
            say("gone");
        } else if (step == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(arg().c_str())));
        } else if (step == "report") {
            const int ms = optionalMs(30000);
            const DWORD process = mainProcess();
            if (!waitFor(ms, [&] { return (reportWindow = findTopLevel("#32770", process)) != nullptr; }))
                fail("no report");
            // The dialog fills its controls once it is shown.
            waitFor(5000, [] {
                int buttons = 0;
                for (HWND c : children(reportWindow))
                    if (IsWindowVisible(c) && className(c) == "Button") ++buttons;
                return buttons >= 2;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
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
            // A click that arrives while the dialog is still settling can be
            // lost: it is repeated until the dialog has gone.
            bool gone = false;
            for (int attempt = 0; attempt < 10 && !gone; ++attempt) {
                PostMessageW(button, BM_CLICK, 0, 0);
                gone = waitFor(1000, [] { return !IsWindow(reportWindow) || !IsWindowVisible(reportWindow); });
            }
            if (!gone) fail("the report stays after " + wanted);
            reportWindow = nullptr;
        } else if (step == "close-report") {
            if (!reportWindow) fail("no report");
            PostMessageW(reportWindow, WM_CLOSE, 0, 0);
            waitFor(10000, [] { return !IsWindow(reportWindow) || !IsWindowVisible(reportWindow); });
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
                DWORD_PTR result = 0;
                SendMessageTimeoutW(bar, message, keys, MAKELPARAM(static_cast<short>(p.x), static_cast<short>(p.y)),
                                    SMTO_NORMAL, 10000, &result);
            };
            send(WM_LBUTTONDOWN, MK_LBUTTON, press.x);
            for (int k = 1; k <= 4; ++k) send(WM_MOUSEMOVE, MK_LBUTTON, press.x + dx * k / 4);
            send(WM_LBUTTONUP, 0, press.x + dx);
            idle();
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
        } else if (step == "area") {
            if (!mainWindow) fail("no window");
            const int x = std::atoi(arg().c_str());
            const int y = std::atoi(arg().c_str());
            const int w = std::atoi(arg().c_str());
            const int h = std::atoi(arg().c_str());
            RECT r{x, y, x + w, y + h};
            MapWindowPoints(mainWindow, HWND_DESKTOP, reinterpret_cast<POINT*>(&r), 2);
            say("area " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
                std::to_string(h) + " " + colourCounts(r));
        } else if (step == "touch") {
            HANDLE file = CreateFileW(widen(arg()).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) fail("cannot make the file");
            CloseHandle(file);
        } else if (step == "wait-file") {
            const std::wstring name = widen(arg());
            const int ms = optionalMs(30000);
            if (!waitFor(ms, [&] { return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; }))
                fail("no file " + narrow(name));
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
