// Windows built from their layout descriptions on the system's controls:
// the child windows are made from the form layer's control table and placed
// by its rules.
#include "velmoor/widgets/form.h"

#include "velmoor/widgets/application.h"
#include "velmoor/widgets/controls.h"
#include "velmoor/widgets/memo.h"
#include "velmoor/widgets/text_label.h"
#include "application_native.h"
#include "window_routing.h"

#include <algorithm>
#include <cwctype>
#include <memory>

namespace velmoor {

namespace {

constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = 0;

std::unique_ptr<TControl> makeControl(const std::string& className)
{
    if (className == "TButton") return std::make_unique<TButton>();
    if (className == "TMemo") return std::make_unique<TMemo>();
    if (className == "TLabel") return std::make_unique<TLabel>();
    if (className == "TSplitter") return std::make_unique<TSplitter>();
    return nullptr;
}

// The layout description carried by the program file, or an empty view.
std::string_view descriptionResource(const std::string& className)
{
    std::wstring name = win32::Widen(className);
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, name.c_str(), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!info) return {};
    HGLOBAL data = LoadResource(module, info);
    const void* bytes = data ? LockResource(data) : nullptr;
    if (!bytes) return {};
    return std::string_view(static_cast<const char*>(bytes), SizeofResource(module, info));
}

} // namespace

TForm::TForm(std::string className) : className_(std::move(className)) {}

TForm::~TForm()
{
    for (TControl* control : controls_) delete control;
    controls_.clear();
    if (handle_) {
        SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
        DestroyWindow(handle_);
    }
    if (font_) DeleteObject(font_);
}

void TForm::PublishHandler(const char* name, TNotifyEvent handler)
{
    notifyHandlers_[name] = std::move(handler);
}

void TForm::PublishHandler(const char* name, TCanOffsetEvent handler)
{
    canOffsetHandlers_[name] = std::move(handler);
}

void TForm::AfterConstruction()
{
    const std::string_view resource = descriptionResource(className_);
    if (resource.empty()) {
        if (RequireDerivedFormResource) throw EResNotFound("Resource " + className_ + " not found");
        return;
    }
    const form::FormDescription description = form::ParseFormDescription(resource);
    if (description.className != className_)
        throw ELayoutError("Resource " + className_ + " describes the window class " + description.className);
    layout_ = form::FormLayout(description);
    createWindow(description);
    createControls(description);
    bindFieldsAndHandlers(description);
    built_ = true;
    if (onCreate_) {
        // An error in the creation handler is reported at once; the creation goes on.
        try {
            onCreate_(this);
        } catch (...) {
            Application->HandleException(std::current_exception());
        }
    }
    if (Application && Application->Scaled) scaleTo(Application->ScreenDensity());
    placeClient(layout_.designClient());
    Realign();
}

void TForm::createWindow(const form::FormDescription& d)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    const std::wstring windowClass = win32::Widen(className_);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExW(instance, windowClass.c_str(), &wc)) {
        wc = WNDCLASSEXW{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &WindowRouting::Proc<TForm>;
        wc.hInstance = instance;
        wc.hIcon = Application ? Application->native().icon : nullptr;
        wc.hIconSm = Application ? Application->native().smallIcon : nullptr;
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
        wc.lpszClassName = windowClass.c_str();
        if (!RegisterClassExW(&wc)) throw ELayoutError("Window class " + className_ + " cannot be registered");
    }
    font_ = fittedFont(d);
    if (!font_) font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));

    // Hidden, at the design bounds; placeClient puts the client area exactly.
    const form::Size client{d.window.bounds.width, d.window.bounds.height};
    const form::Point at = layout_.position();
    RECT r{at.x, at.y, at.x + client.width, at.y + client.height};
    AdjustWindowRectEx(&r, kFormStyle, FALSE, kFormExStyle);
    const std::wstring caption = win32::Widen(d.window.stringProperty("windowTitle").value_or(d.window.name));
    handle_ = CreateWindowExW(kFormExStyle, windowClass.c_str(), caption.c_str(), kFormStyle, r.left, r.top,
                              r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, this);
    if (!handle_) throw ELayoutError("The window of " + className_ + " cannot be created");
}

HFONT TForm::fittedFont(const form::FormDescription& d) const
{
    // The system's message font, made smaller where a self-sizing label's
    // text would not fit its room (form::FitFontToLabels), as the window on
    // other systems does. Made before the controls, which all take it.
    LOGFONTW base{};
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) base = metrics.lfMessageFont;
    else if (!GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof base, &base)) return nullptr;
    const int density = Application ? Application->ScreenDensity() : form::kDesignPixelsPerInch;
    const int steps = FontSteps(base);
    const int fitted = form::FitFontToLabels(steps, d, density, LabelWidthIn(base));
    const LOGFONTW chosen = fitted == steps ? base : FontAtSteps(base, fitted);
    return CreateFontIndirectW(&chosen);
}

void TForm::createControls(const form::FormDescription& d)
{
    for (std::size_t i = 0; i < d.controls.size(); ++i) {
        const form::ControlDescription& c = d.controls[i];
        std::unique_ptr<TControl> control = makeControl(c.className);
        if (!control) throw ELayoutError("Class " + c.className + " not found");
        control->name_ = c.name;
        if (auto* splitter = dynamic_cast<TSplitter*>(control.get())) {
            splitter->SetMinSize(layout_.SplitterMinSize(i));
            splitter->AttachToLayout(this, i);
        }
        if (auto* label = dynamic_cast<TLabel*>(control.get())) label->AttachToLayout(this, i);
        control->CreateHandle(handle_, static_cast<int>(i + 1), c);
        if (!control->Handle()) throw ELayoutError("Control " + c.name + " cannot be created");
        // Whatever made the child window, it is clipped by its siblings, so
        // that no control paints over a neighbour.
        const LONG_PTR style = GetWindowLongPtrW(control->Handle(), GWL_STYLE);
        if (!(style & WS_CLIPSIBLINGS)) SetWindowLongPtrW(control->Handle(), GWL_STYLE, style | WS_CLIPSIBLINGS);
        controls_.push_back(control.release());
    }
    HWND previous = HWND_TOP;
    for (const std::string& name : d.tabOrder) {
        TControl* control = controls_[static_cast<std::size_t>(d.indexOf(name))];
        tabOrder_.push_back(control);
        SetWindowPos(control->Handle(), previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = control->Handle();
    }
}

void TForm::bindFieldsAndHandlers(const form::FormDescription& d)
{
    for (const Field& field : fields_) {
        const int i = d.indexOf(field.name);
        if (i < 0 || !field.bind(controls_[static_cast<std::size_t>(i)]))
            throw ELayoutError("Control " + field.name + " is missing from the layout description");
    }
    auto notify = [this](const std::string& name) {
        auto it = notifyHandlers_.find(name);
        if (it == notifyHandlers_.end()) throw ELayoutError("Handler " + name + " not found");
        return it->second;
    };
    if (auto name = d.window.stringProperty("OnCreate")) onCreate_ = notify(*name);
    for (std::size_t i = 0; i < d.controls.size(); ++i) {
        if (auto* button = dynamic_cast<TButton*>(controls_[i])) {
            if (auto name = d.controls[i].stringProperty("OnClick")) button->OnClick = notify(*name);
        }
        if (auto* splitter = dynamic_cast<TSplitter*>(controls_[i])) {
            if (auto name = d.controls[i].stringProperty("OnCanOffset")) {
                auto it = canOffsetHandlers_.find(*name);
                if (it == canOffsetHandlers_.end()) throw ELayoutError("Handler " + *name + " not found");
                splitter->OnCanOffset = it->second;
            }
        }
    }
}

void TForm::SetCaption(std::string_view caption)
{
    if (handle_) SetWindowTextW(handle_, win32::Widen(caption).c_str());
}

std::string TForm::Caption() const
{
    return handle_ ? win32::WindowText(handle_) : std::string();
}

form::Size TForm::ClientSize() const
{
    RECT r{};
    if (handle_) GetClientRect(handle_, &r);
    return form::Size{r.right - r.left, r.bottom - r.top};
}

void TForm::placeClient(form::Size client)
{
    if (!handle_) return;
    const form::Point at = layout_.position();
    RECT r{at.x, at.y, at.x + client.width, at.y + client.height};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(handle_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(handle_, GWL_EXSTYLE)));
    SetWindowPos(handle_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::scaleTo(int ppi)
{
    const int from = layout_.pixelsPerInch();
    const form::Size client = ClientSize();
    if (!layout_.ScaleTo(ppi)) return;
    placeClient(form::Size{form::Scale(client.width, ppi, from), form::Scale(client.height, ppi, from)});
}

void TForm::Realign()
{
    if (!built_ || realigning_ || !handle_) return;
    realigning_ = true;
    const std::vector<form::Rect> bounds =
        layout_.Place(ClientSize(), [this](std::size_t i) { return controls_[i]->NaturalSize(); });
    // The controls move in one batch, so that none paints over a place that
    // another has not left yet; a bar that moved has the strip it left and
    // the strip it took painted afresh by whatever shows there now, so that
    // no bits copied along with a window stay behind.
    std::vector<RECT> strips;
    HDWP batch = BeginDeferWindowPos(static_cast<int>(controls_.size()));
    for (std::size_t i = 0; i < controls_.size() && batch; ++i) {
        TControl* control = controls_[i];
        const form::Rect was = control->Bounds();
        const form::Rect& b = bounds[i];
        if (!control->Handle() || was == b) continue;
        if (layout_.IsSplitter(i)) {
            strips.push_back(RECT{was.left, was.top, was.right(), was.bottom()});
            strips.push_back(RECT{b.left, b.top, b.right(), b.bottom()});
        }
        // A label's bits are not carried along (its text may be new) and what
        // it uncovers is erased with the next paint, so that the screen shows
        // the label's old state until it is painted in its new one.
        const UINT keep = layout_.placement(i).autoSize ? SWP_NOCOPYBITS | SWP_DEFERERASE : SWP_DEFERERASE;
        batch = DeferWindowPos(batch, control->Handle(), nullptr, b.left, b.top, std::max(0, b.width),
                               std::max(0, b.height), SWP_NOZORDER | SWP_NOACTIVATE | keep);
    }
    if (!batch || !EndDeferWindowPos(batch)) {
        // A batch the system could not keep: one control after the other.
        for (std::size_t i = 0; i < controls_.size(); ++i) controls_[i]->SetBounds(bounds[i]);
    }
    for (const RECT& strip : strips)
        RedrawWindow(handle_, &strip, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    realigning_ = false;
}

void TForm::ContentChanged(std::size_t)
{
    Realign();
}

int TForm::LimitSplitterOffset(std::size_t bar, int offset) const
{
    return layout_.LimitSplitterOffset(bar, offset, ClientSize());
}

void TForm::MoveSplitter(std::size_t bar, int newLeft)
{
    layout_.MoveSplitter(bar, newLeft);
    Realign();
}

void TForm::ShowWindow()
{
    if (!handle_) return;
    if (Application && Application->Scaled) scaleTo(Application->ScreenDensity());
    ::ShowWindow(handle_, SW_SHOWNORMAL);
    BringWindowToTop(handle_);
    SetForegroundWindow(handle_);
    // The first control in tab order that takes the focus gets it.
    for (TControl* control : tabOrder_) {
        if (control->CanFocus()) {
            SetFocus(control->Handle());
            lastFocus_ = control->Handle();
            break;
        }
    }
}

HWND TForm::FocusedControl() const
{
    HWND focus = GetFocus();
    if (focus && handle_ && IsChild(handle_, focus)) return focus;
    return lastFocus_;
}

void TForm::RestoreFocus(HWND control)
{
    if (control && handle_ && IsChild(handle_, control) && IsWindowEnabled(control)) SetFocus(control);
}

TControl* TForm::controlOf(HWND child) const
{
    for (TControl* control : controls_)
        if (control->Handle() == child) return control;
    return nullptr;
}

void TForm::moveFocus(bool forward)
{
    if (tabOrder_.empty()) return;
    HWND focus = GetFocus();
    const auto n = static_cast<int>(tabOrder_.size());
    int current = -1;
    for (int i = 0; i < n; ++i)
        if (tabOrder_[static_cast<std::size_t>(i)]->Handle() == focus) current = i;
    for (int step = 1; step <= n; ++step) {
        int i = current < 0 ? (forward ? step - 1 : n - step) : (current + (forward ? step : -step) + n) % n;
        TControl* next = tabOrder_[static_cast<std::size_t>(i)];
        if (next->CanFocus()) {
            SetFocus(next->Handle());
            return;
        }
    }
}

namespace {

bool isPushButton(HWND window)
{
    wchar_t name[16] = {};
    if (GetClassNameW(window, name, 16) == 0 || lstrcmpiW(name, L"Button") != 0) return false;
    const auto type = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

} // namespace

bool TForm::PreTranslateMessage(const MSG& message)
{
    if (!handle_ || (message.hwnd != handle_ && !IsChild(handle_, message.hwnd))) return false;
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && !(GetKeyState(VK_CONTROL) & 0x8000) &&
        !(GetKeyState(VK_MENU) & 0x8000)) {
        moveFocus(!(GetKeyState(VK_SHIFT) & 0x8000));
        return true;
    }
    // The Tab character a Tab key would make never reaches a pane.
    if (message.message == WM_CHAR && message.wParam == L'\t' && !(GetKeyState(VK_CONTROL) & 0x8000)) return true;
    // Enter on a focused push button presses it, as the system's dialogs do
    // (Space already does); no button becomes the default one for that.
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN && isPushButton(message.hwnd)) {
        SendMessageW(message.hwnd, BM_CLICK, 0, 0);
        return true;
    }
    return false;
}

LRESULT TForm::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE:
        handle_ = window;
        break;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_);
    case WM_COMMAND:
        if (lParam) {
            if (TControl* control = controlOf(reinterpret_cast<HWND>(lParam))) control->Notify(HIWORD(wParam));
            return 0;
        }
        break;
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED) Realign();
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(handle_, focus)) lastFocus_ = focus;
        } else if (lastFocus_ && IsWindow(lastFocus_) && !HIWORD(wParam)) {
            SetFocus(lastFocus_);
            return 0;
        }
        break;
    case WM_SETFOCUS:
        if (lastFocus_ && IsWindow(lastFocus_) && IsWindowEnabled(lastFocus_)) SetFocus(lastFocus_);
        return 0;
    case WM_CLOSE:
        // Closing the main window ends the program the way the quit button
        // does; the window stays until the loop has ended.
        if (Application->MainForm() == this) Application->Terminate();
        else ::ShowWindow(handle_, SW_HIDE);
        return 0;
    case WM_NCDESTROY:
        handle_ = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace velmoor
