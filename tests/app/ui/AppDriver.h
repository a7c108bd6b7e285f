// Drives the real KELVOimport.exe from outside, as an operator would: a
// temporary program folder, the running process, its windows and controls.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ScopedWin.h"
#include "tests/TestSupport.h"

namespace kelvo::ui {

// The build folder holding KELVOimport.exe and error.mp3, with trailing separator.
std::wstring BuildFolder();

// Polls until the condition holds or timeoutMs passed; true when it held.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs = test::kEventWaitMs);

// A program folder of its own in %TEMP%, as the practice would install it.
class ProgramFolder {
public:
    struct Parts {
        bool program = true;  // KELVOimport.exe
        bool library = true;  // KelvoEdaUtils.dll (the stand-in archive)
        bool sound = true;    // error.mp3
        bool temp = true;     // Temp, the folder of the archive's result document
        bool bank = false;    // Bank, the parent of the exchange folder
    };
    ProgramFolder() : ProgramFolder(Parts{}) {}
    explicit ProgramFolder(const Parts& parts);

    // Without trailing separator.
    const std::wstring& path() const { return dir_.path(); }
    std::wstring operator/(const std::wstring& name) const { return dir_ / name; }
    std::wstring exe() const { return dir_ / L"KELVOimport.exe"; }

    // The archive's patient register: "Nummer;Nachname;Vorname;Geburtsdatum" lines.
    void writeRegister(const std::vector<std::wstring>& lines) const;
    // KELVOimport.ini, section AppEinst, written through the profile functions.
    void setSetting(const std::wstring& key, const std::wstring& value) const;
    // A watch folder inside the program folder; returns its path.
    std::wstring makeWatchFolder(const std::wstring& name = L"Eingang") const;

    // The log file as text, empty when it does not exist.
    std::wstring log() const;
    // KELVOimport.ini: its bytes as text (empty when missing), and one value as
    // the profile functions read it.
    std::wstring settingsFile() const;
    std::wstring setting(const std::wstring& key) const;

private:
    test::TempDir dir_;
};

// One run of the program.
class RunningApp {
public:
    // env: extra environment variables for the child ("NAME", "value").
    RunningApp(const std::wstring& exe, const std::wstring& currentDir,
               const std::vector<std::pair<std::wstring, std::wstring>>& env = {});
    ~RunningApp();
    RunningApp(const RunningApp&) = delete;
    RunningApp& operator=(const RunningApp&) = delete;

    DWORD pid() const { return pid_; }
    HANDLE process() const { return process_.get(); }

    // The main window of this process (class kMainWindowClass), once it exists; null on timeout.
    HWND mainWindow(DWORD timeoutMs = test::kEventWaitMs);
    // Waits until the main window is on screen (visible and not minimised).
    bool waitShown(DWORD timeoutMs = test::kEventWaitMs);
    // Top-level windows of this process with the given class that are visible.
    std::vector<HWND> visibleWindows(const wchar_t* cls) const;
    // A visible message box of this process, once there is one; null on timeout.
    HWND waitMessageBox(DWORD timeoutMs = test::kEventWaitMs) const;
    // The texts of all message boxes shown until the main window is on screen,
    // each confirmed with OK, in the order they appeared.
    std::vector<std::wstring> confirmMessagesUntilShown(DWORD timeoutMs = test::kEventWaitMs);

    HWND control(int id);
    // Button click through the button itself (BM_CLICK), posted: a handler that
    // opens a message box does not block the driver.
    void click(int id);
    // The text of the activity view.
    std::wstring activity();
    // A list view's rows, each its cells' texts from the first column on
    // (read through a buffer in the program's memory).
    std::vector<std::vector<std::wstring>> listRows(int id, int columns);
    // Selects exactly the given rows of a list view, as clicks with Ctrl would.
    void selectListRows(int id, const std::vector<int>& rows);
    // Replaces a control's text, as typing or pasting would (WM_SETTEXT, sent).
    void setText(int id, const std::wstring& text);
    bool checked(int id);
    // The control that has the keyboard focus in the program, null when none.
    HWND focus();
    // A key pressed and released on the focused control, posted like keyboard
    // input; returns once the program has handled it.
    void pressKey(WPARAM vk);
    // Waits until the program has handled everything posted to it so far: a
    // marker is posted behind it (an item height of the hidden pending list)
    // and awaited. Anything those messages opened (a message box) exists then.
    bool settle(DWORD timeoutMs = test::kEventWaitMs);

    bool waitExit(DWORD timeoutMs = test::kEventWaitMs) const;
    DWORD exitCode() const;
    // WM_CLOSE to the main window, then wait; terminates only when it will not end.
    void close();

private:
    ScopedHandle process_;
    ScopedHandle thread_;
    DWORD pid_ = 0;
    HWND main_ = nullptr;
};

// The text of a window of another process (WM_GETTEXT).
std::wstring WindowText(HWND hwnd);
// The text of a message box and its OK confirmation.
std::wstring MessageBoxText(HWND box);
void ConfirmMessageBox(HWND box);

// The colour on screen at the centre of a window.
COLORREF ScreenColorAt(HWND hwnd);

// Wine's own notification area, shown while at least one icon is in it
// (no desktop tray runs under Xvfb), and the window of one icon in it.
HWND WineTrayWindow();
bool TrayIconShown();
HWND TrayIconWindow();
// The tray icon as it is on screen: the pixels of its window, rows from the
// top; empty when no icon is shown.
std::vector<COLORREF> TrayIconPicture();
// Mouse actions on the (first) tray icon, delivered as the shell delivers them.
void DoubleClickTrayIcon();
void RightClickTrayIcon();
// Chooses an entry of an open popup menu by keyboard: `downs` presses of the
// down arrow (the first selects the first entry), then Enter.
void ChooseMenuEntry(HWND menu, int downs);

// What the program plays, recorded by ALSA into a file: ui.cmake points
// ALSA_CONFIG_PATH of the test run at a configuration whose default device is a
// file device writing KELVO_UI_SOUND_CAPTURE. Wine's sound driver runs inside
// each program, so every program started from here records into that file.
class SoundCapture {
public:
    // A sample above this is sound, not noise (full scale is 32767).
    static constexpr int kAudible = 1000;
    // Deletes the previous recording.
    SoundCapture();
    // False when the test run has no recording device configured.
    bool configured() const { return !wav_.empty(); }
    // Largest absolute 16-bit sample recorded (0 when silent or nothing was played).
    int peak() const;
    // Until the recording holds a clearly audible sample (the program plays
    // without waiting, so the sound arrives while it runs).
    bool waitHeard(DWORD timeoutMs = test::kEventWaitMs) const;

private:
    std::wstring wav_;
};

}  // namespace kelvo::ui
