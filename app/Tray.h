// The program in the notification area: its icon, in the picture of the
// service's state with the mark of a failure the operator has not seen yet,
// and the icon's menu.
#pragma once

#include <windows.h>

#include <memory>

#include "app/StateIcons.h"
#include "app/TrayIcon.h"
#include "platform/ScopedWin.h"

namespace kelvo {

class Tray {
public:
    // The icon of window, visible from the start, showing the stopped service;
    // its pictures at the small-icon size of dpi. Mouse messages arrive at the
    // window as callbackMessage.
    Tray(HWND window, HINSTANCE instance, UINT callbackMessage, UINT dpi);
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    void setVisible(bool visible) { icon_.setVisible(visible); }
    // The shell lost its icons (Explorer started again): ours comes back.
    void taskbarCreated() { icon_.taskbarCreated(); }
    // The pictures at the small-icon size of dpi.
    void resize(UINT dpi);

    void showServiceState(bool running);
    // A failure was reported out of the operator's sight: the mark stays until cleared.
    void markFailure();
    void clearFailureMark();

    // The menu at the mouse pointer; the id of the entry chosen, 0 for none.
    UINT trackMenu();

private:
    void showPicture();

    HWND window_;
    HINSTANCE instance_;
    std::unique_ptr<StateIcons> pictures_;
    TrayIcon icon_;  // shows the pictures: goes before them
    ScopedMenu menu_;
    bool serviceRunning_ = false;
    bool failureMarked_ = false;
};

}  // namespace kelvo
