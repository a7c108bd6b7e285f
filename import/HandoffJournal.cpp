#include "import/HandoffJournal.h"

#include <algorithm>
#include <cwctype>

#include "platform/Errors.h"
#include "platform/OwnFile.h"
#include "platform/Paths.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"

namespace kelvo {
namespace {

// Long enough for a document's whole road in another session of the program
// folder; the journal's own work takes a moment.
constexpr DWORD kLockWaitMs = 30000;

constexpr char kHandoffWord[] = "handoff";
constexpr char kLookupWord[] = "lookup:";

// A whole decimal number of at most 19 digits (no sign, no blanks).
bool ParseNumber(const std::wstring& text, uint64_t& value) {
    if (text.empty() || text.size() > 19) return false;
    value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + static_cast<uint64_t>(c - L'0');
    }
    return true;
}

// "C:\..." or "\\server\share\...": a full path, the only kind the cycle records.
bool IsFullPath(const std::wstring& path) {
    const bool drive = path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\';
    const bool share = path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\';
    return drive || share;
}

// "<size> TAB <time> TAB <path>"
bool ParseStamp(const std::wstring& line, DocumentStamp& stamp) {
    const size_t first = line.find(L'\t');
    if (first == std::wstring::npos) return false;
    const size_t second = line.find(L'\t', first + 1);
    if (second == std::wstring::npos) return false;
    uint64_t size = 0, time = 0;
    if (!ParseNumber(line.substr(0, first), size) || !ParseNumber(line.substr(first + 1, second - first - 1), time) ||
        size > static_cast<uint64_t>(INT64_MAX))
        return false;
    stamp.path = line.substr(second + 1);
    // Names hold no control characters, so a path never holds a tab.
    if (!IsFullPath(stamp.path) || stamp.path.find(L'\t') != std::wstring::npos) return false;
    stamp.size = static_cast<int64_t>(size);
    stamp.lastWrite.dwLowDateTime = static_cast<DWORD>(time & 0xFFFFFFFFu);
    stamp.lastWrite.dwHighDateTime = static_cast<DWORD>(time >> 32);
    return true;
}

}  // namespace

bool SameContentStamp(const DocumentStamp& a, const DocumentStamp& b) {
    return a.size == b.size && ::CompareFileTime(&a.lastWrite, &b.lastWrite) == 0;
}

std::string FormatRecordLine(const DocumentRecord& record) {
    std::string line;
    if (record.state == HandoffState::Handoff) line = std::string(kHandoffWord) + "\t";
    if (record.state == HandoffState::Lookup) line = kLookupWord + std::to_string(record.lookups) + "\t";
    const DocumentStamp& s = record.stamp;
    return line + std::to_string(s.size) + "\t" + std::to_string(FileTimeValue(s.lastWrite)) + "\t" + ToUtf8(s.path);
}

bool ParseRecordLine(const std::string& raw, DocumentRecord& record) {
    std::wstring line;
    if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        line.assign(raw.begin(), raw.end());  // the same in UTF-8 and ANSI, without asking the system
    } else {
        const std::optional<std::wstring> utf8 = FromUtf8Exact(raw);
        line = utf8 ? *utf8 : FromAnsi(raw);
    }
    record = DocumentRecord{};
    record.state = HandoffState::Accepted;
    // Converted once: a journal near its cap has tens of thousands of lines.
    static const std::wstring handoffWord = FromUtf8(kHandoffWord), lookupWord = FromUtf8(kLookupWord);
    const std::wstring word = line.substr(0, line.find(L'\t'));
    if (word == handoffWord) {
        record.state = HandoffState::Handoff;
    } else if (word.compare(0, lookupWord.size(), lookupWord) == 0) {
        uint64_t lookups = 0;
        if (!ParseNumber(word.substr(7), lookups) || lookups > 1000) return false;
        record.state = HandoffState::Lookup;
        record.lookups = static_cast<int>(lookups);
    }
    if (record.state != HandoffState::Accepted) line.erase(0, word.size() + 1);
    return ParseStamp(line, record.stamp);
}

std::string FormatJournal(const std::vector<DocumentRecord>& records) {
    std::string text;
    for (const DocumentRecord& r : records) text += FormatRecordLine(r) + "\r\n";
    return text;
}

std::vector<DocumentRecord> ParseJournal(const std::string& bytes) {
    std::vector<DocumentRecord> records;
    std::unordered_map<std::wstring, size_t> index;
    size_t start = bytes.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string raw = bytes.substr(start, end - start);
        start = end + 1;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        DocumentRecord record;
        if (!ParseRecordLine(raw, record)) continue;
        const auto [at, added] = index.emplace(PathKey(record.stamp.path), records.size());
        if (added)
            records.push_back(record);
        else
            records[at->second] = record;
    }
    return records;
}

HandoffJournal::HandoffJournal(std::wstring file)
    : file_(std::move(file)), lock_(ExtractFilePath(file_), L"Journal " + ExtractFileName(file_)) {}

void HandoffJournal::load() {
    FolderMutex::Hold hold;
    lock_.take(kLockWaitMs, hold);  // read even without the lock: a reader does no harm
    read();
    apply(unsaved_);
}

void HandoffJournal::read() {
    truncated_ = false;
    std::string bytes;
    readBytes(bytes);
    // A journal near its cap takes a while to parse; the one read again under
    // the lock right after loading (the records of departed documents dropped
    // at the first pass) is most often the same text.
    if (entriesAreParsed_ && bytes == parsedBytes_) return;
    entries_ = ParseJournal(bytes);
    reindex();
    parsedBytes_ = std::move(bytes);
    entriesAreParsed_ = true;
}

void HandoffJournal::readBytes(std::string& bytes) {
    ScopedFile file(::CreateFileW(file_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    char chunk[65536];
    DWORD got = 0;
    while (::ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) {
        if (bytes.size() + got > kMaxBytes) {
            truncated_ = true;
            bytes.append(chunk, kMaxBytes - bytes.size());
            // The last line may be cut in two: only whole lines count.
            const size_t lastEnd = bytes.find_last_of('\n');
            bytes.erase(lastEnd == std::string::npos ? 0 : lastEnd + 1);
            break;
        }
        bytes.append(chunk, got);
    }
}

void HandoffJournal::reindex() {
    index_.clear();
    for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(PathKey(entries_[i].stamp.path), i);
}

size_t HandoffJournal::indexOf(const std::wstring& path) const {
    const auto it = index_.find(PathKey(path));
    return it == index_.end() ? entries_.size() : it->second;
}

const DocumentRecord* HandoffJournal::find(const std::wstring& path) const {
    const size_t at = indexOf(path);
    return at < entries_.size() ? &entries_[at] : nullptr;
}

bool HandoffJournal::contains(const DocumentStamp& stamp) const {
    const DocumentRecord* record = find(stamp.path);
    return record && record->state == HandoffState::Accepted && SameContentStamp(record->stamp, stamp);
}

void HandoffJournal::apply(const std::vector<Change>& changes) {
    if (!changes.empty()) entriesAreParsed_ = false;
    // A removed record leaves the index at once and its place is only marked,
    // so that a removal does not shift and index the whole journal again.
    std::vector<bool> gone;
    for (const Change& c : changes) {
        const std::wstring key = PathKey(c.record.stamp.path);
        const auto it = index_.find(key);
        if (c.put) {
            if (it != index_.end()) {
                entries_[it->second] = c.record;
            } else {
                index_.emplace(key, entries_.size());
                entries_.push_back(c.record);
            }
        } else if (it != index_.end()) {
            gone.resize(entries_.size());
            gone[it->second] = true;
            index_.erase(it);
        }
    }
    if (gone.empty()) return;
    gone.resize(entries_.size());
    size_t kept = 0;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (!gone[i]) entries_[kept++] = std::move(entries_[i]);
    entries_.resize(kept);
    reindex();
}

DWORD HandoffJournal::put(const DocumentRecord& record) { return change({Change{true, record}}); }

DWORD HandoffJournal::add(const DocumentStamp& stamp) {
    DocumentRecord record;
    record.state = HandoffState::Accepted;
    record.stamp = stamp;
    return put(record);
}

DWORD HandoffJournal::remove(const std::wstring& path) { return remove(std::vector<std::wstring>{path}); }

DWORD HandoffJournal::remove(const std::vector<std::wstring>& paths) {
    std::vector<Change> changes(paths.size(), Change{false, {}});
    for (size_t i = 0; i < paths.size(); ++i) changes[i].record.stamp.path = paths[i];
    return change(changes);
}

DWORD HandoffJournal::change(const std::vector<Change>& changes) {
    FolderMutex::Hold hold;
    if (!lock_.take(kLockWaitMs, hold)) {
        // Another process has held the journal for far too long: these changes
        // wait in memory for the next one.
        unsaved_.insert(unsaved_.end(), changes.begin(), changes.end());
        apply(changes);
        return WAIT_TIMEOUT;
    }
    read();
    unsaved_.insert(unsaved_.end(), changes.begin(), changes.end());
    apply(unsaved_);
    const DWORD error = write();
    if (error == ERROR_SUCCESS) unsaved_.clear();
    return error;
}

DWORD HandoffJournal::write() const {
    if (entries_.empty()) {
        if (::DeleteFileW(file_.c_str())) return ERROR_SUCCESS;
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
    }
    // Written beside the journal and then put in its place, so that a crash on
    // the way leaves the old journal or the new one, never half of one.
    const std::wstring next = file_ + L".neu";
    {
        // Never through a link at that name: it would make the journal's bytes
        // go over another file. Such a name is left as it is, and the journal
        // cannot be written until somebody removes it.
        DWORD error = ERROR_SUCCESS;
        ScopedFile file = OpenOwnFileForWriting(next, 0, FILE_ATTRIBUTE_NORMAL, error);
        if (!file) {
            if (error == kLinkedFileError)
                TraceFailedCall(L"Journal schreiben: " + next + L" ist eine Verknüpfung oder hat weitere Namen", error);
            return error;
        }
        error = WriteWholeFile(file.get(), FormatJournal(entries_));
        if (error == ERROR_SUCCESS && !::FlushFileBuffers(file.get())) error = ::GetLastError();
        if (error != ERROR_SUCCESS) {
            file.reset();
            ::DeleteFileW(next.c_str());
            return error;
        }
    }
    if (!::MoveFileExW(next.c_str(), file_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(next.c_str());
        return error;
    }
    return ERROR_SUCCESS;
}

}  // namespace kelvo
