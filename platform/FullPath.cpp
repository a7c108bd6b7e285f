#include "platform/FullPath.h"

#include <windows.h>

#include "platform/ScopedWin.h"

namespace kelvo {

namespace {

// The text a system call writes into a buffer of the size it is given: it
// returns the length written, the size it needs when the buffer is too small,
// or 0 when it fails. False when it fails.
template <class Write>
bool ReadGrowing(std::wstring& text, Write write) {
    text.assign(MAX_PATH, L'\0');
    for (;;) {
        const DWORD len = write(text.data(), static_cast<DWORD>(text.size()));
        if (len == 0) return false;
        const bool fits = len < text.size();
        text.resize(len);
        if (fits) return true;
    }
}

// The path the file system resolves an existing file or folder to: long
// names, junctions and symbolic links followed. Empty when it cannot tell.
std::wstring FinalPath(const std::wstring& path) {
    ScopedFile file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    std::wstring name;
    if (!file || !ReadGrowing(name, [&file](wchar_t* buffer, DWORD size) {
            return ::GetFinalPathNameByHandleW(file.get(), buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        }))
        return {};
    // "\\?\C:\..." and "\\?\UNC\server\share\...".
    if (name.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + name.substr(8);
    if (name.compare(0, 4, L"\\\\?\\") == 0) return name.substr(4);
    return name;
}

}  // namespace

std::wstring FullPath(const std::wstring& path) {
    std::wstring full;
    if (!ReadGrowing(full, [&path](wchar_t* buffer, DWORD size) {
            return ::GetFullPathNameW(path.c_str(), size, buffer, nullptr);
        }))
        return path;
    while (full.size() > 1 && full.back() == L'\\' && full[full.size() - 2] != L':' && full[full.size() - 2] != L'\\')
        full.pop_back();
    return full;
}

std::wstring ResolvedPath(std::wstring path) {
    std::wstring rest;
    for (;;) {
        const std::wstring resolved = FinalPath(path);
        if (!resolved.empty()) return resolved + rest;
        const size_t cut = path.find_last_of(L'\\');
        if (cut == std::wstring::npos || cut < 2 || cut + 1 == path.size()) return {};
        rest.insert(0, path.substr(cut));
        path.resize(path[cut - 1] == L':' ? cut + 1 : cut);
    }
}

}  // namespace kelvo
