// Reading a window's text in the program's UTF-8.
#include "velmoor/widgets/win32.h"

namespace velmoor::win32 {

std::string WindowText(HWND window)
{
    const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0) return {};
    // The reported length leaves out the terminator, but WM_GETTEXT counts it: five characters
    // need six.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT got =
        SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data()));
    // Cuts the terminator and any unused tail, since fewer characters may arrive.
    text.resize(static_cast<std::size_t>(got < 0 ? 0 : got));
    return Narrow(text);
}

} // namespace velmoor::win32
