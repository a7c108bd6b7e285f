#include "app/MainWindow.h"

#include <commctrl.h>

#include <climits>

#include "app/MessagePump.h"
#include "app/SingleInstance.h"
#include "app/WindowTexts.h"
#include "app/resource.h"
#include "app/version.h"
#include "platform/Dpi.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/WindowObject.h"

namespace kelvo {

namespace {

// The tray icon's mouse messages.
constexpr UINT WM_TRAYICON = WM_APP + 1;

// Beside the executable; the program runs without sound when it cannot be opened.
constexpr wchar_t kErrorSoundFile[] = L"error.mp3";

}  // namespace

MainWindow::MainWindow(HINSTANCE instance)
    : instance_(instance),
      programFolder_(ExtractFilePath(ModuleFileName())),
      exchange_(programFolder_, ResultFolderOf(programFolder_)),
      journal_(ChangeFileExt(ModuleFileName(), L".pending")),
      service_(*this, *this, exchange_, journal_),
      layout_(instance) {}

MainWindow::~MainWindow() {
    if (hwnd_) ::DestroyWindow(hwnd_);
}

void MainWindow::RegisterWindowClass(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &MainWindow::WindowProc;
    wc.hInstance = instance;
    wc.hIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_APPICON), IMAGE_ICON,
                                               ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON),
                                               LR_SHARED));
    wc.hIconSm = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_APPICON), IMAGE_ICON,
                                                 ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON),
                                                 LR_SHARED));
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kMainWindowClass;
    ::RegisterClassExW(&wc);
}

void MainWindow::create() {
    const RECT frame = InitialWindowRect();
    const std::wstring caption = std::wstring(kAppTitle) + L" " + KELVO_VERSION_WTEXT;
    ::CreateWindowExW(kMainWindowExStyle, kMainWindowClass, caption.c_str(), kMainWindowStyle, frame.left, frame.top,
                      frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance_, this);
}

// ---------------------------------------------------------------------------
// Messages

LRESULT CALLBACK MainWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    MainWindow* self = nullptr;
    if (msg == WM_NCCREATE) {
        self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowObject(hwnd, self);
    } else {
        self = WindowObject<MainWindow>(hwnd);
    }
    if (!self) return ::DefWindowProcW(hwnd, msg, wp, lp);
    try {
        return self->handleMessage(msg, wp, lp);
    } catch (...) {
        self->onUnhandledFailure();
        return 0;
    }
}

LRESULT MainWindow::handleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
        onCreate();
        return 0;
    case WM_COMMAND:
        if (onCommand(LOWORD(wp), HIWORD(wp))) return 0;
        break;
    case WM_NOTIFY:
        onNotify(*reinterpret_cast<const NMHDR*>(lp));
        break;
    case WM_TIMER:
        if (wp == IDT_SERVICE_TIMER) onServiceTimer();
        if (wp == IDT_WAITING_CHECK) checkWaitingDocuments();
        return 0;
    case WM_LIBRARY_HANGING:
        onLibraryHanging();
        return 0;
    case WM_SYSCOMMAND:
        if ((wp & 0xFFF0) != SC_MINIMIZE) break;
        onMinimise();
        return 0;
    case WM_SIZE:
        // Minimised some other way (from the taskbar, by another program).
        if (wp == SIZE_MINIMIZED) onMinimise();
        return 0;
    case WM_TRAYICON:
        onTrayNotify(static_cast<UINT>(lp));
        return 0;
    case WM_ACTIVATE:
        if (onActivate(LOWORD(wp) != WA_INACTIVE, HIWORD(wp) != 0)) return 0;
        break;
    case DM_GETDEFID:
        return onGetDefaultButton();
    case WM_DRAWITEM:
        layout_.drawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp), service_.running());
        return TRUE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        // A page's read-only field looks like the activity view.
        const HWND control = reinterpret_cast<HWND>(lp);
        bool field = false;
        for (const Page* page : pages_) field = field || page->drawnAsField(control);
        return reinterpret_cast<LRESULT>(layout_.colourControl(reinterpret_cast<HDC>(wp), field));
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        return reinterpret_cast<LRESULT>(layout_.colourControl(reinterpret_cast<HDC>(wp), true));
    case WM_GETMINMAXINFO:
        // Only the program sizes the window (it has no sizing border): at a
        // high DPI on a small screen it keeps its size, which the system would
        // otherwise cut to the screen's.
        reinterpret_cast<MINMAXINFO*>(lp)->ptMaxTrackSize = POINT{SHRT_MAX, SHRT_MAX};
        return 0;
    case WM_DPICHANGED:
        // Moved to a monitor of another scaling, or its scaling changed.
        applyDpi(HIWORD(wp), reinterpret_cast<const RECT*>(lp));
        return 0;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        // High contrast switched on or off, or the system's colours changed.
        applyPalette(theme::HighContrastOn());
        break;
    case WM_ERASEBKGND:
        layout_.eraseBackground(hwnd_, reinterpret_cast<HDC>(wp));
        return 1;
    case WM_CLOSE:
        onClose();
        return 0;
    case WM_QUERYENDSESSION:
        // Never in the way of the session's end; no further document starts.
        sessionEnding_ = true;
        return TRUE;
    case WM_ENDSESSION:
        onEndSession(wp != FALSE);
        return 0;
    case WM_DESTROY:
        onDestroy();
        return 0;
    case WM_NCDESTROY:
        return onNcDestroy(msg, wp, lp);
    default:
        if (msg == SingleInstance::ShowRequestMessage()) {
            onShowRequestFromAnotherStart();
            return 0;
        }
        if (msg == TrayIcon::TaskbarCreatedMessage()) {
            if (tray_) tray_->taskbarCreated();
            return 0;
        }
        break;
    }
    return ::DefWindowProcW(hwnd_, msg, wp, lp);
}

void MainWindow::onCreate() {
    createControls();
    if (onWindowCreated) onWindowCreated(hwnd_);
    try {
        runStartup();
    } catch (...) {
        // An unguarded start-up step failed: the remaining steps are skipped,
        // the window still appears.
        onUnhandledFailure();
    }
    // Documents waiting too long and a hanging archive library are watched
    // from now on, whatever start-up left undone, unless start-up ends the program.
    if (closePending_ || quitRequested_) return;
    try {
        startWarnings();
    } catch (...) {
        onUnhandledFailure();
    }
}

// A notification of a control, for the page that has it.
void MainWindow::onNotify(const NMHDR& header) {
    for (Page* page : pages_) page->onNotify(header);
}

// A command of a control; false for one the window leaves to the system. The
// button that opens a page is answered here, every other by its page.
bool MainWindow::onCommand(int id, UINT code) {
    for (Page* page : pages_) {
        if (page->openedBy() != 0 && page->openedBy() == id) {
            if (code == BN_CLICKED) openPage(*page);
            return true;
        }
        switch (page->onCommand(id, code)) {
        case Page::Command::NotMine:
            continue;
        case Page::Command::Close:
            closePage(*page);
            return true;
        case Page::Command::Done:
            return true;
        }
    }
    return false;
}

void MainWindow::onServiceTimer() {
    // A tick during a pass (handled between its documents) starts nothing.
    if (sessionEnding_ || service_.passRunning()) return;
    service_.runPass();
    importPage_.showListedNames(service_.listedNames());
    // The window closed during the pass goes now that the pass is done.
    if (closePending_ && !service_.passRunning() && hwnd_) ::DestroyWindow(hwnd_);
}

void MainWindow::onTrayNotify(UINT mouseMessage) {
    switch (mouseMessage) {
    case WM_LBUTTONDBLCLK:
        showWindowFromTray();
        break;
    case WM_RBUTTONUP:
    case WM_CONTEXTMENU:
        switch (tray_->trackMenu()) {
        case IDM_SHOW_WINDOW:
            showWindowFromTrayMenu();
            break;
        case IDM_QUIT:
            quitFromTray();
            break;
        }
        break;
    }
}

// As in dialogs: the control that had the focus gets it back when the window
// is active again (after a message box, say). True when the focus was set.
bool MainWindow::onActivate(bool active, bool minimised) {
    if (!active) {
        const HWND focus = ::GetFocus();
        if (focus && ::IsChild(hwnd_, focus)) lastFocus_ = focus;
        return false;
    }
    clearFailureMark();
    if (minimised) return false;
    HWND focus = lastFocus_;
    if (!focus || !::IsWindowVisible(focus) || !::IsWindowEnabled(focus))
        focus = ::GetNextDlgTabItem(hwnd_, nullptr, FALSE);
    if (!focus) return false;
    ::SetFocus(focus);
    return true;
}

// Enter (the dialog keys of the message loop): the focused push button,
// otherwise the page's own default button (OK on the settings page).
LRESULT MainWindow::onGetDefaultButton() const {
    const HWND focus = ::GetFocus();
    for (HWND button : pushButtons())
        if (focus == button) return MAKELRESULT(::GetDlgCtrlID(button), DC_HASDEFID);
    const int id = activePage_ ? activePage_->defaultButton() : 0;
    return id ? MAKELRESULT(id, DC_HASDEFID) : 0;
}

// The tray menu's "Beenden", Alt+F4, the title bar's close button: the program
// ends. During a pass the document at hand is finished first; during start-up
// (a message box of it open) start-up goes to its end first.
void MainWindow::onClose() {
    if (service_.passRunning() || !startupDone_) {
        closePending_ = true;
        return;
    }
    ::DestroyWindow(hwnd_);
}

// After this answer Windows may end the process at any moment. No document is
// half done here: a pass lets messages through only between two documents.
void MainWindow::onEndSession(bool ending) {
    if (!ending) {
        sessionEnding_ = false;  // the end was called off
        return;
    }
    sessionEnding_ = true;
    if (service_.passRunning() || !startupDone_) {
        // The pass ends as this returns, start-up goes on to its end (a
        // message box of either may have brought this here); the window goes
        // after them.
        releaseForEnd();
        closePending_ = true;
        return;
    }
    ::DestroyWindow(hwnd_);
}

void MainWindow::onDestroy() {
    releaseForEnd();
    ::PostQuitMessage(0);
}

void MainWindow::releaseForEnd() {
    setTimerEnabled(false);
    ::KillTimer(hwnd_, IDT_WAITING_CHECK);
    hangWatch_.reset();
    if (tray_) tray_->setVisible(false);
    errorSound_.close();
}

LRESULT MainWindow::onNcDestroy(UINT msg, WPARAM wp, LPARAM lp) {
    const HWND hwnd = hwnd_;
    SetWindowObject<MainWindow>(hwnd, nullptr);
    hwnd_ = nullptr;
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

void MainWindow::onMinimise() { moveToTray(); }

void MainWindow::onUnhandledFailure() {
    // Unhandled failures are swallowed: the operator sees only the messages the
    // program shows on purpose. Called inside the catch block.
    TraceSwallowed(L"unbehandelter Fehler");
}

void MainWindow::onShowRequestFromAnotherStart() {
    if (!startupDone_) {
        showRequested_ = true;  // honoured once start-up has shown the window
        return;
    }
    showRequested_ = false;
    if (minimised_) {
        showWindowFromTray();
    } else {
        showRestored();
        bringToFront();
    }
}

// ---------------------------------------------------------------------------
// What the operator's clicks and choices do

void MainWindow::startOrStopService() { service_.startOrStop(); }

void MainWindow::openPage(Page& page) {
    const HWND focus = page.open();
    showPage(page);
    FocusControl(focus);
}

// Back to the first page, the focus on the button that opened the page.
void MainWindow::closePage(const Page& page) {
    showPage(*pages_.front());
    FocusControl(::GetDlgItem(hwnd_, page.openedBy()));
}

// The tray icon's double click: the icon goes, the window comes back.
void MainWindow::showWindowFromTray() {
    tray_->setVisible(false);
    showWindowFromTrayMenu();
}

// The menu's "KELVO Import App anzeigen": the window comes back, the icon stays.
void MainWindow::showWindowFromTrayMenu() {
    showRestored();
    setNormalState();
    bringToFront();
}

void MainWindow::quitFromTray() { ::SendMessageW(hwnd_, WM_CLOSE, 0, 0); }

// ---------------------------------------------------------------------------
// The frame

void MainWindow::createControls() {
    AddControl(hwnd_, WC_STATICW, kAppTitle, WS_VISIBLE | SS_OWNERDRAW, IDC_HEADER_BAND);
    for (Page* page : pages_) page->create(hwnd_, &layout_.palette());

    applyPalette(theme::HighContrastOn());
    applyDpi(WindowDpi(hwnd_), nullptr);
    showPage(*pages_.front());
    showServiceState(false);
    // Focus rectangles appear once the keyboard is used, as in dialogs.
    ::SendMessageW(hwnd_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);

    tray_ = std::make_unique<Tray>(hwnd_, instance_, WM_TRAYICON, layout_.dpi());
}

void MainWindow::applyDpi(UINT dpi, const RECT* suggested) {
    std::vector<ControlPlace> places;
    for (const Page* page : pages_) {
        const std::vector<ControlPlace> own = page->places();
        places.insert(places.end(), own.begin(), own.end());
    }
    layout_.applyDpi(hwnd_, dpi, places);
    for (Page* page : pages_) page->applyDpi(layout_.dpi());
    if (tray_) tray_->resize(layout_.dpi());
    layout_.fitWindow(hwnd_, suggested);
}

void MainWindow::applyPalette(bool highContrast) {
    layout_.applyPalette(hwnd_, highContrast, pushButtons());
    for (Page* page : pages_) page->applyPalette(layout_.palette());
}

std::vector<HWND> MainWindow::pushButtons() const {
    std::vector<HWND> buttons;
    for (const Page* page : pages_) {
        const std::vector<HWND> own = page->pushButtons();
        buttons.insert(buttons.end(), own.begin(), own.end());
    }
    return buttons;
}

void MainWindow::showPage(const Page& page) {
    if (activePage_ == &page) return;
    if (activePage_)
        for (HWND c : activePage_->controls()) ::ShowWindow(c, SW_HIDE);
    for (HWND c : page.controls()) ::ShowWindow(c, SW_SHOW);
    activePage_ = &page;
    ::InvalidateRect(hwnd_, nullptr, TRUE);
}

void MainWindow::clearFailureMark() {
    if (tray_) tray_->clearFailureMark();
}

void MainWindow::showRestored() {
    // A window minimised from the taskbar is restored as it is shown.
    ::ShowWindow(hwnd_, ::IsIconic(hwnd_) ? SW_RESTORE : SW_SHOW);
    clearFailureMark();
}

void MainWindow::setNormalState() {
    minimised_ = false;
    if (::IsWindowVisible(hwnd_) && ::IsIconic(hwnd_)) ::ShowWindow(hwnd_, SW_RESTORE);
}

void MainWindow::bringToFront() {
    ::SetForegroundWindow(hwnd_);
    ::BringWindowToTop(hwnd_);
}

// ---------------------------------------------------------------------------
// OperatorFeedback

void MainWindow::appendActivity(const std::wstring& line) { importPage_.appendActivity(line); }

void MainWindow::ask(const std::wstring& text) {
    // Owned by the window when it is on screen; otherwise the box stands on its
    // own (with a taskbar button) and disables the hidden window meanwhile.
    const HWND owner = hwnd_ && ::IsWindowVisible(hwnd_) ? hwnd_ : nullptr;
    ::MessageBoxW(owner, text.c_str(), kAppTitle, MB_OK | MB_SETFOREGROUND | (owner ? 0 : MB_TASKMODAL));
}

void MainWindow::alert(AlertWindow window, AlertSound sound) {
    restoreFromTray(window == AlertWindow::BroughtBack);
    openErrorSound();
    if (sound == AlertSound::Played) playErrorSound();
}

void MainWindow::restoreFromTray(bool full) {
    if (!minimised_) return;
    tray_->setVisible(false);
    if (full) showRestored();
    setNormalState();
    if (full) bringToFront();
}

void MainWindow::openErrorSound() {
    errorSound_.close();
    errorSound_.open(programFolder_ + kErrorSoundFile);
}

void MainWindow::playErrorSound() { errorSound_.play(); }

void MainWindow::moveToTray() {
    ::ShowWindow(hwnd_, SW_HIDE);
    minimised_ = true;
    tray_->setVisible(true);
}

void MainWindow::noteFailure() {
    // In front of the operator the failure is seen in the activity view;
    // otherwise the tray icon carries the mark until the window is shown.
    const HWND front = ::GetForegroundWindow();
    if (!minimised_ && ::IsWindowVisible(hwnd_) && front && ::GetAncestor(front, GA_ROOTOWNER) == hwnd_) return;
    if (tray_) tray_->markFailure();
}

// ---------------------------------------------------------------------------
// ServiceControls

void MainWindow::setTimerEnabled(bool on) {
    if (on == timerOn_) return;
    if (on) {
        if (!::SetTimer(hwnd_, IDT_SERVICE_TIMER, kServiceTimerInterval, nullptr)) {
            const DWORD error = ::GetLastError();
            throw AppError(SystemErrorText(error), error);
        }
    } else {
        ::KillTimer(hwnd_, IDT_SERVICE_TIMER);
    }
    timerOn_ = on;
}

bool MainWindow::betweenDocuments() {
    if (!HandleWaitingMessages(hwnd_)) return false;  // the message loop ends next
    return !closePending_ && !sessionEnding_;
}

void MainWindow::showServiceState(bool running) {
    if (tray_) tray_->showServiceState(running);
    importPage_.showServiceState(running);
}

}  // namespace kelvo
