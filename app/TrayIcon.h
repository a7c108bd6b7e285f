// A notification-area icon: a picture with a tooltip and a callback
// message to its window. Comes back when Explorer restarts.
#pragma once

#include <windows.h>

#include <atomic>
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

    // Shows another picture; a hidden icon shows it when it is next shown.
    void setIcon(HICON icon);

    // Shows another picture from a thread other than the window's (while the
    // window's thread is held elsewhere); the window's next picture is given to
    // the shell again, whatever it is.
    void setIconFromAnyThread(HICON icon);

    // A notification balloon (a warning) at the icon; none while it is hidden.
    void showBalloon(const std::wstring& title, const std::wstring& text);

    // The "TaskbarCreated" broadcast: the shell lost its icons; add ours again.
    void taskbarCreated();
    static UINT TaskbarCreatedMessage();

private:
    // Replaces the picture of the icon in the notification area.
    void showPicture(HICON icon) const;
    bool add();
    void remove();

    HWND hwnd_;
    UINT callbackMessage_;
    HICON icon_;
    std::wstring tooltip_;
    std::atomic<bool> visible_{false};
    // The shell shows a picture set from another thread.
    std::atomic<bool> pictureReplaced_{false};
};

}  // namespace kelvo
