#include "app/MainWindow.h"

#include <commctrl.h>
#include <shlobj.h>
#include <uxtheme.h>
#include <windowsx.h>

#include <algorithm>
#include <climits>

#include "app/ActivityView.h"
#include "app/SingleInstance.h"
#include "app/Theme.h"
#include "app/resource.h"
#include "app/version.h"
#include "platform/Dpi.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/WindowObject.h"
#include "support/Autostart.h"
#include "support/Settings.h"

namespace kelvo {

namespace {

constexpr UINT WM_TRAYICON = WM_APP + 1;

constexpr wchar_t kTempMissingSuffix[] = L" Verzeichniss existiert nicht.Bitte erstellen. ";
constexpr wchar_t kLibraryMissingMessage[] =
    L"Die Datei KelvoEdaUtils.dll fehlt. Bitte wenden Sie sich an den technischen Support.";
constexpr wchar_t kLibraryFileName[] = L"KelvoEdaUtils.dll";
constexpr wchar_t kErrorSoundFile[] = L"error.mp3";
constexpr wchar_t kEmptyPathMessage[] = L"Überwachungspfad darf nicht leer sein!";
constexpr wchar_t kNotEmptyFolderMessage[] = L"Bitte wählen Sie ein leeres Verzeichnis aus!";
constexpr wchar_t kAnotherFolderRequest[] = L" Bitte wählen Sie ein anderes Verzeichnis aus!";
constexpr wchar_t kBrowsePrompt[] = L"Dokumenten Pfad Auswahl";

// Folders the import pass must never work on: it moves every file of the watch
// folder into "fehlerhafte Dateien", and would take the program's own files
// (executable, archive library, settings, journal) or the archive's result
// document, or work in another watch folder's sorting folders.
enum class FolderRefusal { None, ProgramFolder, TempFolder, SortingFolder };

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

constexpr DWORD kMainStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kMainExStyle = WS_EX_APPWINDOW;

// Layout of the client area at 96 DPI (445 x 540): header band, then the pages.
constexpr int kHeaderHeight = 33;
constexpr int kMargin = 15;
constexpr int kFullWidth = 414;
constexpr int kBottomButtonTop = 508;
constexpr int kBottomButtonHeight = 27;
constexpr int kBaseFontPoints = 8;     // Tahoma 8
constexpr int kHeaderFontPixels = 21;  // Segoe UI, character height at 96 DPI

HFONT MakeFont(const wchar_t* face, int height, int weight) {
    return ::CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, face);
}

// A rectangle at 96 DPI from its position and size.
RECT Box(int x, int y, int width, int height) { return RECT{x, y, x + width, y + height}; }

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

// Whether a folder holds no entry at all, file or folder. A folder that cannot
// be listed (it does not exist, say) is a failure, not an answer.
bool IsEmptyFolder(const std::wstring& folder) {
    const std::wstring pattern = folder + (!folder.empty() && folder.back() == L'\\' ? L"*" : L"\\*");
    WIN32_FIND_DATAW entry{};
    ScopedFind find(::FindFirstFileW(pattern.c_str(), &entry));
    if (!find) {
        const DWORD err = ::GetLastError();
        throw AppError(SystemErrorText(err), err);
    }
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") return false;
    } while (::FindNextFileW(find.get(), &entry));
    return true;
}

// A path made absolute as the system does it (against the current folder, the
// program folder), with "." and ".." and doubled separators resolved, without
// a trailing separator unless it is a root. Unchanged when the system cannot.
std::wstring FullPath(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD len = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (len == 0) return path;
        if (len < full.size()) {
            full.resize(len);
            break;
        }
        full.resize(len);
    }
    while (full.size() > 1 && full.back() == L'\\' && full[full.size() - 2] != L':' && full[full.size() - 2] != L'\\')
        full.pop_back();
    return full;
}

// The path the file system resolves an existing file or folder to: long
// names, junctions and symbolic links followed. Empty when it cannot tell.
std::wstring FinalPath(const std::wstring& path) {
    ScopedFile file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return {};
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD len = ::GetFinalPathNameByHandleW(file.get(), name.data(), static_cast<DWORD>(name.size()),
                                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (len == 0) return {};
        if (len < name.size()) {
            name.resize(len);
            break;
        }
        name.resize(len);
    }
    // "\\?\C:\..." and "\\?\UNC\server\share\...".
    if (name.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + name.substr(8);
    if (name.compare(0, 4, L"\\\\?\\") == 0) return name.substr(4);
    return name;
}

// A full path where the file system resolves it: the nearest existing folder
// (the path itself, or one above it) resolved, the rest appended. Empty when
// not even the root can be opened.
std::wstring ResolvedPath(std::wstring path) {
    std::wstring rest;
    for (;;) {
        const std::wstring resolved = FinalPath(path);
        if (!resolved.empty()) return resolved + rest;
        const size_t cut = path.find_last_of(L'\\');
        if (cut == std::wstring::npos || cut < 2 || cut + 1 == path.size()) return {};
        rest.insert(0, path.substr(cut));
        path.resize(path[cut - 1] == L':' ? cut + 1 : cut);
    }
}

// A path as the file system compares it: its components in upper case, and how
// many of them make up its root ("C:" or "\\server\share").
struct PathParts {
    std::vector<std::wstring> parts;
    size_t root = 1;
};

PathParts SplitPath(const std::wstring& path) {
    PathParts out;
    if (path.compare(0, 2, L"\\\\") == 0) out.root = 2;
    size_t begin = 0;
    while (begin <= path.size()) {
        size_t end = path.find_first_of(L"\\/", begin);
        if (end == std::wstring::npos) end = path.size();
        if (end > begin) out.parts.push_back(PathKey(path.substr(begin, end - begin)));
        begin = end + 1;
    }
    return out;
}

// The names a folder goes by: its full path, and the path the file system
// resolves it to where it can tell (so that a short name, a junction or a
// link to a folder counts as that folder).
std::vector<PathParts> FolderNames(const std::wstring& path) {
    const std::wstring full = FullPath(path);
    std::vector<PathParts> names{SplitPath(full)};
    const std::wstring resolved = ResolvedPath(full);
    if (!resolved.empty()) names.push_back(SplitPath(resolved));
    return names;
}

// Whether `path` is `folder` or lies below it.
bool AtOrBelow(const PathParts& path, const PathParts& folder) {
    return path.parts.size() >= folder.parts.size() &&
           std::equal(folder.parts.begin(), folder.parts.end(), path.parts.begin());
}

bool AtOrBelowAny(const std::vector<PathParts>& paths, const std::vector<PathParts>& folders) {
    for (const PathParts& path : paths)
        for (const PathParts& folder : folders)
            if (AtOrBelow(path, folder)) return true;
    return false;
}

// Whether a folder is a sorting folder of another one, or lies in one.
bool InSortingFolder(const std::vector<PathParts>& names) {
    const std::wstring success = PathKey(kSuccessFolderName);
    const std::wstring failure = PathKey(kFailureFolderName);
    for (const PathParts& name : names)
        for (size_t i = name.root; i < name.parts.size(); ++i)
            if (name.parts[i] == success || name.parts[i] == failure) return true;
    return false;
}

// Which refusal applies to a watch folder, for the program in programFolder.
// A folder below the program folder (other than Temp) is harmless: the pass
// moves only the watch folder's own files.
FolderRefusal WatchFolderRefusal(const std::wstring& watchFolder, const std::wstring& programFolder) {
    const std::vector<PathParts> watch = FolderNames(watchFolder);
    if (AtOrBelowAny(FolderNames(programFolder), watch)) return FolderRefusal::ProgramFolder;
    if (AtOrBelowAny(watch, FolderNames(ResultFolderOf(programFolder)))) return FolderRefusal::TempFolder;
    if (InSortingFolder(watch)) return FolderRefusal::SortingFolder;
    return FolderRefusal::None;
}

bool IsChecked(HWND checkBox) { return ::SendMessageW(checkBox, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void SetChecked(HWND checkBox, bool on) {
    ::SendMessageW(checkBox, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

}  // namespace

MainWindow::MainWindow(HINSTANCE instance)
    : instance_(instance),
      programFolder_(ExtractFilePath(ModuleFileName())),
      exchange_(programFolder_, ResultFolderOf(programFolder_), *this),
      journal_(ChangeFileExt(ModuleFileName(), L".pending")),
      service_(*this, *this, exchange_, journal_),
      palette_(theme::PaletteFor(false)) {}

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
                                                 ::GetSystemMetrics(SM_CXSMICON),
                                                 ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kMainWindowClass;
    ::RegisterClassExW(&wc);
}

void MainWindow::Create() {
    // Sized for the system DPI (the primary display's); once created, the
    // window is laid out for the DPI of the monitor it is on.
    const UINT dpi = SystemDpi();
    RECT frame{0, 0, Scale(kClientWidth, dpi), Scale(kClientHeight, dpi)};
    ::AdjustWindowRectEx(&frame, kMainStyle, FALSE, kMainExStyle);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // Centred on the screen's work area.
    RECT work{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int x = work.left + ((work.right - work.left) - width) / 2;
    const int y = work.top + ((work.bottom - work.top) - height) / 2;
    const std::wstring caption = std::wstring(kAppTitle) + L" " + KELVO_VERSION_WTEXT;
    ::CreateWindowExW(kMainExStyle, kMainWindowClass, caption.c_str(), kMainStyle, x, y > 0 ? y : 0, width, height,
                      nullptr, nullptr, instance_, this);
}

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
        return self->HandleMessage(msg, wp, lp);
    } catch (...) {
        self->onUnhandledFailure();
        return 0;
    }
}

LRESULT MainWindow::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
        CreateControls();
        if (OnWindowCreated) OnWindowCreated(hwnd_);
        try {
            runStartup();
        } catch (...) {
            // An unguarded start-up step failed: the remaining steps are skipped,
            // the window still appears.
            onUnhandledFailure();
        }
        return 0;

    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDC_START_STOP:
            if (HIWORD(wp) == BN_CLICKED) startOrStopService();
            return 0;
        case IDC_OPEN_SETTINGS:
            if (HIWORD(wp) == BN_CLICKED) openSettingsPage();
            return 0;
        case IDC_SETTINGS_OK:
            if (HIWORD(wp) == BN_CLICKED) saveSettings();
            return 0;
        case IDC_BROWSE_WATCH_FOLDER:
            if (HIWORD(wp) == BN_CLICKED) browseForWatchFolder();
            return 0;
        }
        break;

    case WM_TIMER:
        if (wp == IDT_SERVICE_TIMER) {
            onServiceTimer();
            ShowPending();
        }
        return 0;

    case WM_SYSCOMMAND:
        if ((wp & 0xFFF0) == SC_MINIMIZE) {
            onMinimise();
            return 0;
        }
        break;

    case WM_SIZE:
        // Minimised some other way (from the taskbar, by another program).
        if (wp == SIZE_MINIMIZED) onMinimise();
        return 0;

    case WM_TRAYICON:
        switch (static_cast<UINT>(lp)) {
        case WM_LBUTTONDBLCLK:
            showWindowFromTray();
            break;
        case WM_RBUTTONUP:
        case WM_CONTEXTMENU:
            showTrayMenu();
            break;
        }
        return 0;

    case WM_ACTIVATE:
        // As in dialogs: the control that had the focus gets it back when the
        // window is active again (after a message box, say).
        if (LOWORD(wp) != WA_INACTIVE) ClearFailureMark();
        if (LOWORD(wp) == WA_INACTIVE) {
            const HWND focus = ::GetFocus();
            if (focus && ::IsChild(hwnd_, focus)) lastFocus_ = focus;
        } else if (!HIWORD(wp)) {
            HWND focus = lastFocus_;
            if (!focus || !::IsWindowVisible(focus) || !::IsWindowEnabled(focus))
                focus = ::GetNextDlgTabItem(hwnd_, nullptr, FALSE);
            if (focus) {
                ::SetFocus(focus);
                return 0;
            }
        }
        break;

    case DM_GETDEFID: {
        // Enter (the dialog keys of the message loop): the focused push button,
        // otherwise OK on the settings page.
        const HWND focus = ::GetFocus();
        for (HWND button : {startStopButton_, settingsButton_, okButton_, browseButton_})
            if (focus == button) return MAKELRESULT(::GetDlgCtrlID(button), DC_HASDEFID);
        if (activePage_ == &settingsPage_) return MAKELRESULT(IDC_SETTINGS_OK, DC_HASDEFID);
        return 0;
    }

    case WM_DRAWITEM:
        DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        return TRUE;

    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        const HDC dc = reinterpret_cast<HDC>(wp);
        ::SetTextColor(dc, palette_.text);
        ::SetBkColor(dc, palette_.window);
        return reinterpret_cast<LRESULT>(windowBrush_.get());
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
        const HDC dc = reinterpret_cast<HDC>(wp);
        ::SetTextColor(dc, palette_.editText);
        ::SetBkColor(dc, palette_.editBack);
        return reinterpret_cast<LRESULT>(editBrush_.get());
    }

    case WM_GETMINMAXINFO:
        // Only the program sizes the window (it has no sizing border): at a
        // high DPI on a small screen it keeps its size, which the system would
        // otherwise cut to the screen's.
        reinterpret_cast<MINMAXINFO*>(lp)->ptMaxTrackSize = POINT{SHRT_MAX, SHRT_MAX};
        return 0;

    case WM_DPICHANGED:
        // Moved to a monitor of another scaling, or its scaling changed.
        ApplyDpi(HIWORD(wp), reinterpret_cast<const RECT*>(lp));
        return 0;

    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        // High contrast switched on or off, or the system's colours changed.
        ApplyPalette(theme::HighContrastOn());
        break;

    case WM_ERASEBKGND: {
        RECT rc;
        ::GetClientRect(hwnd_, &rc);
        ::FillRect(reinterpret_cast<HDC>(wp), &rc, static_cast<HBRUSH>(windowBrush_.get()));
        return 1;
    }
    case WM_CLOSE:
        ::DestroyWindow(hwnd_);
        return 0;

    case WM_DESTROY:
        setTimerEnabled(false);
        if (trayIcon_) trayIcon_->setVisible(false);
        errorSound_.close();
        ::PostQuitMessage(0);
        return 0;

    case WM_NCDESTROY: {
        const HWND hwnd = hwnd_;
        SetWindowObject<MainWindow>(hwnd, nullptr);
        hwnd_ = nullptr;
        return ::DefWindowProcW(hwnd, msg, wp, lp);
    }

    default:
        if (msg == SingleInstance::ShowRequestMessage()) {
            ShowRequestedByOtherInstance();
            return 0;
        }
        if (msg == TrayIcon::TaskbarCreatedMessage()) {
            if (trayIcon_) trayIcon_->taskbarCreated();
            return 0;
        }
        break;
    }
    return ::DefWindowProcW(hwnd_, msg, wp, lp);
}

// ---------------------------------------------------------------------------
// Start-up

void MainWindow::runStartup() {
    // The program folder and the folder of the archive's result document are
    // known from construction on.

    // An older autostart entry becomes a Startup-folder shortcut; after that
    // the program ends (the request is queued, start-up completes first).
    // A Run value the migration cannot read must not stop the start-up, so this
    // step runs in a guard.
    try {
        if (migrateRunEntry(programFolder_)) {
            quitRequested_ = true;
            ::PostQuitMessage(0);
        }
    } catch (...) {
        TraceSwallowed(L"Autostart-Eintrag umstellen");
    }

    // Automatic start is off until the settings say otherwise.
    startServiceAtStartup = false;

    // The exchange folder "Bank\austausch", only its last level.
    try {
        const std::wstring programFolder = programFolder_.substr(0, programFolder_.size() - 1);
        const std::wstring exchangeFolder = programFolder + L"\\Bank" + L"\\" + L"austausch";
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

    // Settings.
    ::SetWindowTextW(watchFolderField_, readSetting(kKeyWatchFolder).c_str());
    service_.setWatchFolder(ControlText(watchFolderField_));
    if (readFlag(kKeyAutoService)) startServiceAtStartup = true;
    if (readFlag(kKeyMoveToTray)) moveToTray();

    // The folder of the archive's result document.
    const std::wstring& resultFolder = exchange_.resultFolder();
    if (!DirectoryExists(resultFolder + L"\\")) ShowMessage(resultFolder + L"\\" + kTempMissingSuffix);

    // The watch folder.
    if (!DirectoryExists(service_.watchFolder())) {
        ShowMessage(kNoWatchFolderMessage);
        try {
            restoreFromTray(false);
            openErrorSound();
            playErrorSound();
        } catch (...) {
            TraceSwallowed(L"Hinweis auf das fehlende Überwachungsverzeichnis");
        }
    }

    // The documents waiting in the watch folder, and the two sorting folders.
    service_.listPending();
    ShowPending();
    service_.prepareSortingFolders();

    // The folder dialog of the settings page has not been opened yet.
    folderDialogUsed_ = false;

    // The archive library must sit beside the program.
    if (!FileExists(programFolder_ + L"\\" + kLibraryFileName)) {
        ShowMessage(kLibraryMissingMessage);
        closeRequested_ = true;
    }

    // The service starts by itself when the settings ask for it.
    if (startServiceAtStartup) startOrStopService();
}

void MainWindow::ShowAfterStartup() {
    startupDone_ = true;
    if (!hwnd_) return;
    if (closeRequested_) {
        // The library is missing: the window was closed during start-up, which
        // ends the program.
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
        BringToFront();
        ::SetFocus(startStopButton_);
    }
    if (showRequested_) ShowRequestedByOtherInstance();
}

// ---------------------------------------------------------------------------
// Controls

HWND MainWindow::AddControl(const wchar_t* cls, const wchar_t* text, DWORD style, int id, std::vector<HWND>* page) {
    // Placed by LayoutControls.
    const HWND control = ::CreateWindowExW(0, cls, text, WS_CHILD | style, 0, 0, 0, 0, hwnd_,
                                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    if (page) page->push_back(control);
    return control;
}

void MainWindow::CreateControls() {
    // Header band headerBand_.
    headerBand_ = AddControl(WC_STATICW, kAppTitle, WS_VISIBLE | SS_OWNERDRAW, IDC_HEADER_BAND, nullptr);

    // Import page importPage_.
    const DWORD button = WS_TABSTOP | BS_OWNERDRAW;
    startStopButton_ = AddControl(WC_BUTTONW, kCaptionStart, button, IDC_START_STOP, &importPage_);
    statusBar_ = AddControl(WC_STATICW, L"", SS_OWNERDRAW, IDC_STATUS_BAR, &importPage_);
    activityView_ = CreateActivityView(hwnd_, IDC_ACTIVITY_VIEW, 0, 0, 0, 0);
    importPage_.push_back(activityView_);
    settingsButton_ = AddControl(WC_BUTTONW, L"Einstellungen", button, IDC_OPEN_SETTINGS, &importPage_);
    pendingList_ = AddControl(WC_LISTBOXW, L"", LBS_NOINTEGRALHEIGHT, IDC_PENDING_LIST, nullptr);

    // Settings page settingsPage_.
    settingsTitle_ = AddControl(WC_STATICW, L"EINSTELLUNGEN", SS_OWNERDRAW, IDC_SETTINGS_TITLE, &settingsPage_);
    watchFolderLabel_ = AddControl(WC_STATICW, L"Überwachungspfad", SS_LEFT, IDC_WATCH_FOLDER_LABEL, &settingsPage_);
    watchFolderField_ = AddControl(WC_EDITW, L"", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, IDC_WATCH_FOLDER, &settingsPage_);
    browseButton_ = AddControl(WC_BUTTONW, L"...", button, IDC_BROWSE_WATCH_FOLDER, &settingsPage_);
    const DWORD check = WS_TABSTOP | BS_AUTOCHECKBOX;
    startWithWindowsBox_ = AddControl(WC_BUTTONW, L"Anwendung startet automatisch mit Windows", check, IDC_START_WITH_WINDOWS, &settingsPage_);
    autoStartServiceBox_ = AddControl(WC_BUTTONW, L"Dienst startet automatisch bei Start der Anwendung", check, IDC_AUTO_START_SERVICE,
                           &settingsPage_);
    startInTrayBox_ = AddControl(WC_BUTTONW, L"Beim Starten in den Windows-Tray verschieben", check, IDC_START_IN_TRAY,
                           &settingsPage_);
    okButton_ = AddControl(WC_BUTTONW, L"OK", button, IDC_SETTINGS_OK, &settingsPage_);

    for (HWND b : {startStopButton_, settingsButton_, okButton_, browseButton_}) theme::TrackHot(b);
    for (HWND e : {activityView_, watchFolderField_}) theme::FlatBorder(e, &palette_);
    // Classic check boxes take the palette's text colour; themed ones would not.
    for (HWND c : {startWithWindowsBox_, autoStartServiceBox_, startInTrayBox_}) ::SetWindowTheme(c, L"", L"");

    ApplyPalette(theme::HighContrastOn());
    ApplyDpi(WindowDpi(hwnd_), nullptr);
    ShowPage(importPage_);
    showServiceState(false);
    // Focus rectangles appear once the keyboard is used, as in dialogs.
    ::SendMessageW(hwnd_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);

    // Tray icon and its menu; the icon is visible from the start.
    trayIcon_ = std::make_unique<TrayIcon>(hwnd_, WM_TRAYICON, trayPictures_->icon(TrayState::Stopped), kAppTitle);
    trayIcon_->setVisible(true);
    trayMenu_.reset(::CreatePopupMenu());
    ::AppendMenuW(trayMenu_.get(), MF_STRING, IDM_SHOW_WINDOW, L"KELVO Import App anzeigen");
    ::AppendMenuW(trayMenu_.get(), MF_STRING, IDM_QUIT, L"Beenden");
    ::SetMenuDefaultItem(trayMenu_.get(), IDM_SHOW_WINDOW, FALSE);
}

void MainWindow::LayoutControls() {
    // Every control's place at 96 DPI.
    struct Place {
        HWND control;
        RECT at96;
    };
    const Place places[] = {
        {headerBand_, Box(0, 0, kClientWidth, kHeaderHeight)},
        {startStopButton_, Box(kMargin, 41, kFullWidth, 31)},
        // The status bar, 60 x 5, centred under the button.
        {statusBar_, Box((kClientWidth - 60) / 2, 76, 60, 5)},
        {activityView_, Box(kMargin, 86, kFullWidth, 419)},
        {settingsButton_, Box(kMargin, kBottomButtonTop, kFullWidth, kBottomButtonHeight)},
        // The pending list, outside the visible area.
        {pendingList_, Box(-400, kHeaderHeight, 200, 100)},
        {settingsTitle_, Box(kMargin, 41, kFullWidth, 31)},
        {watchFolderLabel_, Box(kMargin, 86, kFullWidth, 16)},
        // The folder field: 314 x 24 with its browse button at the right end.
        {watchFolderField_, Box(kMargin, 104, 314 - 26, 24)},
        {browseButton_, Box(kMargin + 314 - 24, 104, 24, 24)},
        {startWithWindowsBox_, Box(kMargin, 144, kFullWidth, 20)},
        {autoStartServiceBox_, Box(kMargin, 170, kFullWidth, 20)},
        {startInTrayBox_, Box(kMargin, 196, kFullWidth, 20)},
        {okButton_, Box(kMargin, kBottomButtonTop, kFullWidth, kBottomButtonHeight)},
    };
    for (const Place& place : places) {
        const RECT rc = Scale(place.at96, dpi_);
        ::SetWindowPos(place.control, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void MainWindow::ApplyDpi(UINT dpi, const RECT* suggested) {
    dpi_ = dpi ? dpi : kBaseDpi;

    // Fonts: the new ones go to the controls before the old ones are deleted.
    const int baseHeight = -::MulDiv(kBaseFontPoints, static_cast<int>(dpi_), 72);
    ScopedGdiObject font(MakeFont(L"Tahoma", baseHeight, FW_NORMAL));
    for (HWND control = ::GetWindow(hwnd_, GW_CHILD); control; control = ::GetWindow(control, GW_HWNDNEXT))
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    font_ = std::move(font);
    boldFont_.reset(MakeFont(L"Tahoma", baseHeight, FW_BOLD));
    headerFont_.reset(MakeFont(L"Segoe UI", -Scale(kHeaderFontPixels, dpi_), FW_SEMIBOLD));

    LayoutControls();

    // The icons: title bar, task switcher, notification area.
    const auto load = [this](int sizeMetric) {
        const int size = SystemMetricForDpi(sizeMetric, dpi_);
        return static_cast<HICON>(
            ::LoadImageW(instance_, MAKEINTRESOURCEW(IDI_APPICON), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    };
    ScopedIcon small(load(SM_CXSMICON));
    ScopedIcon big(load(SM_CXICON));
    ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
    ::SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
    smallIcon_ = std::move(small);
    bigIcon_ = std::move(big);
    auto trayIcons = std::make_unique<StateIcons>(instance_, IDI_APPICON, SystemMetricForDpi(SM_CXSMICON, dpi_));
    std::swap(trayPictures_, trayIcons);
    UpdateTrayIcon();  // before the old pictures go

    // The window's size: the client area scaled, in the place the system suggests.
    RECT window{};
    ::GetWindowRect(hwnd_, &window);
    const POINT at = suggested ? POINT{suggested->left, suggested->top} : POINT{window.left, window.top};
    PlaceWindowForClient(hwnd_, at.x, at.y, Scale(kClientWidth, dpi_), Scale(kClientHeight, dpi_), dpi_);
    ::InvalidateRect(hwnd_, nullptr, TRUE);
}

void MainWindow::ApplyPalette(bool highContrast) {
    palette_ = theme::PaletteFor(highContrast);
    windowBrush_.reset(::CreateSolidBrush(palette_.window));
    editBrush_.reset(::CreateSolidBrush(palette_.editBack));
    // With high contrast the system draws the push buttons.
    for (HWND b : {startStopButton_, settingsButton_, okButton_, browseButton_})
        ::SendMessageW(b, BM_SETSTYLE, highContrast ? BS_PUSHBUTTON : BS_OWNERDRAW, FALSE);
    ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void MainWindow::UpdateTrayIcon() {
    if (!trayIcon_ || !trayPictures_) return;
    const TrayState state =
        failureNoted_ ? TrayState::Failed : serviceRunning_ ? TrayState::Running : TrayState::Stopped;
    trayIcon_->setIcon(trayPictures_->icon(state));
}

void MainWindow::ClearFailureMark() {
    if (!failureNoted_) return;
    failureNoted_ = false;
    UpdateTrayIcon();
}

void MainWindow::ShowPage(const std::vector<HWND>& page) {
    if (activePage_ == &page) return;
    if (activePage_)
        for (HWND c : *activePage_) ::ShowWindow(c, SW_HIDE);
    for (HWND c : page) ::ShowWindow(c, SW_SHOW);
    activePage_ = &page;
    ::InvalidateRect(hwnd_, nullptr, TRUE);
}

void MainWindow::ShowPending() {
    ::SendMessageW(pendingList_, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(pendingList_, LB_RESETCONTENT, 0, 0);
    for (const std::wstring& name : service_.pending())
        ::SendMessageW(pendingList_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    ::SendMessageW(pendingList_, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(pendingList_, nullptr, TRUE);
}

void MainWindow::FocusControl(HWND control) {
    ::SetFocus(control);
    // As in dialogs: a text field taking the focus has its text selected.
    if (::SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) ::SendMessageW(control, EM_SETSEL, 0, -1);
}

std::wstring MainWindow::ControlText(HWND control) const {
    const int len = ::GetWindowTextLengthW(control);
    if (len <= 0) return {};
    std::wstring text(static_cast<size_t>(len) + 1, L'\0');
    const int got = ::GetWindowTextW(control, &text[0], len + 1);
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return text;
}

void MainWindow::DrawItem(const DRAWITEMSTRUCT& item) {
    if (item.CtlType == ODT_BUTTON) {
        theme::PaintButton(item, static_cast<HFONT>(font_.get()), theme::IsHot(item.hwndItem), palette_);
        return;
    }
    if (item.CtlType != ODT_STATIC) return;
    switch (item.CtlID) {
    case IDC_HEADER_BAND:
        theme::PaintHeader(item.hDC, item.rcItem, static_cast<HFONT>(headerFont_.get()), kAppTitle, palette_, dpi_);
        break;
    case IDC_SETTINGS_TITLE:
        theme::PaintBand(item.hDC, item.rcItem, palette_.band, palette_.bandText,
                         static_cast<HFONT>(boldFont_.get()), ControlText(settingsTitle_));
        break;
    case IDC_STATUS_BAR:
        theme::PaintStatusBar(item.hDC, item.rcItem, serviceRunning_, palette_, dpi_);
        break;
    }
}

// ---------------------------------------------------------------------------
// OperatorFeedback

void MainWindow::appendActivity(const std::wstring& line) { AppendActivityLine(activityView_, line); }

void MainWindow::ShowMessage(const std::wstring& text) {
    // Owned by the window when it is on screen; otherwise the box stands on its
    // own (with a taskbar button) and disables the hidden window meanwhile.
    const HWND owner = hwnd_ && ::IsWindowVisible(hwnd_) ? hwnd_ : nullptr;
    ::MessageBoxW(owner, text.c_str(), kAppTitle, MB_OK | MB_SETFOREGROUND | (owner ? 0 : MB_TASKMODAL));
}

void MainWindow::restoreFromTray(bool full) {
    if (!minimised_) return;
    trayIcon_->setVisible(false);
    if (full) ShowRestored();
    SetNormalState();
    if (full) BringToFront();
}

void MainWindow::openErrorSound() {
    errorSound_.close();
    errorSound_.open(programFolder_ + kErrorSoundFile);
}

void MainWindow::playErrorSound() { errorSound_.play(); }

void MainWindow::moveToTray() {
    ::ShowWindow(hwnd_, SW_HIDE);
    minimised_ = true;
    trayIcon_->setVisible(true);
}

void MainWindow::noteFailure() {
    // In front of the operator the failure is seen in the activity view;
    // otherwise the tray icon carries the mark until the window is shown.
    const HWND front = ::GetForegroundWindow();
    if (!minimised_ && ::IsWindowVisible(hwnd_) && front && ::GetAncestor(front, GA_ROOTOWNER) == hwnd_) return;
    failureNoted_ = true;
    UpdateTrayIcon();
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

void MainWindow::showServiceState(bool running) {
    serviceRunning_ = running;
    UpdateTrayIcon();
    ::SetWindowTextW(startStopButton_, running ? kCaptionStop : kCaptionStart);
    ::InvalidateRect(statusBar_, nullptr, FALSE);
}

// ---------------------------------------------------------------------------
// Event handlers

void MainWindow::startOrStopService() { service_.Button4Click(); }

void MainWindow::onServiceTimer() { service_.sendtoextdok2(); }

// The settings page. It has no cancel: it is left only through OK. The folder
// field is never reloaded from the settings file; the check boxes are, each
// time the page opens.
void MainWindow::openSettingsPage() {
    folderWhenPageOpened_ = ControlText(watchFolderField_);
    SetChecked(startWithWindowsBox_, readFlag(kKeyStartWithWindows));
    SetChecked(autoStartServiceBox_, readFlag(kKeyAutoService));
    SetChecked(startInTrayBox_, readFlag(kKeyMoveToTray));
    ShowPage(settingsPage_);
    FocusControl(watchFolderField_);
}

void MainWindow::saveSettings() {
    const std::wstring path = ControlText(watchFolderField_);
    // The folder the settings file will hold once the profile functions have
    // dropped surrounding blanks and quotes: the one the service would watch.
    const std::wstring stored = ReadBackText(path);
    if (Trim(stored).empty()) {
        ShowMessage(kEmptyPathMessage);
        return;
    }
    const FolderRefusal refusal = WatchFolderRefusal(stored, programFolder_);
    if (refusal != FolderRefusal::None) {
        ShowMessage(RefusalMessage(refusal, FullPath(stored)));
        return;
    }
    try {
        // Once the folder dialog has been used, a newly chosen folder must
        // exist and be empty; the folder shown when the page opened is kept
        // whatever it holds.
        if (folderDialogUsed_ && path != folderWhenPageOpened_) {
            if (!DirectoryExists(stored)) {
                ShowMessage(MissingFolderMessage(FullPath(stored)));
                return;
            }
            if (!IsEmptyFolder(stored)) {
                ShowMessage(kNotEmptyFolderMessage);
                return;
            }
        }
        // The path as typed, surrounding blanks included.
        writeSetting(kKeyWatchFolder, path);
        const bool autostart = IsChecked(startWithWindowsBox_);
        writeFlag(kKeyStartWithWindows, autostart);
        if (autostart)
            enableAutostart(programFolder_);
        else
            disableAutostart(programFolder_);
        writeFlag(kKeyAutoService, IsChecked(autoStartServiceBox_));
        writeFlag(kKeyMoveToTray, IsChecked(startInTrayBox_));
        // The watch folder in effect is the value the settings file now holds,
        // as the next start will read it: the profile functions drop
        // surrounding blanks and quotes (a path pasted in quotes, say), with
        // which the service would not find the folder. A running service works
        // on it from its next tick on.
        service_.setWatchFolder(readSetting(kKeyWatchFolder));
        service_.prepareSortingFolders();
    } catch (const AppError& e) {
        // The settings could not be saved (completely), or the chosen folder
        // could not be looked into: say so rather than leave the operator with
        // an OK button that silently does nothing. The page stays open.
        ShowMessage(e.message());
        return;
    }
    ShowPage(importPage_);
    FocusControl(settingsButton_);
}

void MainWindow::noteFolderDialogUsed() { folderDialogUsed_ = true; }

void MainWindow::browseForWatchFolder() {
    noteFolderDialogUsed();
    const std::wstring initial = ControlText(watchFolderField_);
    wchar_t display[MAX_PATH] = {};
    BROWSEINFOW info{};
    info.hwndOwner = hwnd_;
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
    if (ok) ::SetWindowTextW(watchFolderField_, path);
}

void MainWindow::showWindowFromTray() {
    trayIcon_->setVisible(false);
    ShowRestored();
    SetNormalState();
    BringToFront();
}

void MainWindow::showTrayMenu() {
    POINT pt{};
    ::GetCursorPos(&pt);
    // The menu closes when the operator clicks elsewhere only when the window
    // is in the foreground while it tracks.
    ::SetForegroundWindow(hwnd_);
    const UINT command = static_cast<UINT>(::TrackPopupMenu(
        trayMenu_.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, pt.x, pt.y, 0, hwnd_, nullptr));
    ::PostMessageW(hwnd_, WM_NULL, 0, 0);
    if (command == IDM_SHOW_WINDOW) showWindowFromTrayMenu();
    if (command == IDM_QUIT) quitFromTray();
}

void MainWindow::showWindowFromTrayMenu() {
    ShowRestored();
    SetNormalState();
    BringToFront();
}

void MainWindow::quitFromTray() { ::SendMessageW(hwnd_, WM_CLOSE, 0, 0); }

void MainWindow::onMinimise() { moveToTray(); }

void MainWindow::onUnhandledFailure() {
    // Unhandled failures are swallowed: the operator sees only the messages the
    // program shows on purpose. Called inside the catch block.
    TraceSwallowed(L"unbehandelter Fehler");
}

void MainWindow::ShowRequestedByOtherInstance() {
    if (!startupDone_) {
        showRequested_ = true;  // honoured once start-up has shown the window
        return;
    }
    showRequested_ = false;
    if (minimised_) {
        showWindowFromTray();
    } else {
        ShowRestored();
        BringToFront();
    }
}

// ---------------------------------------------------------------------------

void MainWindow::ShowRestored() {
    // A window minimised from the taskbar is restored as it is shown.
    ::ShowWindow(hwnd_, ::IsIconic(hwnd_) ? SW_RESTORE : SW_SHOW);
    ClearFailureMark();
}

void MainWindow::SetNormalState() {
    minimised_ = false;
    if (::IsWindowVisible(hwnd_) && ::IsIconic(hwnd_)) ::ShowWindow(hwnd_, SW_RESTORE);
}

void MainWindow::BringToFront() {
    ::SetForegroundWindow(hwnd_);
    ::BringWindowToTop(hwnd_);
}

}  // namespace kelvo
