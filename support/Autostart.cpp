#include "support/Autostart.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <vector>

#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/ScopedWin.h"

namespace kelvo {
namespace {

constexpr wchar_t kShortcutDescription[] = L"...";

// Opens the current user's Run key, creating it when missing.
LONG OpenRunKey(REGSAM access, ScopedRegKey& key) {
    return ::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                             access, nullptr, key.receive(), nullptr);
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

// Saves the shortcut for TargetName at `shortcut` unless a file of that name is
// there (it is never replaced): S_OK when saved, S_FALSE when one was there,
// otherwise the reason it could not be saved.
HRESULT SaveShortcut(const std::wstring& TargetName, const std::wstring& shortcut) {
    ComPtr<IShellLinkW> link;
    HRESULT hr = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    link.receiveVoid());
    if (FAILED(hr)) return hr;
    if (FAILED(hr = link->SetDescription(kShortcutDescription)) || FAILED(hr = link->SetPath(TargetName.c_str())) ||
        FAILED(hr = link->SetWorkingDirectory(ExtractFilePath(TargetName).c_str())))
        return hr;

    if (FileExists(shortcut)) return S_FALSE;

    ComPtr<IPersistFile> file;
    if (FAILED(hr = link->QueryInterface(IID_IPersistFile, file.receiveVoid()))) return hr;
    hr = file->Save(shortcut.c_str(), FALSE);
    // A save that failed half-way leaves no shortcut behind (none was there before).
    if (FAILED(hr)) ::DeleteFileW(shortcut.c_str());
    return hr;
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

std::wstring ShortcutPathIn(const std::wstring& folder, const std::wstring& TargetName) {
    std::wstring path = folder;
    if (path.empty() || path.back() != L'\\') path += L'\\';
    return path + ExtractFileName(TargetName) + L".lnk";
}

std::wstring ShortcutPathFor(const std::wstring& TargetName) {
    HRESULT why = S_OK;
    const std::wstring folder = StartupFolder(why);
    return folder.empty() ? std::wstring() : ShortcutPathIn(folder, TargetName);
}

std::wstring AutostartTarget(const std::wstring& programFolder) {
    return programFolder + L"\\" + kExecutableName;
}

bool CreateDesktopShellLink(const std::wstring& TargetName) {
    const std::wstring shortcut = ShortcutPathFor(TargetName);
    return !shortcut.empty() && SaveShortcut(TargetName, shortcut) == S_OK;
}

void enableAutostart(const std::wstring& programFolder) {
    const std::wstring target = AutostartTarget(programFolder);
    HRESULT why = S_OK;
    const std::wstring folder = StartupFolder(why);
    if (folder.empty())
        throw ShortcutNotMade(ExtractFileName(target) + L".lnk", L"Der Autostart-Ordner des Benutzers ist nicht zu finden. ",
                              why);
    const std::wstring shortcut = ShortcutPathIn(folder, target);
    std::wstring context;
    {
        // The Run key only gates the creation, as it always has: nothing is written there.
        ScopedRegKey key;
        const LONG rc = OpenRunKey(KEY_QUERY_VALUE, key);
        if (rc == ERROR_SUCCESS) {
            why = SaveShortcut(target, shortcut);
        } else {
            why = HRESULT_FROM_WIN32(rc);
            context = L"Der Schlüssel HKEY_CURRENT_USER\\" + std::wstring(kRunKeyPath) + L" ist nicht zu öffnen. ";
        }
    }
    // Saved now, or one stood there already.
    if (!FileExists(shortcut)) throw ShortcutNotMade(shortcut, context, why);
}

void disableAutostart(const std::wstring& programFolder) {
    const std::wstring shortcut = ShortcutPathFor(AutostartTarget(programFolder));
    if (FileExists(shortcut)) ::DeleteFileW(shortcut.c_str());
}

bool migrateRunEntry(const std::wstring& programFolder) {
    ScopedRegKey key;
    if (OpenRunKey(KEY_QUERY_VALUE | KEY_SET_VALUE, key) != ERROR_SUCCESS) return false;

    const std::wstring target = AutostartTarget(programFolder);
    if (ReadTextValue(key.get(), kRunValueName) != target) return false;

    // The shortcut first: the older entry is removed only once a shortcut
    // stands in for it, so that a failed save never loses the autostart.
    CreateDesktopShellLink(target);
    if (!FileExists(ShortcutPathFor(target))) return false;
    return ::RegDeleteValueW(key.get(), kRunValueName) == ERROR_SUCCESS;
}

}  // namespace kelvo
