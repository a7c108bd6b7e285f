// The tray icon and its menu, minimising, its warnings, the alerts of the import
// cycle, and one instance per program folder.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/resource.h"
#include "app/WindowTexts.h"
#include "platform/Text.h"
#include "support/Settings.h"
#include "tests/app/ui/UiTest.h"

namespace kelvo::ui {
namespace {

class TrayWindow : public StartedProgram {
protected:
    void SetUp() override {
        StartedProgram::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(WaitFor(TrayIconShown)) << "window and icon are both visible after start-up";
    }

    bool inTray() const { return !::IsWindowVisible(hwnd_) && TrayIconShown(); }

    HWND openTrayMenu() {
        RightClickTrayIcon();
        HWND menu = nullptr;
        WaitFor([&] {
            const auto menus = app_->visibleWindows(L"#32768");
            menu = menus.empty() ? nullptr : menus.front();
            return menu != nullptr;
        });
        return menu;
    }
};

// Minimising by the title bar button or from the taskbar always goes to the tray.
TEST_F(TrayWindow, MinimisingHidesTheWindowBehindTheIcon) {
    ::PostMessageW(hwnd_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(WaitFor([&] { return inTray(); }));
    DoubleClickTrayIcon();
    EXPECT_TRUE(app_->waitShown());
    EXPECT_TRUE(WaitFor([] { return !TrayIconShown(); }));

    // Minimised the way the taskbar does it: comes back restored, not minimised.
    ::ShowWindowAsync(hwnd_, SW_MINIMIZE);
    EXPECT_TRUE(WaitFor([&] { return inTray(); }));
    DoubleClickTrayIcon();
    EXPECT_TRUE(app_->waitShown());
    EXPECT_FALSE(::IsIconic(hwnd_));
}

// "KELVO Import App anzeigen" shows the window and leaves the icon in place.
TEST_F(TrayWindow, MenuShowEntryBringsTheWindowBackAndKeepsTheIcon) {
    ::PostMessageW(hwnd_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(WaitFor([&] { return inTray(); }));
    const HWND menu = openTrayMenu();
    ASSERT_TRUE(menu);
    ChooseMenuEntry(menu, 1);
    EXPECT_TRUE(app_->waitShown());
    EXPECT_TRUE(WaitFor([&] { return app_->visibleWindows(L"#32768").empty(); }));
    EXPECT_TRUE(TrayIconShown());
}

// "Beenden" ends the program.
TEST_F(TrayWindow, MenuQuitEntryEndsTheProgram) {
    const HWND menu = openTrayMenu();
    ASSERT_TRUE(menu);
    ChooseMenuEntry(menu, 2);
    EXPECT_TRUE(app_->waitExit());
    EXPECT_EQ(app_->exitCode(), 0u);
    EXPECT_TRUE(WaitFor([] { return !TrayIconShown(); }));
}

// When Explorer restarts, the shell has lost every icon and announces itself
// with "TaskbarCreated": a visible icon comes back, a hidden one stays away.
TEST_F(TrayWindow, IconComesBackWhenTheShellRestarts) {
    const UINT taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
    auto loseIcons = [this] {
        // What a restarting shell does to the program's icon (the program's own icon id is 1).
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = hwnd_;
        data.uID = 1;
        ::Shell_NotifyIconW(NIM_DELETE, &data);
    };
    loseIcons();
    ASSERT_TRUE(WaitFor([] { return !TrayIconShown(); }));
    ::PostMessageW(hwnd_, taskbarCreated, 0, 0);
    EXPECT_TRUE(WaitFor(TrayIconShown));

    // Hidden by the double-click: the announcement does not bring it back.
    ::PostMessageW(hwnd_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(WaitFor([&] { return inTray(); }));
    DoubleClickTrayIcon();
    ASSERT_TRUE(app_->waitShown());
    ASSERT_TRUE(WaitFor([] { return !TrayIconShown(); }));
    ::PostMessageW(hwnd_, taskbarCreated, 0, 0);
    EXPECT_FALSE(WaitFor(TrayIconShown, 1000));
}

// ---------------------------------------------------------------------------
// The icon's picture shows the service's state, and a failure the operator has
// not seen until the window is shown again. What the tray shows is read from
// the screen: Wine's tray keeps a copy of its own of every icon it is given,
// out of reach of other programs.

// What the operator sees in the tray icon: the program's icon in colour, in
// grey, or with the red mark. Judged by what the picture shows rather than
// pixel by pixel: Wine's tray draws a new picture over the old one, so its
// half-transparent edge keeps a trace of the one before.
enum class Seen { Colour, Grey, Marked, ColourWarned, GreyWarned, Unclear };

Seen TraySeen() {
    const std::vector<COLORREF> pixels = TrayIconPicture();
    if (pixels.empty()) return Seen::Unclear;
    size_t saturated = 0, red = 0, amber = 0;
    for (const COLORREF c : pixels) {
        const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
        saturated += std::max({r, g, b}) - std::min({r, g, b}) > 100;
        red += r > 150 && g < 90 && b < 90;
        amber += r > 200 && g > 130 && g < 210 && b < 80;
    }
    if (red > pixels.size() / 25) return Seen::Marked;
    if (red == 0 && amber > pixels.size() / 25) {
        // The amber triangle on the grey picture: nothing else in colour.
        if (saturated < amber + pixels.size() / 20) return Seen::GreyWarned;
        // On the coloured one.
        if (saturated - amber > pixels.size() / 4) return Seen::ColourWarned;
        return Seen::Unclear;
    }
    if (red == 0 && saturated > pixels.size() / 4) return Seen::Colour;
    if (red == 0 && saturated < pixels.size() / 20) return Seen::Grey;
    return Seen::Unclear;
}

bool TrayShows(Seen seen) {
    return WaitFor([seen] { return TraySeen() == seen; });
}

// A window of the test's own in front of every other, as another program the
// operator works in.
class OtherProgram {
public:
    OtherProgram() {
        hwnd_ = ::CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"Andere Anwendung", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600,
                                  560, 200, 120, nullptr, nullptr, nullptr, nullptr);
        ::SetForegroundWindow(hwnd_);
    }
    ~OtherProgram() { ::DestroyWindow(hwnd_); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    bool inFront() const {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        return ::GetForegroundWindow() == hwnd_;
    }

private:
    HWND hwnd_;
};

TEST_F(TrayWindow, IconShowsTheServiceStateAndAFailureUntilTheWindowIsShown) {
    // A document without patient, until it is sorted and reported.
    auto failOne = [&](const std::wstring& name) {
        test::WriteBytes(watch_ + L"\\" + name, "%PDF-1.4");
        return WaitFor([&] { return test::Exists(watch_ + L"\\fehlerhafte Dateien\\" + name); }) && WaitFor([&] {
                   return app_->activity().find(name + L" kann nicht importiert werden") != std::wstring::npos;
               }) &&
               app_->settle();
    };

    EXPECT_TRUE(TrayShows(Seen::Grey)) << "stopped";
    app_->click(IDC_START_STOP);
    EXPECT_TRUE(TrayShows(Seen::Colour)) << "running";

    // A failure while the window is in front of the operator: seen, not marked.
    ASSERT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == hwnd_; }));
    ASSERT_TRUE(failOne(L"99998-Gesehen.pdf"));
    EXPECT_EQ(TraySeen(), Seen::Colour);

    // A failure while another program is in front: marked until the window is
    // shown, here from the tray menu.
    OtherProgram other;
    ASSERT_TRUE(WaitFor([&] { return other.inFront(); }));
    ASSERT_TRUE(failOne(L"99999-Unbekannt.pdf"));
    EXPECT_TRUE(TrayShows(Seen::Marked));
    EXPECT_FALSE(WaitFor([] { return TraySeen() != Seen::Marked; }, 1000));
    const HWND menu = openTrayMenu();
    ASSERT_TRUE(menu);
    ChooseMenuEntry(menu, 1);
    ASSERT_TRUE(app_->waitShown());
    EXPECT_TRUE(TrayShows(Seen::Colour));

    app_->click(IDC_START_STOP);
    EXPECT_TRUE(TrayShows(Seen::Grey)) << "stopped again";
}

// ---------------------------------------------------------------------------
// Documents that wait too long with the service stopped: the warning on the
// icon, one notification balloon, one line in the log and the activity view;
// cleared once they are gone. Their files say they arrived two hours ago, which
// the program's first look honours: the warning comes with the start-up.

// The text of a notification balloon on screen (Wine's tray shows it as a
// tooltip window of its own), empty while none is shown.
BOOL CALLBACK CollectBalloonText(HWND hwnd, LPARAM lp) {
    wchar_t cls[64] = {};
    ::GetClassNameW(hwnd, cls, 64);
    if (std::wstring(cls) == L"tooltips_class32" && ::IsWindowVisible(hwnd))
        *reinterpret_cast<std::wstring*>(lp) += WindowText(hwnd);
    return TRUE;
}

std::wstring BalloonText() {
    std::wstring found;
    ::EnumWindows(CollectBalloonText, reinterpret_cast<LPARAM>(&found));
    return found;
}

// A text matched as it is.
std::wstring Literal(const std::wstring& text) {
    std::wstring pattern;
    for (const wchar_t c : text) {
        if (!iswalnum(c)) pattern += L'\\';
        pattern += c;
    }
    return pattern;
}

// Sets a file's creation and last write time back by minutes.
void AgeFile(const std::wstring& path, unsigned minutes) {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{};
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= static_cast<ULONGLONG>(minutes) * 60 * 10000000;
    const FILETIME then{t.LowPart, t.HighPart};
    ScopedFile file(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file);
    ASSERT_TRUE(::SetFileTime(file.get(), &then, nullptr, &then));
}

TEST(WaitingWarning, DocumentsWaitingTooLongWhileTheServiceIsStoppedWarnOnceUntilTheyAreGone) {
    ProgramFolder folder;
    const std::wstring watch = folder.makeWatchFolder();
    folder.setSetting(kKeyWaitingWarning, L"1");
    const std::vector<std::wstring> documents{watch + L"\\12345-Brief.pdf", watch + L"\\4711-Befund.pdf"};
    for (const std::wstring& document : documents) {
        test::WriteBytes(document, "%PDF-1.4");
        AgeFile(document, 120);
    }

    RunningApp app(folder.exe(), folder.path());
    ASSERT_TRUE(app.waitShown());
    const HWND hwnd = app.mainWindow();
    const std::wregex warning(L"2 Dokumente warten seit " + RecentDatesPattern() +
                              L" \\d\\d:\\d\\d Uhr im "
                              L"Überwachungsverzeichnis " +
                              Literal(watch) + L" \\(länger als 1 Minute\\)\\.");
    EXPECT_TRUE(WaitFor([&] { return Contains(folder.log(), warning); })) << ToUtf8(folder.log());
    EXPECT_TRUE(TrayShows(Seen::GreyWarned));
    EXPECT_TRUE(WaitFor([] { return BalloonText().find(L"2 Dokumente warten seit") != std::wstring::npos; }))
        << ToUtf8(BalloonText());

    // Later looks while they still wait say nothing new.
    for (int look = 0; look < 3; ++look) ::PostMessageW(hwnd, WM_TIMER, IDT_WAITING_CHECK, 0);
    ASSERT_TRUE(app.settle());
    EXPECT_EQ(CountMatches(folder.log(), warning), 1);
    EXPECT_EQ(CountMatches(app.activity(), warning), 1);
    EXPECT_EQ(TraySeen(), Seen::GreyWarned);

    // Gone (taken away by hand): the warning clears at the next look.
    for (const std::wstring& document : documents) ASSERT_TRUE(::DeleteFileW(document.c_str()));
    ::PostMessageW(hwnd, WM_TIMER, IDT_WAITING_CHECK, 0);
    ASSERT_TRUE(app.settle());
    EXPECT_TRUE(TrayShows(Seen::Grey));
    EXPECT_EQ(CountMatches(folder.log(), warning), 1);
    app.close();
    EXPECT_EQ(app.exitCode(), 0u);
}

// A first start without settings: no watch folder, so nothing is looked at,
// not even the root of the program's drive (where an empty folder's pattern
// would point), with the old hidden system files Windows keeps there. The
// start-up's message and sound as ever; no balloon, no warning on the icon,
// nothing in the activity view, nothing logged.
TEST(WaitingWarning, AFirstStartWithoutSettingsLooksAtNoFolder) {
    ProgramFolder folder;
    const test::OldFileInDriveRoot old(folder.path(), 120);
    RunningApp app(folder.exe(), folder.path());
    EXPECT_EQ(app.confirmMessagesUntilShown(), std::vector<std::wstring>{kNoWatchFolderText});
    ASSERT_TRUE(app.waitShown());
    ::PostMessageW(app.mainWindow(), WM_TIMER, IDT_WAITING_CHECK, 0);
    ASSERT_TRUE(app.settle());
    EXPECT_TRUE(TrayShows(Seen::Grey));
    EXPECT_EQ(BalloonText(), L"");
    EXPECT_EQ(app.activity(), L"");
    app.close();
    EXPECT_EQ(app.exitCode(), 0u);
    EXPECT_FALSE(test::Exists(folder / L"KELVOimport.log")) << ToUtf8(folder.log());
}

// ---------------------------------------------------------------------------
// A call into the archive library that does not return (the stand-in held
// inside WriteExtDokPatient): its watch writes the log line and shows the
// warning on the icon while the window's thread is still inside the call, and
// the warning goes once the call has come back.

// Lets a held call go when the test ends, whatever way it ends: declared after
// the program, it goes before the program is closed.
class HeldCall {
public:
    explicit HeldCall(std::wstring mark) : mark_(std::move(mark)) {}
    ~HeldCall() { release(); }
    HeldCall(const HeldCall&) = delete;
    HeldCall& operator=(const HeldCall&) = delete;
    const std::wstring& mark() const { return mark_; }
    bool held() const { return test::Exists(mark_); }
    void release() const { ::DeleteFileW(mark_.c_str()); }

private:
    std::wstring mark_;
};

TEST(HangingLibrary, WarningShowsWhileTheCallIsHeldAndGoesWhenItReturns) {
    ProgramFolder folder;
    const std::wstring watch = folder.makeWatchFolder();
    folder.setSetting(kKeyAutoService, L"True");
    folder.setSetting(kKeyWaitingWarning, L"1");
    test::WriteBytes(folder / L"Simulation.ini", "[Simulation]\r\nAnhalten=1\r\n");
    const std::wstring document = watch + L"\\12345-Befund.pdf";
    test::WriteBytes(document, "%PDF-1.4");
    const std::wstring hangLine =
        L"Die Archivbibliothek KelvoEdaUtils.dll antwortet seit 1 Minute nicht: "
        L"WriteExtDokPatient für die Datei " +
        document + L". Bitte prüfen Sie die Verbindung zum Archiv.";
    auto hangLines = [&] {
        const std::wstring log = folder.log();
        int count = 0;
        for (size_t at = log.find(hangLine); at != std::wstring::npos; at = log.find(hangLine, at + 1)) ++count;
        return count;
    };

    RunningApp app(folder.exe(), folder.path());
    ASSERT_TRUE(app.waitShown());
    const HWND hwnd = app.mainWindow();
    HeldCall call(folder / L"Angehalten.txt");
    ASSERT_TRUE(WaitFor([&] { return call.held(); })) << "the handoff never began\n" << ToUtf8(folder.log());
    EXPECT_TRUE(TrayShows(Seen::Colour)) << "no warning before the limit";

    // The limit is one minute from the call's start; the watch looks once a second.
    ASSERT_TRUE(WaitFor([&] { return hangLines() > 0; }, 60000 + test::kEventWaitMs)) << ToUtf8(folder.log());
    EXPECT_TRUE(TrayShows(Seen::ColourWarned));
    EXPECT_TRUE(call.held()) << "the warning came only after the call";
    DWORD_PTR answer = 0;
    EXPECT_EQ(::SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 200, &answer), 0)
        << "the window's thread should still be inside the call";

    call.release();
    EXPECT_TRUE(WaitFor([&] { return test::Exists(watch + L"\\erfolgreich importiert\\12345-Befund.pdf"); }));
    EXPECT_FALSE(test::Exists(document));
    EXPECT_EQ(ArchiveRecords(folder).size(), 1u);
    EXPECT_TRUE(TrayShows(Seen::Colour)) << "the warning stays after the call came back";
    ASSERT_TRUE(app.settle());
    EXPECT_EQ(hangLines(), 1);
    app.close();
    EXPECT_EQ(app.exitCode(), 0u);
}

// A pass parked between two documents in a window the operator opened there
// (here the failed documents page's message, clicked while the archive held
// the first document) may stay parked for hours: the documents behind it still
// raise the warning.
TEST(WaitingWarning, APassParkedInAModalWindowStillRaisesTheWaitingAlarm) {
    ProgramFolder folder;
    const std::wstring watch = folder.makeWatchFolder();
    folder.setSetting(kKeyAutoService, L"True");
    folder.setSetting(kKeyWaitingWarning, L"1");
    test::WriteBytes(folder / L"Simulation.ini", "[Simulation]\r\nAnhalten=1\r\n");
    const std::wstring imported = watch + L"\\erfolgreich importiert";
    for (const wchar_t* name : {L"12345-Brief.pdf", L"12345-Befund.pdf", L"12345-Labor.pdf"}) {
        test::WriteBytes(watch + L"\\" + name, "%PDF-1.4");
        AgeFile(watch + L"\\" + name, 120);
    }
    auto importedCount = [&] {
        const std::wstring names = test::ListFileNames(imported);
        return names.empty() ? 0 : 1 + std::count(names.begin(), names.end(), L'|');
    };

    RunningApp app(folder.exe(), folder.path());
    ASSERT_TRUE(app.waitShown());
    const HWND hwnd = app.mainWindow();
    app.click(IDC_OPEN_FAILED);
    ASSERT_TRUE(WaitFor([&] { return ::IsWindowVisible(app.control(IDC_FAILED_LIST)) != FALSE; }));
    HeldCall call(folder / L"Angehalten.txt");
    ASSERT_TRUE(WaitFor([&] { return call.held(); }, 20000)) << "the handoff never began\n" << ToUtf8(folder.log());

    // Clicked while the first document is in the archive's hands: handled
    // between it and the next, where the pass waits for the message.
    app.click(IDC_SEND_BACK);
    test::WriteBytes(folder / L"Simulation.ini", "[Simulation]\r\n");
    call.release();
    const HWND box = app.waitMessageBox(20000);
    ASSERT_TRUE(box);
    EXPECT_EQ(MessageBoxText(box), L"Bitte wählen Sie die Dateien aus, die erneut importiert werden sollen.");
    ASSERT_TRUE(WaitFor([&] { return importedCount() == 1; }, 20000));

    ::PostMessageW(hwnd, WM_TIMER, IDT_WAITING_CHECK, 0);
    const std::wregex warning(L"2 Dokumente warten seit " + RecentDatesPattern() +
                              L" \\d\\d:\\d\\d Uhr im "
                              L"Überwachungsverzeichnis " +
                              Literal(watch) + L" \\(länger als 1 Minute\\)\\.");
    EXPECT_TRUE(WaitFor([&] { return Contains(folder.log(), warning); })) << ToUtf8(folder.log());
    EXPECT_TRUE(WaitFor([] { return BalloonText().find(L"2 Dokumente warten seit") != std::wstring::npos; }))
        << ToUtf8(BalloonText());
    EXPECT_EQ(importedCount(), 1) << "the pass should still wait for the message";

    // Confirmed: the pass goes on with the others.
    ConfirmMessageBox(box);
    EXPECT_TRUE(WaitFor([&] { return importedCount() == 3; }, 30000));
    app.close();
    EXPECT_EQ(app.exitCode(), 0u);
}

// ---------------------------------------------------------------------------
// The alert of the import cycle for a document without patient: from the tray
// the window comes back and the icon goes; a visible window stays where it is.
// The sound plays either way.

class Alert : public ::testing::TestWithParam<bool> {};

TEST_P(Alert, UnknownPatientBringsTheWindowBackAndPlaysTheSound) {
    const bool fromTray = GetParam();
    SoundCapture sound;
    ASSERT_TRUE(sound.configured());
    ProgramFolder folder;
    const std::wstring watch = folder.makeWatchFolder();
    folder.setSetting(kKeyAutoService, L"True");
    if (fromTray) folder.setSetting(kKeyMoveToTray, L"True");
    test::WriteBytes(watch + L"\\99999-Unbekannt.pdf", "%PDF-1.4");
    const std::wstring failed = watch + L"\\fehlerhafte Dateien\\99999-Unbekannt.pdf";

    {
        RunningApp app(folder.exe(), folder.path());
        const HWND hwnd = app.mainWindow();
        ASSERT_TRUE(hwnd);
        // The automatic start is the last step of start-up.
        ASSERT_TRUE(WaitFor([&] { return Contains(folder.log(), ServiceStartedLine()); }));
        if (fromTray)
            EXPECT_FALSE(WaitFor([&] { return ::IsWindowVisible(hwnd) != FALSE; }, 1000));
        else
            EXPECT_TRUE(app.waitShown());
        EXPECT_TRUE(TrayIconShown());
        RECT before{};
        ::GetWindowRect(hwnd, &before);

        ASSERT_TRUE(WaitFor([&] { return test::Exists(failed); }));
        EXPECT_TRUE(app.waitShown());
        EXPECT_EQ(TrayIconShown(), !fromTray);
        RECT after{};
        ::GetWindowRect(hwnd, &after);
        EXPECT_TRUE(::EqualRect(&before, &after));
        const std::wstring line = L"Datei " + watch +
                                  L"\\99999-Unbekannt.pdf kann nicht importiert werden, weil kein passender Patient "
                                  L"gefunden wurde. Bitte überprüfen Sie, ob der Dateiname das korrekte Format hat und "
                                  L"eine bereits existierende Patientennummer aus Ordavix enthält.";
        EXPECT_TRUE(WaitFor([&] { return app.activity().find(line + L"\r\n \r\n") != std::wstring::npos; }));
        EXPECT_NE(folder.log().find(line), std::wstring::npos);
        EXPECT_TRUE(sound.waitHeard()) << "the error sound was not heard";
        app.close();
    }
}

INSTANTIATE_TEST_SUITE_P(UI, Alert, ::testing::Values(true, false), test::CaseIndexName());

// ---------------------------------------------------------------------------
// One instance per executable path.

class SecondStart : public ::testing::TestWithParam<bool> {};

// A second start, by the same path or the same path in other letters, brings
// the first window back from the tray and ends.
TEST_P(SecondStart, BringsTheFirstWindowForwardAndEnds) {
    ProgramFolder folder;
    folder.makeWatchFolder();
    RunningApp first(folder.exe(), folder.path());
    ASSERT_TRUE(first.waitShown());
    const HWND hwnd = first.mainWindow();
    ::PostMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(WaitFor([&] { return !::IsWindowVisible(hwnd); }));

    const std::wstring exe = GetParam() ? UpperCase(folder.exe()) : folder.exe();
    RunningApp second(exe, folder.path());
    EXPECT_TRUE(second.waitExit());
    EXPECT_EQ(second.exitCode(), 0u);
    EXPECT_TRUE(first.waitShown());
    EXPECT_FALSE(::IsIconic(hwnd));
    // Activation follows the showing; the window manager may take a moment.
    EXPECT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == hwnd; }));
    EXPECT_TRUE(second.visibleWindows(kMainWindowClass).empty());
    EXPECT_FALSE(first.waitExit(0));
    first.close();
}

INSTANTIATE_TEST_SUITE_P(UI, SecondStart, ::testing::Values(false, true), test::CaseIndexName());

// Two starts at the same moment: exactly one goes on.
TEST(Instances, SimultaneousStartsLeaveOneWindow) {
    ProgramFolder folder;
    folder.makeWatchFolder();
    RunningApp a(folder.exe(), folder.path());
    RunningApp b(folder.exe(), folder.path());
    ASSERT_TRUE(WaitFor([&] { return a.waitExit(0) || b.waitExit(0); }));
    RunningApp& ended = a.waitExit(0) ? a : b;
    RunningApp& running = a.waitExit(0) ? b : a;
    EXPECT_EQ(ended.exitCode(), 0u);
    EXPECT_TRUE(running.waitShown());
    EXPECT_FALSE(running.waitExit(0));
}

// Another program folder is another program: both run.
TEST(Instances, CopiesInOtherFoldersRunSideBySide) {
    ProgramFolder one, two;
    one.makeWatchFolder();
    two.makeWatchFolder();
    RunningApp a(one.exe(), one.path());
    ASSERT_TRUE(a.waitShown());
    RunningApp b(two.exe(), two.path());
    EXPECT_TRUE(b.waitShown());
    EXPECT_FALSE(a.waitExit(0));
}

}  // namespace
}  // namespace kelvo::ui
