// The main window MainWindow: the import page, the settings page, the tray icon and
// the alerts. It implements the operator feedback and service controls through
// which the import service talks to the operator.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MciDevice.h"
#include "app/StateIcons.h"
#include "app/Theme.h"
#include "app/TrayIcon.h"
#include "import/ArchiveExchange.h"
#include "import/ImportCycle.h"
#include "import/OperatorFeedback.h"
#include "platform/ScopedWin.h"

namespace kelvo {

inline constexpr wchar_t kAppTitle[] = L"KELVO Import App";
inline constexpr wchar_t kMainWindowClass[] = L"TForm6";
// The client area at 96 DPI; it grows with the display's scaling.
inline constexpr int kClientWidth = 445;
inline constexpr int kClientHeight = 540;
inline constexpr UINT kServiceTimerInterval = 5000;

class MainWindow final : public OperatorFeedback, public ServiceControls {
public:
    explicit MainWindow(HINSTANCE instance);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    static void RegisterWindowClass(HINSTANCE instance);

    // Creates the window (hidden), which runs runStartup.
    void Create();
    // After runStartup: shows the window centred, or keeps it in the tray when
    // start-up left it minimised; destroys it when start-up asked to close it.
    void ShowAfterStartup();
    HWND handle() const { return hwnd_; }
    // Start-up asked the application to end (autostart migration).
    bool quitRequested() const { return quitRequested_; }
    // Called once the window exists, before runStartup.
    std::function<void(HWND)> OnWindowCreated;

    // OperatorFeedback
    void appendActivity(const std::wstring& line) override;
    void ShowMessage(const std::wstring& text) override;
    void restoreFromTray(bool full) override;
    void openErrorSound() override;
    void playErrorSound() override;
    void moveToTray() override;
    void noteFailure() override;

    // ServiceControls
    void setTimerEnabled(bool on) override;
    bool timerEnabled() const override { return timerOn_; }
    void showServiceState(bool running) override;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);

    // Start-up sequence, run while the window is created.
    void runStartup();
    void CreateControls();
    HWND AddControl(const wchar_t* cls, const wchar_t* text, DWORD style, int id, std::vector<HWND>* page);
    // Fonts, controls, icons and the window's size for the display's DPI.
    void ApplyDpi(UINT dpi, const RECT* suggested);
    void LayoutControls();
    // The slate palette, or the system's colours with high contrast.
    void ApplyPalette(bool highContrast);
    // The tray icon's picture for the service state and the failure mark.
    void UpdateTrayIcon();
    void ClearFailureMark();
    void ShowPage(const std::vector<HWND>& page);
    void ShowPending();

    // Event handlers
    void startOrStopService();
    void onServiceTimer();
    void openSettingsPage();
    void saveSettings();
    void noteFolderDialogUsed();
    void browseForWatchFolder();
    void showWindowFromTray();
    void showTrayMenu();
    void showWindowFromTrayMenu();
    void quitFromTray();
    void onMinimise();
    void onUnhandledFailure();
    void ShowRequestedByOtherInstance();

    void ShowRestored();
    void SetNormalState();
    void BringToFront();
    void DrawItem(const DRAWITEMSTRUCT& item);
    std::wstring ControlText(HWND control) const;
    void FocusControl(HWND control);

    HINSTANCE instance_;
    HWND hwnd_ = nullptr;

    // Program folder with its trailing separator, and the watch folder in effect.
    std::wstring programFolder_;
    bool folderDialogUsed_ = false;
    bool startServiceAtStartup = false;
    std::wstring folderWhenPageOpened_;

    ArchiveExchange exchange_;
    // Beside the executable: the executable's path with ".pending".
    PendingJournal journal_;
    ImportService service_;

    // Controls
    HWND headerBand_ = nullptr;
    HWND startStopButton_ = nullptr;
    HWND statusBar_ = nullptr;
    HWND activityView_ = nullptr;
    HWND settingsButton_ = nullptr;
    HWND pendingList_ = nullptr;
    HWND settingsTitle_ = nullptr;
    HWND watchFolderLabel_ = nullptr;
    HWND watchFolderField_ = nullptr;
    HWND browseButton_ = nullptr;
    HWND startWithWindowsBox_ = nullptr;
    HWND autoStartServiceBox_ = nullptr;
    HWND startInTrayBox_ = nullptr;
    HWND okButton_ = nullptr;
    // The pages of pcImport; their tabs are never shown.
    std::vector<HWND> importPage_;
    std::vector<HWND> settingsPage_;
    const std::vector<HWND>* activePage_ = nullptr;
    // The control to get the focus back when the window is activated again.
    HWND lastFocus_ = nullptr;

    UINT dpi_ = 96;
    theme::Palette palette_;
    bool serviceRunning_ = false;
    // A failure was reported while the window was not in front; cleared when it is shown.
    bool failureNoted_ = false;
    bool timerOn_ = false;
    // The window state: minimised means hidden behind the tray icon.
    bool minimised_ = false;
    bool startupDone_ = false;
    bool showRequested_ = false;
    bool quitRequested_ = false;
    bool closeRequested_ = false;

    MciDevice errorSound_;
    std::unique_ptr<TrayIcon> trayIcon_;
    std::unique_ptr<StateIcons> trayPictures_;
    ScopedMenu trayMenu_;
    ScopedIcon bigIcon_;    // the window's icons at its DPI
    ScopedIcon smallIcon_;
    ScopedGdiObject font_;        // Tahoma 8
    ScopedGdiObject boldFont_;    // Tahoma 8 bold
    ScopedGdiObject headerFont_;  // Segoe UI, 21 px at 96 DPI
    ScopedGdiObject windowBrush_;
    ScopedGdiObject editBrush_;
};

}  // namespace kelvo
