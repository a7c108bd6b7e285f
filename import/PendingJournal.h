// The journal of documents the archive has accepted but that have not left the
// watch folder yet. It outlives the program (a restart, a crash, a shutdown),
// so that such a document is only moved later, never handed to the archive again.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kelvo {

// A document as the file system describes it.
struct DocumentStamp {
    std::wstring path;
    int64_t size = -1;
    FILETIME lastWrite{};
};

// Same size and last write time: the file has not changed.
bool SameContentStamp(const DocumentStamp& a, const DocumentStamp& b);

// The journal's text: one line per entry, "<size> TAB <last write time as a
// 64-bit number> TAB <full path>" and CR LF, in UTF-8 without byte-order mark.
std::string FormatJournal(const std::vector<DocumentStamp>& entries);
// The entries of a journal's text, UTF-8 (byte-order mark allowed) or ANSI line
// by line. A line that is not an entry (damaged, foreign) is left out.
std::vector<DocumentStamp> ParseJournal(const std::string& bytes);

class PendingJournal {
public:
    // file: where the journal lives (beside the executable, for one workstation).
    explicit PendingJournal(std::wstring file);

    const std::wstring& file() const { return file_; }
    const std::vector<DocumentStamp>& entries() const { return entries_; }

    // Reads the journal. A missing or unreadable journal has no entries.
    void load();
    // The document is in the journal, unchanged (same path, size and last write time).
    bool contains(const DocumentStamp& stamp) const;
    // Adds the document (replacing an entry of the same path) and writes the
    // journal through to disk. ERROR_SUCCESS, or the system's error; what could
    // not be written is written with the next change.
    DWORD add(const DocumentStamp& stamp);
    // Removes the entry of that path, if any, and writes the journal.
    DWORD remove(const std::wstring& path);

private:
    DWORD save();
    DWORD write() const;

    std::wstring file_;
    std::vector<DocumentStamp> entries_;
    bool unsaved_ = false;  // the last write failed
};

}  // namespace kelvo
