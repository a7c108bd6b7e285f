/*
 * Keeps a list of document stamps in memory and mirrors it to a text file. load fills the list
 * through ParseJournal; add and remove change it first and then call save, which rewrites the
 * whole file through write. A failed write leaves the list ahead of the file and sets unsaved_, so
 * the next add or remove writes again even when it changes nothing itself. Entries are looked up
 * by path through SamePath, so a path has one entry.
 */
#include "import/PendingJournal.h"

#include <cwctype>

#include "platform/Paths.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"

namespace kelvo {
namespace {

uint64_t TimeValue(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// A whole decimal number of at most 19 digits (no sign, no blanks).
bool ParseNumber(const std::wstring& text, uint64_t& value) {
    // Nineteen digits give at most 9999999999999999999, below 2^64 (18446744073709551616), so the
    // sum below cannot overflow.
    if (text.empty() || text.size() > 19) return false;
    value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + static_cast<uint64_t>(c - L'0');
    }
    return true;
}

// "C:\..." or "\\server\share\...": a full path, the only kind the cycle journals.
bool IsFullPath(const std::wstring& path) {
    const bool drive = path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\';
    const bool share = path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\';
    return drive || share;
}

// For "12 TAB 345 TAB C:\a.xml" the tabs are at 2 and 6: the size is characters 0 to 1, the time
// the three from 3 on, the path everything from 7. On false, entry may already hold a path, so the
// caller must drop it.
bool ParseLine(const std::wstring& line, DocumentStamp& entry) {
    const size_t first = line.find(L'\t');
    if (first == std::wstring::npos) return false;
    const size_t second = line.find(L'\t', first + 1);
    if (second == std::wstring::npos) return false;
    uint64_t size = 0, time = 0;
    if (!ParseNumber(line.substr(0, first), size) || !ParseNumber(line.substr(first + 1, second - first - 1), time))
        return false;
    entry.path = line.substr(second + 1);
    // Names hold no control characters, so a path never holds a tab.
    if (!IsFullPath(entry.path) || entry.path.find(L'\t') != std::wstring::npos) return false;
    entry.size = static_cast<int64_t>(size);
    entry.lastWrite.dwLowDateTime = static_cast<DWORD>(time & 0xFFFFFFFFu);
    entry.lastWrite.dwHighDateTime = static_cast<DWORD>(time >> 32);
    return true;
}

size_t FindEntry(const std::vector<DocumentStamp>& entries, const std::wstring& path) {
    for (size_t i = 0; i < entries.size(); ++i)
        if (SamePath(entries[i].path, path)) return i;
    return entries.size();
}

DWORD WriteAllBytes(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        return ::GetLastError();
    // WriteFile can succeed with fewer bytes than asked; a shortened journal must not count as
    // written.
    return written == bytes.size() ? ERROR_SUCCESS : ERROR_DISK_FULL;
}

}  // namespace

bool SameContentStamp(const DocumentStamp& a, const DocumentStamp& b) {
    return a.size == b.size && ::CompareFileTime(&a.lastWrite, &b.lastWrite) == 0;
}

std::string FormatJournal(const std::vector<DocumentStamp>& entries) {
    std::string text;
    for (const DocumentStamp& e : entries)
        text += std::to_string(e.size) + "\t" + std::to_string(TimeValue(e.lastWrite)) + "\t" + ToUtf8(e.path) +
                "\r\n";
    return text;
}

std::vector<DocumentStamp> ParseJournal(const std::string& bytes) {
    std::vector<DocumentStamp> entries;
    size_t start = bytes.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string raw = bytes.substr(start, end - start);
        start = end + 1;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        const std::optional<std::wstring> utf8 = FromUtf8Exact(raw);
        // Decoded line by line, so one ANSI line does not change how the UTF-8 lines around it are
        // read.
        const std::wstring line = utf8 ? *utf8 : FromAnsi(raw);
        DocumentStamp entry;
        if (ParseLine(line, entry)) {
            // Of two lines with the same path the later one wins, in the place of the first.
            const size_t at = FindEntry(entries, entry.path);
            if (at < entries.size()) entries[at] = entry;
            else entries.push_back(entry);
        }
    }
    return entries;
}

PendingJournal::PendingJournal(std::wstring file) : file_(std::move(file)) {}

void PendingJournal::load() {
    entries_.clear();
    unsaved_ = false;
    ScopedFile file(::CreateFileW(file_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    std::string bytes;
    char chunk[16384];
    DWORD got = 0;
    while (::ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    entries_ = ParseJournal(bytes);
}

bool PendingJournal::contains(const DocumentStamp& stamp) const {
    const size_t at = FindEntry(entries_, stamp.path);
    // A file changed since it was accepted, or a new one under the same name, does not match and
    // counts as not in the journal.
    return at < entries_.size() && SameContentStamp(entries_[at], stamp);
}

DWORD PendingJournal::add(const DocumentStamp& stamp) {
    const size_t at = FindEntry(entries_, stamp.path);
    if (at < entries_.size()) {
        // The path is compared exactly here, though FindEntry uses SamePath: an entry found under
        // another spelling is rewritten with the new one. An identical entry costs no disk write
        // unless an earlier one failed.
        if (entries_[at].path == stamp.path && SameContentStamp(entries_[at], stamp))
            return unsaved_ ? save() : ERROR_SUCCESS;
        entries_[at] = stamp;
    } else {
        entries_.push_back(stamp);
    }
    return save();
}

DWORD PendingJournal::remove(const std::wstring& path) {
    const size_t at = FindEntry(entries_, path);
    if (at == entries_.size()) return unsaved_ ? save() : ERROR_SUCCESS;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    return save();
}

DWORD PendingJournal::save() {
    const DWORD error = write();
    unsaved_ = error != ERROR_SUCCESS;
    return error;
}

DWORD PendingJournal::write() const {
    // No entries means no file, so a journal that is already absent counts as success.
    if (entries_.empty()) {
        if (::DeleteFileW(file_.c_str())) return ERROR_SUCCESS;
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
    }
    // Written beside the journal and then put in its place, so that a crash on
    // the way leaves the old journal or the new one, never half of one.
    const std::wstring next = file_ + L".neu";
    {
        ScopedFile file(::CreateFileW(next.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
        if (!file) return ::GetLastError();
        DWORD error = WriteAllBytes(file.get(), FormatJournal(entries_));
        // Flushed before the move, or the new name could reach the disk ahead of its contents.
        if (error == ERROR_SUCCESS && !::FlushFileBuffers(file.get())) error = ::GetLastError();
        if (error != ERROR_SUCCESS) {
            // The file was opened without sharing, so the handle must be closed before the file
            // can be deleted.
            file.reset();
            ::DeleteFileW(next.c_str());
            return error;
        }
    }
    // The end of the block above has closed the handle; while it was open, without sharing, the
    // move would fail.
    if (!::MoveFileExW(next.c_str(), file_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(next.c_str());
        return error;
    }
    return ERROR_SUCCESS;
}

}  // namespace kelvo
