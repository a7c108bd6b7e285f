// The program in the notification area: its icon, in the picture of the
// service's state with the mark of a failure the operator has not seen yet or
// the warning of documents waiting too long, its balloon, and the icon's menu.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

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

    // Documents wait too long, or the archive library does not answer: the
    // warning stays, over the failure's mark, until cleared.
    void setWarning(bool on);
    // The warning from the library's watch, on its own thread, while the
    // window's thread is held inside the library; the window's next picture
    // (setWarning, the service's state) replaces it.
    void showWarningFromAnyThread();
    // A notification balloon with the program's title.
    void notify(const std::wstring& text);

    // The menu at the mouse pointer; the id of the entry chosen, 0 for none.
    UINT trackMenu();

private:
    void showPicture();

    HWND window_;
    HINSTANCE instance_;
    TrayState picture() const;

    // The pictures and the icon's picture change under this lock: the library's
    // watch may show the warning while the window's thread has just returned
    // from the library and resizes the pictures (a DPI change between documents).
    std::mutex pictureLock_;
    std::unique_ptr<StateIcons> pictures_;
    TrayIcon icon_;  // shows the pictures: goes before them
    ScopedMenu menu_;
    std::atomic<bool> serviceRunning_{false};  // also read by the library's watch
    bool failureMarked_ = false;
    bool warning_ = false;
};

}  // namespace kelvo
