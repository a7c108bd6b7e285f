// Start-up as the operator meets it: the messages and their order, the window,
// the tray icon, the automatic service start and the autostart migration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/resource.h"
#include "platform/Text.h"
#include "support/Autostart.h"
#include "support/Settings.h"
#include "tests/app/ui/UiTest.h"

namespace kelvo::ui {
namespace {

// ---------------------------------------------------------------------------
// First start without a settings file, with and without the error sound: the
// sound file changes the sound and nothing else.

struct FirstStartCase {
    bool soundFile;
};

class FirstStart : public ::testing::TestWithParam<FirstStartCase> {};

TEST_P(FirstStart, WarnsAboutTheWatchFolderAndShowsTheStoppedService) {
    SoundCapture sound;
    ASSERT_TRUE(sound.configured()) << "run through ctest: ui.cmake sets up the recording";
    ProgramFolder::Parts parts;
    parts.sound = GetParam().soundFile;
    ProgramFolder folder(parts);

    {
        RunningApp app(folder.exe(), folder.path());
        EXPECT_EQ(app.confirmMessagesUntilShown(), std::vector<std::wstring>{kNoWatchFolderText});
        ASSERT_TRUE(app.waitShown());
        EXPECT_EQ(WindowText(app.control(IDC_START_STOP)), L"Dienst starten");
        EXPECT_TRUE(WaitFor([&] { return ScreenColorAt(app.control(IDC_STATUS_BAR)) == kRed; }));
        EXPECT_EQ(app.activity(), L"");
        EXPECT_TRUE(TrayIconShown());
        // Starting without a watch folder is refused the same way.
        app.click(IDC_START_STOP);
        const HWND box = app.waitMessageBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(WindowText(box), L"KELVO Import App");
        EXPECT_EQ(MessageBoxText(box), kNoWatchFolderText);
        ConfirmMessageBox(box);
        EXPECT_TRUE(WaitFor([&] { return app.visibleWindows(L"#32770").empty(); }));
        EXPECT_EQ(WindowText(app.control(IDC_START_STOP)), L"Dienst starten");
        if (GetParam().soundFile) {
            EXPECT_TRUE(sound.waitHeard()) << "the error sound was not heard";
        }
        app.close();
        EXPECT_EQ(app.exitCode(), 0u);
    }
    // Nothing was logged: the service never ran.
    EXPECT_EQ(folder.log(), L"");
    if (!GetParam().soundFile) {
        EXPECT_EQ(sound.peak(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(UI, FirstStart, ::testing::Values(FirstStartCase{true}, FirstStartCase{false}),
                         test::CaseIndexName());

// Alerts in quick succession, each confirmed while its sound still plays: the
// sound device is closed and opened again each time, and the program stays
// sound through it and ends cleanly.
TEST(Alerts, ConfirmedWhileTheSoundPlaysKeepTheProgramSound) {
    ProgramFolder folder;
    RunningApp app(folder.exe(), folder.path());
    EXPECT_EQ(app.confirmMessagesUntilShown(), std::vector<std::wstring>{kNoWatchFolderText});
    ASSERT_TRUE(app.waitShown());
    for (int i = 0; i < 20; ++i) {
        app.click(IDC_START_STOP);
        const HWND box = app.waitMessageBox();
        ASSERT_TRUE(box) << "alert " << i;
        EXPECT_EQ(MessageBoxText(box), kNoWatchFolderText);
        ConfirmMessageBox(box);
        ASSERT_TRUE(WaitFor([&] { return app.visibleWindows(L"#32770").empty(); })) << "alert " << i;
    }
    EXPECT_EQ(WindowText(app.control(IDC_START_STOP)), L"Dienst starten");
    app.close();
    EXPECT_EQ(app.exitCode(), 0u);
}

// ---------------------------------------------------------------------------
// The start-up messages: which appear, in which order, and whether the window
// follows them.

struct MessagesCase {
    bool temp;                  // Temp folder present
    bool library;               // KelvoEdaUtils.dll in the program folder
    bool watchFolder;           // an existing watch folder configured
    bool autoStart;             // "AutomUeberwachtung"
    std::vector<int> expected;  // 0 Temp, 1 watch folder, 2 library
    bool windowShown;           // false: the missing library ends the program
    bool serviceStarted;
};

class StartupMessages : public ::testing::TestWithParam<MessagesCase> {};

TEST_P(StartupMessages, AppearInOrderBeforeTheWindow) {
    const MessagesCase& c = GetParam();
    ProgramFolder::Parts parts;
    parts.temp = c.temp;
    parts.library = c.library;
    ProgramFolder folder(parts);
    if (c.watchFolder) folder.makeWatchFolder();
    if (c.autoStart) folder.setSetting(kKeyAutoService, L"True");

    std::vector<std::wstring> expected;
    for (int m : c.expected)
        expected.push_back(m == 0 ? TempMissingText(folder) : m == 1 ? kNoWatchFolderText : kLibraryMissingText);

    // Without the library beside the program, the loader finds the stand-in in
    // the current folder: the check speaks only then.
    RunningApp app(folder.exe(), c.library ? folder.path() : test::TestProgramFolder());
    EXPECT_EQ(app.confirmMessagesUntilShown(), expected);
    if (c.windowShown) {
        EXPECT_TRUE(app.waitShown());
        EXPECT_EQ(WindowText(app.control(IDC_START_STOP)), c.serviceStarted ? L"Dienst stoppen" : L"Dienst starten");
        app.close();
    } else {
        EXPECT_TRUE(app.waitExit());
        EXPECT_EQ(app.exitCode(), 0u);
    }
    // The steps after the library check still run: the automatic start is logged.
    EXPECT_EQ(Contains(folder.log(), ServiceStartedLine()), c.serviceStarted);
}

INSTANTIATE_TEST_SUITE_P(UI, StartupMessages,
                         ::testing::Values(
                             // Everything in place: no message.
                             MessagesCase{true, true, true, false, {}, true, false},
                             MessagesCase{false, true, true, false, {0}, true, false},
                             MessagesCase{true, true, false, false, {1}, true, false},
                             // The automatic start without a watch folder repeats the refusal.
                             MessagesCase{true, true, false, true, {1, 1}, true, false},
                             MessagesCase{true, false, true, true, {2}, false, true},
                             MessagesCase{false, false, false, true, {0, 1, 2, 1}, false, false}),
                         test::CaseIndexName());

// ---------------------------------------------------------------------------
// A library the program cannot work with: the program loads it itself, so the
// operator reads why (the site check's line) instead of the system's loader
// error, and the program ends before anything else.

struct UnusableLibraryCase {
    const wchar_t* standIn;  // tests\standins\<machine>\<variant>, or null for a file that is no library
    const wchar_t* says;
};

class UnusableLibrary : public ::testing::TestWithParam<UnusableLibraryCase> {};

TEST_P(UnusableLibrary, IsNamedAndTheProgramEnds) {
    ProgramFolder folder;
    folder.makeWatchFolder();
    const std::wstring dll = folder / L"KelvoEdaUtils.dll";
    if (GetParam().standIn)
        ASSERT_TRUE(::CopyFileW(
            (test::TestProgramFolder() + L"standins\\" + GetParam().standIn + L"\\KelvoEdaUtils.dll").c_str(),
            dll.c_str(), FALSE));
    else
        test::WriteBytes(dll, "keine Bibliothek");
    RunningApp app(folder.exe(), folder.path());
    const HWND box = app.waitMessageBox();
    ASSERT_TRUE(box);
    const std::wstring text = MessageBoxText(box);
    EXPECT_EQ(text.rfind(L"Archivbibliothek: ", 0), 0u) << ToUtf8(text);
    EXPECT_NE(text.find(GetParam().says), std::wstring::npos) << ToUtf8(text);
    EXPECT_NE(text.find(L"\n\nOhne sie kann das Programm nicht starten."), std::wstring::npos) << ToUtf8(text);
    ConfirmMessageBox(box);
    EXPECT_TRUE(app.waitExit());
    EXPECT_EQ(app.exitCode(), 3u);
    EXPECT_EQ(folder.log(), L"") << "nothing else was done";
}

INSTANTIATE_TEST_SUITE_P(
    UI, UnusableLibrary,
    ::testing::Values(UnusableLibraryCase{sizeof(void*) == 8 ? L"i686\\good" : L"x86_64\\good",
                                          L"-Bibliothek; dieses Programm ist ein "},
                      UnusableLibraryCase{sizeof(void*) == 8 ? L"x86_64\\noexports" : L"i686\\noexports",
                                          L" bietet GetPatient und WriteExtDokPatient nicht an"},
                      UnusableLibraryCase{sizeof(void*) == 8 ? L"x86_64\\missinghelper" : L"i686\\missinghelper",
                                          L"weil die Datei KelvoHilfe.dll fehlt"},
                      UnusableLibraryCase{nullptr, L"ist keine Programmbibliothek."}),
    test::CaseIndexName());

// ---------------------------------------------------------------------------

TEST(Startup, AutomaticStartRunsTheFirstCycleFiveSecondsLater) {
    ProgramFolder folder;
    const std::wstring watch = folder.makeWatchFolder();
    folder.setSetting(kKeyAutoService, L"True");
    test::WriteBytes(watch + L"\\12345-Befund.pdf", "%PDF-1.4 Befund");

    RunningApp app(folder.exe(), folder.path());
    EXPECT_EQ(app.confirmMessagesUntilShown(), std::vector<std::wstring>{});
    ASSERT_TRUE(app.waitShown());
    // Started during start-up: logged, shown, and the activity view says so.
    EXPECT_TRUE(Contains(folder.log(), ServiceStartedLine()));
    EXPECT_EQ(WindowText(app.control(IDC_START_STOP)), L"Dienst stoppen");
    EXPECT_TRUE(WaitFor([&] { return ScreenColorAt(app.control(IDC_STATUS_BAR)) == kGreen; }));
    EXPECT_TRUE(std::regex_match(app.activity(), std::wregex(L"Der Dienst .* Uhr\\.\r\n \r\n")));
    // The sorting folders exist from start-up on.
    EXPECT_TRUE(test::Exists(watch + L"\\erfolgreich importiert"));
    EXPECT_TRUE(test::Exists(watch + L"\\fehlerhafte Dateien"));

    const std::wstring imported = watch + L"\\erfolgreich importiert\\12345-Befund.pdf";
    // The first tick comes 5 s after the start, not at once.
    EXPECT_FALSE(WaitFor([&] { return test::Exists(imported); }, 2500));
    EXPECT_TRUE(test::Exists(watch + L"\\12345-Befund.pdf"));
    EXPECT_TRUE(WaitFor([&] { return test::Exists(imported); }));
    EXPECT_FALSE(test::Exists(watch + L"\\12345-Befund.pdf"));
    EXPECT_TRUE(test::Exists(folder / L"Archiv\\12345\\12345-Befund.pdf"));
    EXPECT_TRUE(WaitFor([&] {
        return app.activity().find(L"Datei " + watch + L"\\12345-Befund.pdf wurde importiert.") != std::wstring::npos;
    }));
    app.close();
    EXPECT_EQ(app.exitCode(), 0u);
}

// ---------------------------------------------------------------------------
// "InWindowsTray": the window starts behind the tray icon, unless the missing
// watch folder brings it back.

TEST(Startup, InWindowsTrayKeepsTheWindowInTheTray) {
    ProgramFolder folder;
    folder.makeWatchFolder();
    folder.setSetting(kKeyMoveToTray, L"True");

    folder.setSetting(kKeyAutoService, L"True");

    RunningApp app(folder.exe(), folder.path());
    const HWND hwnd = app.mainWindow();
    ASSERT_TRUE(hwnd);
    // The automatic start is the last step of start-up.
    ASSERT_TRUE(WaitFor([&] { return Contains(folder.log(), ServiceStartedLine()); }));
    EXPECT_TRUE(TrayIconShown());
    EXPECT_FALSE(WaitFor([&] { return ::IsWindowVisible(hwnd) != FALSE; }, 1000));
    EXPECT_TRUE(app.visibleWindows(L"#32770").empty());

    // Back from the tray by a double-click on the icon: shown, normal, icon gone.
    DoubleClickTrayIcon();
    EXPECT_TRUE(app.waitShown());
    EXPECT_TRUE(WaitFor([] { return !TrayIconShown(); }));
    app.close();
}

TEST(Startup, InWindowsTrayWithoutWatchFolderShowsTheWindow) {
    ProgramFolder folder;
    folder.setSetting(kKeyMoveToTray, L"True");

    RunningApp app(folder.exe(), folder.path());
    EXPECT_EQ(app.confirmMessagesUntilShown(), std::vector<std::wstring>{kNoWatchFolderText});
    // The warning brought the window back to normal state: it appears, the icon does not stay.
    EXPECT_TRUE(app.waitShown());
    EXPECT_TRUE(WaitFor([] { return !TrayIconShown(); }));
    app.close();
}

// ---------------------------------------------------------------------------
// The exchange folder "Bank\austausch": only its last level is created.

TEST(Startup, CreatesTheExchangeFolderOnlyInsideAnExistingBank) {
    for (bool bank : {true, false}) {
        SCOPED_TRACE(bank ? "with Bank" : "without Bank");
        ProgramFolder::Parts parts;
        parts.bank = bank;
        ProgramFolder folder(parts);
        folder.makeWatchFolder();
        RunningApp app(folder.exe(), folder.path());
        EXPECT_TRUE(app.waitShown());
        EXPECT_EQ(test::Exists(folder / L"Bank\\austausch"), bank);
        EXPECT_EQ(test::Exists(folder / L"Bank"), bank);
        app.close();
    }
}

// ---------------------------------------------------------------------------
// The older autostart entry in the Run key.

// Sets HKCU\...\Run "kelvoimportapp" for one test and restores what was there.
class RunValueGuard {
public:
    RunValueGuard() {
        ::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key_.receive(),
                          nullptr);
        DWORD size = 0;
        had_ = ::RegQueryValueExW(key_.get(), kRunValueName, nullptr, &type_, nullptr, &size) == ERROR_SUCCESS;
        if (had_) {
            data_.resize(size);
            ::RegQueryValueExW(key_.get(), kRunValueName, nullptr, &type_, data_.data(), &size);
        }
    }
    ~RunValueGuard() {
        if (had_)
            ::RegSetValueExW(key_.get(), kRunValueName, 0, type_, data_.data(), static_cast<DWORD>(data_.size()));
        else
            ::RegDeleteValueW(key_.get(), kRunValueName);
    }
    void setDword(DWORD value) {
        ::RegSetValueExW(key_.get(), kRunValueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    void setText(const std::wstring& text) {
        ::RegSetValueExW(key_.get(), kRunValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    bool present() const {
        return ::RegQueryValueExW(key_.get(), kRunValueName, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    }

private:
    ScopedRegKey key_;
    bool had_ = false;
    DWORD type_ = 0;
    std::vector<BYTE> data_;
};

// Moves a shortcut of the same name out of the way and removes the test's own.
class ShortcutGuard {
public:
    explicit ShortcutGuard(std::wstring path) : path_(std::move(path)), aside_(path_ + L".kelvo-ui-aside") {
        moved_ = ::MoveFileExW(path_.c_str(), aside_.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    }
    ~ShortcutGuard() {
        ::DeleteFileW(path_.c_str());
        if (moved_) ::MoveFileExW(aside_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
    std::wstring aside_;
    bool moved_ = false;
};

// A Run value that is not text makes the migration fail; start-up goes on, so
// the configured watch folder and automatic start still take effect.
TEST(Startup, UnreadableRunValueDoesNotStopTheStartup) {
    RunValueGuard run;
    run.setDword(1);
    ProgramFolder folder;
    folder.makeWatchFolder();
    folder.setSetting(kKeyAutoService, L"True");

    RunningApp app(folder.exe(), folder.path());
    EXPECT_EQ(app.confirmMessagesUntilShown(), std::vector<std::wstring>{});
    ASSERT_TRUE(app.waitShown());
    EXPECT_EQ(WindowText(app.control(IDC_START_STOP)), L"Dienst stoppen");
    EXPECT_TRUE(Contains(folder.log(), ServiceStartedLine()));
    EXPECT_TRUE(test::Exists(folder / L"Eingang\\erfolgreich importiert"));
    app.close();
    // The value is left as it was.
    EXPECT_TRUE(run.present());
}

// The older entry naming this program is replaced by the shortcut, and this
// start ends by itself: its message boxes close without the operator.
TEST(Startup, MigratedRunEntryEndsTheProgram) {
    RunValueGuard run;
    ProgramFolder folder;  // no watch folder: start-up shows its warning on the way out
    const std::wstring target = folder.path() + L"\\\\KELVOimport.exe";
    ShortcutGuard shortcut(ShortcutPathFor(target));
    run.setText(target);

    RunningApp app(folder.exe(), folder.path());
    EXPECT_TRUE(app.waitExit()) << "the program did not end by itself";
    EXPECT_EQ(app.exitCode(), 0u);
    EXPECT_FALSE(run.present());
    EXPECT_TRUE(test::Exists(shortcut.path()));
}

}  // namespace
}  // namespace kelvo::ui
