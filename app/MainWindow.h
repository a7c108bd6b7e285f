// The main window: a frame with the header band over its pages (the import
// page, the settings page, the failed documents page), the tray icon and the
// alerts. It is the
// operator's side of the import service: it implements the operator feedback
// and the service controls through which the service reaches the operator.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Controls.h"
#include "app/FailedPage.h"
#include "app/ImportPage.h"
#include "app/MciDevice.h"
#include "app/Page.h"
#include "app/SettingsPage.h"
#include "app/Tray.h"
#include "app/WaitingAlarm.h"
#include "app/WindowLayout.h"
#include "import/ArchiveExchange.h"
#include "import/HandoffJournal.h"
#include "import/ImportService.h"
#include "import/OperatorFeedback.h"
#include "support/LibraryCallWatch.h"

namespace kelvo {

// Every tick of the service timer runs a pass over the watch folder.
inline constexpr UINT kServiceTimerInterval = 5000;
// How often the window looks for documents waiting too long.
inline constexpr UINT kWaitingCheckInterval = 30000;
// Posted by the library's watch when a call hangs; handled once the call has
// returned and the window's thread is free again.
inline constexpr UINT WM_LIBRARY_HANGING = WM_APP + 2;

class MainWindow final : public OperatorFeedback, public ServiceControls {
public:
    explicit MainWindow(HINSTANCE instance);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    static void RegisterWindowClass(HINSTANCE instance);

    // Creates the window, hidden; its creation runs the start-up sequence.
    void create();
    // After start-up: shows the window centred, or keeps it in the tray when
    // start-up left it minimised; destroys it when start-up asked to close it.
    void showAfterStartup();
    HWND handle() const { return hwnd_; }
    // Called once the window exists, before the start-up sequence.
    std::function<void(HWND)> onWindowCreated;

    // OperatorFeedback
    void appendActivity(const std::wstring& line) override;
    void ask(const std::wstring& text) override;
    void alert(AlertWindow window, AlertSound sound) override;
    void noteFailure() override;

    // ServiceControls
    void setTimerEnabled(bool on) override;
    bool timerEnabled() const override { return timerOn_; }
    void showServiceState(bool running) override;
    // Lets the window's messages through; false once the program or the
    // session is to end.
    bool betweenDocuments() override;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    // Hands each message to its handler.
    LRESULT handleMessage(UINT msg, WPARAM wp, LPARAM lp);

    // Message handlers
    void onCreate();
    bool onCommand(int id, UINT code);
    void onNotify(const NMHDR& header);
    void onServiceTimer();
    void onTrayNotify(UINT mouseMessage);
    bool onActivate(bool active, bool minimised);
    LRESULT onGetDefaultButton() const;
    void onClose();
    void onEndSession(bool ending);
    void onDestroy();
    LRESULT onNcDestroy(UINT msg, WPARAM wp, LPARAM lp);
    void onMinimise();
    void onUnhandledFailure();
    // What every end of the program does before the window goes.
    void releaseForEnd();
    void onShowRequestFromAnotherStart();

    // The warnings (Warnings.cpp): documents waiting too long, a library call
    // that does not return.
    void startWarnings();
    void checkWaitingDocuments();
    void onLibraryHanging();
    void showWarning();

    // The start-up sequence (Startup.cpp), run while the window is created.
    void runStartup();

    // What the operator's clicks and choices do
    void startOrStopService();
    void openPage(Page& page);
    void closePage(const Page& page);
    void showWindowFromTray();
    void showWindowFromTrayMenu();
    void quitFromTray();

    // The frame
    void createControls();
    void applyDpi(UINT dpi, const RECT* suggested);
    void applyPalette(bool highContrast);
    std::vector<HWND> pushButtons() const;
    void showPage(const Page& page);
    void clearFailureMark();
    void showRestored();
    void setNormalState();
    void bringToFront();
    // Only when the window is minimised: hide the tray icon; with full, show the
    // window; set it to normal state; with full, bring the application to the front.
    void restoreFromTray(bool full);
    // Opens the error sound (closing it first when open). Throws AppError on failure.
    void openErrorSound();
    // Starts playing the error sound without waiting. Throws AppError on failure.
    void playErrorSound();
    // Hides the window, marks it minimised and shows the tray icon.
    void moveToTray();

    HINSTANCE instance_;
    HWND hwnd_ = nullptr;

    // The program folder, with its trailing separator.
    std::wstring programFolder_;
    ArchiveExchange exchange_;
    // Beside the executable: the executable's path with ".pending".
    HandoffJournal journal_;
    ImportService service_;

    WindowLayout layout_;
    // The pages, and the list of them: the first is shown at start and the one
    // the others close back to. The frame makes, places, colours, shows and
    // hides them, and hands them their commands, through the list alone; it
    // talks to the import page (the activity, the service's state) and the
    // settings page (the watch folder read at start-up) by name.
    ImportPage importPage_{service_};
    SettingsPage settingsPage_{programFolder_, service_, *this};
    FailedPage failedPage_{service_, *this};
    const std::vector<Page*> pages_{&importPage_, &settingsPage_, &failedPage_};
    const Page* activePage_ = nullptr;
    // The control to get the focus back when the window is activated again.
    HWND lastFocus_ = nullptr;
    std::unique_ptr<Tray> tray_;
    MciDevice errorSound_;
    WaitingAlarm waitingAlarm_;
    // Calls the tray from its own thread: goes before the tray.
    std::unique_ptr<LibraryHangWatch> hangWatch_;

    bool timerOn_ = false;
    // The window state: minimised means hidden behind the tray icon.
    bool minimised_ = false;
    bool startupDone_ = false;
    bool showRequested_ = false;
    bool quitRequested_ = false;
    // The window was closed (or the session ended, or the library is missing)
    // while start-up or a pass held it: it goes once they have returned, never
    // from inside them.
    bool closePending_ = false;
    // Windows asked whether the session may end: no further document starts.
    bool sessionEnding_ = false;
};

}  // namespace kelvo
