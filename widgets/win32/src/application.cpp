// The application object of the Win32 widget set: the event loop, the ways
// to end, and the error report through the task dialog of common controls 6.
#include "velmoor/widgets/application.h"

#include "application_native.h"
#include "velmoor/form/report.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>

namespace velmoor {

bool RequireDerivedFormResource = false;
TApplication* Application = nullptr;

namespace {

// The report's custom buttons; Esc and closing the dialog give IDCANCEL.
constexpr int kReportOk = IDOK;
constexpr int kReportAbort = IDABORT;

} // namespace

TApplication::TApplication(int& argc, char** argv) : argc_(argc), argv_(argv), native_(std::make_unique<Native>())
{
    Application = this;
}

TApplication::~TApplication()
{
    for (TForm* form : native_->forms) delete form;
    native_->forms.clear();
    if (native_->icon) DestroyIcon(native_->icon);
    if (native_->smallIcon) DestroyIcon(native_->smallIcon);
    if (Application == this) Application = nullptr;
}

form::CodePageDecoder TApplication::SystemCodePage()
{
    return &win32::AnsiToUtf8;
}

TForm* TApplication::MainForm() const
{
    return native_->mainForm;
}

void TApplication::Initialize()
{
    terminated_ = false;
    if (!initialized_) {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        HINSTANCE instance = GetModuleHandleW(nullptr);
        native_->icon = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                      GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
        native_->smallIcon =
            static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                          GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    }
    initialized_ = true;
}

void TApplication::adopt(TForm* form)
{
    native_->forms.push_back(form);
    if (!native_->mainForm) native_->mainForm = form;
}

void TApplication::Run()
{
    TForm* mainForm = native_->mainForm;
    if (!mainForm) return;
    mainForm->ShowWindow();
    MSG message;
    while (!terminated_) {
        // One pass: dispatch every message that is waiting, then wait.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                terminated_ = true;
                break;
            }
            if (mainForm->PreTranslateMessage(message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
            report_.ReportPending();
        }
        report_.ReportPending();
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

bool TApplication::CanShowDialog() const
{
    return initialized_ && !terminated_;
}

void TApplication::ReleaseMouseCapture()
{
    if (GetCapture()) ReleaseCapture();
}

form::ReportAnswer TApplication::ShowDialog(std::string_view text)
{
    TForm* mainForm = native_->mainForm;
    const std::wstring title = win32::Widen(Title());
    const std::wstring content = win32::Widen(text);
    HWND owner = mainForm && mainForm->Handle() && IsWindowVisible(mainForm->Handle()) ? mainForm->Handle() : nullptr;
    HWND focus = mainForm ? mainForm->FocusedControl() : nullptr;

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
    if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) return form::ReportAnswer::NoDialog;
    if (pressed == kReportAbort) return form::ReportAnswer::Abort;
    // OK, Esc or closing the dialog: the program goes on where it was.
    if (mainForm) mainForm->RestoreFocus(focus);
    return form::ReportAnswer::Ok;
}

void TApplication::EndAtOnce(int exitCode)
{
    std::fflush(stdout);
    std::fflush(stderr);
    ExitProcess(static_cast<UINT>(exitCode));
}

} // namespace velmoor
