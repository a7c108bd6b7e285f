// Setup and the uninstaller with their pages on screen (Xvfb), clicked
// through as a practice would. With KELVO_SETUP_SHOTS=<Unix folder> every
// page is also saved there as a PNG.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstdlib>

#include "platform/Text.h"
#include "support/Autostart.h"
#include "tests/TestSupport.h"
#include "tests/setup/SetupDriver.h"
#include "tests/setup/SetupFixture.h"
#include "tests/ui/AppDriver.h"

namespace kelvo::setup_test {
namespace {

using test::Exists;

constexpr int kNext = 1;       // Weiter / Installieren / Fertigstellen / Deinstallieren
constexpr int kFolderEdit = 1019;
constexpr int kBoxOk = IDOK;
constexpr int kBoxYes = IDYES;

class SetupPagesTest : public SetupFixture {
protected:
    // Saves the screen as <KELVO_SETUP_SHOTS>/<name>.png when asked to.
    static void Shot(const char* name) {
        const char* folder = std::getenv("KELVO_SETUP_SHOTS");
        if (folder && *folder) Wizard::screenshot(std::string(folder) + "/" + name + ".png");
    }

    // Confirms the message box that is open now with the given button; returns its text.
    static std::wstring Answer(const Wizard& wizard, int button, const char* shot = nullptr) {
        const HWND box = wizard.waitMessageBox();
        if (!box) return L"(no message box)";
        const std::wstring text = ui::MessageBoxText(box);
        if (shot) Shot(shot);
        Wizard::click(::GetDlgItem(box, button));
        ui::WaitFor([box] { return !::IsWindow(box) || !::IsWindowVisible(box); }, 10000);
        return text;
    }
};

TEST_F(SetupPagesTest, NewInstallationFromWelcomeToFinish) {
    test::TempDir base;
    const std::wstring folder = base / L"KELVO";
    Wizard wizard(L"\"" + setup_ + L"\"");

    ASSERT_NE(nullptr, wizard.waitControl(L"&Weiter >"));
    EXPECT_NE(std::wstring::npos, wizard.texts().find(L"KELVO Import App")) << ToUtf8(wizard.texts());
    Shot("1-willkommen");
    ASSERT_TRUE(wizard.press(wizard.control(kNext)));

    // The folder page offers the usual folder and explains why it must be writable.
    ASSERT_NE(nullptr, wizard.waitControl(L"&Installieren"));
    const HWND edit = wizard.control(kFolderEdit);
    ASSERT_NE(nullptr, edit);
    EXPECT_EQ(L"C:\\KELVO\\Import", ui::WindowText(edit));
    EXPECT_NE(std::wstring::npos, wizard.texts().find(L"KELVOimport.ini")) << ToUtf8(wizard.texts());
    Shot("2-zielordner");

    // Program Files is refused with the reason, and the page stays.
    const std::wstring programFiles = GetShellFolder(CSIDL_PROGRAM_FILES) + L"\\KELVO";
    Wizard::setText(edit, programFiles);
    ASSERT_TRUE(wizard.press(wizard.control(kNext)));
    const std::wstring refusal = Answer(wizard, kBoxOk, "3-programme-abgelehnt");
    EXPECT_NE(std::wstring::npos, refusal.find(L"Programme")) << ToUtf8(refusal);
    EXPECT_NE(std::wstring::npos, refusal.find(L"Einstellungen")) << ToUtf8(refusal);
    ASSERT_NE(nullptr, wizard.waitControl(L"&Installieren"));
    EXPECT_FALSE(Exists(programFiles));

    // A folder without the archive library: setup says so and goes on when asked to.
    Wizard::setText(edit, folder);
    ASSERT_TRUE(wizard.press(wizard.control(kNext)));
    const std::wstring noLibrary = Answer(wizard, kBoxYes, "4-ohne-archivbibliothek");
    EXPECT_NE(std::wstring::npos, noLibrary.find(L"KelvoEdaUtils.dll")) << ToUtf8(noLibrary);

    // What was done stays on screen until Weiter.
    ASSERT_NE(nullptr, wizard.waitControl(L"&Weiter >"));
    Shot("5-installation");
    ASSERT_TRUE(wizard.press(wizard.control(kNext)));

    const HWND start = wizard.waitControl(L"KELVO Import App starten");
    ASSERT_NE(nullptr, start);
    EXPECT_TRUE(Wizard::checked(start));
    Shot("6-fertig");
    Wizard::click(start);  // not this time
    ASSERT_TRUE(ui::WaitFor([start] { return !Wizard::checked(start); }, 5000));
    ASSERT_TRUE(wizard.finish(wizard.waitControl(L"&Fertigstellen")));

    ASSERT_TRUE(wizard.waitEnd());
    EXPECT_EQ(0u, wizard.exitCode());
    EXPECT_TRUE(Exists(folder + L"\\KELVOimport.exe"));
    EXPECT_TRUE(Exists(folder + L"\\Temp"));
    EXPECT_EQ(0u, FindRunningCopy(folder + L"\\KELVOimport.exe").pid) << "the box was not ticked";
    EXPECT_EQ(folder, EntryText(L"InstallLocation"));
}

TEST_F(SetupPagesTest, UpgradeOffersTheInstalledFolderClosesAndStartsTheProgram) {
    ui::ProgramFolder folder;
    ASSERT_EQ(0u, InstallSilently(folder.path()));
    // The tests' own build stands in for the older program (it runs here).
    test::WriteBytes(folder.exe(), test::ReadBytes(ui::BuildFolder() + L"KELVOimport.exe") + "older copy");
    folder.makeWatchFolder(L"Scans");
    ui::RunningApp older(folder.exe(), folder.path());
    ASSERT_TRUE(older.waitShown());

    Wizard wizard(L"\"" + setup_ + L"\"");
    ASSERT_NE(nullptr, wizard.waitControl(L"&Weiter >"));
    ASSERT_TRUE(wizard.press(wizard.control(kNext)));
    ASSERT_NE(nullptr, wizard.waitControl(L"&Installieren"));
    EXPECT_EQ(folder.path(), ui::WindowText(wizard.control(kFolderEdit)));
    ASSERT_TRUE(wizard.press(wizard.control(kNext)));

    const std::wstring running = Answer(wizard, kBoxOk, "7-laeuft-noch");
    EXPECT_NE(std::wstring::npos, running.find(L"läuft")) << ToUtf8(running);
    EXPECT_TRUE(older.waitExit(20000));

    ASSERT_NE(nullptr, wizard.waitControl(L"&Weiter >")) << ToUtf8(wizard.texts());
    ASSERT_TRUE(wizard.press(wizard.control(kNext)));
    const HWND start = wizard.waitControl(L"KELVO Import App starten");
    ASSERT_NE(nullptr, start) << ToUtf8(wizard.texts());
    EXPECT_TRUE(Wizard::checked(start));
    ASSERT_TRUE(wizard.finish(wizard.waitControl(L"&Fertigstellen")));
    ASSERT_TRUE(wizard.waitExit());
    EXPECT_EQ(0u, wizard.exitCode());

    RunningCopy started;
    EXPECT_TRUE(ui::WaitFor([&] { return (started = FindRunningCopy(folder.exe())).pid != 0; }, 20000));
    if (started.pid) {
        EXPECT_TRUE(CloseRunningCopy(started));
    }
}

TEST_F(SetupPagesTest, UninstallWithTheBoxTickedRemovesSettingsAndLogToo) {
    ui::ProgramFolder folder;
    ASSERT_EQ(0u, InstallSilently(folder.path()));
    folder.makeWatchFolder(L"Scans");
    test::WriteBytes(folder / L"KELVOimport.log", "Protokoll\r\n");
    test::WriteBytes(folder / L"Temp\\KelvoAnfragenErgebnisPatient.XML", "<Patienten/>");
    test::WriteBytes(folder / L"KelvoAnfragenUebergabeExtDok.xml", "<PatientExtDok/>\r\n");

    Wizard wizard(EntryText(L"UninstallString"));
    const HWND box = wizard.waitControl(L"Einstellungen und Protokoll ebenfalls entfernen");
    ASSERT_NE(nullptr, box);
    EXPECT_FALSE(Wizard::checked(box)) << "settings and log stay unless the user says otherwise";
    Wizard::click(box);
    ASSERT_TRUE(ui::WaitFor([box] { return Wizard::checked(box); }, 5000));
    Shot("8-deinstallation");
    ASSERT_TRUE(wizard.press(wizard.waitControl(L"&Deinstallieren")));
    ASSERT_TRUE(wizard.finish(wizard.waitControl(L"&Beenden")));
    ASSERT_TRUE(wizard.waitEnd());

    EXPECT_FALSE(Exists(folder / L"KELVOimport.ini"));
    EXPECT_FALSE(Exists(folder / L"KELVOimport.log"));
    EXPECT_FALSE(Exists(folder.exe()));
    EXPECT_FALSE(EntryExists());
    for (const wchar_t* kept : {L"KelvoEdaUtils.dll", L"Temp\\KelvoAnfragenErgebnisPatient.XML",
                                L"KelvoAnfragenUebergabeExtDok.xml", L"Scans"})
        EXPECT_TRUE(Exists(folder / kept)) << ToUtf8(kept);
}

}  // namespace
}  // namespace kelvo::setup_test
