// The settings page as the operator works it: what it shows, what OK saves and
// in which order, the two refusals, the folder dialog, the autostart shortcut,
// the watch folder taking effect at once, and the keyboard.
#include <gtest/gtest.h>

#include <shlobj.h>
#include <shobjidl.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/resource.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"
#include "support/Autostart.h"
#include "support/Settings.h"
#include "tests/app/ui/UiTest.h"

namespace kelvo::ui {
namespace {

const std::wstring kEmptyPathText = L"Überwachungspfad darf nicht leer sein!";
const std::wstring kNotEmptyText = L"Bitte wählen Sie ein leeres Verzeichnis aus!";
const std::wstring kPromptText = L"Dokumenten Pfad Auswahl";

// A folder the page will not watch, named, and why.
std::wstring RefusedText(const std::wstring& folder, const std::wstring& why) {
    return L"Das Verzeichnis " + folder + L" kann nicht überwacht werden: " + why +
           L" Bitte wählen Sie ein anderes Verzeichnis aus!";
}
const std::wstring kProgramFolderWhy = L"Es ist der Programmordner oder ein Ordner darüber.";
const std::wstring kTempWhy = L"Es ist der Ordner Temp des Programms oder liegt darin.";
const std::wstring kSortingWhy =
    L"Es ist ein Ordner \"erfolgreich importiert\" oder \"fehlerhafte Dateien\" oder liegt darin.";

std::wstring MissingText(const std::wstring& folder) {
    return L"Das Verzeichnis " + folder + L" existiert nicht. Bitte wählen Sie ein vorhandenes Verzeichnis aus!";
}

// The 8.3 name of an existing path; the path itself when it has none.
std::wstring ShortPath(const std::wstring& path) {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD len = ::GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    return len && len < MAX_PATH ? std::wstring(buffer, len) : path;
}

// A path of drive C reached through the symbolic link "c:" of Wine's prefix
// (dosdevices\c: -> drive_c): another name of the same folder. Empty outside Wine.
std::wstring ThroughPrefixLink(const std::wstring& path) {
    wchar_t prefix[MAX_PATH] = {};
    const DWORD len = ::GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH);
    if (!len || len >= MAX_PATH || path.compare(0, 2, L"C:") != 0) return {};
    return test::DosPath(ToUtf8(prefix)) + L"\\dosdevices\\c:" + path.substr(2);
}

RECT ClientRectOf(HWND control) {
    RECT rc{};
    ::GetWindowRect(control, &rc);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

bool Shown(HWND hwnd) { return ::IsWindowVisible(hwnd) != FALSE; }

bool HasSortingFolders(const std::wstring& folder) {
    return test::Exists(folder + L"\\erfolgreich importiert") && test::Exists(folder + L"\\fehlerhafte Dateien");
}

// The first child window of a class whose text satisfies a condition.
struct ChildSearch {
    const wchar_t* cls;
    const std::wstring* text;  // null: any text
    HWND found;
};

BOOL CALLBACK MatchChild(HWND hwnd, LPARAM lp) {
    auto* search = reinterpret_cast<ChildSearch*>(lp);
    wchar_t cls[64] = {};
    ::GetClassNameW(hwnd, cls, 64);
    if (::lstrcmpiW(cls, search->cls) != 0) return TRUE;
    if (search->text && WindowText(hwnd) != *search->text) return TRUE;
    search->found = hwnd;
    return FALSE;
}

HWND FindChild(HWND parent, const wchar_t* cls, const std::wstring* text = nullptr) {
    ChildSearch search{cls, text, nullptr};
    ::EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The Startup-folder shortcut of this program's name: one of the operator's
// own is moved aside for the test and put back afterwards; the test's is removed.
class StartupShortcutGuard {
public:
    explicit StartupShortcutGuard(const std::wstring& programFolder)
        : path_(ShortcutPathFor(AutostartTarget(programFolder + L"\\"))), aside_(path_ + L".kelvo-page-aside") {
        moved_ = ::MoveFileExW(path_.c_str(), aside_.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    }
    ~StartupShortcutGuard() {
        ::DeleteFileW(path_.c_str());
        ::RemoveDirectoryW(path_.c_str());
        if (moved_) ::MoveFileExW(aside_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    StartupShortcutGuard(const StartupShortcutGuard&) = delete;
    StartupShortcutGuard& operator=(const StartupShortcutGuard&) = delete;
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
    std::wstring aside_;
    bool moved_ = false;
};

// The target a shortcut file names, read back through the shell-link object.
std::wstring ShortcutTarget(const std::wstring& file) {
    ScopedCoInit com;
    try {
        return test::ReadShortcut(file).path;
    } catch (const std::exception&) {
        return {};
    }
}

// Works the settings page of a running program.
class PageDriver {
public:
    explicit PageDriver(RunningApp& app) : app_(app) {}

    bool settingsShown() {
        return Shown(app_.control(IDC_SETTINGS_OK)) && Shown(app_.control(IDC_WATCH_FOLDER)) &&
               !Shown(app_.control(IDC_OPEN_SETTINGS)) && !Shown(app_.control(IDC_START_STOP));
    }
    bool importShown() {
        return Shown(app_.control(IDC_OPEN_SETTINGS)) && Shown(app_.control(IDC_START_STOP)) &&
               !Shown(app_.control(IDC_SETTINGS_OK)) && !Shown(app_.control(IDC_WATCH_FOLDER));
    }

    // "Einstellungen" on the import page.
    void open() {
        app_.click(IDC_OPEN_SETTINGS);
        ASSERT_TRUE(WaitFor([this] { return settingsShown(); }));
    }

    std::wstring field() { return WindowText(app_.control(IDC_WATCH_FOLDER)); }
    void type(const std::wstring& path) { app_.setText(IDC_WATCH_FOLDER, path); }

    // Sets a check box by clicking it, as the operator would.
    void setChecked(int id, bool on) {
        if (app_.checked(id) == on) return;
        app_.click(id);
        ASSERT_TRUE(WaitFor([&] { return app_.checked(id) == on; }));
    }

    // OK accepted: back on the import page, no message.
    void confirmAccepted() {
        app_.click(IDC_SETTINGS_OK);
        EXPECT_TRUE(WaitFor([this] { return importShown() || !app_.visibleWindows(L"#32770").empty(); }));
        EXPECT_TRUE(app_.visibleWindows(L"#32770").empty())
            << "unexpected message: " << ToUtf8(MessageBoxText(app_.visibleWindows(L"#32770").front()));
        EXPECT_TRUE(importShown());
    }

    // OK refused with a message box, confirmed here; the page stays.
    void confirmRefused(const std::wstring& message) {
        app_.click(IDC_SETTINGS_OK);
        // Taken instead, OK leaves the page at once.
        ASSERT_TRUE(WaitFor([this] { return importShown() || !app_.visibleWindows(L"#32770").empty(); }));
        ASSERT_FALSE(importShown() && app_.visibleWindows(L"#32770").empty()) << "OK was accepted";
        expectMessage(message);
        EXPECT_TRUE(settingsShown());
    }

    void expectMessage(const std::wstring& message) {
        const HWND box = app_.waitMessageBox();
        ASSERT_TRUE(box) << "no message box";
        EXPECT_EQ(WindowText(box), L"KELVO Import App");
        EXPECT_EQ(MessageBoxText(box), message);
        ConfirmMessageBox(box);
        EXPECT_TRUE(WaitFor([&] { return !::IsWindow(box) || !::IsWindowVisible(box); }));
    }

    // The folder dialog, opened with the browse button; null when it did not appear.
    HWND openDialog() {
        app_.click(IDC_BROWSE_WATCH_FOLDER);
        const HWND dialog = app_.waitMessageBox();
        EXPECT_TRUE(dialog) << "the folder dialog did not open";
        return dialog;
    }

    void closeDialog(HWND dialog, int button) {
        ::PostMessageW(::GetDlgItem(dialog, button), BM_CLICK, 0, 0);
        EXPECT_TRUE(WaitFor([&] { return !::IsWindow(dialog); }));
    }

    // Chooses a folder in the dialog: the dialog opens on the folder in the
    // field, which is then confirmed there.
    void chooseInDialog(const std::wstring& folder) {
        type(folder);
        const HWND dialog = openDialog();
        ASSERT_TRUE(dialog);
        // The dialog's name field follows the selection in its tree.
        const HWND name = FindChild(dialog, L"Edit");
        ASSERT_TRUE(name);
        EXPECT_TRUE(WaitFor([&] { return WindowText(name) == ExtractFileName(folder); }))
            << "selected: " << ToUtf8(WindowText(name));
        closeDialog(dialog, IDOK);
        EXPECT_EQ(field(), folder);
    }

private:
    RunningApp& app_;
};

// A started program with an existing watch folder, showing its import page.
class SettingsPage : public StartedProgram {
protected:
    void SetUp() override {
        StartedProgram::SetUp();
        if (HasFatalFailure()) return;
        page_ = std::make_unique<PageDriver>(*app_);
    }

    // A folder beside the watch folder holding the given files and subfolders.
    std::wstring makeFolder(const std::wstring& name, const std::vector<std::wstring>& files = {},
                            const std::vector<std::wstring>& subfolders = {}) const {
        const std::wstring path = folder_ / name;
        test::MakeDir(path);
        for (const auto& file : files) test::WriteBytes(path + L"\\" + file, "%PDF-1.4");
        for (const auto& sub : subfolders) test::MakeDir(path + L"\\" + sub);
        return path;
    }

    // Any OK removes or creates the shortcut of this program's name.
    StartupShortcutGuard shortcut_{folder_.path()};
    std::unique_ptr<PageDriver> page_;
};

// ---------------------------------------------------------------------------
// The site check ("Systemprüfung") on the page

// KELVOimport.exe /pruefen [number]: its report (UTF-16 with byte-order mark).
std::wstring CheckReportOfCommand(const ProgramFolder& folder, const std::wstring& number) {
    std::wstring command = L"\"" + folder.exe() + L"\" /pruefen " + number;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(folder.exe().c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder.path().c_str(), &startup, &info))
        return {};
    ScopedHandle process(info.hProcess);
    ScopedHandle thread(info.hThread);
    ::WaitForSingleObject(process.get(), 120000);
    const std::string bytes = test::ReadBytes(folder / L"KELVOimport-Systempruefung.txt");
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
}

// Everything after the first line (the title, with the time of the check).
std::wstring AfterTitle(const std::wstring& report) {
    const size_t end = report.find(L"\r\n");
    return end == std::wstring::npos ? report : report.substr(end + 2);
}

bool Holds(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

TEST_F(SettingsPage, SiteCheckButtonShowsTheLinesOfTheCommandLineCheck) {
    page_->open();
    app_->setText(IDC_SITE_CHECK_PATIENT, L"12345");
    app_->click(IDC_RUN_SITE_CHECK);
    std::wstring shown;
    ASSERT_TRUE(WaitFor([&] { return !(shown = WindowText(app_->control(IDC_SITE_CHECK_RESULT))).empty(); }, 60000));
    EXPECT_TRUE(Holds(shown, L"Systemprüfung der KELVO Import App (" + folder_.exe())) << ToUtf8(shown);
    EXPECT_TRUE(Holds(shown, L"\r\nOK: Archivbibliothek: ")) << ToUtf8(shown);
    EXPECT_TRUE(Holds(shown, L"\r\nOK: Überwachungsverzeichnis: " + watch_)) << ToUtf8(shown);
    EXPECT_TRUE(Holds(shown,
                      L"\r\nOK: Probeabfrage für die Patientennummer 12345: Das Archiv kennt genau einen "
                      L"Patienten dieser Nummer.\r\n"))
        << ToUtf8(shown);
    EXPECT_TRUE(Holds(shown, L"\r\nErgebnis: Alles in Ordnung.\r\n")) << ToUtf8(shown);
    // The same checks as a start with /pruefen, line for line.
    EXPECT_EQ(AfterTitle(shown), AfterTitle(CheckReportOfCommand(folder_, L"12345")));
    ::DeleteFileW((folder_ / L"KELVOimport-Systempruefung.txt").c_str());

    // Checked again, the page says what has gone since; nothing is saved.
    test::RemoveTree(folder_ / L"Temp");
    app_->click(IDC_RUN_SITE_CHECK);
    ASSERT_TRUE(
        WaitFor([&] { return Holds(shown = WindowText(app_->control(IDC_SITE_CHECK_RESULT)), L"FEHLER"); }, 60000));
    EXPECT_TRUE(Holds(shown, L"\r\nFEHLER: Ordner Temp: ")) << ToUtf8(shown);
    EXPECT_TRUE(Holds(shown, L"\r\nErgebnis: 2 Punkte brauchen Abhilfe (FEHLER).\r\n")) << ToUtf8(shown);
    EXPECT_TRUE(page_->settingsShown());
    EXPECT_TRUE(app_->visibleWindows(L"#32770").empty()) << "the lines go to the page, not into a box";
    EXPECT_FALSE(test::Exists(folder_ / L"KELVOimport-Systempruefung.txt")) << "the page writes no report";
    EXPECT_FALSE(test::Exists(folder_ / L"KelvoAnfragenUebergabeExtDok.xml")) << "nothing handed over";
}

// ---------------------------------------------------------------------------
// Opening the page

// The check boxes follow the file each time the page opens ("True" exactly);
// the folder field keeps what start-up read and the operator typed.
TEST_F(SettingsPage, ShowsTheFlagsOfTheFileEachTimeItOpens) {
    folder_.setSetting(kKeyStartWithWindows, L"False");
    folder_.setSetting(kKeyAutoService, L"true");
    folder_.setSetting(kKeyMoveToTray, L"True");
    folder_.setSetting(kKeyWatchFolder, folder_ / L"Anderswo");

    page_->open();
    EXPECT_FALSE(app_->checked(IDC_START_WITH_WINDOWS));
    EXPECT_FALSE(app_->checked(IDC_AUTO_START_SERVICE));
    EXPECT_TRUE(app_->checked(IDC_START_IN_TRAY));
    EXPECT_EQ(page_->field(), watch_);

    // OK writes what the page shows: the field, and the flags as "True"/"False".
    page_->confirmAccepted();
    EXPECT_EQ(folder_.setting(kKeyWatchFolder), watch_);
    EXPECT_EQ(folder_.setting(kKeyStartWithWindows), L"False");
    EXPECT_EQ(folder_.setting(kKeyAutoService), L"False");
    EXPECT_EQ(folder_.setting(kKeyMoveToTray), L"True");

    // Changed in the file meanwhile: the next opening shows the file.
    folder_.setSetting(kKeyAutoService, L"True");
    folder_.setSetting(kKeyMoveToTray, L"False");
    page_->open();
    EXPECT_FALSE(app_->checked(IDC_START_WITH_WINDOWS));
    EXPECT_TRUE(app_->checked(IDC_AUTO_START_SERVICE));
    EXPECT_FALSE(app_->checked(IDC_START_IN_TRAY));
}

TEST_F(SettingsPage, LooksLikeTheImportPage) {
    const RECT startStop = ClientRectOf(app_->control(IDC_START_STOP));
    const RECT openSettings = ClientRectOf(app_->control(IDC_OPEN_SETTINGS));
    const RECT openFailed = ClientRectOf(app_->control(IDC_OPEN_FAILED));
    page_->open();
    // The title bar stands where the import page has its start button.
    const RECT panel = ClientRectOf(app_->control(IDC_SETTINGS_TITLE));
    EXPECT_EQ(panel.right - panel.left, 414);
    EXPECT_EQ(panel.bottom - panel.top, 31);
    EXPECT_EQ(panel.left, startStop.left);
    EXPECT_EQ(panel.top, startStop.top);
    // OK, full width at the bottom, where "Einstellungen" and "Fehlerhafte Dateien …" were.
    const RECT ok = ClientRectOf(app_->control(IDC_SETTINGS_OK));
    const RECT bottomRow{openSettings.left, openSettings.top, openFailed.right, openFailed.bottom};
    EXPECT_TRUE(::EqualRect(&ok, &bottomRow));
    EXPECT_EQ(openSettings.top, openFailed.top);
    // Top to bottom: label, folder field with its button, the three check boxes.
    const RECT label = ClientRectOf(app_->control(IDC_WATCH_FOLDER_LABEL));
    const RECT field = ClientRectOf(app_->control(IDC_WATCH_FOLDER));
    const RECT browse = ClientRectOf(app_->control(IDC_BROWSE_WATCH_FOLDER));
    EXPECT_GE(label.top, panel.bottom);
    EXPECT_GE(field.top, label.bottom);
    EXPECT_EQ(browse.top, field.top);
    EXPECT_GE(browse.left, field.right);
    int above = field.bottom;
    for (int id : {IDC_START_WITH_WINDOWS, IDC_AUTO_START_SERVICE, IDC_START_IN_TRAY}) {
        const RECT box = ClientRectOf(app_->control(id));
        EXPECT_GE(box.top, above);
        EXPECT_EQ(box.left, panel.left);
        above = box.bottom;
    }
    EXPECT_LT(above, ok.top);
}

// ---------------------------------------------------------------------------
// What OK saves

// A first start without settings file: the page writes a new file, its keys
// in the order Überwachungspfad, StartenMitWindows, AutomUeberwachtung, InWindowsTray.
TEST(SettingsPageFirstStart, WritesTheKeysInTheirOrder) {
    ProgramFolder folder;
    StartupShortcutGuard shortcut(folder.path());
    const std::wstring watch = folder / L"Eingang";
    test::MakeDir(watch);
    RunningApp app(folder.exe(), folder.path());
    EXPECT_EQ(app.confirmMessagesUntilShown(), std::vector<std::wstring>{kNoWatchFolderText});
    ASSERT_TRUE(app.waitShown());
    PageDriver page(app);

    page.open();
    EXPECT_EQ(page.field(), L"");
    page.type(watch);
    page.setChecked(IDC_AUTO_START_SERVICE, true);
    page.setChecked(IDC_START_IN_TRAY, true);
    page.confirmAccepted();
    EXPECT_EQ(folder.settingsFile(),
              L"[AppEinst]\r\n"
              L"Überwachungspfad=" +
                  watch +
                  L"\r\n"
                  L"StartenMitWindows=False\r\n"
                  L"AutomUeberwachtung=True\r\n"
                  L"InWindowsTray=True\r\n");
    // In the system's code page: "Ü" is one byte.
    EXPECT_EQ(test::ReadBytes(folder / L"KELVOimport.ini").substr(12, 2),
              "\xDC"
              "b");
}

// Typed by hand, without the folder dialog: any folder is taken, also one
// holding files, and gets its sorting folders at once.
TEST_F(SettingsPage, TypedFolderIsTakenWhateverItHolds) {
    test::WriteBytes(watch_ + L"\\Notiz.txt", "alt");
    const std::wstring other = makeFolder(L"Scans", {L"12345-Befund.pdf"}, {L"Archiv"});
    page_->open();
    page_->type(other);
    page_->confirmAccepted();
    EXPECT_EQ(folder_.setting(kKeyWatchFolder), other);
    EXPECT_TRUE(HasSortingFolders(other));
    EXPECT_TRUE(test::Exists(other + L"\\12345-Befund.pdf"));
    EXPECT_TRUE(test::Exists(other + L"\\Archiv"));
    // The field keeps the new folder: it is what the page shows next time.
    page_->open();
    EXPECT_EQ(page_->field(), other);
}

// Blanks only is no path: refused, nothing saved, the page stays.
TEST_F(SettingsPage, BlankPathIsRefused) {
    const std::wstring before = folder_.settingsFile();
    page_->open();
    page_->setChecked(IDC_START_IN_TRAY, true);
    for (const std::wstring blank : {L"", L" ", L"     ", L" \t "}) {
        SCOPED_TRACE("field [" + ToUtf8(blank) + "]");
        page_->type(blank);
        page_->confirmRefused(kEmptyPathText);
        EXPECT_EQ(page_->field(), blank);
        EXPECT_EQ(folder_.settingsFile(), before);
    }
}

// Surrounding blanks and quotes go to the settings file as typed; the profile
// functions drop them (Wine already when writing blanks, every system when
// reading), so the file names the folder itself, and that is the watch folder
// in effect at once, as it will be at the next start: it gets its sorting folders.
struct DecoratedCase {
    const wchar_t* before;
    const wchar_t* after;
    const wchar_t* stored;  // the value's text in the file, "%s" for the folder
};

void PrintTo(const DecoratedCase& c, std::ostream* os) {
    *os << "[" << ToUtf8(c.before) << "]folder[" << ToUtf8(c.after) << "]";
}

class DecoratedPath : public SettingsPage, public ::testing::WithParamInterface<DecoratedCase> {};

TEST_P(DecoratedPath, NamesTheFolderItselfAtOnce) {
    const DecoratedCase& c = GetParam();
    const std::wstring target = makeFolder(L"Ziel");
    const std::wstring typed = c.before + target + c.after;
    std::wstring stored = c.stored;
    stored.replace(stored.find(L"%s"), 2, target);

    page_->open();
    page_->type(typed);
    page_->confirmAccepted();
    EXPECT_NE(folder_.settingsFile().find(L"\r\nÜberwachungspfad=" + stored + L"\r\n"), std::wstring::npos)
        << ToUtf8(folder_.settingsFile());
    EXPECT_EQ(folder_.setting(kKeyWatchFolder), target);
    EXPECT_TRUE(HasSortingFolders(target));
    // The field is not reloaded from the file: it keeps what was typed.
    EXPECT_EQ(page_->field(), typed);

    // The service starts on it.
    app_->click(IDC_START_STOP);
    EXPECT_TRUE(WaitFor([&] { return WindowText(app_->control(IDC_START_STOP)) == L"Dienst stoppen"; }));
    EXPECT_TRUE(app_->visibleWindows(L"#32770").empty());
}

INSTANTIATE_TEST_SUITE_P(UI, DecoratedPath,
                         ::testing::Values(DecoratedCase{L"  ", L"  ", L"%s"}, DecoratedCase{L"", L"   ", L"%s"},
                                           DecoratedCase{L"  ", L"", L"%s"}, DecoratedCase{L"\"", L"\"", L"\"%s\""}),
                         test::CaseIndexName());

// A folder that does not exist is saved as it is; no folder is created, and
// the service refuses to start on it.
TEST_F(SettingsPage, MissingFolderIsSavedAndTheServiceRefusesIt) {
    const std::wstring missing = folder_ / L"Fehlt";
    page_->open();
    page_->type(missing);
    page_->confirmAccepted();
    EXPECT_EQ(folder_.setting(kKeyWatchFolder), missing);
    EXPECT_FALSE(test::Exists(missing));

    app_->click(IDC_START_STOP);
    page_->expectMessage(kNoWatchFolderText);
    EXPECT_EQ(WindowText(app_->control(IDC_START_STOP)), L"Dienst starten");
    EXPECT_FALSE(Contains(folder_.log(), ServiceStartedLine()));
    EXPECT_FALSE(test::Exists(missing));
}

// ---------------------------------------------------------------------------
// After the folder dialog was opened

// Once the dialog has been opened in this run, a new folder must exist and be
// empty; the folder the page opened with is kept whatever it holds.
TEST_F(SettingsPage, AfterTheDialogANewFolderMustBeEmpty) {
    // The dialog asks for the documents' folder and opens on the field's folder
    // (also when opened right after the start).
    page_->open();
    const HWND dialog = page_->openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FindChild(dialog, L"Static", &kPromptText)) << "no prompt \"Dokumenten Pfad Auswahl\"";
    const HWND name = FindChild(dialog, L"Edit");
    EXPECT_TRUE(WaitFor([&] { return WindowText(name) == L"Eingang"; })) << ToUtf8(WindowText(name));
    page_->closeDialog(dialog, IDCANCEL);
    EXPECT_EQ(page_->field(), watch_);

    test::WriteBytes(watch_ + L"\\Notiz.txt", "alt");
    const std::wstring withFile = makeFolder(L"MitDatei", {L"12345-Befund.pdf"});
    const std::wstring withSubfolder = makeFolder(L"MitOrdner", {}, {L"Unterordner"});
    const std::wstring empty = makeFolder(L"Leer");
    const std::wstring before = folder_.settingsFile();

    for (const std::wstring& refused : {withFile, withSubfolder}) {
        SCOPED_TRACE(ToUtf8(refused));
        page_->type(refused);
        page_->confirmRefused(kNotEmptyText);
        EXPECT_EQ(page_->field(), refused);
        EXPECT_EQ(folder_.settingsFile(), before);
        EXPECT_FALSE(HasSortingFolders(refused));
    }
    // A folder that does not exist is no empty folder.
    page_->type(folder_ / L"Fehlt");
    page_->confirmRefused(MissingText(folder_ / L"Fehlt"));
    EXPECT_EQ(folder_.settingsFile(), before);
    EXPECT_FALSE(test::Exists(folder_ / L"Fehlt"));

    // Back to the folder shown when the page opened: taken although it holds a file.
    page_->type(watch_);
    page_->confirmAccepted();
    EXPECT_EQ(folder_.setting(kKeyWatchFolder), watch_);

    // Still so the next time the page opens, with or without the dialog.
    page_->open();
    page_->type(withFile);
    page_->confirmRefused(kNotEmptyText);
    page_->chooseInDialog(withSubfolder);
    page_->confirmRefused(kNotEmptyText);
    page_->chooseInDialog(empty);
    page_->confirmAccepted();
    EXPECT_EQ(folder_.setting(kKeyWatchFolder), empty);
    EXPECT_TRUE(HasSortingFolders(empty));
}

// ---------------------------------------------------------------------------
// Folders the import pass would harm

// The folders of a started program the cases are written in. The failure
// folder holds the hidden shared folder of several workstations, Temp a folder.
struct Places {
    std::wstring program, parent, temp, watch, success, failure, shared;
};

Places PlacesOf(const ProgramFolder& folder, const std::wstring& watch) {
    Places at;
    at.program = folder.path();
    at.parent = at.program.substr(0, at.program.find_last_of(L'\\'));
    at.temp = at.program + L"\\Temp";
    at.watch = watch;
    at.success = watch + L"\\erfolgreich importiert";
    at.failure = watch + L"\\fehlerhafte Dateien";
    at.shared = at.failure + L"\\.KELVOimport";
    test::MakeDir(at.shared);
    ::SetFileAttributesW(at.shared.c_str(), FILE_ATTRIBUTE_HIDDEN);
    test::MakeDir(at.temp + L"\\Ablage");
    return at;
}

// The 8.3 name of a folder that has one.
std::wstring ShortName(const std::wstring& path) {
    const std::wstring name = ShortPath(path);
    if (name == path) throw std::runtime_error("no short name: " + ToUtf8(path));
    return name;
}

// A watch folder the page refuses: as typed, as the message names it, and why.
struct RefusedFolderCase {
    const char* what;
    std::function<std::wstring(const Places&)> typed;
    std::function<std::wstring(const Places&)> named;
    const std::wstring* why;
};

void PrintTo(const RefusedFolderCase& c, std::ostream* os) { *os << c.what; }

class RefusedWatchFolder : public SettingsPage, public ::testing::WithParamInterface<RefusedFolderCase> {};

// Refused however they are written: the program folder and the folders above
// it (the pass would move the program's own files), its Temp and what lies in
// it, and the sorting folders of any watch folder and what lies in them.
// Nothing is saved: the settings file keeps every byte, no shortcut is made,
// and the page stays.
TEST_P(RefusedWatchFolder, IsRefusedAndNothingIsSaved) {
    const RefusedFolderCase& c = GetParam();
    const Places at = PlacesOf(folder_, watch_);
    ASSERT_TRUE(HasSortingFolders(watch_));
    const std::wstring typed = c.typed(at);
    if (typed.empty()) GTEST_SKIP() << "no such link on this system";
    const std::wstring named = c.named(at);
    const std::wstring ini = folder_ / L"KELVOimport.ini";
    const std::string settings = test::ReadBytes(ini);

    page_->open();
    page_->setChecked(IDC_START_WITH_WINDOWS, true);
    page_->type(typed);
    page_->confirmRefused(RefusedText(named, *c.why));
    EXPECT_EQ(page_->field(), typed);
    EXPECT_EQ(test::ReadBytes(ini), settings);
    EXPECT_FALSE(test::Exists(shortcut_.path()));
}

INSTANTIATE_TEST_SUITE_P(
    UI, RefusedWatchFolder,
    ::testing::Values(
        RefusedFolderCase{"program folder", [](const Places& at) { return at.program; },
                          [](const Places& at) { return at.program; }, &kProgramFolderWhy},
        RefusedFolderCase{"with a trailing separator", [](const Places& at) { return at.program + L"\\"; },
                          [](const Places& at) { return at.program; }, &kProgramFolderWhy},
        RefusedFolderCase{"in other letter case", [](const Places& at) { return UpperCase(at.program); },
                          [](const Places& at) { return UpperCase(at.program); }, &kProgramFolderWhy},
        RefusedFolderCase{"by its short name", [](const Places& at) { return ShortName(at.program); },
                          [](const Places& at) { return ShortName(at.program); }, &kProgramFolderWhy},
        RefusedFolderCase{"through ..", [](const Places& at) { return at.watch + L"\\..\\"; },
                          [](const Places& at) { return at.program; }, &kProgramFolderWhy},
        RefusedFolderCase{"relative to the program folder", [](const Places&) { return std::wstring(L"."); },
                          [](const Places& at) { return at.program; }, &kProgramFolderWhy},
        RefusedFolderCase{"with doubled separators",
                          [](const Places& at) { return at.parent + L"\\\\" + ExtractFileName(at.program) + L"\\\\"; },
                          [](const Places& at) { return at.program; }, &kProgramFolderWhy},
        RefusedFolderCase{"in quotes and blanks", [](const Places& at) { return L"  \"" + at.program + L"\"  "; },
                          [](const Places& at) { return at.program; }, &kProgramFolderWhy},
        RefusedFolderCase{"through a symbolic link", [](const Places& at) { return ThroughPrefixLink(at.program); },
                          [](const Places& at) { return ThroughPrefixLink(at.program); }, &kProgramFolderWhy},
        RefusedFolderCase{"the folder above", [](const Places& at) { return at.parent; },
                          [](const Places& at) { return at.parent; }, &kProgramFolderWhy},
        RefusedFolderCase{"the drive root", [](const Places& at) { return at.program.substr(0, 3); },
                          [](const Places& at) { return at.program.substr(0, 3); }, &kProgramFolderWhy},
        RefusedFolderCase{"Temp", [](const Places& at) { return at.temp; }, [](const Places& at) { return at.temp; },
                          &kTempWhy},
        RefusedFolderCase{"Temp in other letter case", [](const Places& at) { return at.program + L"\\TEMP\\"; },
                          [](const Places& at) { return at.program + L"\\TEMP"; }, &kTempWhy},
        RefusedFolderCase{"a folder in Temp", [](const Places& at) { return at.temp + L"\\Ablage"; },
                          [](const Places& at) { return at.temp + L"\\Ablage"; }, &kTempWhy},
        RefusedFolderCase{"a missing folder in Temp", [](const Places& at) { return at.temp + L"\\Neu\\Scans"; },
                          [](const Places& at) { return at.temp + L"\\Neu\\Scans"; }, &kTempWhy},
        RefusedFolderCase{"Temp through a symbolic link", [](const Places& at) { return ThroughPrefixLink(at.temp); },
                          [](const Places& at) { return ThroughPrefixLink(at.temp); }, &kTempWhy},
        RefusedFolderCase{"success folder", [](const Places& at) { return at.success; },
                          [](const Places& at) { return at.success; }, &kSortingWhy},
        RefusedFolderCase{"failure folder", [](const Places& at) { return at.failure; },
                          [](const Places& at) { return at.failure; }, &kSortingWhy},
        RefusedFolderCase{"the shared folder in the failure folder", [](const Places& at) { return at.shared; },
                          [](const Places& at) { return at.shared; }, &kSortingWhy},
        RefusedFolderCase{"failure folder in other letter case", [](const Places& at) { return UpperCase(at.failure); },
                          [](const Places& at) { return UpperCase(at.failure); }, &kSortingWhy},
        RefusedFolderCase{"failure folder by its short name", [](const Places& at) { return ShortName(at.failure); },
                          [](const Places& at) { return ShortName(at.failure); }, &kSortingWhy},
        RefusedFolderCase{"sorting folder of a folder not watched",
                          [](const Places& at) { return at.parent + L"\\Anderswo\\erfolgreich importiert"; },
                          [](const Places& at) { return at.parent + L"\\Anderswo\\erfolgreich importiert"; },
                          &kSortingWhy}),
    test::CaseIndexName());

// A running service goes on with the folder it had while folders are refused,
// and works on nothing else.
TEST_F(SettingsPage, RunningServiceKeepsItsFolderThroughRefusals) {
    const Places at = PlacesOf(folder_, watch_);
    app_->click(IDC_START_STOP);
    ASSERT_TRUE(WaitFor([&] { return WindowText(app_->control(IDC_START_STOP)) == L"Dienst stoppen"; }));
    page_->open();
    page_->type(at.program);
    page_->confirmRefused(RefusedText(at.program, kProgramFolderWhy));
    page_->type(at.temp);
    page_->confirmRefused(RefusedText(at.temp, kTempWhy));
    page_->type(at.failure);
    page_->confirmRefused(RefusedText(at.failure, kSortingWhy));

    test::WriteBytes(watch_ + L"\\12345-Befund.pdf", "%PDF-1.4");
    EXPECT_TRUE(WaitFor([&] { return test::Exists(at.success + L"\\12345-Befund.pdf"); }));
    for (const wchar_t* file : {L"KELVOimport.exe", L"KelvoEdaUtils.dll", L"KELVOimport.ini", L"Patienten.txt"})
        EXPECT_TRUE(test::Exists(at.program + L"\\" + file)) << ToUtf8(file);
    EXPECT_TRUE(page_->settingsShown());
}

// Below the program folder (but for Temp) a folder is harmless: the pass moves
// only the watch folder's own files. So are names that merely begin like the
// refused ones, and any ordinary folder.
TEST_F(SettingsPage, FoldersBesideTheRefusedOnesAreTaken) {
    test::TempDir elsewhere;
    const std::vector<std::wstring> taken = {
        makeFolder(L"Scans"),
        makeFolder(L"Temp2"),
        makeFolder(L"Eingang\\fehlerhafte Dateien alt"),
        folder_ / L"Eingang\\erfolgreich importiert 2024",
        elsewhere.path(),
    };
    for (const std::wstring& folder : taken) {
        SCOPED_TRACE(ToUtf8(folder));
        page_->open();
        page_->type(folder);
        page_->confirmAccepted();
        EXPECT_EQ(folder_.setting(kKeyWatchFolder), folder);
    }
    EXPECT_TRUE(HasSortingFolders(elsewhere.path()));
}

// ---------------------------------------------------------------------------
// Start with Windows

TEST_F(SettingsPage, AutostartCheckBoxCreatesAndRemovesTheShortcutAtOnce) {
    ASSERT_FALSE(test::Exists(shortcut_.path()));
    page_->open();
    page_->setChecked(IDC_START_WITH_WINDOWS, true);
    page_->confirmAccepted();
    EXPECT_EQ(folder_.setting(kKeyStartWithWindows), L"True");
    ASSERT_TRUE(test::Exists(shortcut_.path()));
    EXPECT_EQ(ShortcutTarget(shortcut_.path()), folder_.path() + L"\\KELVOimport.exe");

    page_->open();
    EXPECT_TRUE(app_->checked(IDC_START_WITH_WINDOWS));
    page_->setChecked(IDC_START_WITH_WINDOWS, false);
    page_->confirmAccepted();
    EXPECT_EQ(folder_.setting(kKeyStartWithWindows), L"False");
    EXPECT_FALSE(test::Exists(shortcut_.path()));
}

// A shortcut that cannot be saved is shown, with the system's reason, and the
// page stays; a file of its name that starts anything else is replaced, and the
// operator and the log are told.
TEST_F(SettingsPage, AutostartShortcutThatCannotBeSavedIsShownAndAForeignOneReplaced) {
    // A folder of the shortcut's name: the shell cannot save the shortcut there.
    test::MakeDir(shortcut_.path());
    page_->open();
    page_->setChecked(IDC_START_WITH_WINDOWS, true);
    page_->confirmRefused(L"Die Verknüpfung \"" + shortcut_.path() +
                          L"\" für den Start mit Windows kann nicht angelegt werden: " +
                          SystemErrorText(static_cast<DWORD>(E_ACCESSDENIED)));
    EXPECT_TRUE(test::Exists(shortcut_.path() + L"\\"));

    // A file of that name that would start nothing at logon.
    ::RemoveDirectoryW(shortcut_.path().c_str());
    test::WriteBytes(shortcut_.path(), "eigene");
    page_->confirmAccepted();
    EXPECT_EQ(folder_.setting(kKeyStartWithWindows), L"True");
    EXPECT_EQ(ShortcutTarget(shortcut_.path()), folder_.path() + L"\\KELVOimport.exe");
    const std::wstring replaced = L"Die Verknüpfung \"" + shortcut_.path() +
                                  L"\" für den Start mit Windows startete ein anderes Programm oder aus einem anderen "
                                  L"Ordner. Sie wurde ersetzt und startet jetzt " +
                                  folder_.path() + L"\\KELVOimport.exe.";
    EXPECT_TRUE(WaitFor([&] { return app_->activity().find(replaced) != std::wstring::npos; }))
        << ToUtf8(app_->activity());
    const auto timesLogged = [&] { return test::CountContaining(test::SplitCrLfLines(folder_.log()), replaced); };
    EXPECT_EQ(timesLogged(), 1) << ToUtf8(folder_.log());

    // Saved again, the shortcut is the program's own: kept, without a word.
    const std::string bytes = test::ReadBytes(shortcut_.path());
    page_->open();
    page_->confirmAccepted();
    EXPECT_EQ(test::ReadBytes(shortcut_.path()), bytes);
    EXPECT_EQ(timesLogged(), 1);
}

// ---------------------------------------------------------------------------
// The running service

// The service is neither stopped nor restarted: its next tick works on the
// new folder.
TEST_F(SettingsPage, RunningServiceWorksOnTheNewFolderAtTheNextTick) {
    app_->click(IDC_START_STOP);
    ASSERT_TRUE(WaitFor([&] { return WindowText(app_->control(IDC_START_STOP)) == L"Dienst stoppen"; }));
    const std::wstring next = makeFolder(L"Neu", {L"12345-Befund.pdf"});

    page_->open();
    page_->type(next);
    page_->confirmAccepted();
    EXPECT_TRUE(HasSortingFolders(next));
    EXPECT_TRUE(WaitFor([&] { return test::Exists(next + L"\\erfolgreich importiert\\12345-Befund.pdf"); }));
    EXPECT_FALSE(test::Exists(next + L"\\12345-Befund.pdf"));
    EXPECT_TRUE(WaitFor([&] {
        return app_->activity().find(L"Datei " + next + L"\\12345-Befund.pdf wurde importiert.") != std::wstring::npos;
    }));
    EXPECT_EQ(WindowText(app_->control(IDC_START_STOP)), L"Dienst stoppen");
    EXPECT_EQ(CountMatches(folder_.log(), ServiceStartedLine()), 1);
    EXPECT_FALSE(Contains(folder_.log(), ServiceStoppedLine()));
}

// ---------------------------------------------------------------------------
// A settings file the system will not write

// OK says so in a message box and the page stays; nothing was saved, the
// folder is not yet in effect.
struct WriteFailureCase {
    bool iniIsFolder;       // KELVOimport.ini is a folder
    const wchar_t* target;  // the folder typed, below the program folder
};

void PrintTo(const WriteFailureCase& c, std::ostream* os) {
    *os << (c.iniIsFolder ? "settings file is a folder" : "folder name outside the code page");
}

class SettingsWriteFailure : public ::testing::TestWithParam<WriteFailureCase> {};

TEST_P(SettingsWriteFailure, IsShownAndThePageStays) {
    const WriteFailureCase& c = GetParam();
    ProgramFolder folder;
    StartupShortcutGuard shortcut(folder.path());
    const std::wstring ini = folder / L"KELVOimport.ini";
    if (c.iniIsFolder) test::MakeDir(ini);
    const std::wstring target = folder / c.target;
    test::MakeDir(target);

    RunningApp app(folder.exe(), folder.path());
    EXPECT_EQ(app.confirmMessagesUntilShown(), std::vector<std::wstring>{kNoWatchFolderText});
    ASSERT_TRUE(app.waitShown());
    PageDriver page(app);
    page.open();
    page.type(target);
    page.setChecked(IDC_START_WITH_WINDOWS, true);
    page.confirmRefused(L"Unable to write to " + ini);
    EXPECT_EQ(page.field(), target);
    EXPECT_FALSE(HasSortingFolders(target));
    EXPECT_FALSE(test::Exists(shortcut.path()));
    if (!c.iniIsFolder) {
        EXPECT_FALSE(test::Exists(ini));
    }
}

INSTANTIATE_TEST_SUITE_P(UI, SettingsWriteFailure,
                         ::testing::Values(WriteFailureCase{true, L"Eingang"},
                                           // "Ł" is not in the system's code page.
                                           WriteFailureCase{false, L"\u0141\u00F3d\u017A"}),
                         test::CaseIndexName());

// ---------------------------------------------------------------------------
// The keyboard

TEST_F(SettingsPage, TabEnterAndEscapeWorkAsInADialog) {
    page_->open();
    // The field has the focus, its text selected for typing over.
    EXPECT_TRUE(WaitFor([&] { return app_->focus() == app_->control(IDC_WATCH_FOLDER); }));
    DWORD_PTR selection = 0;
    EXPECT_TRUE(WaitFor([&] {
        ::SendMessageTimeoutW(app_->control(IDC_WATCH_FOLDER), EM_GETSEL, 0, 0, SMTO_NORMAL, test::kEventWaitMs,
                              &selection);
        return LOWORD(selection) == 0 && HIWORD(selection) == watch_.size();
    })) << LOWORD(selection)
        << ".." << HIWORD(selection);

    // Tab runs top to bottom and round again.
    for (int id : {IDC_BROWSE_WATCH_FOLDER, IDC_START_WITH_WINDOWS, IDC_AUTO_START_SERVICE, IDC_START_IN_TRAY,
                   IDC_SITE_CHECK_PATIENT, IDC_RUN_SITE_CHECK, IDC_SETTINGS_OK, IDC_WATCH_FOLDER}) {
        app_->pressKey(VK_TAB);
        EXPECT_TRUE(WaitFor([&] { return app_->focus() == app_->control(id); })) << "control " << id;
    }
    // Space switches the focused check box.
    for (int i = 0; i < 4; ++i) app_->pressKey(VK_TAB);
    ASSERT_TRUE(WaitFor([&] { return app_->focus() == app_->control(IDC_START_IN_TRAY); }));
    app_->pressKey(VK_SPACE);
    EXPECT_TRUE(WaitFor([&] { return app_->checked(IDC_START_IN_TRAY); }));

    // Escape does not leave the page: there is no cancel.
    app_->pressKey(VK_ESCAPE);
    ASSERT_TRUE(app_->settle());
    EXPECT_TRUE(page_->settingsShown());

    // Enter in the field is OK; after the message the field has the focus again.
    // The site check's field and its button, then OK and the field.
    for (int i = 0; i < 3; ++i) app_->pressKey(VK_TAB);
    app_->pressKey(VK_TAB);  // the field
    ASSERT_TRUE(WaitFor([&] { return app_->focus() == app_->control(IDC_WATCH_FOLDER); }));
    page_->type(L"   ");
    app_->pressKey(VK_RETURN);
    page_->expectMessage(kEmptyPathText);
    EXPECT_TRUE(WaitFor([&] { return app_->focus() == app_->control(IDC_WATCH_FOLDER); }));

    // Enter on the browse button opens the dialog.
    page_->type(watch_);
    app_->pressKey(VK_TAB);
    ASSERT_TRUE(WaitFor([&] { return app_->focus() == app_->control(IDC_BROWSE_WATCH_FOLDER); }));
    app_->pressKey(VK_RETURN);
    const HWND dialog = app_->waitMessageBox();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FindChild(dialog, L"Static", &kPromptText));
    page_->closeDialog(dialog, IDCANCEL);
    EXPECT_TRUE(WaitFor([&] { return app_->focus() == app_->control(IDC_BROWSE_WATCH_FOLDER); }));

    // Enter on a check box is OK as well: saved, back on the import page with
    // the focus on "Einstellungen".
    app_->pressKey(VK_TAB);
    ASSERT_TRUE(WaitFor([&] { return app_->focus() == app_->control(IDC_START_WITH_WINDOWS); }));
    app_->pressKey(VK_RETURN);
    EXPECT_TRUE(WaitFor([&] { return page_->importShown(); }));
    EXPECT_EQ(folder_.setting(kKeyMoveToTray), L"True");
    EXPECT_TRUE(WaitFor([&] { return app_->focus() == app_->control(IDC_OPEN_SETTINGS); }));
    // And Enter there opens the page again.
    app_->pressKey(VK_RETURN);
    EXPECT_TRUE(WaitFor([&] { return page_->settingsShown(); }));
}

}  // namespace
}  // namespace kelvo::ui
