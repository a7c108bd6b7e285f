// The setup program and its uninstaller, run silently under Wine as an IT
// service runs them (/S, /D=<folder>), against real program folders: what
// they install, what they keep, and the running program they close.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <functional>

#include "app/version.h"
#include "platform/ScopedWin.h"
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
using test::ReadBytes;
using test::WriteBytes;

// The guide as setup must install it: the source text with its version, for
// Windows' editor (UTF-8 with byte-order mark, CR LF).
std::string ExpectedGuide() {
    std::string text = ReadBytes(SourceFile("app/dist/LIESMICH.txt"));
    const std::string placeholder = "@VERSION@";
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder))
        text.replace(at, placeholder.size(), KELVO_VERSION_TEXT);
    std::string out = "\xEF\xBB\xBF";
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Paths that differ between two snapshots, one per line ("" when none).
std::wstring Differences(const Snapshot& before, const Snapshot& after) {
    std::wstring out;
    for (const auto& [path, bytes] : before) {
        const auto it = after.find(path);
        if (it == after.end())
            out += L"gone: " + path + L"\n";
        else if (it->second != bytes)
            out += L"changed: " + path + L"\n";
    }
    for (const auto& entry : after)
        if (!before.count(entry.first)) out += L"new: " + entry.first + L"\n";
    return out;
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// A program folder as a practice has it after some time: an older program
// that runs here (the tests' own build, marked so that it differs from the
// shipped one), settings with a watch folder holding a document, start with
// Windows and the tray, a log, the archive's result and handoff documents.
// Returns the watch folder.
std::wstring ConfigureAsPractice(const ui::ProgramFolder& folder) {
    WriteBytes(folder.exe(), ReadBytes(ui::BuildFolder() + L"KELVOimport.exe") + "older copy");
    const std::wstring watch = folder.makeWatchFolder(L"Scans");
    WriteBytes(watch + L"\\12345-Befund.pdf", "%PDF-1.4 Befund");
    folder.setSetting(kKeyStartWithWindows, L"True");
    folder.setSetting(kKeyAutoService, L"False");
    folder.setSetting(kKeyMoveToTray, L"True");
    WriteBytes(folder / L"KELVOimport.log",
               "KELVO Import App\r\nProtokoll\r\n\r\n\r\n"
               "5.1.2027 10:00:00: Der Dienst der KELVO Import App wurde gestartet am 5.1.2027 um 10:00 Uhr.\r\n"
               "5.1.2027 10:00:05: Datei C:\\Scans\\99999-R\xF6ntgen.pdf kann nicht importiert werden.\r\n");
    WriteBytes(folder / L"Temp\\KelvoAnfragenErgebnisPatient.XML",
               "<Patienten><Patient Nummer=\"12345\"/></Patienten>");
    WriteBytes(folder / L"KelvoAnfragenUebergabeExtDok.xml",
               "<?xml version=\"1.0\" encoding=\"utf-8\"?><PatientExtDok/>\r\n");
    EnableProgramAutostart(folder.path());
    return watch;
}

// The program has come up: its window exists, start-up prepared the sorting
// folders in the watch folder (its last step before the service) and no
// message box waits for the operator.
void ExpectStarted(ui::RunningApp& app, const std::wstring& watch) {
    ASSERT_NE(nullptr, app.mainWindow());
    ASSERT_TRUE(ui::WaitFor(
        [&] { return Exists(watch + L"\\erfolgreich importiert") && Exists(watch + L"\\fehlerhafte Dateien"); }));
    const HWND box = app.waitMessageBox(1000);
    EXPECT_EQ(nullptr, box) << ToUtf8(ui::MessageBoxText(box));
}

// Everything a practice keeps in its program folder is part of a snapshot taken now.
void ExpectPracticeFiles(const Snapshot& snapshot) {
    for (const wchar_t* kept :
         {L"KELVOimport.ini", L"KELVOimport.log", L"KelvoEdaUtils.dll", L"Temp",
          L"Temp\\KelvoAnfragenErgebnisPatient.XML", L"KelvoAnfragenUebergabeExtDok.xml", L"Scans\\12345-Befund.pdf"})
        EXPECT_EQ(1u, snapshot.count(kept)) << ToUtf8(kept);
}

using SetupTest = SetupFixture;

TEST_F(SetupTest, SilentInstallPutsProgramShortcutAndEntryInPlace) {
    test::TempDir base;
    // Missing folders are created; blanks and umlauts reach setup through /D=.
    const std::wstring folder = base / L"Praxis Dr. Müller\\KELVO Import";
    const std::wstring exe = folder + L"\\KELVOimport.exe";
    const std::wstring uninstaller = folder + L"\\" + kUninstaller;

    ASSERT_EQ(0u, InstallSilently(folder));

    // Only the program files, an empty Temp and the site check's report: no
    // archive library, no settings, no log.
    EXPECT_EQ(L"Deinstallieren.exe|KELVOimport-Systempruefung.txt|KELVOimport.exe|LIESMICH.txt|Temp|error.mp3",
              test::ListNames(folder));
    // A silent setup writes the check's report only: the library is missing.
    const std::string report = ReadBytes(folder + L"\\KELVOimport-Systempruefung.txt");
    const std::wstring reportText(reinterpret_cast<const wchar_t*>(report.data()), report.size() / 2);
    EXPECT_NE(std::wstring::npos,
              reportText.find(L"FEHLER: Archivbibliothek: Die Datei " + folder + L"\\KelvoEdaUtils.dll fehlt."))
        << ToUtf8(reportText);
    EXPECT_EQ(L"", test::ListNames(folder + L"\\Temp"));
    EXPECT_EQ(KELVO_VERSION_WTEXT, VersionString(exe, L"FileVersion"));
    EXPECT_EQ(Machine(setup_), Machine(exe)) << "the 32-bit setup installs the 32-bit program";
    EXPECT_EQ(ReadBytes(SourceFile("app/error.mp3")), ReadBytes(folder + L"\\error.mp3"));
    EXPECT_EQ(ExpectedGuide(), ReadBytes(folder + L"\\LIESMICH.txt"));

    const test::ShortcutContents link = test::ReadShortcut(StartMenuShortcut());
    EXPECT_EQ(UpperCase(exe), UpperCase(link.path));
    EXPECT_EQ(UpperCase(folder), UpperCase(link.workingFolder));
    EXPECT_FALSE(Exists(StartupShortcut())) << "start with Windows is the operator's choice";

    EXPECT_EQ(kAppName, EntryText(L"DisplayName"));
    EXPECT_EQ(KELVO_VERSION_WTEXT, EntryText(L"DisplayVersion"));
    EXPECT_EQ(kPublisher, EntryText(L"Publisher"));
    EXPECT_EQ(exe + L",0", EntryText(L"DisplayIcon"));
    EXPECT_EQ(folder, EntryText(L"InstallLocation"));
    EXPECT_EQ(Quoted(uninstaller), EntryText(L"UninstallString"));
    EXPECT_EQ(Quoted(uninstaller) + L" /S", EntryText(L"QuietUninstallString"));
    EXPECT_EQ(1, EntryNumber(L"NoModify"));
    EXPECT_EQ(1, EntryNumber(L"NoRepair"));
    long long bytes = 0;
    for (const auto& name : kInstalledFiles) bytes += static_cast<long long>(ReadBytes(folder + L"\\" + name).size());
    EXPECT_NEAR(bytes / 1024.0, static_cast<double>(EntryNumber(L"EstimatedSize")), 4.0);
}

TEST_F(SetupTest, SetupAndUninstallerCarryTheProgramIconAndVersion) {
    EXPECT_EQ(KELVO_VERSION_WTEXT, VersionString(setup_, L"ProductVersion"));
    EXPECT_EQ(KELVO_VERSION_WTEXT, VersionString(setup_, L"FileVersion"));
    EXPECT_EQ(kAppName, VersionString(setup_, L"ProductName"));
    EXPECT_EQ(kPublisher, VersionString(setup_, L"CompanyName"));

    test::TempDir folder;
    ASSERT_EQ(0u, InstallSilently(folder.path()));
    const std::set<std::string> icon = IconFileImages(SourceFile("app/KELVOimport.ico"));
    ASSERT_FALSE(icon.empty());
    for (const std::wstring& exe : {setup_, folder / kUninstaller}) {
        const std::set<std::string> resources = IconResources(exe);
        for (const std::string& image : icon)
            EXPECT_EQ(1u, resources.count(image)) << ToUtf8(exe) << ": an image of the program's icon is missing";
    }
}

// Folders under Program Files: setup refuses them (the program writes its
// settings, log and handoff document into its own folder).
struct RefusedFolder {
    const char* what;
    std::function<std::wstring()> folder;
};

void PrintTo(const RefusedFolder& refused, std::ostream* os) { *os << refused.what; }

std::wstring ShortPath(const std::wstring& path) {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD len = ::GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    return len > 0 && len < MAX_PATH ? std::wstring(buffer, len) : path;
}

class SetupRefusesTest : public SetupTest, public ::testing::WithParamInterface<RefusedFolder> {};

TEST_P(SetupRefusesTest, FolderUnderProgramFiles) {
    const std::wstring folder = GetParam().folder();
    SCOPED_TRACE(ToUtf8(folder));
    const bool existed = Exists(folder);
    const std::wstring listing = test::ListNames(folder);

    EXPECT_EQ(3u, InstallSilently(folder)) << "the exit code that tells an IT service why";

    EXPECT_EQ(existed, Exists(folder)) << "setup leaves no folder behind";
    EXPECT_EQ(listing, test::ListNames(folder)) << "nor anything in it";
    EXPECT_FALSE(EntryExists());
    EXPECT_FALSE(Exists(StartMenuShortcut()));
    if (!existed) test::RemoveTree(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupRefusesTest,
    ::testing::Values(
        RefusedFolder{"64-bit Program Files", [] { return GetShellFolder(CSIDL_PROGRAM_FILES) + L"\\KELVO"; }},
        RefusedFolder{"32-bit Program Files, deeper",
                      [] { return GetShellFolder(CSIDL_PROGRAM_FILESX86) + L"\\KELVO\\Import"; }},
        RefusedFolder{"other letter case", [] { return UpperCase(GetShellFolder(CSIDL_PROGRAM_FILES)) + L"\\kelvo"; }},
        RefusedFolder{"the folder itself", [] { return GetShellFolder(CSIDL_PROGRAM_FILES); }},
        RefusedFolder{"short name", [] { return ShortPath(GetShellFolder(CSIDL_PROGRAM_FILES)) + L"\\KELVO"; }},
        RefusedFolder{"with dots",
                      [] {
                          return std::wstring(L"C:\\KELVO\\..\\") + GetShellFolder(CSIDL_PROGRAM_FILES).substr(3) +
                                 L"\\KELVO";
                      }}),
    test::CaseIndexName());

TEST_F(SetupTest, FolderBesideProgramFilesIsAccepted) {
    // Only what lies inside Program Files is refused, not a name that begins alike.
    const std::wstring folder = GetShellFolder(CSIDL_PROGRAM_FILES) + L" KELVO";
    test::RemoveTree(folder);
    EXPECT_EQ(0u, InstallSilently(folder));
    EXPECT_TRUE(Exists(folder + L"\\KELVOimport.exe"));
    test::RemoveTree(folder);
}

TEST_F(SetupTest, UpgradeOverRunningConfiguredCopyKeepsEverythingButTheProgramFiles) {
    ui::ProgramFolder folder;
    ASSERT_EQ(0u, InstallSilently(folder.path()));
    const std::string shipped = ReadBytes(folder.exe());
    const std::wstring watch = ConfigureAsPractice(folder);
    ui::RunningApp older(folder.exe(), folder.path());
    ExpectStarted(older, watch);
    const Snapshot before = TakeSnapshot(folder.path(), kSetupOwnedFiles);
    ExpectPracticeFiles(before);
    const std::string startup = ReadBytes(StartupShortcut());

    ASSERT_EQ(0u, InstallSilently(folder.path()));

    EXPECT_TRUE(older.waitExit()) << "setup closes the running copy first";
    EXPECT_EQ(shipped, ReadBytes(folder.exe())) << "the program is replaced";
    // The new version runs again, as the old one did.
    RunningCopy restarted;
    EXPECT_TRUE(ui::WaitFor([&] { return (restarted = FindRunningCopy(folder.exe())).pid != 0; }));
    EXPECT_NE(older.pid(), restarted.pid);
    if (restarted.pid) {
        EXPECT_TRUE(CloseRunningCopy(restarted));
    }
    EXPECT_EQ(L"", Differences(before, TakeSnapshot(folder.path(), kSetupOwnedFiles)));
    EXPECT_EQ(startup, ReadBytes(StartupShortcut()));
    EXPECT_EQ(folder.path(), EntryText(L"InstallLocation"));
}

TEST_F(SetupTest, SilentUninstallRemovesWhatSetupInstalledAndKeepsTheRest) {
    ui::ProgramFolder folder;
    ASSERT_EQ(0u, InstallSilently(folder.path()));
    const std::wstring watch = ConfigureAsPractice(folder);
    ui::RunningApp running(folder.exe(), folder.path());
    ExpectStarted(running, watch);
    const Snapshot before = TakeSnapshot(folder.path(), kSetupOwnedFiles);
    ExpectPracticeFiles(before);

    // As an IT service does it: the entry's quiet uninstall string.
    const std::wstring quiet = EntryText(L"QuietUninstallString");
    ASSERT_FALSE(quiet.empty());
    EXPECT_EQ(0u, RunTree(quiet));

    EXPECT_TRUE(running.waitExit()) << "the uninstaller closes the running program";
    for (const std::wstring& name : kSetupOwnedFiles) EXPECT_FALSE(Exists(folder / name)) << ToUtf8(name);
    EXPECT_FALSE(Exists(StartMenuShortcut()));
    EXPECT_FALSE(Exists(StartupShortcut())) << "it would start a program that is gone";
    EXPECT_FALSE(EntryExists());
    EXPECT_EQ(L"", Differences(before, TakeSnapshot(folder.path())));
}

TEST_F(SetupTest, UninstallingOneCopyLeavesWhatBelongsToAnother) {
    test::TempDir base;
    const std::wstring first = base / L"Empfang";
    const std::wstring second = base / L"Labor";
    ASSERT_EQ(0u, InstallSilently(first));
    // The entry and the Start-menu shortcut now belong to the second copy.
    ASSERT_EQ(0u, InstallSilently(second));
    EnableProgramAutostart(second);
    const std::string startMenu = ReadBytes(StartMenuShortcut());
    const std::string startup = ReadBytes(StartupShortcut());

    EXPECT_EQ(0u, RunTree(Quoted(first + L"\\" + kUninstaller) + L" /S"));

    EXPECT_EQ(L"Temp", test::ListNames(first)) << "Temp stays, as the archive library's folder";
    EXPECT_TRUE(Exists(second + L"\\KELVOimport.exe"));
    EXPECT_EQ(second, EntryText(L"InstallLocation"));
    EXPECT_EQ(startMenu, ReadBytes(StartMenuShortcut()));
    EXPECT_EQ(startup, ReadBytes(StartupShortcut()));

    EXPECT_EQ(0u, RunTree(EntryText(L"QuietUninstallString")));
    EXPECT_EQ(L"Temp", test::ListNames(second));
    EXPECT_FALSE(EntryExists());
    EXPECT_FALSE(Exists(StartMenuShortcut()));
    EXPECT_FALSE(Exists(StartupShortcut()));
}

// --- The program folder's access list ----------------------------------------------

constexpr wchar_t kEveryone[] = L"S-1-1-0";
constexpr wchar_t kAdministrators[] = L"S-1-5-32-544";
constexpr wchar_t kRemoteDesktopUsers[] = L"S-1-5-32-555";
constexpr wchar_t kGroupsValue[] = L"Gruppen";

// The groups' SIDs as the uninstall entry records them.
std::wstring Joined(const std::vector<std::wstring>& sids) {
    std::wstring out;
    for (const std::wstring& sid : sids) out += (out.empty() ? L"" : L";") + sid;
    return out;
}

// The list the program folder must have: protected, full control for the
// installing user, Administrators and SYSTEM, Modify for each group, all
// inherited by files and subfolders.
std::wstring ExpectedSddl(const std::vector<std::wstring>& groups) {
    std::wstring sddl = L"D:P(A;OICI;FA;;;" + CurrentUserSid() + L")(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
    for (const std::wstring& group : groups) sddl += L"(A;OICI;0x1301bf;;;" + group + L")";
    return sddl;
}

// What this system reports for a folder that was given that list, made new
// with it or set on an existing folder: Windows reports the list itself. Wine
// keeps only what the folder's Unix mode bits can hold and reports a list made
// from them (SYSTEM, the owner, Everyone; never protected), so there the
// program folder is compared as far as Wine's picture of a list reaches:
// whether Everyone (the stand-in for every other account) may read or write.
AccessList AsReported(const std::wstring& sddl, bool newFolder) {
    test::TempDir scratch;
    const std::wstring folder = scratch / L"Referenz";
    if (newFolder) {
        MakeFolderWithAccessList(folder, sddl);
    } else {
        test::MakeDir(folder);
        WriteAccessList(folder, sddl);
    }
    return ReadAccessList(folder);
}

bool EveryoneMayWrite(const AccessList& list) {
    for (const AccessEntry& entry : list.entries)
        if (entry.sid == kEveryone && entry.type == ACCESS_ALLOWED_ACE_TYPE && (entry.rights & FILE_WRITE_DATA))
            return true;
    return false;
}

// A folder as Windows makes one under C:\, or as someone may have widened it
// since: every user may modify what is in it.
void LetEveryoneModify(const std::wstring& folder) {
    WriteAccessList(folder,
                    L"D:(A;OICI;0x1301bf;;;WD)(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FA;;;" + CurrentUserSid() + L")");
    ASSERT_TRUE(EveryoneMayWrite(ReadAccessList(folder))) << "the starting point";
}

// The program folder has the list setup gives it, with Modify for exactly
// these groups.
void ExpectProgramFolderList(const std::wstring& folder, const std::vector<std::wstring>& groups, bool newFolder) {
    EXPECT_EQ(AsReported(ExpectedSddl(groups), newFolder), ReadAccessList(folder));
}

// The program folder before setup runs.
enum class Before { missing, made, everyoneMayModify };

struct AccessCase {
    const char* what;
    // The option as an IT service writes it on the command line.
    std::function<std::wstring()> option;
    // The SIDs that get Modify.
    std::vector<std::wstring> groups;
    Before before;
};

void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.what; }

class SetupAccessTest : public SetupTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(SetupAccessTest, SilentInstallGivesTheFolderAListOfItsOwn) {
    test::TempDir base;
    const std::wstring folder = base / L"KELVO Import";
    if (GetParam().before != Before::missing) test::MakeDir(folder);
    if (GetParam().before == Before::everyoneMayModify) LetEveryoneModify(folder);

    ASSERT_EQ(0u, InstallSilently(folder, GetParam().option()));

    ExpectProgramFolderList(folder, GetParam().groups, GetParam().before == Before::missing);
    EXPECT_EQ(Joined(GetParam().groups), EntryText(kGroupsValue)) << "recorded for the next upgrade";
    EXPECT_TRUE(Exists(folder + L"\\KELVOimport.exe"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupAccessTest,
    ::testing::Values(AccessCase{"new folder, no group", [] { return std::wstring(); }, {}, Before::missing},
                      AccessCase{"folder everyone may modify, no group",
                                 [] { return std::wstring(); },
                                 {},
                                 Before::everyoneMayModify},
                      AccessCase{"group by its name, quoted for its blanks",
                                 [] { return L"/GRUPPE=\"" + AccountName(kRemoteDesktopUsers) + L"\""; },
                                 {kRemoteDesktopUsers},
                                 Before::everyoneMayModify},
                      AccessCase{"group by domain and name, the whole option quoted",
                                 [] { return L"\"/GRUPPE=" + AccountName(kRemoteDesktopUsers, true) + L"\""; },
                                 {kRemoteDesktopUsers},
                                 Before::missing},
                      AccessCase{"group by SID, lower case option",
                                 [] { return std::wstring(L"/gruppe=") + kEveryone; },
                                 {kEveryone},
                                 Before::made},
                      AccessCase{"Administrators have full control already",
                                 [] { return std::wstring(L"/GRUPPE=") + kAdministrators; },
                                 {},
                                 Before::everyoneMayModify}),
    test::CaseIndexName());

TEST_F(SetupTest, UpgradesApplyTheListAgainWithTheRecordedGroups) {
    test::TempDir base;
    const std::wstring folder = base / L"KELVO";
    ASSERT_EQ(0u, InstallSilently(folder));

    // Someone widened the list since: the upgrade takes it back.
    LetEveryoneModify(folder);
    ASSERT_EQ(0u, InstallSilently(folder));
    ExpectProgramFolderList(folder, {}, false);
    EXPECT_EQ(L"", EntryText(kGroupsValue));

    // A group given at an upgrade is added to those recorded before.
    ASSERT_EQ(0u, InstallSilently(folder, std::wstring(L"/GRUPPE=") + kEveryone));
    ASSERT_EQ(0u, InstallSilently(folder, L"\"/GRUPPE=" + AccountName(kRemoteDesktopUsers) + L"\""));
    ExpectProgramFolderList(folder, {kEveryone, kRemoteDesktopUsers}, false);
    EXPECT_EQ(Joined({kEveryone, kRemoteDesktopUsers}), EntryText(kGroupsValue));

    // An upgrade without the option keeps them, and so does one that names a recorded group again.
    ASSERT_EQ(0u, InstallSilently(folder));
    ExpectProgramFolderList(folder, {kEveryone, kRemoteDesktopUsers}, false);
    ASSERT_EQ(0u, InstallSilently(folder, std::wstring(L"/GRUPPE=") + kEveryone));
    ExpectProgramFolderList(folder, {kEveryone, kRemoteDesktopUsers}, false);
    EXPECT_EQ(Joined({kEveryone, kRemoteDesktopUsers}), EntryText(kGroupsValue));

    // The groups belong to their folder: a copy installed elsewhere gets none of them.
    const std::wstring other = base / L"Labor";
    ASSERT_EQ(0u, InstallSilently(other));
    ExpectProgramFolderList(other, {}, true);
    EXPECT_EQ(L"", EntryText(kGroupsValue));
}

// Groups setup refuses: unknown, or no group.
struct RefusedGroup {
    const char* what;
    std::function<std::wstring()> group;
};

void PrintTo(const RefusedGroup& refused, std::ostream* os) { *os << refused.what; }

class SetupRefusesGroupTest : public SetupTest, public ::testing::WithParamInterface<RefusedGroup> {};

TEST_P(SetupRefusesGroupTest, AndChangesNothing) {
    ui::ProgramFolder folder;
    ASSERT_EQ(0u, InstallSilently(folder.path(), std::wstring(L"/GRUPPE=") + kRemoteDesktopUsers));
    const std::wstring watch = ConfigureAsPractice(folder);
    LetEveryoneModify(folder.path());
    ui::RunningApp running(folder.exe(), folder.path());
    ExpectStarted(running, watch);
    const Snapshot before = TakeSnapshot(folder.path());
    const AccessList list = ReadAccessList(folder.path());
    const std::wstring option = L"\"/GRUPPE=" + GetParam().group() + L"\"";

    EXPECT_EQ(6u, InstallSilently(folder.path(), option)) << "the exit code that tells an IT service why";

    EXPECT_FALSE(running.waitExit(0)) << "the running program was not closed";
    EXPECT_EQ(L"", Differences(before, TakeSnapshot(folder.path())));
    EXPECT_EQ(list, ReadAccessList(folder.path()));
    EXPECT_EQ(kRemoteDesktopUsers, EntryText(kGroupsValue));
    EXPECT_EQ(folder.path(), EntryText(L"InstallLocation"));

    // Nor is a new folder made.
    test::TempDir base;
    const std::wstring fresh = base / L"KELVO";
    EXPECT_EQ(6u, InstallSilently(fresh, option));
    EXPECT_FALSE(Exists(fresh));
    EXPECT_EQ(folder.path(), EntryText(L"InstallLocation"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupRefusesGroupTest,
    ::testing::Values(RefusedGroup{"unknown name", [] { return std::wstring(L"Keine Gruppe dieses PCs"); }},
                      RefusedGroup{"a user, no group", [] { return AccountName(CurrentUserSid()); }},
                      RefusedGroup{"SID of no account", [] { return std::wstring(L"S-1-5-21-1-2-3-4444"); }},
                      RefusedGroup{"malformed SID", [] { return std::wstring(L"S-1-5-x"); }}),
    test::CaseIndexName());

}  // namespace
}  // namespace kelvo::setup_test
