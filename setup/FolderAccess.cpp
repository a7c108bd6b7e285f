// FolderAccess.exe: gives the program folder an access list of its own. The
// setup carries it, runs it from its plug-in folder with nsExec and passes its
// exit code on (KELVOimport.nsi).
//
//   FolderAccess resolve <groups>
//       <groups> as a person typed them: names ("PRAXIS\KELVO-Benutzer",
//       "Remotedesktopbenutzer") or SIDs ("S-1-5-32-555"), each a group this
//       PC knows. Prints their SIDs.
//   FolderAccess protect <folder> <SIDs>
//       Gives the folder its list (a missing folder is made with it; its parent
//       must exist), Modify for the groups of <SIDs> (as resolve
//       printed them, or as recorded at an earlier install: taken as they are,
//       so that a recorded domain group keeps its right while no domain
//       controller answers). Prints the SIDs that got Modify.
//
// Lists are ";"-separated (no account name holds one) and may be empty; what
// is printed names each SID once, in the order given.
//
// Why: a folder made under C:\ inherits the drive root's list, which lets every
// authenticated user modify what is put into it. Any other account of the PC
// could then replace the program or the archive library that run at the next
// logon, or the handoff document between the program's write and the library's
// read. The list set here is protected (nothing is inherited from above) and
// holds exactly: full control for the installing user, Administrators and
// SYSTEM; Modify for each group (on a terminal server the users who run the
// program from this folder write its settings, log, journal, handoff document
// and Temp there); every entry inherited by files and subfolders.
//
// Exit codes, the setup's own: 0 done; 6 a group is unknown, no group, or no
// SID (printed; nothing was changed); 7 the list could not be set (the Windows
// error number is printed); 2 wrong use. Printed text is ASCII: nsExec reads
// it in the ANSI code page.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/ScopedWin.h"

namespace {

using kelvo::ScopedHandle;
using kelvo::ScopedLocal;

constexpr int kDone = 0;
constexpr int kUsage = 2;
constexpr int kUnknownGroup = 6;
constexpr int kNotSet = 7;

// Read, write, run and delete; neither the list itself nor the owner.
constexpr DWORD kModify = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
constexpr BYTE kToFilesAndSubfolders = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

using Sid = std::vector<BYTE>;

struct Failure {
    int exitCode;
    std::string text;
};

Failure SystemFailure() { return {kNotSet, std::to_string(::GetLastError())}; }

std::string Ascii(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

Sid CopyOf(PSID sid) {
    const auto* bytes = static_cast<const BYTE*>(sid);
    return Sid(bytes, bytes + ::GetLengthSid(sid));
}

Sid WellKnown(WELL_KNOWN_SID_TYPE type) {
    Sid sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    if (!::CreateWellKnownSid(type, nullptr, sid.data(), &size)) throw SystemFailure();
    sid.resize(size);
    return sid;
}

// The account this process runs as: the one installing.
Sid InstallingUser() {
    ScopedHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.receive())) throw SystemFailure();
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) throw SystemFailure();
    return CopyOf(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid);
}

bool LooksLikeSid(const std::wstring& text) {
    return text.size() > 2 && (text[0] == L'S' || text[0] == L's') && text[1] == L'-';
}

std::optional<Sid> ParseSid(const std::wstring& text) {
    ScopedLocal sid;
    if (!LooksLikeSid(text) || !::ConvertStringSidToSidW(text.c_str(), sid.receive())) return std::nullopt;
    return CopyOf(sid.get());
}

std::string SidText(const Sid& sid) {
    ScopedLocal text;
    if (!::ConvertSidToStringSidW(const_cast<BYTE*>(sid.data()), reinterpret_cast<wchar_t**>(text.receive())))
        throw SystemFailure();
    return Ascii(static_cast<const wchar_t*>(text.get()));
}

bool IsGroup(SID_NAME_USE use) { return use == SidTypeGroup || use == SidTypeWellKnownGroup || use == SidTypeAlias; }

// The SID of a group given by name or as "S-1-...", when this PC knows it as a group.
std::optional<Sid> FindGroup(const std::wstring& text) {
    SID_NAME_USE use = SidTypeUnknown;
    DWORD domainSize = 0;
    std::optional<Sid> sid = ParseSid(text);
    if (sid) {
        DWORD nameSize = 0;
        ::LookupAccountSidW(nullptr, sid->data(), nullptr, &nameSize, nullptr, &domainSize, &use);
        if (nameSize == 0) return std::nullopt;
        std::vector<wchar_t> name(nameSize + 1);
        std::vector<wchar_t> domain(domainSize + 1);
        if (!::LookupAccountSidW(nullptr, sid->data(), name.data(), &nameSize, domain.data(), &domainSize, &use))
            return std::nullopt;
    } else {
        DWORD sidSize = 0;
        ::LookupAccountNameW(nullptr, text.c_str(), nullptr, &sidSize, nullptr, &domainSize, &use);
        if (sidSize == 0) return std::nullopt;
        sid.emplace(sidSize);
        std::vector<wchar_t> domain(domainSize + 1);
        if (!::LookupAccountNameW(nullptr, text.c_str(), sid->data(), &sidSize, domain.data(), &domainSize, &use))
            return std::nullopt;
    }
    if (!sid || !IsGroup(use)) return std::nullopt;
    return sid;
}

// The ";"-separated list's items, blanks around each dropped, empty ones left out.
std::vector<std::wstring> Items(const std::wstring& list) {
    std::vector<std::wstring> items;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(L';', start);
        if (end == std::wstring::npos) end = list.size();
        const size_t first = list.find_first_not_of(L' ', start);
        if (first != std::wstring::npos && first < end) {
            const size_t last = list.find_last_not_of(L' ', end - 1);
            items.push_back(list.substr(first, last - first + 1));
        }
        start = end + 1;
    }
    return items;
}

// Each once, in the order given.
void AddOnce(std::vector<Sid>& sids, Sid sid) {
    for (const Sid& earlier : sids)
        if (earlier == sid) return;
    sids.push_back(std::move(sid));
}

void Print(const std::vector<Sid>& sids) {
    std::string out;
    for (const Sid& sid : sids) out += (out.empty() ? "" : ";") + SidText(sid);
    std::fputs(out.c_str(), stdout);
}

int Resolve(const std::wstring& list) {
    std::vector<Sid> groups;
    for (const std::wstring& item : Items(list)) {
        std::optional<Sid> sid = FindGroup(item);
        if (!sid) throw Failure{kUnknownGroup, Ascii(item)};
        AddOnce(groups, std::move(*sid));
    }
    Print(groups);
    return kDone;
}

struct Entry {
    Sid sid;
    DWORD rights;
};

std::vector<BYTE> AccessList(const std::vector<Entry>& entries) {
    DWORD size = sizeof(ACL);
    for (const Entry& entry : entries)
        size += static_cast<DWORD>(sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + entry.sid.size());
    std::vector<BYTE> acl(size);
    if (!::InitializeAcl(reinterpret_cast<ACL*>(acl.data()), size, ACL_REVISION)) throw SystemFailure();
    for (const Entry& entry : entries)
        if (!::AddAccessAllowedAceEx(reinterpret_cast<ACL*>(acl.data()), ACL_REVISION, kToFilesAndSubfolders,
                                     entry.rights, const_cast<BYTE*>(entry.sid.data())))
            throw SystemFailure();
    return acl;
}

int Protect(const std::wstring& folder, const std::wstring& list) {
    std::vector<Entry> entries = {{InstallingUser(), FILE_ALL_ACCESS},
                                  {WellKnown(WinBuiltinAdministratorsSid), FILE_ALL_ACCESS},
                                  {WellKnown(WinLocalSystemSid), FILE_ALL_ACCESS}};
    std::vector<Sid> groups;
    for (const std::wstring& item : Items(list)) {
        std::optional<Sid> sid = ParseSid(item);
        if (!sid) throw Failure{kUnknownGroup, Ascii(item)};
        bool hasFullControl = false;
        for (const Entry& entry : entries) hasFullControl = hasFullControl || entry.sid == *sid;
        if (!hasFullControl) AddOnce(groups, std::move(*sid));
    }
    for (const Sid& group : groups) entries.push_back({group, kModify});
    std::vector<BYTE> acl = AccessList(entries);
    // A new folder is made with its list: no other account can put anything
    // into it first.
    SECURITY_DESCRIPTOR descriptor;
    if (!::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<ACL*>(acl.data()), FALSE) ||
        !::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        throw SystemFailure();
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    if (::CreateDirectoryW(folder.c_str(), &attributes)) {
        Print(groups);
        return kDone;
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS) throw SystemFailure();
    // On Windows this also gives what already lies in the folder the new
    // inherited entries in place of those it had from above.
    const DWORD error = ::SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT,
                                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                                nullptr, nullptr, reinterpret_cast<ACL*>(acl.data()), nullptr);
    if (error != ERROR_SUCCESS) throw Failure{kNotSet, std::to_string(error)};
    Print(groups);
    return kDone;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    try {
        if (command == L"resolve" && argc == 3) return Resolve(argv[2]);
        if (command == L"protect" && argc == 4) return Protect(argv[2], argv[3]);
    } catch (const Failure& failure) {
        std::fputs(failure.text.c_str(), stdout);
        return failure.exitCode;
    }
    std::fputs("usage: FolderAccess resolve <groups> | protect <folder> <SIDs>", stdout);
    return kUsage;
}
