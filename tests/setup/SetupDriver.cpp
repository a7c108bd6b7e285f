/*
 * Starts setup programs, operates their windows from outside and reads back what they leave
 * behind: files, access lists, registry values, shortcuts, version texts and icons. A Wizard keeps
 * the started process and its children in one job object. Its windows are found through that job,
 * clicks are posted to them, and their effect is polled for until a timeout. A job that still has
 * processes when the Wizard goes is terminated. Many helpers throw when a step fails, while
 * lookups tend to report a missing item as an empty or null result.
 */
#include "tests/setup/SetupDriver.h"

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <stdexcept>
#include <tuple>
#include <vector>

#include "app/WindowTexts.h"
#include "app/version.h"
#include "platform/Paths.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"
#include "support/Autostart.h"
#include "tests/TestSupport.h"
#include "tests/app/ui/AppDriver.h"

namespace kelvo::setup_test {

namespace {

// A result that does not fit is reported as the size needed, which is at least the buffer size.
// Then, as on failure (0), the path comes back as it was given.
std::wstring FullPath(const std::wstring& path) {
    wchar_t buffer[MAX_PATH * 2] = {};
    const DWORD len = ::GetFullPathNameW(path.c_str(), MAX_PATH * 2, buffer, nullptr);
    return len > 0 && len < MAX_PATH * 2 ? std::wstring(buffer, len) : path;
}

// Evens out relative parts, slashes and letter case, but works on the text alone: a short 8.3 name
// and the long name of one file still count as different.
bool SamePath(const std::wstring& a, const std::wstring& b) { return UpperCase(FullPath(a)) == UpperCase(FullPath(b)); }

struct StartedProcess {
    ScopedHandle process;
    ScopedHandle thread;
};

// No program name is passed separately, so Windows takes it from the start of the command line: a
// path with blanks has to be quoted by the caller.
StartedProcess Start(const std::wstring& commandLine, DWORD flags) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it gets a copy of its own that can be
    // changed.
    std::wstring line = commandLine;
    if (!::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, flags, nullptr, nullptr, &si, &pi))
        throw std::runtime_error("cannot start " + ToUtf8(commandLine) + " (error " + std::to_string(::GetLastError()) +
                                 ")");
    StartedProcess started;
    started.process.reset(pi.hProcess);
    started.thread.reset(pi.hThread);
    return started;
}

// Gives STILL_ACTIVE (259) for a process that is still running and also when the query fails, so
// wait for the end before relying on the value.
DWORD ExitCodeOf(HANDLE process) {
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(process, &code);
    return code;
}

// The key is empty when the entry cannot be opened. EntryText, EntryNumber and EntryExists turn
// that into an empty text, -1 and false.
ScopedRegKey OpenEntry() {
    ScopedRegKey key;
    ::RegOpenKeyExW(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_QUERY_VALUE, key.receive());
    return key;
}

// Calls itself for each subfolder, with relative growing to match. A folder that cannot be listed
// adds nothing below it and raises no error.
void Collect(const std::wstring& folder, const std::wstring& relative, const std::set<std::wstring>& leaveOut,
             Snapshot& out) {
    WIN32_FIND_DATAW fd;
    ScopedFind find(::FindFirstFileW((folder + L"\\*").c_str(), &fd));
    if (!find) return;
    do {
        const std::wstring name = fd.cFileName;
        // Names are left out at the top level alone, where relative is still empty: leaving out
        // "Logs" skips that entry but keeps "Sub\Logs". The set compares letter case too.
        if (name == L"." || name == L".." || (relative.empty() && leaveOut.count(name))) continue;
        const std::wstring path = folder + L"\\" + name;
        const std::wstring rel = relative.empty() ? name : relative + L"\\" + name;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Gives the folder an entry of its own, so that an empty folder left behind shows up
            // in the snapshot.
            out[rel] = "<folder>";
            Collect(path, rel, leaveOut, out);
        } else {
            out[rel] = test::ReadBytes(path);
        }
    } while (::FindNextFileW(find.get(), &fd));
}

// param carries the set that IconResources passes in. The bytes are copied because they lie in the
// loaded module, and equal images merge into one. Returning TRUE keeps the enumeration going even
// when one image could not be read.
BOOL CALLBACK CollectIcon(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
    auto* images = reinterpret_cast<std::set<std::string>*>(param);
    if (const HRSRC res = ::FindResourceW(module, name, type)) {
        const HGLOBAL data = ::LoadResource(module, res);
        const auto* bytes = static_cast<const char*>(::LockResource(data));
        if (bytes) images->insert(std::string(bytes, ::SizeofResource(module, res)));
    }
    return TRUE;
}

}  // namespace

std::wstring SetupExe() { return test::DosPath(KELVO_SETUP_EXE); }

std::wstring SourceFile(const std::string& relative) { return test::DosPath(KELVO_SOURCE_DIR "/" + relative); }

// Tells whether Windows would start the program at all, without running its code: it is created
// suspended and ended at once. The result is 0 or the error of the failed start. Waiting for the
// end lets go of the file before the caller goes on.
DWORD StartError(const std::wstring& exe) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring line = L"\"" + exe + L"\"";
    if (!::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi))
        return ::GetLastError();
    ::TerminateProcess(pi.hProcess, 0);
    ::WaitForSingleObject(pi.hProcess, test::kEventWaitMs);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return 0;
}

// Waits for the started process alone, not for children it leaves running. After a timeout it
// throws and does not end the process; RunTree covers both.
DWORD Run(const std::wstring& commandLine, DWORD timeoutMs) {
    const StartedProcess p = Start(commandLine, 0);
    if (::WaitForSingleObject(p.process.get(), timeoutMs) != WAIT_OBJECT_0)
        throw std::runtime_error("did not end: " + ToUtf8(commandLine));
    return ExitCodeOf(p.process.get());
}

// Waits until the whole job is empty, then returns the exit code of the first process. On a
// timeout the exception destroys the Wizard, whose destructor ends whatever is left.
DWORD RunTree(const std::wstring& commandLine, DWORD timeoutMs) {
    const Wizard run(commandLine);
    if (!run.waitEnd(timeoutMs)) throw std::runtime_error("did not end: " + ToUtf8(commandLine));
    return run.exitCode();
}

// With no options and the folder C:\A B, the command line is the quoted setup path followed by /S
// /D=C:\A B.
DWORD InstallSilently(const std::wstring& folder, const std::wstring& options) {
    // /D= comes last and unquoted, blanks and all.
    return Run(L"\"" + SetupExe() + L"\" /S " + (options.empty() ? L"" : options + L" ") + L"/D=" + folder);
}

bool AccessEntry::operator<(const AccessEntry& o) const {
    return std::tie(sid, type, flags, rights) < std::tie(o.sid, o.type, o.flags, o.rights);
}

// Compares the same four fields as operator<, so that a set and a direct comparison agree on which
// entries are equal.
bool AccessEntry::operator==(const AccessEntry& o) const {
    return std::tie(sid, type, flags, rights) == std::tie(o.sid, o.type, o.flags, o.rights);
}

// Shows the list as SDDL in a failed check. The text is empty if ReadAccessList could not convert
// it.
void PrintTo(const AccessList& list, std::ostream* os) { *os << ToUtf8(list.sddl); }

namespace {

std::wstring SidText(PSID sid) {
    ScopedLocal text;
    if (!::ConvertSidToStringSidW(sid, reinterpret_cast<wchar_t**>(text.receive())))
        throw std::runtime_error("cannot write a SID as text");
    return static_cast<const wchar_t*>(text.get());
}

// The security descriptor of an SDDL text, with its list and whether that is protected.
struct Descriptor {
    ScopedLocal memory;
    // Points into the block held by memory: it must not be freed by itself or used once that block
    // is gone.
    ACL* dacl = nullptr;
    bool isProtected = false;
};

// A text without a "D:" part yields a descriptor without a list and is refused as well.
// "D:P(A;;FA;;;BA)" sets isProtected, "D:(A;;FA;;;BA)" does not.
Descriptor FromSddl(const std::wstring& sddl) {
    Descriptor d;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, d.memory.receive(),
                                                                nullptr) ||
        !::GetSecurityDescriptorDacl(d.memory.get(), &present, &d.dacl, &defaulted) || !present ||
        !::GetSecurityDescriptorControl(d.memory.get(), &control, &revision))
        throw std::runtime_error("not an access list: " + ToUtf8(sddl));
    d.isProtected = (control & SE_DACL_PROTECTED) != 0;
    return d;
}

}  // namespace

AccessList ReadAccessList(const std::wstring& path) {
    ScopedLocal descriptor;
    // Set to a place inside descriptor, so descriptor has to outlive the loop below.
    ACL* dacl = nullptr;
    if (const DWORD error = ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                                    nullptr, &dacl, nullptr, descriptor.receive()))
        throw std::runtime_error("cannot read the access list of " + ToUtf8(path) + " (error " + std::to_string(error) +
                                 ")");
    AccessList list;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor.get(), &control, &revision);
    list.isProtected = (control & SE_DACL_PROTECTED) != 0;
    // A null list has no count to read, so dacl is tested first; entries then stays empty. As
    // entries are put into a set, their order in the list is lost and equal ones merge.
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) throw std::runtime_error("cannot read an access entry");
        // Allowed and denied entries share this layout.
        const auto* entry = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        // SidStart is merely the first part of the SID, which runs on past the end of the struct.
        // Hence its address is passed on, not its value.
        list.entries.insert({entry->Header.AceType, entry->Header.AceFlags, entry->Mask,
                             SidText(const_cast<DWORD*>(&entry->SidStart))});
    }
    ScopedLocal sddl;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.get(), SDDL_REVISION_1,
                                                               DACL_SECURITY_INFORMATION,
                                                               reinterpret_cast<wchar_t**>(sddl.receive()), nullptr))
        list.sddl = static_cast<const wchar_t*>(sddl.get());
    return list;
}

void WriteAccessList(const std::wstring& folder, const std::wstring& sddl) {
    const Descriptor d = FromSddl(sddl);
    // The call below gets the bare list, without the control bits of the descriptor. Whether the
    // folder goes on inheriting from its parent must therefore be said by one of these two flags.
    const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION |
                                      (d.isProtected ? PROTECTED_DACL_SECURITY_INFORMATION
                                                     : UNPROTECTED_DACL_SECURITY_INFORMATION);
    if (const DWORD error = ::SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT, what, nullptr,
                                                    nullptr, d.dacl, nullptr))
        throw std::runtime_error("cannot set the access list of " + ToUtf8(folder) + " (error " +
                                 std::to_string(error) + ")");
}

// The list is given with the creation itself, so the folder does not exist for a moment with an
// inherited one. A folder that is already there makes this throw.
void MakeFolderWithAccessList(const std::wstring& folder, const std::wstring& sddl) {
    const Descriptor d = FromSddl(sddl);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, d.memory.get(), FALSE};
    if (!::CreateDirectoryW(folder.c_str(), &attributes))
        throw std::runtime_error("cannot make " + ToUtf8(folder) + " (error " + std::to_string(::GetLastError()) + ")");
}

std::wstring CurrentUserSid() {
    ScopedHandle token;
    DWORD size = 0;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.receive()))
        throw std::runtime_error("cannot open the process token");
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    // The call above has no buffer and just reports the size. That size covers the SID too, which
    // lies in the same buffer behind the TOKEN_USER, so the buffer must live until SidText has
    // read it.
    std::vector<BYTE> buffer(size);
    if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
        throw std::runtime_error("cannot read the process token's user");
    return SidText(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid);
}

// On an English system S-1-5-32-544 gives "BUILTIN\Administrators" with the domain and
// "Administrators" without. The names depend on the system language, the SID does not.
std::wstring AccountName(const std::wstring& sidText, bool withDomain) {
    ScopedLocal sid;
    wchar_t name[256] = {};
    wchar_t domain[256] = {};
    DWORD nameSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use = SidTypeUnknown;
    if (!::ConvertStringSidToSidW(sidText.c_str(), sid.receive()) ||
        !::LookupAccountSidW(nullptr, sid.get(), name, &nameSize, domain, &domainSize, &use))
        throw std::runtime_error("no account " + ToUtf8(sidText));
    return withDomain && domain[0] ? std::wstring(domain) + L"\\" + name : std::wstring(name);
}

std::wstring EntryText(const wchar_t* name) {
    const ScopedRegKey key = OpenEntry();
    if (!key) return {};
    wchar_t buffer[1024] = {};
    // One character is held back. As the buffer starts zeroed, a value stored without its NUL
    // still ends properly. A value that does not fit fails the query and gives an empty text, just
    // like a missing one or one of another type.
    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return std::wstring(buffer);
}

// The wider return type keeps -1 apart from every stored value: 0xFFFFFFFF comes back as
// 4294967295.
long long EntryNumber(const wchar_t* name) {
    const ScopedRegKey key = OpenEntry();
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    if (!key ||
        ::RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return -1;
    return value;
}

bool EntryExists() { return static_cast<bool>(OpenEntry()); }

// The result is ignored, so calling it without an entry does no harm. RegDeleteKeyW does not
// remove a key that has subkeys.
void DeleteEntry() { ::RegDeleteKeyW(HKEY_CURRENT_USER, kUninstallKey); }

std::wstring StartMenuShortcut() { return GetShellFolder(CSIDL_PROGRAMS) + L"\\" + kAppName + L".lnk"; }

std::wstring StartupShortcut() { return ShortcutPathFor(kExecutableName); }

void EnableProgramAutostart(const std::wstring& folder) {
    // The program passes its folder with the separator it ends with.
    EnableAutostart(folder + L"\\");
    if (!test::Exists(StartupShortcut())) throw std::runtime_error("no Startup shortcut");
}

// Keys are relative to folder, so snapshots of two different folders, or of one folder before and
// after a step, can be compared directly.
Snapshot TakeSnapshot(const std::wstring& folder, const std::set<std::wstring>& leaveOut) {
    Snapshot out;
    Collect(folder, L"", leaveOut, out);
    return out;
}

// Asks for the size, loads the version block, and looks key up under the first language listed in
// it. A file without version data, languages or that key gives an empty text.
std::wstring VersionString(const std::wstring& file, const wchar_t* key) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<BYTE> data(size);
    if (!::GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return {};
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    UINT len = 0;
    if (!::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &len) ||
        len < sizeof(Translation))
        return {};
    wchar_t path[128];
    // Language 0x0407 with code page 0x04b0 and the key ProductName makes
    // \StringFileInfo\040704b0\ProductName. The hex digits must be padded to four each.
    swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translations[0].language, translations[0].codePage, key);
    wchar_t* value = nullptr;
    if (!::VerQueryValueW(data.data(), path, reinterpret_cast<void**>(&value), &len) || !value) return {};
    return value;
}

// The DWORD at 0x3C gives the place of the PE signature; the machine type is the WORD after its
// four bytes. With the signature at 0x80, it is read at 0x84 and the file needs 0x86 bytes. A file
// too short for that gives 0.
WORD Machine(const std::wstring& exe) {
    const std::string bytes = test::ReadBytes(exe);
    if (bytes.size() < 0x40) return 0;
    const DWORD peOffset = *reinterpret_cast<const DWORD*>(bytes.data() + 0x3C);
    if (bytes.size() < peOffset + 6) return 0;
    return *reinterpret_cast<const WORD*>(bytes.data() + peOffset + 4);
}

// An icon file starts with 6 bytes, the image count at offset 4, followed by 16 bytes per image
// with its size at 8 and its offset at 12. The second entry thus starts at 22. The result is a set
// of raw images that can be compared with that of IconResources.
std::set<std::string> IconFileImages(const std::wstring& ico) {
    const std::string bytes = test::ReadBytes(ico);
    std::set<std::string> images;
    const WORD count = *reinterpret_cast<const WORD*>(bytes.data() + 4);
    for (WORD i = 0; i < count; ++i) {
        const char* entry = bytes.data() + 6 + 16 * i;
        const DWORD size = *reinterpret_cast<const DWORD*>(entry + 8);
        const DWORD offset = *reinterpret_cast<const DWORD*>(entry + 12);
        images.insert(bytes.substr(offset, size));
    }
    return images;
}

std::set<std::string> IconResources(const std::wstring& exe) {
    std::set<std::string> images;
    // Loaded as data, the program does not run any code and may be built for another processor
    // type.
    ScopedModule module(
        ::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    if (!module) throw std::runtime_error("cannot read the resources of " + ToUtf8(exe));
    ::EnumResourceNamesW(module.get(), RT_ICON, CollectIcon, reinterpret_cast<LONG_PTR>(&images));
    return images;
}

// Goes through every top-level window of the main window class, as copies from other folders may
// be running too, and picks the one whose process image is exe. Processes that cannot be opened
// are passed over; without a match the result is empty.
RunningCopy FindRunningCopy(const std::wstring& exe) {
    for (HWND hwnd = ::FindWindowExW(nullptr, nullptr, kMainWindowClass, nullptr); hwnd;
         hwnd = ::FindWindowExW(nullptr, hwnd, kMainWindowClass, nullptr)) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(hwnd, &pid);
        ScopedHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
        if (!process) continue;
        wchar_t image[MAX_PATH * 2] = {};
        DWORD size = MAX_PATH * 2;
        if (::QueryFullProcessImageNameW(process.get(), 0, image, &size) && SamePath(image, exe)) return {hwnd, pid};
    }
    return {};
}

bool CloseRunningCopy(const RunningCopy& copy) {
    // Opened before the close request: the handle stays with this very process, even if its id is
    // given to another one after it ends. If it cannot be opened, the copy counts as closed.
    ScopedHandle process(::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, copy.pid));
    if (!process) return true;
    ::PostMessageW(copy.window, WM_CLOSE, 0, 0);
    if (::WaitForSingleObject(process.get(), test::kEventWaitMs) == WAIT_OBJECT_0) return true;
    ::TerminateProcess(process.get(), 1);
    // false tells the caller that the program did not close on request and had to be terminated.
    return false;
}

}  // namespace kelvo::setup_test

namespace kelvo::setup_test {

namespace {

// How long a click may take to show before it is given once more (the wizard
// missed it while busy): long enough that a loaded machine shows a click it
// took, so that a second click never skips a page.
constexpr DWORD kClickTakesEffectMs = 10000;

struct ChildSearch {
    std::vector<HWND> found;
};

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM lp) {
    reinterpret_cast<ChildSearch*>(lp)->found.push_back(hwnd);
    return TRUE;
}

// The system walks down into children of children, so controls on the wizard's inner page are
// included.
std::vector<HWND> Descendants(HWND parent) {
    ChildSearch search;
    ::EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring ClassOf(HWND hwnd) {
    wchar_t cls[64] = {};
    ::GetClassNameW(hwnd, cls, 64);
    return cls;
}

struct JobWindows {
    HANDLE job;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectJobDialog(HWND hwnd, LPARAM lp) {
    auto* data = reinterpret_cast<JobWindows*>(lp);
    // "#32770" is the window class of system dialogs. TRUE here means "go on with the next
    // window", not that this one matched.
    if (!::IsWindowVisible(hwnd) || ClassOf(hwnd) != L"#32770") return TRUE;
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    // Wine's IsProcessInJob asks for full query rights.
    ScopedHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid));
    BOOL inJob = FALSE;
    if (process && ::IsProcessInJob(process.get(), data->job, &inJob) && inJob) data->found.push_back(hwnd);
    return TRUE;
}

// Decides by a direct child with the id 0xFFFF. wizardWindow and waitMessageBox divide the job's
// dialogs by this test, so a setup window with such a child would be taken for a message box.
bool IsMessageBox(HWND dialog) { return ::GetDlgItem(dialog, 0xFFFF) != nullptr; }

}  // namespace

Wizard::Wizard(const std::wstring& commandLine) : job_(::CreateJobObjectW(nullptr, nullptr)) {
    if (!job_) throw std::runtime_error("cannot create a job");
    // Suspended until it is in the job: children started afterwards join the job by themselves,
    // while one started earlier would be missed by dialogs and waitEnd.
    StartedProcess p = Start(commandLine, CREATE_SUSPENDED);
    // The destructor does not run when a constructor throws, so the suspended process has to be
    // ended here.
    if (!::AssignProcessToJobObject(job_.get(), p.process.get())) {
        ::TerminateProcess(p.process.get(), 1);
        throw std::runtime_error("cannot put the process into a job");
    }
    ::ResumeThread(p.thread.get());
    process_ = std::move(p.process);
}

// Closing the job handle would not end the processes, so they are terminated explicitly. The
// second wait gives them time to go and release their files before the test cleans up.
Wizard::~Wizard() {
    if (!waitEnd(0)) {
        ::TerminateJobObject(job_.get(), 1);
        waitEnd(test::kEventWaitMs);
    }
}

std::vector<HWND> Wizard::dialogs() const {
    JobWindows data{job_.get(), {}};
    ::EnumWindows(CollectJobDialog, reinterpret_cast<LPARAM>(&data));
    return data.found;
}

HWND Wizard::wizardWindow() const {
    for (HWND dialog : dialogs())
        if (!IsMessageBox(dialog)) return dialog;
    return nullptr;
}

// Searches the wizard afresh on each try, since windows come and go as pages change. The control
// must be visible, enabled and carry exactly this text; a timeout gives nullptr.
HWND Wizard::waitControl(const std::wstring& text, DWORD timeoutMs) const {
    HWND found = nullptr;
    ui::WaitFor(
        [&] {
            const HWND wizard = wizardWindow();
            if (!wizard) return false;
            for (HWND child : Descendants(wizard)) {
                if (::IsWindowVisible(child) && ::IsWindowEnabled(child) && ui::WindowText(child) == text) {
                    found = child;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

// A direct child of the wizard is taken even when hidden. Controls deeper down must be visible, so
// that one on a hidden page with the same id is not picked.
HWND Wizard::control(int id) const {
    const HWND wizard = wizardWindow();
    if (!wizard) return nullptr;
    if (const HWND direct = ::GetDlgItem(wizard, id)) return direct;
    for (HWND child : Descendants(wizard))
        if (::GetDlgCtrlID(child) == id && ::IsWindowVisible(child)) return child;
    return nullptr;
}

std::wstring Wizard::texts() const {
    std::wstring out;
    if (const HWND wizard = wizardWindow())
        for (HWND child : Descendants(wizard))
            if (::IsWindowVisible(child)) out += ui::WindowText(child) + L"\n";
    return out;
}

HWND Wizard::waitMessageBox(DWORD timeoutMs) const {
    HWND box = nullptr;
    ui::WaitFor(
        [&] {
            for (HWND dialog : dialogs())
                if (IsMessageBox(dialog)) box = dialog;
            return box != nullptr;
        },
        timeoutMs);
    return box;
}

// Posted, not sent: a click that opens a modal box would otherwise hold up the caller until that
// box is closed.
void Wizard::click(HWND button) {
    if (!button) throw std::runtime_error("no such button");
    ::PostMessageW(button, BM_CLICK, 0, 0);
}

// The page is a dialog of its own inside the wizard window. There may be none for a moment, and
// then the result is nullptr.
HWND Wizard::page() const {
    const HWND wizard = wizardWindow();
    return wizard ? ::FindWindowExW(wizard, nullptr, L"#32770", nullptr) : nullptr;
}

// Clicks until something visibly changes: the button goes or gets another text, the page is
// replaced, or a message box of the job is open. Ten tries of 10 seconds make it give up after
// about 100 seconds with false. A box that was open beforehand counts as a change at once.
bool Wizard::press(HWND button) const {
    if (!button) throw std::runtime_error("no such button");
    const std::wstring before = ui::WindowText(button);
    const HWND pageBefore = page();
    for (int attempt = 0; attempt < 10; ++attempt) {
        click(button);
        const bool left = ui::WaitFor(
            [&] {
                if (!::IsWindow(button) || ui::WindowText(button) != before) return true;
                // Two pages in a row may both say Weiter: each page is a window of its own.
                if (!::IsWindow(pageBefore) || page() != pageBefore) return true;
                for (HWND dialog : dialogs())
                    if (IsMessageBox(dialog)) return true;
                return false;
            },
            kClickTakesEffectMs);
        if (left) return true;
    }
    return false;
}

// For the click that closes the wizard: success is that no wizard window is left. The process may
// still be running then, which waitExit and waitEnd check.
bool Wizard::finish(HWND button) const {
    for (int attempt = 0; attempt < 10; ++attempt) {
        click(button);
        if (ui::WaitFor([this] { return wizardWindow() == nullptr; }, kClickTakesEffectMs)) return true;
    }
    return false;
}

void Wizard::setText(HWND control, const std::wstring& text) {
    DWORD_PTR ignored = 0;
    // The system carries the text of WM_SETTEXT over to the other process. The timeout keeps a
    // hung wizard from blocking the test.
    if (!control || !::SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL,
                                           test::kEventWaitMs, &ignored))
        throw std::runtime_error("cannot set the text of a control");
}

// state stays 0 if the button does not answer in time, which reads as not checked.
bool Wizard::checked(HWND button) {
    DWORD_PTR state = 0;
    ::SendMessageTimeoutW(button, BM_GETCHECK, 0, 0, SMTO_NORMAL, test::kEventWaitMs, &state);
    return state == BST_CHECKED;
}

void Wizard::screenshot(const std::string& unixFile) {
    // Let the page finish painting.
    ::Sleep(500);
    // An older file of this name is deleted before the program starts; its steady size would pass
    // for a finished picture.
    const std::wstring file = test::DosPath(unixFile);
    ::DeleteFileW(file.c_str());
    // Wine starts a Unix program but cannot wait for it: its file tells when it is done.
    // Through env, so that ImageMagick 7 finds itself called "import" (Wine
    // would hand it the Windows path as its name).
    Start(L"Z:\\usr\\bin\\env import -window root \"" + FromUtf8(unixFile) + L"\"", 0);
    // The picture is done when two looks in a row, 200 ms or more apart, find the same size above
    // 0. Sizes of 0, 4096, 9000 and 9000 end the wait at the fourth look. Starting at -1 keeps the
    // first look from matching.
    long long last = -1;
    const bool written = ui::WaitFor([&] {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return false;
        const long long size = (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        const bool done = size > 0 && size == last;
        last = size;
        ::Sleep(200);
        return done;
    });
    if (!written) throw std::runtime_error("no screenshot " + unixFile);
}

// True once no process of the job is active, children included. A failed query counts as still
// running.
bool Wizard::waitEnd(DWORD timeoutMs) const {
    return ui::WaitFor(
        [&] {
            JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
            return ::QueryInformationJobObject(job_.get(), JobObjectBasicAccountingInformation, &info, sizeof info,
                                               nullptr) &&
                   info.ActiveProcesses == 0;
        },
        timeoutMs);
}

// Looks at the first process alone: one that starts a child and then ends satisfies this, but not
// yet waitEnd.
bool Wizard::waitExit(DWORD timeoutMs) const {
    return ::WaitForSingleObject(process_.get(), timeoutMs) == WAIT_OBJECT_0;
}

// Belongs to the first process, whatever its children return, and means something once waitExit or
// waitEnd has succeeded.
DWORD Wizard::exitCode() const { return ExitCodeOf(process_.get()); }

}  // namespace kelvo::setup_test
