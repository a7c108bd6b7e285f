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
    return ShortcutPathIn(GetShellFolder(CSIDL_STARTUP), TargetName);
}

std::wstring AutostartTarget(const std::wstring& programFolder) {
    return programFolder + L"\\" + kExecutableName;
}

bool CreateDesktopShellLink(const std::wstring& TargetName) {
    ComPtr<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  link.receiveVoid())))
        return false;
    if (FAILED(link->SetDescription(kShortcutDescription)) || FAILED(link->SetPath(TargetName.c_str())) ||
        FAILED(link->SetWorkingDirectory(ExtractFilePath(TargetName).c_str())))
        return false;

    const std::wstring shortcut = ShortcutPathFor(TargetName);
    // An existing shortcut is never replaced.
    if (FileExists(shortcut)) return false;

    ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.receiveVoid()))) return false;
    if (SUCCEEDED(file->Save(shortcut.c_str(), FALSE))) return true;
    // A save that failed half-way leaves no shortcut behind (none was there before).
    ::DeleteFileW(shortcut.c_str());
    return false;
}

void enableAutostart(const std::wstring& programFolder) {
    {
        // Only tells whether the Run key is accessible; nothing is written there.
        ScopedRegKey key;
        if (OpenRunKey(KEY_QUERY_VALUE, key) != ERROR_SUCCESS) return;
    }
    CreateDesktopShellLink(AutostartTarget(programFolder));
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
