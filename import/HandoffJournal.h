// Records of documents whose handoff to the archive has begun and that have not
// left the watch folder yet: where the handoff stands (under way, or accepted by
// the archive), and which document it was. The journal beside the executable
// keeps them for this program folder across a restart, a crash or a shutdown;
// the claim files of the watch folder (DocumentClaim) keep one each for every
// instance that watches it. Either way, such a document is never handed to the
// archive again: an accepted one is only moved, one whose handoff was cut short
// waits for a person in the failure folder.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "import/FolderMutex.h"

namespace kelvo {

// A document as the file system describes it.
struct DocumentStamp {
    std::wstring path;
    int64_t size = -1;
    FILETIME lastWrite{};
};

// Same size and last write time: the file has not changed.
bool SameContentStamp(const DocumentStamp& a, const DocumentStamp& b);

// Where a document's road through the archive stands.
enum class HandoffState {
    None,      // nothing begun (an empty claim)
    Lookup,    // the patient lookup was begun
    Handoff,   // WriteExtDokPatient was called and has not answered (yet)
    Accepted,  // the archive took the document; only its move is left
};

struct DocumentRecord {
    HandoffState state = HandoffState::None;
    int lookups = 0;  // lookups begun for this document (State::Lookup)
    DocumentStamp stamp;
};

// One record as a line without its line end, UTF-8: "<size> TAB <last write time
// as a 64-bit number> TAB <full path>" for an accepted document (the form every
// version of the journal has used), with "handoff" or "lookup:<n>" and a TAB in
// front for the others.
std::string FormatRecordLine(const DocumentRecord& record);
// A line of that form (UTF-8, or ANSI); false for anything else.
bool ParseRecordLine(const std::string& line, DocumentRecord& record);

// The journal's text: one line per record, each ended by CR LF, no byte-order mark.
std::string FormatJournal(const std::vector<DocumentRecord>& records);
// The records of a journal's text, UTF-8 (byte-order mark allowed) or ANSI line
// by line. A line that is not a record (damaged, foreign) is left out; of two
// lines for one path the later one counts.
std::vector<DocumentRecord> ParseJournal(const std::string& bytes);

class HandoffJournal {
public:
    // More than this is not read: what lies beyond is ignored (and reported once
    // by the caller), so that no content of the file can stop the program.
    static constexpr size_t kMaxBytes = 4 * 1024 * 1024;

    // file: where the journal lives (beside the executable, for one program folder).
    explicit HandoffJournal(std::wstring file);

    const std::wstring& file() const { return file_; }
    // The records as the last read or write of the file left them, with the
    // changes of this process that could not be written yet.
    const std::vector<DocumentRecord>& entries() const { return entries_; }
    // The last read met kMaxBytes.
    bool truncated() const { return truncated_; }

    // Reads the journal. A missing or unreadable journal has no records.
    void load();
    // The document is in the journal as accepted, unchanged (same path, size and
    // last write time).
    bool contains(const DocumentStamp& stamp) const;
    const DocumentRecord* find(const std::wstring& path) const;

    // Each change reads the journal afresh, applies itself (and what this
    // process could not write before) and writes the journal through to disk,
    // under a lock that every process working in the same program folder takes:
    // several sessions of a terminal server keep each other's records.
    // ERROR_SUCCESS, or the system's error; what could not be written is
    // written with the next change.
    DWORD put(const DocumentRecord& record);
    // An accepted document (put with HandoffState::Accepted).
    DWORD add(const DocumentStamp& stamp);
    DWORD remove(const std::wstring& path);
    // Several at once: one read and one write of the journal for all of them
    // (the records of the documents that have left, dropped at start-up).
    DWORD remove(const std::vector<std::wstring>& paths);

private:
    struct Change {
        bool put = true;
        DocumentRecord record;  // for a removal, only its path counts
    };
    DWORD change(const std::vector<Change>& changes);
    void read();
    // The journal's bytes, up to kMaxBytes in whole lines (truncated_ set when cut).
    void readBytes(std::string& bytes);
    // In their order; linear in the journal's size however many they are.
    void apply(const std::vector<Change>& changes);
    DWORD write() const;
    size_t indexOf(const std::wstring& path) const;
    void reindex();  // index_ from entries_

    std::wstring file_;
    FolderMutex lock_;
    std::vector<DocumentRecord> entries_;
    std::unordered_map<std::wstring, size_t> index_;  // by PathKey
    std::vector<Change> unsaved_;                     // own changes not on disk yet
    bool truncated_ = false;
    // The text entries_ were last parsed from, while no change has touched
    // them since: reading the same text again needs no parsing.
    std::string parsedBytes_;
    bool entriesAreParsed_ = false;
};

}  // namespace kelvo
