// A notification-area icon: a picture with a tooltip and a callback
// message to its window. Comes back when Explorer restarts.
#pragma once

#include <windows.h>

#include <string>

namespace kelvo {

class TrayIcon {
public:
    // callbackMessage arrives at hwnd with the mouse message in lParam.
    TrayIcon(HWND hwnd, UINT callbackMessage, HICON icon, std::wstring tooltip);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    void setVisible(bool visible);
    bool visible() const { return visible_; }

    // Shows another picture; a hidden icon shows it when it is next shown.
    void setIcon(HICON icon);

    // The "TaskbarCreated" broadcast: the shell lost its icons; add ours again.
    void taskbarCreated();
    static UINT TaskbarCreatedMessage();

private:
    bool add();
    void remove();

    HWND hwnd_;
    UINT callbackMessage_;
    HICON icon_;
    std::wstring tooltip_;
    bool visible_ = false;
};

}  // namespace kelvo
