// Setup and the uninstaller with their pages on screen (Xvfb), clicked
// through as a practice would. With KELVO_SETUP_SHOTS=<Unix folder> every
// page is also saved there as a PNG.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstdlib>

#include "platform/Text.h"
#include "support/Autostart.h"
#include "support/Settings.h"
#include "tests/TestSupport.h"
#include "tests/setup/SetupDriver.h"
#include "tests/setup/SetupFixture.h"
#include "tests/app/ui/AppDriver.h"

namespace kelvo::setup_test {
namespace {

using test::Exists;

constexpr int kNext = 1;  // Weiter / Installieren / Fertigstellen / Deinstallieren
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
        ui::WaitFor([box] { return !::IsWindow(box) || !::IsWindowVisible(box); });
        return text;
    }

    // The field that follows a label on the page (the control made after it).
    static HWND FieldAfter(const Wizard& wizard, const std::wstring& label) {
        const HWND found = wizard.waitControl(label);
        return found ? ::GetWindow(found, GW_HWNDNEXT) : nullptr;
    }
};

constexpr wchar_t kGroupLabel[] = L"&Gruppe mit Änderungsrecht (Name oder SID):";
constexpr wchar_t kRemoteDesktopUsers[] = L"S-1-5-32-555";

TEST_F(SetupPagesTest, NewInstallationFromWelcomeToFinish) {
    test::TempDir base;
    const std::wstring folder = base / L"KELVO";
    Wizard wizard(L"\"" + setup_ + L"\"");

    ASSERT_NE(nullptr, wizard.waitControl(L"&Weiter >"));
    EXPECT_NE(std::wstring::npos, wizard.texts().find(L"KELVO Import App")) << ToUtf8(wizard.texts());
    Shot("1-willkommen");
    ASSERT_TRUE(wizard.press(wizard.control(kNext)));

    // The folder page offers the usual folder and explains why it must be writable.
    const HWND edit = wizard.waitControl(L"C:\\KELVO\\Import");
    ASSERT_NE(nullptr, edit);
    ASSERT_EQ(edit, wizard.control(kFolderEdit));
    EXPECT_NE(std::wstring::npos, wizard.texts().find(L"KELVOimport.ini")) << ToUtf8(wizard.texts());
    Shot("2-zielordner");

    // Program Files is refused with the reason, and the page stays.
    const std::wstring programFiles = GetShellFolder(CSIDL_PROGRAM_FILES) + L"\\KELVO";
    Wizard::setText(edit, programFiles);
    ASSERT_TRUE(wizard.press(wizard.control(kNext)));
    const std::wstring refusal = Answer(wizard, kBoxOk, "3-programme-abgelehnt");
    EXPECT_NE(std::wstring::npos, refusal.find(L"Programme")) << ToUtf8(refusal);
    EXPECT_NE(std::wstring::npos, refusal.find(L"Einstellungen")) << ToUtf8(refusal);
    ASSERT_NE(nullptr, wizard.waitControl(programFiles)) << "the folder page stays";
    EXPECT_FALSE(Exists(programFiles));

    // A folder without the archive library: setup says so and goes on when asked to.
    Wizard::setText(edit, folder);
    ASSERT_TRUE(wizard.press(wizard.control(kNext)));
    const std::wstring noLibrary = Answer(wizard, kBoxYes, "4-ohne-archivbibliothek");
    EXPECT_NE(std::wstring::npos, noLibrary.find(L"KelvoEdaUtils.dll")) << ToUtf8(noLibrary);

    // The access page: nobody else but the installing user, Administrators
    // and SYSTEM, unless a group is named (a terminal server's users).
    const HWND group = FieldAfter(wizard, kGroupLabel);
    ASSERT_NE(nullptr, group);
    EXPECT_EQ(L"", ui::WindowText(group)) << "no group unless one is named";
    EXPECT_NE(std::wstring::npos, wizard.texts().find(L"Terminalserver")) << ToUtf8(wizard.texts());
    EXPECT_EQ(std::wstring::npos, wizard.texts().find(L"behalten ihr")) << "no group was recorded before";
    ASSERT_NE(nullptr, wizard.waitControl(L"&Installieren"));
    Shot("5-zugriff");

    // An unknown group is refused with its name, and the page stays.
    Wizard::setText(group, L"Keine Gruppe dieses PCs");
    ASSERT_TRUE(wizard.press(wizard.control(kNext)));
    const std::wstring unknown = Answer(wizard, kBoxOk, "6-gruppe-unbekannt");
    EXPECT_NE(std::wstring::npos, unknown.find(L"\"Keine Gruppe dieses PCs\"")) << ToUtf8(unknown);
    ASSERT_NE(nullptr, wizard.waitControl(L"&Installieren"));
    EXPECT_FALSE(Exists(folder)) << "nothing is made before the group is known";

    // A group by the name this system gives it.
    Wizard::setText(group, AccountName(kRemoteDesktopUsers));
    ASSERT_TRUE(wizard.press(wizard.control(kNext)));

    // The site check after the installation finds the library missing and
    // says so while the technician is still there.
    const std::wstring check = Answer(wizard, kBoxOk, "7-systempruefung");
    EXPECT_NE(std::wstring::npos, check.find(L"Die Systemprüfung hat Punkte gefunden")) << ToUtf8(check);
    EXPECT_NE(std::wstring::npos,
              check.find(L"FEHLER: Archivbibliothek: Die Datei " + folder + L"\\KelvoEdaUtils.dll fehlt."))
        << ToUtf8(check);

    // What was done stays on screen until Weiter.
    ASSERT_NE(nullptr, wizard.waitControl(L"&Weiter >"));
    Shot("7-installation");
    ASSERT_TRUE(wizard.press(wizard.control(kNext)));

    const HWND start = wizard.waitControl(L"KELVO Import App starten");
    ASSERT_NE(nullptr, start);
    EXPECT_TRUE(Wizard::checked(start));
    // The check's report is offered, ticked since the check failed.
    const HWND report = wizard.waitControl(L"Bericht der Systemprüfung anzeigen");
    ASSERT_NE(nullptr, report);
    EXPECT_TRUE(Wizard::checked(report));
    Shot("8-fertig");
    Wizard::click(start);  // not this time
    ASSERT_TRUE(ui::WaitFor([start] { return !Wizard::checked(start); }));
    Wizard::click(report);
    ASSERT_TRUE(ui::WaitFor([report] { return !Wizard::checked(report); }));
    ASSERT_TRUE(wizard.finish(wizard.waitControl(L"&Fertigstellen")));

    ASSERT_TRUE(wizard.waitEnd());
    EXPECT_EQ(0u, wizard.exitCode());
    EXPECT_TRUE(Exists(folder + L"\\KELVOimport.exe"));
    EXPECT_TRUE(Exists(folder + L"\\Temp"));
    EXPECT_EQ(0u, FindRunningCopy(folder + L"\\KELVOimport.exe").pid) << "the box was not ticked";
    EXPECT_EQ(folder, EntryText(L"InstallLocation"));
    EXPECT_EQ(kRemoteDesktopUsers, EntryText(L"Gruppen"));
}

TEST_F(SetupPagesTest, UpgradeOffersTheInstalledFolderClosesAndStartsTheProgram) {
    ui::ProgramFolder folder;
    ASSERT_EQ(0u, InstallSilently(folder.path(), std::wstring(L"/GRUPPE=") + kRemoteDesktopUsers));
    // The tests' own build stands in for the older program (it runs here).
    test::WriteBytes(folder.exe(), test::ReadBytes(ui::BuildFolder() + L"KELVOimport.exe") + "older copy");
    // A copy that works: the site check after the upgrade finds nothing to mend.
    folder.setSetting(kKeyWatchFolder, folder.makeWatchFolder(L"Scans"));
    ui::RunningApp older(folder.exe(), folder.path());
    ASSERT_TRUE(older.waitShown());

    Wizard wizard(L"\"" + setup_ + L"\"");
    ASSERT_NE(nullptr, wizard.waitControl(L"&Weiter >"));
    ASSERT_TRUE(wizard.press(wizard.control(kNext)));
    ASSERT_NE(nullptr, wizard.waitControl(folder.path())) << "the installed copy's folder";
    EXPECT_EQ(wizard.waitControl(folder.path()), wizard.control(kFolderEdit));
    ASSERT_TRUE(wizard.press(wizard.control(kNext)));

    // The group recorded at the first install keeps its right; the field is for another one.
    const HWND group = FieldAfter(wizard, kGroupLabel);
    ASSERT_NE(nullptr, group);
    EXPECT_EQ(L"", ui::WindowText(group));
    EXPECT_NE(std::wstring::npos, wizard.texts().find(L"behalten ihr")) << ToUtf8(wizard.texts());
    EXPECT_FALSE(older.waitExit(0)) << "the program runs until Installieren";
    ASSERT_TRUE(wizard.press(wizard.waitControl(L"&Installieren")));

    const std::wstring running = Answer(wizard, kBoxOk, "9-laeuft-noch");
    EXPECT_NE(std::wstring::npos, running.find(L"läuft")) << ToUtf8(running);
    EXPECT_TRUE(older.waitExit());

    ASSERT_NE(nullptr, wizard.waitControl(L"&Weiter >")) << ToUtf8(wizard.texts());
    ASSERT_TRUE(wizard.press(wizard.control(kNext)));
    const HWND start = wizard.waitControl(L"KELVO Import App starten");
    ASSERT_NE(nullptr, start) << ToUtf8(wizard.texts());
    EXPECT_TRUE(Wizard::checked(start));
    const HWND report = wizard.waitControl(L"Bericht der Systemprüfung anzeigen");
    ASSERT_NE(nullptr, report);
    EXPECT_FALSE(Wizard::checked(report)) << "all holds: the report is not pressed on anyone";
    ASSERT_TRUE(wizard.finish(wizard.waitControl(L"&Fertigstellen")));
    ASSERT_TRUE(wizard.waitExit());
    EXPECT_EQ(0u, wizard.exitCode());

    RunningCopy started;
    EXPECT_TRUE(ui::WaitFor([&] { return (started = FindRunningCopy(folder.exe())).pid != 0; }));
    if (started.pid) {
        EXPECT_TRUE(CloseRunningCopy(started));
    }
    EXPECT_EQ(kRemoteDesktopUsers, EntryText(L"Gruppen"));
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
    ASSERT_TRUE(ui::WaitFor([box] { return Wizard::checked(box); }));
    Shot("10-deinstallation");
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
