/*
 * Turns what is known about the service, failures and waiting documents into one tray picture.
 * Setters store their flag and call showPicture, which lets picture() choose and hands the result
 * to the icon under pictureLock_. The warning from another thread takes the same lock but stores
 * no flag, so the next setter decides the picture again.
 */
#include "app/Tray.h"

#include "app/WindowTexts.h"
#include "app/resource.h"
#include "platform/Dpi.h"

namespace kelvo {

namespace {

std::unique_ptr<StateIcons> PicturesFor(HINSTANCE instance, UINT dpi) {
    return std::make_unique<StateIcons>(instance, IDI_APPICON, SystemMetricForDpi(SM_CXSMICON, dpi));
}

}  // namespace

// The icon starts with the stopped picture, matching serviceRunning_, and needs pictures_ to be
// built before it.
Tray::Tray(HWND window, HINSTANCE instance, UINT callbackMessage, UINT dpi)
    : window_(window),
      instance_(instance),
      pictures_(PicturesFor(instance, dpi)),
      icon_(window, callbackMessage, pictures_->icon(TrayState::Stopped), kAppTitle),
      menu_(::CreatePopupMenu()) {
    icon_.setVisible(true);
    ::AppendMenuW(menu_.get(), MF_STRING, IDM_SHOW_WINDOW, kMenuShowWindow);
    ::AppendMenuW(menu_.get(), MF_STRING, IDM_QUIT, kMenuQuit);
    ::SetMenuDefaultItem(menu_.get(), IDM_SHOW_WINDOW, FALSE);
}

// Loads the new pictures before taking the lock, so the other thread waits only for the exchange.
// The old set dies on return, when the icon no longer uses it.
void Tray::resize(UINT dpi) {
    std::unique_ptr<StateIcons> pictures = PicturesFor(instance_, dpi);
    {
        const std::lock_guard<std::mutex> hold(pictureLock_);
        std::swap(pictures_, pictures);
        icon_.setIcon(pictures_->icon(picture()));  // before the old pictures go
    }
}

void Tray::showServiceState(bool running) {
    serviceRunning_ = running;
    showPicture();
}

void Tray::markFailure() {
    failureMarked_ = true;
    showPicture();
}

void Tray::clearFailureMark() {
    if (!failureMarked_) return;
    failureMarked_ = false;
    showPicture();
}

void Tray::setWarning(bool on) {
    warning_ = on;
    showPicture();
}

// Reads just the atomic serviceRunning_; the other two flags have no protection against a second
// thread.
void Tray::showWarningFromAnyThread() {
    const std::lock_guard<std::mutex> hold(pictureLock_);
    icon_.setIconFromAnyThread(
        pictures_->icon(serviceRunning_ ? TrayState::RunningWarning : TrayState::StoppedWarning));
}

void Tray::notify(const std::wstring& text) { icon_.showBalloon(kAppTitle, text); }

// The warning hides a failure without forgetting it: with both set, setWarning(false) brings the
// failure's picture back.
TrayState Tray::picture() const {
    if (warning_) return serviceRunning_ ? TrayState::RunningWarning : TrayState::StoppedWarning;
    if (failureMarked_) return TrayState::Failed;
    return serviceRunning_ ? TrayState::Running : TrayState::Stopped;
}

// Must not be called with pictureLock_ held, as the mutex is not recursive.
void Tray::showPicture() {
    const std::lock_guard<std::mutex> hold(pictureLock_);
    icon_.setIcon(pictures_->icon(picture()));
}

UINT Tray::trackMenu() {
    POINT pt{};
    ::GetCursorPos(&pt);
    // The menu closes when the operator clicks elsewhere only when the window
    // is in the foreground while it tracks.
    ::SetForegroundWindow(window_);
    // The choice comes back as the return value and not as WM_COMMAND, so the caller has to act on
    // it.
    const UINT command = static_cast<UINT>(
        ::TrackPopupMenu(menu_.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, pt.x, pt.y, 0, window_, nullptr));
    ::PostMessageW(window_, WM_NULL, 0, 0);
    return command;
}

}  // namespace kelvo
