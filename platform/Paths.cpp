/*
 * Cuts, compares and lengthens path texts, and asks the file system about files and folders, lists
 * them and reads them whole. The text functions cut at the last backslash or colon without
 * touching the disk. ReachablePath leaves short paths alone and hands the folder and name of long
 * ones to ExtendedLengthPath. The functions that open, list or query use the path just as they are
 * given it.
 */
#include "platform/Paths.h"

#include "platform/Text.h"

#include <algorithm>
#include <vector>

#include "platform/ScopedWin.h"

namespace kelvo {

std::wstring ModuleFileName(HMODULE module) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD len = ::GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (len == 0) return {};
        // A result that was cut short has the length of the buffer, so only a smaller one is
        // complete; otherwise the buffer doubles, from 260 to 520 and so on.
        if (len < buffer.size()) return std::wstring(buffer.data(), len);
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring ExtractFilePath(const std::wstring& path) {
    const size_t pos = path.find_last_of(L"\\:");
    return pos == std::wstring::npos ? std::wstring() : path.substr(0, pos + 1);
}

std::wstring ExtractFileName(const std::wstring& path) {
    const size_t pos = path.find_last_of(L"\\:");
    return pos == std::wstring::npos ? path : path.substr(pos + 1);
}

std::wstring ChangeFileExt(const std::wstring& path, const std::wstring& ext) {
    // The separators are searched for too, so that a dot in a folder's name is not taken for the
    // extension's: in "C:\a.b\scan" the last hit is the backslash, and ext is appended.
    const size_t dot = path.find_last_of(L".\\:");
    if (dot == std::wstring::npos || path[dot] != L'.') return path + ext;
    return path.substr(0, dot) + ext;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::wstring PathKey(const std::wstring& path) { return UpperCase(path); }

bool DirectoryExists(const std::wstring& path) {
    const DWORD attr = ::GetFileAttributesW(path.c_str());
    // The failure value has all bits set, the directory bit among them, so it must be ruled out
    // first.
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileExists(const std::wstring& path) {
    const DWORD attr = ::GetFileAttributesW(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool ForEachListed(const std::wstring& pattern, const std::function<void(const WIN32_FIND_DATAW&)>& visit,
                   DWORD flags) {
    WIN32_FIND_DATAW data;
    // The basic level leaves the 8.3 name in data empty, so visit cannot rely on it.
    ScopedFind find(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, flags));
    if (!find) return false;
    do {
        // The next entry overwrites data; a visitor that needs it later must copy it.
        visit(data);
    } while (::FindNextFileW(find.get(), &data));
    return true;
}

bool ReadFileFacts(const std::wstring& path, FileFacts& facts) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    facts.attributes = data.dwFileAttributes;
    facts.size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    facts.lastWrite = data.ftLastWriteTime;
    return true;
}

bool ReadWholeFile(const std::wstring& path, std::string& bytes, uint64_t maxBytes) {
    bytes.clear();
    ScopedFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    // Limiting the cap to what a string can hold also keeps the + 1 below from wrapping to 0 when
    // maxBytes is kNoReadCap.
    const uint64_t cap = std::min<uint64_t>(maxBytes, bytes.max_size());
    const auto fail = [&file, &bytes](DWORD error) {
        bytes.clear();
        file.reset();  // closed before the error is handed back
        ::SetLastError(error);
        return false;
    };
    LARGE_INTEGER size;
    uint64_t expected = 0;
    const bool sized = ::GetFileSizeEx(file.get(), &size) != FALSE;
    if (sized) {
        if (static_cast<uint64_t>(size.QuadPart) > cap) return fail(ERROR_FILE_TOO_LARGE);
        expected = static_cast<uint64_t>(size.QuadPart);
        bytes.reserve(static_cast<size_t>(expected));
    }
    // The size may change while the file is read: never more than one byte past the cap.
    char chunk[65536];
    for (;;) {
        // One byte more than still fits is asked for, to tell a file that ends at the cap from a
        // longer one. With a cap of 10 and 10 bytes read, room is 1: reading nothing means
        // success, reading a byte means the file is too large.
        const uint64_t room = cap - bytes.size() + 1;
        const DWORD want = room < sizeof chunk ? static_cast<DWORD>(room) : static_cast<DWORD>(sizeof chunk);
        DWORD got = 0;
        if (!::ReadFile(file.get(), chunk, want, &got, nullptr)) return fail(::GetLastError());
        if (got == 0) return true;
        if (got > cap - bytes.size()) return fail(ERROR_FILE_TOO_LARGE);
        bytes.append(chunk, got);
        // As long as it was when opened: read in one call (a small file, the common case).
        if (sized && expected > 0 && bytes.size() == expected && got < want) return true;
    }
}

std::wstring ExtendedLengthPath(const std::wstring& folder, const std::wstring& name) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameW(folder.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) {
            full = folder;
            break;
        }
        // When the buffer is too small, length is the size needed including the NUL, so the resize
        // makes room for the next try; when it fits, the same resize cuts the text to its end.
        const bool fits = length < full.size();
        full.resize(length);
        if (fits) break;
    }
    // A root keeps its separator ("C:\"), any other folder loses it.
    while (full.size() > 3 && full.back() == L'\\') full.pop_back();
    std::wstring extended;
    // The longer prefix is tested first because it begins with two backslashes as well and would
    // otherwise pass for a share. "\\server\scans" becomes "\\?\UNC\server\scans".
    if (full.compare(0, 4, L"\\\\?\\") == 0)
        extended = full;
    else if (full.compare(0, 2, L"\\\\") == 0)
        extended = L"\\\\?\\UNC\\" + full.substr(2);
    else
        extended = L"\\\\?\\" + full;
    // Only a root still ends with its separator here, and in this form a doubled one would not be
    // tidied away by the system.
    if (extended.back() != L'\\') extended += L'\\';
    return extended + name;
}

std::wstring ReachablePath(const std::wstring& path) {
    // With MAX_PATH at 260 the limit is 248: a path of 247 characters comes back unchanged, one of
    // 248 gets the prefix unless it has it already.
    if (path.size() < kPlainPathLimit || path.compare(0, 4, L"\\\\?\\") == 0) return path;
    return ExtendedLengthPath(ExtractFilePath(path), ExtractFileName(path));
}

}  // namespace kelvo
