#include "app/TrayIcon.h"

#include <shellapi.h>

#include <cwchar>
#include <iterator>

namespace kelvo {

namespace {
constexpr UINT kIconId = 1;

// What every notification-area call names: this window's one icon, and what changes.
NOTIFYICONDATAW IconData(HWND hwnd, UINT flags) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = hwnd;
    data.uID = kIconId;
    data.uFlags = flags;
    return data;
}
}  // namespace

TrayIcon::TrayIcon(HWND hwnd, UINT callbackMessage, HICON icon, std::wstring tooltip)
    : hwnd_(hwnd), callbackMessage_(callbackMessage), icon_(icon), tooltip_(std::move(tooltip)) {}

TrayIcon::~TrayIcon() { remove(); }

bool TrayIcon::add() {
    NOTIFYICONDATAW data = IconData(hwnd_, NIF_MESSAGE | NIF_ICON | NIF_TIP);
    data.uCallbackMessage = callbackMessage_;
    data.hIcon = icon_;
    std::wcsncpy(data.szTip, tooltip_.c_str(), std::size(data.szTip) - 1);
    return ::Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
}

void TrayIcon::remove() {
    if (!visible_) return;
    NOTIFYICONDATAW data = IconData(hwnd_, 0);
    ::Shell_NotifyIconW(NIM_DELETE, &data);
    visible_ = false;
}

void TrayIcon::setVisible(bool visible) {
    if (visible == visible_) return;
    if (visible) {
        // Without a shell (none started yet) the add fails; the icon counts as
        // shown and is added when the shell announces itself.
        add();
        visible_ = true;
    } else {
        remove();
    }
}

void TrayIcon::setIcon(HICON icon) {
    const bool replaced = pictureReplaced_.exchange(false);
    if (icon == icon_ && !replaced) return;
    icon_ = icon;
    if (visible_) showPicture(icon_);
}

void TrayIcon::setIconFromAnyThread(HICON icon) {
    // Marked after it is shown: a picture the window's thread shows meanwhile
    // is then still drawn over by the window once the call has returned.
    if (visible_) showPicture(icon);
    pictureReplaced_ = true;
}

void TrayIcon::showPicture(HICON icon) const {
    NOTIFYICONDATAW data = IconData(hwnd_, NIF_ICON);
    data.hIcon = icon;
    ::Shell_NotifyIconW(NIM_MODIFY, &data);
}

void TrayIcon::showBalloon(const std::wstring& title, const std::wstring& text) {
    if (!visible_) return;
    NOTIFYICONDATAW data = IconData(hwnd_, NIF_INFO);
    data.dwInfoFlags = NIIF_WARNING;
    std::wcsncpy(data.szInfoTitle, title.c_str(), std::size(data.szInfoTitle) - 1);
    std::wcsncpy(data.szInfo, text.c_str(), std::size(data.szInfo) - 1);
    ::Shell_NotifyIconW(NIM_MODIFY, &data);
}

void TrayIcon::taskbarCreated() {
    if (visible_) add();
}

UINT TrayIcon::TaskbarCreatedMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

}  // namespace kelvo
