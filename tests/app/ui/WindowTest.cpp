// The main window: its make-up, the start/stop command with its status colour
// and activity lines, the activity view, the pages, closing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/resource.h"
#include "app/version.h"
#include "platform/Text.h"
#include "support/Settings.h"
#include "tests/app/ui/Layout.h"
#include "tests/app/ui/UiTest.h"

namespace kelvo::ui {
namespace {

class RunningWindow : public StartedProgram {};

TEST_F(RunningWindow, HasTheCaptionSizeAndControlsOfTheImportPage) {
    EXPECT_EQ(WindowText(hwnd_), std::wstring(L"KELVO Import App ") + KELVO_VERSION_WTEXT);
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    EXPECT_EQ(Width(client), 445);
    EXPECT_EQ(Height(client), 540);

    const LONG_PTR style = ::GetWindowLongPtrW(hwnd_, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    // A top-level window without owner: it has the taskbar button itself.
    EXPECT_EQ(::GetWindow(hwnd_, GW_OWNER), nullptr);

    // Centred on the work area.
    RECT window{}, work{};
    ::GetWindowRect(hwnd_, &window);
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_NEAR((window.left + window.right) / 2, (work.left + work.right) / 2, 1);
    EXPECT_NEAR((window.top + window.bottom) / 2, (work.top + work.bottom) / 2, 1);

    const RECT header = ClientRectOf(app_->control(IDC_HEADER_BAND));
    EXPECT_EQ(header.top, 0);
    EXPECT_EQ(Width(header), 445);
    EXPECT_EQ(Height(header), 33);
    // The band's colour at its right end, where no text is.
    const HWND band = app_->control(IDC_HEADER_BAND);
    RECT bandScreen{};
    ::GetWindowRect(band, &bandScreen);
    // Read from the screen once the window has painted it, however long a loaded machine takes.
    const auto bandColour = [&] {
        return ::GetPixel(ScopedWindowDc().get(), bandScreen.right - 3, bandScreen.top + 3);
    };
    EXPECT_TRUE(WaitFor([&] { return bandColour() == RGB(20, 100, 190); })) << "colour 0x" << std::hex << bandColour();

    const RECT startStop = ClientRectOf(app_->control(IDC_START_STOP));
    EXPECT_EQ(Width(startStop), 414);
    EXPECT_EQ(Height(startStop), 31);
    EXPECT_EQ(WindowText(app_->control(IDC_START_STOP)), L"Dienst starten");

    const RECT status = ClientRectOf(app_->control(IDC_STATUS_BAR));
    EXPECT_EQ(Width(status), 60);
    EXPECT_EQ(Height(status), 5);
    EXPECT_GE(status.top, startStop.bottom);
    EXPECT_NEAR((status.left + status.right) / 2, (startStop.left + startStop.right) / 2, 1);

    const HWND view = app_->control(IDC_ACTIVITY_VIEW);
    const RECT viewRect = ClientRectOf(view);
    EXPECT_EQ(Width(viewRect), 414);
    EXPECT_EQ(Height(viewRect), 419);
    EXPECT_GT(viewRect.top, status.bottom);
    const LONG_PTR viewStyle = ::GetWindowLongPtrW(view, GWL_STYLE);
    EXPECT_TRUE(viewStyle & ES_MULTILINE);
    EXPECT_TRUE(viewStyle & WS_VSCROLL);
    EXPECT_FALSE(viewStyle & ES_READONLY);

    const RECT openSettings = ClientRectOf(app_->control(IDC_OPEN_SETTINGS));
    EXPECT_EQ(Width(openSettings), 204);
    EXPECT_GT(openSettings.top, viewRect.bottom);
    EXPECT_LE(openSettings.bottom, 540);
    EXPECT_EQ(WindowText(app_->control(IDC_OPEN_SETTINGS)), L"Einstellungen");
    // Beside it, to the right edge of the button above: the failed documents.
    const RECT openFailed = ClientRectOf(app_->control(IDC_OPEN_FAILED));
    EXPECT_EQ(Width(openFailed), 204);
    EXPECT_EQ(openFailed.top, openSettings.top);
    EXPECT_EQ(openFailed.right, viewRect.right);
    EXPECT_EQ(WindowText(app_->control(IDC_OPEN_FAILED)), L"Fehlerhafte Dateien …");

    // The pending list lies outside the visible area.
    const RECT pending = ClientRectOf(app_->control(IDC_PENDING_LIST));
    EXPECT_TRUE(pending.right <= 0 || pending.left >= 445 || pending.bottom <= 0 || pending.top >= 540);
}

// Start, stop, start again: caption, colour on screen, log and activity view follow.
TEST_F(RunningWindow, StartStopTogglesCaptionColourLogAndActivity) {
    const HWND button = app_->control(IDC_START_STOP);
    const HWND status = app_->control(IDC_STATUS_BAR);
    EXPECT_TRUE(WaitFor([&] { return ScreenColorAt(status) == kRed; }));

    app_->click(IDC_START_STOP);
    EXPECT_TRUE(WaitFor([&] { return WindowText(button) == L"Dienst stoppen"; }));
    EXPECT_TRUE(WaitFor([&] { return ScreenColorAt(status) == kGreen; }));
    EXPECT_TRUE(Contains(folder_.log(), ServiceStartedLine()));

    app_->click(IDC_START_STOP);
    EXPECT_TRUE(WaitFor([&] { return WindowText(button) == L"Dienst starten"; }));
    EXPECT_TRUE(WaitFor([&] { return ScreenColorAt(status) == kRed; }));
    EXPECT_TRUE(Contains(folder_.log(), ServiceStoppedLine()));

    app_->click(IDC_START_STOP);
    EXPECT_TRUE(WaitFor([&] { return WindowText(button) == L"Dienst stoppen"; }));
    EXPECT_TRUE(WaitFor([&] { return ScreenColorAt(status) == kGreen; }));

    // Each command left its line and a line holding a single blank.
    EXPECT_TRUE(
        std::regex_match(app_->activity(), std::wregex(L"Der Dienst [^\r\n]* gestartet am [^\r\n]* Uhr\\.\r\n \r\n"
                                                       L"Der Dienst [^\r\n]* gestoppt am [^\r\n]* Uhr\\.\r\n \r\n"
                                                       L"Der Dienst [^\r\n]* gestartet am [^\r\n]* Uhr\\.\r\n \r\n")))
        << ToUtf8(app_->activity());
    const std::wstring log = folder_.log();
    EXPECT_EQ(CountMatches(log, ServiceStartedLine()), 2);
    EXPECT_EQ(CountMatches(log, ServiceStoppedLine()), 1);
    EXPECT_TRUE(app_->visibleWindows(L"#32770").empty());
}

// The operator may type into the activity view; new lines still start on a
// line of their own.
TEST_F(RunningWindow, ActivityViewTakesTypingAndKeepsLinesApart) {
    const HWND view = app_->control(IDC_ACTIVITY_VIEW);
    for (wchar_t c : std::wstring(L"Notiz")) ::PostMessageW(view, WM_CHAR, c, 1);
    EXPECT_TRUE(WaitFor([&] { return app_->activity() == L"Notiz"; }));
    app_->click(IDC_START_STOP);
    EXPECT_TRUE(WaitFor([&] { return WindowText(app_->control(IDC_START_STOP)) == L"Dienst stoppen"; }));
    EXPECT_TRUE(std::regex_match(app_->activity(), std::wregex(L"Notiz\r\nDer Dienst [^\r\n]* Uhr\\.\r\n \r\n")))
        << ToUtf8(app_->activity());
}

// The view holds more than an edit control's default 30,000 characters (up to
// its own bound, past which its oldest lines go: ActivityViewTest).
TEST_F(RunningWindow, ActivityViewHoldsMoreThanTheDefaultLimit) {
    const HWND view = app_->control(IDC_ACTIVITY_VIEW);
    std::wstring earlier;
    for (int i = 0; earlier.size() < 34000; ++i)
        earlier += L"Datei C:\\Scan\\" + std::to_wstring(i) + L"-Befund.pdf wurde importiert.\r\n";
    ASSERT_GT(earlier.size(), 30000u);
    DWORD_PTR ignored = 0;
    ASSERT_TRUE(::SendMessageTimeoutW(view, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(earlier.c_str()), SMTO_NORMAL,
                                      test::kEventWaitMs, &ignored));
    app_->click(IDC_START_STOP);
    EXPECT_TRUE(WaitFor([&] { return WindowText(app_->control(IDC_START_STOP)) == L"Dienst stoppen"; }));
    const std::wstring text = app_->activity();
    ASSERT_GT(text.size(), earlier.size());
    EXPECT_EQ(text.substr(0, earlier.size()), earlier);
    EXPECT_TRUE(std::regex_match(text.substr(earlier.size()), std::wregex(L"Der Dienst [^\r\n]* Uhr\\.\r\n \r\n")));
}

// The settings page replaces the import page; its tabs are never shown.
TEST_F(RunningWindow, EinstellungenOpensTheSettingsPageAndOkReturns) {
    const std::vector<int>& importPage = kImportPage;
    const std::vector<int>& settingsPage = kSettingsPage;
    auto shown = [this](const std::vector<int>& ids, bool visible) {
        for (int id : ids)
            if ((::IsWindowVisible(app_->control(id)) != FALSE) != visible) return false;
        return true;
    };
    EXPECT_TRUE(shown(importPage, true));
    EXPECT_TRUE(shown(settingsPage, false));

    app_->click(IDC_OPEN_SETTINGS);
    EXPECT_TRUE(WaitFor([&] { return shown(settingsPage, true) && shown(importPage, false); }));
    EXPECT_EQ(WindowText(app_->control(IDC_SETTINGS_TITLE)), L"EINSTELLUNGEN");
    EXPECT_EQ(WindowText(app_->control(IDC_WATCH_FOLDER_LABEL)), L"Überwachungspfad");
    EXPECT_EQ(WindowText(app_->control(IDC_WATCH_FOLDER)), watch_);
    EXPECT_EQ(WindowText(app_->control(IDC_START_WITH_WINDOWS)), L"Anwendung startet automatisch mit Windows");
    EXPECT_EQ(WindowText(app_->control(IDC_AUTO_START_SERVICE)), L"Dienst startet automatisch bei Start der Anwendung");
    EXPECT_EQ(WindowText(app_->control(IDC_START_IN_TRAY)), L"Beim Starten in den Windows-Tray verschieben");
    EXPECT_EQ(WindowText(app_->control(IDC_SETTINGS_OK)), L"OK");
    const RECT field = ClientRectOf(app_->control(IDC_WATCH_FOLDER));
    const RECT browse = ClientRectOf(app_->control(IDC_BROWSE_WATCH_FOLDER));
    EXPECT_EQ(browse.right - field.left, 314);
    EXPECT_EQ(Height(field), 24);

    app_->click(IDC_SETTINGS_OK);
    EXPECT_TRUE(WaitFor([&] { return shown(importPage, true) && shown(settingsPage, false); }));
}

// The program is aware of each monitor's DPI (its manifest says so): the system
// does not stretch it as a bitmap.
TEST_F(RunningWindow, IsAwareOfEachMonitorsDpi) {
    using GetContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)(HWND);
    using AwarenessFn = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
    const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    const auto context = reinterpret_cast<GetContextFn>(
        reinterpret_cast<void*>(::GetProcAddress(user32, "GetWindowDpiAwarenessContext")));
    const auto awareness = reinterpret_cast<AwarenessFn>(
        reinterpret_cast<void*>(::GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    ASSERT_TRUE(context && awareness);
    EXPECT_EQ(awareness(context(hwnd_)), DPI_AWARENESS_PER_MONITOR_AWARE);
}

// Moved to a monitor of another scaling (WM_DPICHANGED): fonts, controls and
// the client area follow, also where the window is larger than this screen,
// and back at 96 DPI everything is where it was. (Where the window goes is the
// window manager's under X, which moves windows that do not fit the screen.)
TEST_F(RunningWindow, FollowsAChangeOfTheMonitorsDpi) {
    ExpectLaidOutFor(*app_, 96);
    for (const UINT dpi : {144u, 192u, 96u}) {
        RECT suggested{20, 0, 20 + AtDpi(460, dpi), AtDpi(580, dpi)};
        DWORD_PTR ignored = 0;
        ASSERT_TRUE(::SendMessageTimeoutW(hwnd_, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                                          reinterpret_cast<LPARAM>(&suggested), SMTO_NORMAL, test::kEventWaitMs,
                                          &ignored));
        ExpectLaidOutFor(*app_, dpi);
        ExpectPageFits(*app_, kImportPage, dpi);
        app_->click(IDC_OPEN_SETTINGS);
        ASSERT_TRUE(WaitFor([&] { return ::IsWindowVisible(app_->control(IDC_SETTINGS_OK)) != FALSE; }));
        ExpectPageFits(*app_, kSettingsPage, dpi);
        app_->click(IDC_SETTINGS_OK);
        ASSERT_TRUE(WaitFor([&] { return ::IsWindowVisible(app_->control(IDC_START_STOP)) != FALSE; }));
    }
}

// Closing ends the program at once, also while the service runs; nothing is logged.
TEST_F(RunningWindow, ClosingEndsTheProgramWhileTheServiceRuns) {
    app_->click(IDC_START_STOP);
    ASSERT_TRUE(WaitFor([&] { return WindowText(app_->control(IDC_START_STOP)) == L"Dienst stoppen"; }));
    const std::wstring logBefore = folder_.log();
    ::PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    EXPECT_TRUE(app_->waitExit());
    EXPECT_EQ(app_->exitCode(), 0u);
    EXPECT_EQ(folder_.log(), logBefore);
    EXPECT_TRUE(WaitFor([] { return !TrayIconShown(); }));
}

// ---------------------------------------------------------------------------
// What the executable carries: version, icon, manifest.

TEST(Executable, CarriesVersionIconAndManifest) {
    const std::wstring exe = BuildFolder() + L"KELVOimport.exe";
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(exe.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> info(size);
    ASSERT_TRUE(::GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(KELVO_VERSION_MINOR, KELVO_VERSION_MAJOR));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, KELVO_VERSION_PATCH));
    wchar_t* text = nullptr;
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\StringFileInfo\\040704B0\\FileVersion",
                                 reinterpret_cast<void**>(&text), &len));
    EXPECT_STREQ(text, KELVO_VERSION_WTEXT);
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\StringFileInfo\\040704B0\\ProductName",
                                 reinterpret_cast<void**>(&text), &len));
    EXPECT_STREQ(text, L"KELVO Import App");

    const HMODULE module = ::LoadLibraryExW(exe.c_str(), nullptr,
                                            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(module);
    EXPECT_TRUE(::FindResourceW(module, MAKEINTRESOURCEW(IDI_APPICON), RT_GROUP_ICON));
    const HRSRC manifest = ::FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_TRUE(manifest);
    const char* bytes = static_cast<const char*>(::LockResource(::LoadResource(module, manifest)));
    const std::string xml(bytes, ::SizeofResource(module, manifest));
    // The program's own identity carries the version of the version resource.
    EXPECT_NE(xml.find("name=\"KELVO.KELVOimport\" version=\"" KELVO_VERSION_TEXT ".0\""), std::string::npos);
    EXPECT_NE(xml.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    EXPECT_NE(xml.find("version=\"6.0.0.0\""), std::string::npos);
    // Per-monitor DPI, and on systems before it the system DPI.
    EXPECT_NE(xml.find(">PerMonitorV2, System</dpiAwareness>"), std::string::npos);
    EXPECT_NE(xml.find(">true</dpiAware>"), std::string::npos);
    ::FreeLibrary(module);
}

}  // namespace
}  // namespace kelvo::ui
