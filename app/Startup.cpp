// The start-up sequence: what the program does, in this order, while its main
// window is created and before it is shown.
#include <string>

#include "app/MainWindow.h"
#include "app/WindowTexts.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "support/Autostart.h"
#include "support/Settings.h"

namespace kelvo {

namespace {

constexpr wchar_t kTempMissingSuffix[] = L" Verzeichniss existiert nicht.Bitte erstellen. ";
constexpr wchar_t kLibraryFileName[] = L"KelvoEdaUtils.dll";

}  // namespace

void MainWindow::runStartup() {
    // The program folder and the folder of the archive's result document are
    // known from construction on.

    // An older autostart entry becomes a Startup-folder shortcut; after that
    // the program ends (the request is queued, start-up completes first).
    // A Run value the migration cannot read must not stop the start-up, so this
    // step runs in a guard.
    try {
        if (MigrateRunEntry(programFolder_)) {
            quitRequested_ = true;
            ::PostQuitMessage(0);
        }
    } catch (...) {
        TraceSwallowed(L"Autostart-Eintrag umstellen");
    }

    // The exchange folder "Bank\austausch", only its last level.
    try {
        const std::wstring exchangeFolder = programFolder_.substr(0, programFolder_.size() - 1) + L"\\Bank" + L"\\" +
                                            L"austausch";
        if (!DirectoryExists(exchangeFolder) && !::CreateDirectoryW(exchangeFolder.c_str(), nullptr))
            TraceFailedCall(L"Austauschordner " + exchangeFolder + L" anlegen", ::GetLastError());
    } catch (...) {
        TraceSwallowed(L"Austauschordner anlegen");
    }

    // The error sound; the program runs without sound when it cannot be opened.
    try {
        openErrorSound();
    } catch (...) {
        TraceSwallowed(L"Fehlerton öffnen");
    }

    // Settings: the watch folder as the field shows it, filing by month,
    // automatic start of the service (off unless the settings say otherwise)
    // and the tray.
    settingsPage_.showWatchFolder(ReadSetting(kKeyWatchFolder));
    service_.setWatchFolder(settingsPage_.watchFolderText());
    service_.fileByMonth(ReadMonthFolders());
    const bool startServiceAtStartup = ReadFlag(kKeyAutoService);
    if (ReadFlag(kKeyMoveToTray)) moveToTray();

    // The folder of the archive's result document.
    const std::wstring& resultFolder = exchange_.resultFolder();
    if (!DirectoryExists(resultFolder + L"\\")) ask(resultFolder + L"\\" + kTempMissingSuffix);

    // The watch folder.
    if (!DirectoryExists(service_.watchFolder())) {
        ask(kNoWatchFolderMessage);
        try {
            alert(AlertWindow::NotShown, AlertSound::Played);
        } catch (...) {
            TraceSwallowed(L"Hinweis auf das fehlende Überwachungsverzeichnis");
        }
    }

    // The XML parser for the lookups, loaded now rather than by the first document.
    exchange_.prepareParser();

    // The documents waiting in the watch folder, and the two sorting folders.
    service_.listWatchFolder();
    importPage_.showListedNames(service_.listedNames());
    service_.prepareSortingFolders();

    // The archive library must sit beside the program.
    if (!FileExists(programFolder_ + L"\\" + kLibraryFileName)) {
        ask(kLibraryMissingMessage);
        closePending_ = true;
    }

    // The service starts by itself when the settings ask for it.
    if (startServiceAtStartup) startOrStopService();
}

void MainWindow::showAfterStartup() {
    startupDone_ = true;
    if (!hwnd_) return;
    if (closePending_) {
        // The library is missing, or the session ended: the window was closed
        // during start-up, which ends the program.
        ::DestroyWindow(hwnd_);
        return;
    }
    if (quitRequested_) return;  // the message loop ends at once
    if (minimised_) {
        // Start-up left the window minimised: it stays behind the tray icon.
        onMinimise();
    } else {
        ::ShowWindow(hwnd_, SW_SHOWNORMAL);
        ::UpdateWindow(hwnd_);
        bringToFront();
        ::SetFocus(importPage_.startStopButton());
    }
    if (showRequested_) onShowRequestFromAnotherStart();
}

}  // namespace kelvo
