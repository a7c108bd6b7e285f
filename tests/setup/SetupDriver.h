// Runs the setup program and its uninstaller under Wine and reads back what
// they left: files, shortcuts, the uninstall entry and running programs.
#pragma once

#include <windows.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/ScopedWin.h"
#include "tests/TestSupport.h"

namespace kelvo::setup_test {

inline constexpr wchar_t kAppName[] = L"KELVO Import App";
inline constexpr wchar_t kPublisher[] = L"KELVOimport-Projekt";
inline constexpr wchar_t kUninstaller[] = L"Deinstallieren.exe";
inline constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KELVOimport";
// What setup installs into the program folder, sorted as ListNames sorts.
inline const std::set<std::wstring> kInstalledFiles = {L"Deinstallieren.exe", L"KELVOimport.exe", L"LIESMICH.txt",
                                                       L"error.mp3"};
// What setup writes and removes there: those, and the report of the site check
// it runs after every install (KELVOimport.exe /pruefen).
inline const std::set<std::wstring> kSetupOwnedFiles = {L"Deinstallieren.exe", L"KELVOimport-Systempruefung.txt",
                                                        L"KELVOimport.exe", L"LIESMICH.txt", L"error.mp3"};

// The setup program under test (Windows path): the cache variable
// The setup program under test: this build's own, or the one KELVO_SETUP_EXE names.
std::wstring SetupExe();
// A file of the source tree, by its path relative to the tree's root.
std::wstring SourceFile(const std::string& relative);

// Whether this Wine can start a program: 0, or the error CreateProcess gives
// (a 32-bit program where the kernel runs no 32-bit code). The program is
// started suspended and ended at once.
DWORD StartError(const std::wstring& exe);
// Runs a command line and waits for the process (not for what it starts).
// Returns its exit code; throws when it cannot start or does not end in time.
DWORD Run(const std::wstring& commandLine, DWORD timeoutMs = test::kEventWaitMs);
// Runs a command line and waits until it and every process it started ended
// (the uninstaller hands over to a copy of itself in %TEMP%). Returns the exit
// code of the first process.
DWORD RunTree(const std::wstring& commandLine, DWORD timeoutMs = test::kEventWaitMs);
// setup /S <options> /D=<folder>
DWORD InstallSilently(const std::wstring& folder, const std::wstring& options = L"");

// A value of the uninstall entry: text (REG_SZ) or number (REG_DWORD); empty
// or -1 when missing. Whether the entry exists at all.
std::wstring EntryText(const wchar_t* name);
long long EntryNumber(const wchar_t* name);
bool EntryExists();
void DeleteEntry();

// A folder's access list as the system reports it: whether it is protected
// (nothing inherited from above) and its entries. Entries compare as a set.
struct AccessEntry {
    BYTE type = 0;   // ACCESS_ALLOWED_ACE_TYPE, ACCESS_DENIED_ACE_TYPE, ...
    BYTE flags = 0;  // inheritance
    DWORD rights = 0;
    std::wstring sid;  // "S-1-5-32-544"
    bool operator<(const AccessEntry& o) const;
    bool operator==(const AccessEntry& o) const;
};
struct AccessList {
    bool isProtected = false;
    std::set<AccessEntry> entries;
    std::wstring sddl;  // for messages only
    bool operator==(const AccessList& o) const { return isProtected == o.isProtected && entries == o.entries; }
};
void PrintTo(const AccessList& list, std::ostream* os);
AccessList ReadAccessList(const std::wstring& path);
// Gives an existing folder the access list of an SDDL text ("D:P(A;OICI;FA;;;SY)..."),
// or makes a new folder with it.
void WriteAccessList(const std::wstring& folder, const std::wstring& sddl);
void MakeFolderWithAccessList(const std::wstring& folder, const std::wstring& sddl);
// The SID of the account the tests run as: the one installing.
std::wstring CurrentUserSid();
// An account's name as this system calls it ("Remote Desktop Users" here,
// "Remotedesktopbenutzer" on a German Windows), with its domain when asked
// ("BUILTIN\Remote Desktop Users").
std::wstring AccountName(const std::wstring& sid, bool withDomain = false);

// The Start-menu shortcut setup creates.
std::wstring StartMenuShortcut();
// The program's own Startup shortcut for a program folder (without separator),
// made as the program makes it.
std::wstring StartupShortcut();
void EnableProgramAutostart(const std::wstring& folder);

// Every file and folder below a folder (relative path -> bytes, "<folder>" for
// folders), leaving out the given top-level names.
using Snapshot = std::map<std::wstring, std::string>;
Snapshot TakeSnapshot(const std::wstring& folder, const std::set<std::wstring>& leaveOut = {});

// A version-resource string of a file ("FileVersion", ...), empty when none.
std::wstring VersionString(const std::wstring& file, const wchar_t* key);
// The machine a Windows program is built for (IMAGE_FILE_MACHINE_...).
WORD Machine(const std::wstring& exe);
// The images of an .ico file, and the RT_ICON resources of a program.
std::set<std::string> IconFileImages(const std::wstring& ico);
std::set<std::string> IconResources(const std::wstring& exe);

// A KELVOimport running from exactly this executable: its main window and
// process id (null and 0 when none runs).
struct RunningCopy {
    HWND window = nullptr;
    DWORD pid = 0;
};
RunningCopy FindRunningCopy(const std::wstring& exe);
// Closes it as the operator's "Beenden" would; true when it ended.
bool CloseRunningCopy(const RunningCopy& copy);

}  // namespace kelvo::setup_test

namespace kelvo::setup_test {

// Setup or the uninstaller with its pages on screen, driven as a user would:
// started in a job (the uninstaller shows its pages from a copy of itself),
// its wizard window and message boxes found among the job's windows.
class Wizard {
public:
    explicit Wizard(const std::wstring& commandLine);
    ~Wizard();
    Wizard(const Wizard&) = delete;
    Wizard& operator=(const Wizard&) = delete;

    // The visible, enabled control of the wizard window with exactly this text
    // (an ampersand marks its access key), once there is one; null on timeout.
    // A button is found once it can be clicked (Weiter waits for the install).
    HWND waitControl(const std::wstring& text, DWORD timeoutMs = test::kEventWaitMs) const;
    // A control of the wizard window or its page by id (1 Weiter, 2 Abbrechen, 3 Zurück).
    HWND control(int id) const;
    // All texts on the wizard window and its page, one per line.
    std::wstring texts() const;
    // The visible message box, once there is one; null on timeout.
    HWND waitMessageBox(DWORD timeoutMs = test::kEventWaitMs) const;
    static void click(HWND button);
    // Clicks a button of the wizard until the wizard leaves the page (another
    // page shows, the button's text changes: Weiter, Installieren,
    // Fertigstellen ...) or a message box opens. False when nothing happens.
    bool press(HWND button) const;
    // Clicks the button that ends the wizard (Fertigstellen, Beenden) until
    // its window is gone; a click that comes as the button is being enabled
    // can go unheard. False when the window stays.
    bool finish(HWND button) const;
    static void setText(HWND control, const std::wstring& text);
    static bool checked(HWND button);
    // The screen into a PNG file given by its Unix path (ImageMagick's
    // import, as Xvfb shows it).
    static void screenshot(const std::string& unixFile);

    // Until every process of the job ended; false on timeout. A program that
    // setup started at the end belongs to the job too: waitExit waits only
    // for the process this wizard started.
    bool waitEnd(DWORD timeoutMs = test::kEventWaitMs) const;
    bool waitExit(DWORD timeoutMs = test::kEventWaitMs) const;
    DWORD exitCode() const;

private:
    std::vector<HWND> dialogs() const;
    HWND wizardWindow() const;
    // The page now shown: the wizard window's inner dialog.
    HWND page() const;

    ScopedHandle job_;
    ScopedHandle process_;
};

}  // namespace kelvo::setup_test
