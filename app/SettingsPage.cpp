#include "app/SettingsPage.h"

#include <commctrl.h>
#include <shlobj.h>
#include <uxtheme.h>

#include "app/SiteCheckRun.h"
#include "app/WatchFolderRules.h"
#include "app/WindowTexts.h"
#include "app/resource.h"
#include "import/ImportService.h"
#include "import/OperatorFeedback.h"
#include "import/SortingFolders.h"
#include "platform/Errors.h"
#include "platform/FullPath.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "support/Autostart.h"
#include "support/Settings.h"

namespace kelvo {

namespace {

constexpr wchar_t kAnotherFolderRequest[] = L" Bitte wählen Sie ein anderes Verzeichnis aus!";

// The page's refusals of a watch folder, naming it.
std::wstring RefusalMessage(FolderRefusal refusal, const std::wstring& folder) {
    const std::wstring refused = L"Das Verzeichnis " + folder + L" kann nicht überwacht werden: ";
    switch (refusal) {
    case FolderRefusal::ProgramFolder:
        return refused + L"Es ist der Programmordner oder ein Ordner darüber." + kAnotherFolderRequest;
    case FolderRefusal::TempFolder:
        return refused + L"Es ist der Ordner Temp des Programms oder liegt darin." + kAnotherFolderRequest;
    case FolderRefusal::SortingFolder:
        return refused + L"Es ist ein Ordner \"" + kSuccessFolderName + L"\" oder \"" + kFailureFolderName +
               L"\" oder liegt darin." + kAnotherFolderRequest;
    case FolderRefusal::None:
        break;
    }
    return {};
}

std::wstring MissingFolderMessage(const std::wstring& folder) {
    return L"Das Verzeichnis " + folder + L" existiert nicht. Bitte wählen Sie ein vorhandenes Verzeichnis aus!";
}

// The folder dialog opens on the folder in the field. The request is made
// twice: Wine's dialog, the first time it opens in a process, stops at the
// profile folder on the way down and reaches a folder below it only on the
// second request. Selecting the same folder again changes nothing elsewhere.
int CALLBACK BrowseCallback(HWND dialog, UINT msg, LPARAM, LPARAM data) {
    if (msg == BFFM_INITIALIZED && data) {
        ::SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
        ::SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
    }
    return 0;
}

// A shortcut of the program's name that started something else (the program
// folder moved, the shortcut edited) was written over: the operator, and
// support in the log, learn that the program now starts from here.
void ReportReplacedShortcut(const std::wstring& programFolder, OperatorFeedback& feedback) {
    const std::wstring target = AutostartTarget(programFolder);
    try {
        feedback.report({L"Die Verknüpfung \"" + ShortcutPathFor(target) +
                         L"\" für den Start mit Windows startete ein anderes Programm oder aus einem anderen Ordner. "
                         L"Sie wurde ersetzt und startet jetzt " +
                         FullPath(target) + L"."});
    } catch (const AppError&) {
        TraceSwallowed(L"Ersetzte Verknüpfung melden");  // the shortcut is right; only the log line is missing
    }
}

}  // namespace

void SettingsPage::create(HWND window, const theme::Palette* palette) {
    window_ = window;
    const DWORD check = WS_TABSTOP | BS_AUTOCHECKBOX;
    settingsTitle_ = AddControl(window, WC_STATICW, kSettingsTitle, SS_OWNERDRAW, IDC_SETTINGS_TITLE);
    watchFolderLabel_ = AddControl(window, WC_STATICW, kWatchFolderLabel, SS_LEFT, IDC_WATCH_FOLDER_LABEL);
    watchFolderField_ = AddControl(window, WC_EDITW, L"", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, IDC_WATCH_FOLDER);
    browseButton_ = AddPushButton(window, kCaptionBrowse, IDC_BROWSE_WATCH_FOLDER);
    startWithWindowsBox_ = AddControl(window, WC_BUTTONW, kCaptionStartWithWindows, check, IDC_START_WITH_WINDOWS);
    autoStartServiceBox_ = AddControl(window, WC_BUTTONW, kCaptionAutoStartService, check, IDC_AUTO_START_SERVICE);
    startInTrayBox_ = AddControl(window, WC_BUTTONW, kCaptionStartInTray, check, IDC_START_IN_TRAY);
    siteCheckLabel_ = AddControl(window, WC_STATICW, kSiteCheckLabel, SS_LEFT, IDC_SITE_CHECK_LABEL);
    siteCheckPatient_ = AddControl(window, WC_EDITW, L"", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL,
                                   IDC_SITE_CHECK_PATIENT);
    siteCheckButton_ = AddPushButton(window, kCaptionRunSiteCheck, IDC_RUN_SITE_CHECK);
    // No tab stop: a multi-line field keeps the Tab key; its lines can still
    // be selected and copied with the mouse.
    siteCheckResult_ = AddControl(window, WC_EDITW, L"",
                                  WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                                  IDC_SITE_CHECK_RESULT);
    okButton_ = AddPushButton(window, kCaptionOk, IDC_SETTINGS_OK);
    controls_ = {settingsTitle_,       watchFolderLabel_,    watchFolderField_, browseButton_,
                 startWithWindowsBox_, autoStartServiceBox_, startInTrayBox_,   siteCheckLabel_,
                 siteCheckPatient_,    siteCheckButton_,     siteCheckResult_,  okButton_};
    theme::FlatBorder(watchFolderField_, palette);
    theme::FlatBorder(siteCheckPatient_, palette);
    theme::FlatBorder(siteCheckResult_, palette);
    // Classic check boxes take the palette's text colour; themed ones would not.
    for (HWND c : {startWithWindowsBox_, autoStartServiceBox_, startInTrayBox_}) ::SetWindowTheme(c, L"", L"");
}

std::vector<ControlPlace> SettingsPage::places() const {
    return {
        {IDC_SETTINGS_TITLE, Box(kMargin, 41, kFullWidth, 31)},
        {IDC_WATCH_FOLDER_LABEL, Box(kMargin, 86, kFullWidth, 16)},
        // The folder field: 314 x 24 with its browse button at the right end.
        {IDC_WATCH_FOLDER, Box(kMargin, 104, 314 - 26, 24)},
        {IDC_BROWSE_WATCH_FOLDER, Box(kMargin + 314 - 24, 104, 24, 24)},
        {IDC_START_WITH_WINDOWS, Box(kMargin, 144, kFullWidth, 20)},
        {IDC_AUTO_START_SERVICE, Box(kMargin, 170, kFullWidth, 20)},
        {IDC_START_IN_TRAY, Box(kMargin, 196, kFullWidth, 20)},
        // The site check: a patient number for its trial lookup beside its
        // button, its lines below them.
        {IDC_SITE_CHECK_LABEL, Box(kMargin, 236, kFullWidth, 16)},
        {IDC_SITE_CHECK_PATIENT, Box(kMargin, 254, kHalfWidth, 24)},
        {IDC_RUN_SITE_CHECK, Box(kMargin + kFullWidth - kHalfWidth, 254, kHalfWidth, 24)},
        {IDC_SITE_CHECK_RESULT, Box(kMargin, 286, kFullWidth, 214)},
        {IDC_SETTINGS_OK, Box(kMargin, kBottomButtonTop, kFullWidth, kBottomButtonHeight)},
    };
}

std::vector<HWND> SettingsPage::pushButtons() const { return {okButton_, browseButton_, siteCheckButton_}; }

int SettingsPage::openedBy() const { return IDC_OPEN_SETTINGS; }

Page::Command SettingsPage::onCommand(int id, UINT code) {
    const bool clicked = code == BN_CLICKED;
    switch (id) {
    case IDC_SETTINGS_OK:
        return clicked && save(programFolder_, service_, feedback_) ? Command::Close : Command::Done;
    case IDC_BROWSE_WATCH_FOLDER:
        if (clicked) browse(window_);
        return Command::Done;
    case IDC_RUN_SITE_CHECK:
        if (clicked) runSiteCheck();
        return Command::Done;
    }
    return Command::NotMine;
}

int SettingsPage::defaultButton() const { return IDC_SETTINGS_OK; }

std::wstring SettingsPage::watchFolderText() const { return ControlText(watchFolderField_); }

void SettingsPage::showWatchFolder(const std::wstring& folder) { ::SetWindowTextW(watchFolderField_, folder.c_str()); }

HWND SettingsPage::open() {
    folderWhenPageOpened_ = watchFolderText();
    SetChecked(startWithWindowsBox_, ReadFlag(kKeyStartWithWindows));
    SetChecked(autoStartServiceBox_, ReadFlag(kKeyAutoService));
    SetChecked(startInTrayBox_, ReadFlag(kKeyMoveToTray));
    return watchFolderField_;
}

void SettingsPage::browse(HWND owner) {
    folderDialogUsed_ = true;
    const std::wstring initial = watchFolderText();
    wchar_t display[MAX_PATH] = {};
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.pszDisplayName = display;
    info.lpszTitle = kBrowsePrompt;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    info.lpfn = BrowseCallback;
    info.lParam = initial.empty() ? 0 : reinterpret_cast<LPARAM>(initial.c_str());
    PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&info);
    if (!chosen) return;
    wchar_t path[MAX_PATH] = {};
    const BOOL ok = ::SHGetPathFromIDListW(chosen, path);
    ::CoTaskMemFree(chosen);
    if (ok) showWatchFolder(path);
}

void SettingsPage::runSiteCheck() {
    // The check may wait for a share that does not answer.
    const HCURSOR before = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    std::vector<CheckLine> lines;
    const std::wstring report = CheckThisProgram(Trim(ControlText(siteCheckPatient_)), lines);
    ::SetWindowTextW(siteCheckResult_, report.c_str());
    ::SetCursor(before);
}

bool SettingsPage::save(const std::wstring& programFolder, ImportService& service, OperatorFeedback& feedback) {
    const std::wstring typed = watchFolderText();
    // The folder the settings file will hold once the profile functions have
    // dropped surrounding blanks and quotes: the one the service would watch.
    const std::wstring stored = ReadBackText(typed);
    if (Trim(stored).empty()) {
        feedback.ask(kEmptyPathMessage);
        return false;
    }
    const FolderRefusal refusal = WatchFolderRefusal(stored, programFolder);
    if (refusal != FolderRefusal::None) {
        feedback.ask(RefusalMessage(refusal, FullPath(stored)));
        return false;
    }
    try {
        // Once the folder dialog has been used, a newly chosen folder must
        // exist and be empty; the folder shown when the page opened is kept
        // whatever it holds.
        if (folderDialogUsed_ && typed != folderWhenPageOpened_) {
            if (!DirectoryExists(stored)) {
                feedback.ask(MissingFolderMessage(FullPath(stored)));
                return false;
            }
            if (!IsEmptyFolder(stored)) {
                feedback.ask(kNotEmptyFolderMessage);
                return false;
            }
        }
        // The path as typed, surrounding blanks included.
        WriteSetting(kKeyWatchFolder, typed);
        const bool autostart = IsChecked(startWithWindowsBox_);
        WriteFlag(kKeyStartWithWindows, autostart);
        if (autostart) {
            if (EnableAutostart(programFolder) == AutostartShortcut::Replaced)
                ReportReplacedShortcut(programFolder, feedback);
        } else
            DisableAutostart(programFolder);
        WriteFlag(kKeyAutoService, IsChecked(autoStartServiceBox_));
        WriteFlag(kKeyMoveToTray, IsChecked(startInTrayBox_));
        // The watch folder in effect is the value the settings file now holds,
        // as the next start will read it: the profile functions drop
        // surrounding blanks and quotes (a path pasted in quotes, say), with
        // which the service would not find the folder. A running service works
        // on it from its next tick on.
        service.setWatchFolder(ReadSetting(kKeyWatchFolder));
        service.prepareSortingFolders();
    } catch (const AppError& e) {
        // The settings could not be stored (completely), or the chosen folder
        // could not be looked into: say so rather than leave the operator with
        // an OK button that silently does nothing. The page stays open.
        feedback.ask(e.message());
        return false;
    }
    return true;
}

}  // namespace kelvo
