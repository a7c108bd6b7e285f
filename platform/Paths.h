// Plain path texts: joined with "\", never normalised.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace kelvo {

// Full path of a loaded module; the running executable for nullptr.
std::wstring ModuleFileName(HMODULE module = nullptr);

// folder + "\" + name. The separator is always added, as the program has
// always built its paths: a folder that ends with one gives a doubled
// separator, which the file system accepts.
inline std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) { return folder + L"\\" + name; }

// The "\\?\" form of folder + "\" + name: the folder made full and plain (no "."
// or "..", no doubled or trailing separator), the name exactly as it is. For
// names that Windows would change on the way (a trailing dot or blank) and
// paths beyond MAX_PATH.
std::wstring ExtendedLengthPath(const std::wstring& folder, const std::wstring& name);

// Where a path may be too long for the plain form: paths that leave room for a
// folder's 8.3 name (MAX_PATH - 12) stay as they are; longer ones are given in
// their "\\?\" form.
inline constexpr size_t kPlainPathLimit = MAX_PATH - 12;
// The path as the file system can reach it, however long it is.
std::wstring ReachablePath(const std::wstring& path);

// Everything up to and including the last "\" or ":" (empty when there is none).
std::wstring ExtractFilePath(const std::wstring& path);
// Everything after the last "\" or ":".
std::wstring ExtractFileName(const std::wstring& path);
// The path with its extension (from the last "." of the name) replaced by ext.
std::wstring ChangeFileExt(const std::wstring& path, const std::wstring& ext);

// Paths and names compare without regard to case, as the file system does.
bool SamePath(const std::wstring& a, const std::wstring& b);
// A path's (or name's) key: upper-cased, so that paths SamePath takes for one share a key.
std::wstring PathKey(const std::wstring& path);

bool DirectoryExists(const std::wstring& path);
bool FileExists(const std::wstring& path);

// Calls visit for every entry that the pattern ("<folder>\\*", say) lists, in the
// system's order, "." and ".." included; false when nothing can be listed (the
// folder is missing or out of reach). flags: FindFirstFileExW's additional flags.
bool ForEachListed(const std::wstring& pattern, const std::function<void(const WIN32_FIND_DATAW&)>& visit,
                   DWORD flags = 0);

// A file time as one 64-bit number of 100-ns units.
inline uint64_t FileTimeValue(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// What the file system says of a file or folder without opening it.
struct FileFacts {
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    int64_t size = -1;
    FILETIME lastWrite{};
};
// False (and GetLastError set) when the facts cannot be read.
bool ReadFileFacts(const std::wstring& path, FileFacts& facts);

// No cap on ReadWholeFile beyond what a string can hold.
inline constexpr uint64_t kNoReadCap = UINT64_MAX;

// The complete content of a file, read while others may read, write and even
// delete it (a writer that keeps the file open must not make it unreadable).
// False (and GetLastError set) when it cannot be opened or read; a file of more
// than maxBytes gives ERROR_FILE_TOO_LARGE and is not read beyond the cap.
bool ReadWholeFile(const std::wstring& path, std::string& bytes, uint64_t maxBytes = kNoReadCap);

}  // namespace kelvo
