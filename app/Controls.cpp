/*
 * Creates child controls for the pages and reads or sets their state through plain window
 * messages. AddControl makes a child of zero size at the origin, so it covers nothing until a
 * layout places it; AddPushButton builds on it and registers the button for hot tracking.
 */
#include "app/Controls.h"

#include <commctrl.h>

#include "app/Theme.h"

namespace kelvo {

HWND AddControl(HWND window, const wchar_t* windowClass, const wchar_t* text, DWORD style, int id) {
    const auto instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(window, GWLP_HINSTANCE));
    return ::CreateWindowExW(0, windowClass, text, WS_CHILD | style, 0, 0, 0, 0, window,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

HWND AddPushButton(HWND window, const wchar_t* caption, int id) {
    const HWND button = AddControl(window, WC_BUTTONW, caption, WS_TABSTOP | BS_OWNERDRAW, id);
    theme::TrackHot(button);
    return button;
}

std::wstring ControlText(HWND control) {
    const int len = ::GetWindowTextLengthW(control);
    if (len <= 0) return {};
    // One more for the terminating null that GetWindowTextW writes; the resize drops it again and
    // cuts to what was really copied.
    std::wstring text(static_cast<size_t>(len) + 1, L'\0');
    const int got = ::GetWindowTextW(control, &text[0], len + 1);
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return text;
}

bool IsChecked(HWND checkBox) { return ::SendMessageW(checkBox, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void SetChecked(HWND checkBox, bool on) { ::SendMessageW(checkBox, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }

void FocusControl(HWND control) {
    ::SetFocus(control);
    if (::SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) ::SendMessageW(control, EM_SETSEL, 0, -1);
}

}  // namespace kelvo
