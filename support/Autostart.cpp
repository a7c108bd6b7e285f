#include "support/Autostart.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <vector>

#include "platform/Errors.h"
#include "platform/FullPath.h"
#include "platform/Paths.h"
#include "platform/ScopedWin.h"

namespace kelvo {
namespace {

constexpr wchar_t kShortcutDescription[] = L"...";

// Opens the current user's Run key, creating it when missing.
LONG OpenRunKey(REGSAM access, ScopedRegKey& key) {
    return ::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                             key.receive(), nullptr);
}

// The text of a registry value, empty when it is absent or cannot be read.
// A value of another type than text is a failure.
std::wstring ReadTextValue(HKEY key, const wchar_t* name) {
    for (;;) {
        DWORD type = 0;
        DWORD size = 0;
        LONG rc = ::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
        if (rc != ERROR_SUCCESS) return {};
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            throw AppError(L"Invalid data type for '" + std::wstring(name) + L"'", ERROR_INVALID_DATATYPE);

        // One character more than asked for, so that the text always ends.
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, L'\0');
        DWORD got = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
        rc = ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got);
        if (rc == ERROR_MORE_DATA) continue;  // the value grew in between
        if (rc != ERROR_SUCCESS) return {};
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            throw AppError(L"Invalid data type for '" + std::wstring(name) + L"'", ERROR_INVALID_DATATYPE);
        std::wstring text(buffer.data(), got / sizeof(wchar_t));
        const size_t end = text.find(L'\0');
        if (end != std::wstring::npos) text.resize(end);
        return text;
    }
}

// The user's Startup folder; empty when it cannot be resolved, and then `why`
// holds the system's answer.
std::wstring StartupFolder(HRESULT& why) {
    wchar_t path[MAX_PATH + 1] = {};
    why = ::SHGetFolderPathW(nullptr, CSIDL_STARTUP, nullptr, SHGFP_TYPE_CURRENT, path);
    if (FAILED(why)) return {};
    if (!path[0]) why = E_FAIL;
    return path;
}

// Whether the shortcut at `shortcut` starts `program` from its folder: its
// target and working folder are those (as the file system compares paths,
// doubled separators resolved). A file that is no readable shortcut does not.
bool StartsTarget(const std::wstring& shortcut, const std::wstring& program) {
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> file;
    if (FAILED(
            ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.receiveVoid())) ||
        FAILED(link->QueryInterface(IID_IPersistFile, file.receiveVoid())) ||
        FAILED(file->Load(shortcut.c_str(), STGM_READ)))
        return false;
    wchar_t path[MAX_PATH + 1] = {};
    wchar_t folder[MAX_PATH + 1] = {};
    if (FAILED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH)) ||
        FAILED(link->GetWorkingDirectory(folder, MAX_PATH)))
        return false;
    return path[0] && folder[0] && SamePath(FullPath(path), FullPath(program)) &&
           SamePath(FullPath(folder), FullPath(ExtractFilePath(program)));
}

// Saves the shortcut for `program` at `shortcut`. One that stands there and
// starts `program` is kept untouched; one of that name that starts anything
// else (the program folder moved, the shortcut edited) is written over.
// S_OK when saved, S_FALSE when kept, otherwise the reason it could not be saved.
HRESULT SaveShortcut(const std::wstring& program, const std::wstring& shortcut, AutostartShortcut& outcome) {
    outcome = AutostartShortcut::Kept;
    const bool replacing = FileExists(shortcut);
    if (replacing && StartsTarget(shortcut, program)) return S_FALSE;

    ComPtr<IShellLinkW> link;
    HRESULT hr = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    link.receiveVoid());
    if (FAILED(hr)) return hr;
    if (FAILED(hr = link->SetDescription(kShortcutDescription)) || FAILED(hr = link->SetPath(program.c_str())) ||
        FAILED(hr = link->SetWorkingDirectory(ExtractFilePath(program).c_str())))
        return hr;

    ComPtr<IPersistFile> file;
    if (FAILED(hr = link->QueryInterface(IID_IPersistFile, file.receiveVoid()))) return hr;
    hr = file->Save(shortcut.c_str(), FALSE);
    // A save that failed half-way leaves no shortcut behind where none was
    // before; one that was there (and starts something else) is left to the
    // operator, who is told.
    if (FAILED(hr)) {
        if (!replacing) ::DeleteFileW(shortcut.c_str());
        return hr;
    }
    outcome = replacing ? AutostartShortcut::Replaced : AutostartShortcut::Made;
    return S_OK;
}

// The failure of enabling: the shortcut (or its name, when the Startup folder
// is unknown), what stood in the way, and the system's text for it.
AppError ShortcutNotMade(const std::wstring& shortcut, const std::wstring& context, HRESULT why) {
    if (SUCCEEDED(why)) why = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    return AppError(L"Die Verknüpfung \"" + shortcut + L"\" für den Start mit Windows kann nicht angelegt werden: " +
                        context + SystemErrorText(static_cast<DWORD>(why)),
                    static_cast<DWORD>(why));
}

}  // namespace

std::wstring GetShellFolder(int csidl) {
    wchar_t path[MAX_PATH + 1] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    return path;
}

std::wstring ShortcutPathIn(const std::wstring& folder, const std::wstring& program) {
    std::wstring path = folder;
    if (path.empty() || path.back() != L'\\') path += L'\\';
    return path + ExtractFileName(program) + L".lnk";
}

std::wstring ShortcutPathFor(const std::wstring& program) {
    HRESULT why = S_OK;
    const std::wstring folder = StartupFolder(why);
    return folder.empty() ? std::wstring() : ShortcutPathIn(folder, program);
}

std::wstring AutostartTarget(const std::wstring& programFolder) { return programFolder + L"\\" + kExecutableName; }

bool CreateStartupShortcut(const std::wstring& program) {
    const std::wstring shortcut = ShortcutPathFor(program);
    AutostartShortcut outcome = AutostartShortcut::Kept;
    return !shortcut.empty() && SaveShortcut(program, shortcut, outcome) == S_OK;
}

AutostartShortcut EnableAutostart(const std::wstring& programFolder) {
    const std::wstring target = AutostartTarget(programFolder);
    HRESULT why = S_OK;
    const std::wstring folder = StartupFolder(why);
    if (folder.empty())
        throw ShortcutNotMade(ExtractFileName(target) + L".lnk",
                              L"Der Autostart-Ordner des Benutzers ist nicht zu finden. ", why);
    const std::wstring shortcut = ShortcutPathIn(folder, target);
    std::wstring context;
    AutostartShortcut outcome = AutostartShortcut::Kept;
    {
        // The Run key only gates the creation, as it always has: nothing is written there.
        ScopedRegKey key;
        const LONG rc = OpenRunKey(KEY_QUERY_VALUE, key);
        if (rc == ERROR_SUCCESS) {
            why = SaveShortcut(target, shortcut, outcome);
        } else {
            why = HRESULT_FROM_WIN32(rc);
            context = L"Der Schlüssel HKEY_CURRENT_USER\\" + std::wstring(kRunKeyPath) + L" ist nicht zu öffnen. ";
        }
    }
    if (SUCCEEDED(why)) return outcome;  // saved now, or one that starts this program was kept
    // Not saved: still done where one that starts this program stands there.
    const bool standing = FileExists(shortcut);
    if (standing && StartsTarget(shortcut, target)) return AutostartShortcut::Kept;
    if (standing && context.empty())
        context =
            L"Eine Verknüpfung dieses Namens startet ein anderes Programm oder aus einem anderen Ordner und "
            L"lässt sich nicht ersetzen. ";
    throw ShortcutNotMade(shortcut, context, why);
}

void DisableAutostart(const std::wstring& programFolder) {
    const std::wstring shortcut = ShortcutPathFor(AutostartTarget(programFolder));
    if (FileExists(shortcut)) ::DeleteFileW(shortcut.c_str());
}

bool MigrateRunEntry(const std::wstring& programFolder) {
    ScopedRegKey key;
    if (OpenRunKey(KEY_QUERY_VALUE | KEY_SET_VALUE, key) != ERROR_SUCCESS) return false;

    const std::wstring target = AutostartTarget(programFolder);
    if (ReadTextValue(key.get(), kRunValueName) != target) return false;

    // The shortcut first: the older entry is removed only once a shortcut
    // that starts this program stands in for it, so that a failed save never
    // loses the autostart.
    const std::wstring shortcut = ShortcutPathFor(target);
    if (shortcut.empty()) return false;
    AutostartShortcut outcome = AutostartShortcut::Kept;
    if (FAILED(SaveShortcut(target, shortcut, outcome))) return false;
    return ::RegDeleteValueW(key.get(), kRunValueName) == ERROR_SUCCESS;
}

}  // namespace kelvo
