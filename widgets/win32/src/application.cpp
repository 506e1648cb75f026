// The application object of the Win32 widget set: the event loop, the ways
// to end, and the error report through the task dialog of common controls 6.
#include "velmoor/widgets/application.h"

#include "velmoor/form/report.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>

namespace velmoor {

bool RequireDerivedFormResource = false;
TApplication* Application = nullptr;

std::string ReportText(std::string_view message)
{
    // Text that is not valid UTF-8 is taken in the system's code page.
    return form::ReportText(message, &win32::AnsiToUtf8);
}

TApplication::TApplication(int& argc, char** argv) : argc_(argc), argv_(argv)
{
    Application = this;
}

TApplication::~TApplication()
{
    for (TForm* form : forms_) delete form;
    forms_.clear();
    if (icon_) DestroyIcon(icon_);
    if (smallIcon_) DestroyIcon(smallIcon_);
    if (Application == this) Application = nullptr;
}

TApplication::Dispatch::Dispatch()
{
    if (Application) ++Application->dispatchDepth_;
}

TApplication::Dispatch::~Dispatch()
{
    if (!Application) return;
    // The outermost window procedure of the program is about to return: an
    // error raised inside it is reported now, on the way out.
    if (--Application->dispatchDepth_ == 0) Application->reportPending();
}

void TApplication::Initialize()
{
    terminated_ = false;
    if (!initialized_) {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        HINSTANCE instance = GetModuleHandleW(nullptr);
        icon_ = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                              GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
        smallIcon_ = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                   GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    }
    initialized_ = true;
}

void TApplication::adopt(TForm* form)
{
    forms_.push_back(form);
    if (!mainForm_) mainForm_ = form;
}

void TApplication::Run()
{
    if (!mainForm_) return;
    mainForm_->ShowWindow();
    MSG message;
    while (!terminated_) {
        // One pass: dispatch every message that is waiting, then wait.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                terminated_ = true;
                break;
            }
            if (mainForm_->PreTranslateMessage(message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
            reportPending();
        }
        reportPending();
        if (terminated_) break;
        WaitMessage();
    }
}

void TApplication::Terminate()
{
    terminated_ = true;
    // Wakes the loop if it waits.
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
}

std::string TApplication::Title() const
{
    if (!title_.empty()) return title_;
    wchar_t path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    if (n > 0 && n < std::size(path)) return form::TitleFromProgramPath(win32::Narrow(std::wstring_view(path, n)));
    if (argc_ > 0 && argv_ && argv_[0]) return form::TitleFromProgramPath(argv_[0]);
    return {};
}

int TApplication::ScreenDensity() const
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

void TApplication::HandlerFailed(std::exception_ptr error)
{
    // A second error while a report is open ends the program.
    if (reportNesting_ > 0) endAtOnce(0);
    if (dispatchDepth_ > 0) {
        if (!pending_) pending_ = std::move(error);
        return;
    }
    HandleException(std::move(error));
}

void TApplication::reportPending()
{
    if (!pending_ || dispatchDepth_ > 0) return;
    std::exception_ptr error = std::move(pending_);
    pending_ = nullptr;
    HandleException(error);
}

void TApplication::HandleException(std::exception_ptr error)
{
    if (reportNesting_ > 0) endAtOnce(0);
    reportNesting_ = 1;
    if (GetCapture()) ReleaseCapture();
    if (const auto message = ReportedMessage(error)) ShowException(*message);
    reportNesting_ = 0;
}

void TApplication::ShowException(std::string_view message)
{
    if (reportsSuppressed_) return;
    const std::string text = ReportText(message);
    if (!initialized_ || terminated_) {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
        return;
    }
    const std::wstring title = win32::Widen(Title());
    const std::wstring content = win32::Widen(text);
    HWND owner = mainForm_ && mainForm_->Handle() && IsWindowVisible(mainForm_->Handle()) ? mainForm_->Handle() : nullptr;
    HWND focus = mainForm_ ? mainForm_->FocusedControl() : nullptr;

    const TASKDIALOG_BUTTON buttons[] = {{kReportOk, L"&OK"}, {kReportAbort, L"Abort"}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.hInstance = GetModuleHandleW(nullptr);
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = content.c_str();
    config.cButtons = static_cast<UINT>(std::size(buttons));
    config.pButtons = buttons;
    config.nDefaultButton = kReportOk;
    int pressed = 0;
    const HRESULT shown = TaskDialogIndirect(&config, &pressed, nullptr, nullptr);
    if (FAILED(shown)) {
        // No dialog could be made: the report goes to the plain error output.
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
        return;
    }
    if (pressed == kReportAbort) {
        reportsSuppressed_ = true;
        endAtOnce(0);
    }
    // OK, Esc or closing the dialog: the program goes on where it was.
    if (mainForm_) mainForm_->RestoreFocus(focus);
}

void TApplication::endAtOnce(int exitCode)
{
    std::fflush(stdout);
    std::fflush(stderr);
    ExitProcess(static_cast<UINT>(exitCode));
}

} // namespace velmoor
