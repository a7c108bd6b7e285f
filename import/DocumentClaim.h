// Several instances of the program (other program folders, other workstations)
// may watch one folder. Two kinds of small files keep every document to one of
// them, in a hidden folder below the failure folder, on the watch folder's own
// file system (the practice server's share, say):
//  - A claim: while an instance takes a document through its road (lookup, size
//    check, handoff, move) it holds the document's claim file open, created with
//    share mode 0 and delete-on-close. Another instance's open fails with a
//    sharing violation (the file server enforces share modes for all of its
//    clients), and that instance leaves the document alone until its next tick.
//    A process that ends in any way closes its handles, and so frees its claims.
//  - A mark: a document the archive accepted but that could not leave the watch
//    folder yet has a mark file (a journal of one entry, written by its claim's
//    holder) so that whichever instance takes it next only moves it. Marks are
//    plain files: they outlive the instance that wrote them.
// Claims and marks are named by a key of the document's name within the watch
// folder (not its full path: workstations may reach the share by different
// paths, a drive letter or \\server\share).
#pragma once

#include <windows.h>

#include <string>

#include "import/PendingJournal.h"
#include "platform/ScopedWin.h"

namespace kelvo {

inline constexpr wchar_t kSharedFolderName[] = L".KELVOimport";

// <watch folder>\fehlerhafte Dateien\.KELVOimport
std::wstring SharedFolder(const std::wstring& impdir);

// 32 hex digits from the document's name in any case.
std::wstring DocumentKey(const std::wstring& name);

class DocumentClaim {
public:
    enum class State {
        Ours,         // held by this instance until the object goes
        Elsewhere,    // another instance works on the document
        Unavailable,  // no claim can be made here (the failure folder is missing, say)
    };
    // Claims the document dateiname of the watch folder impdir.
    DocumentClaim(const std::wstring& impdir, const std::wstring& dateiname);
    // Claims by key in a shared folder.
    static DocumentClaim ByKey(const std::wstring& folder, const std::wstring& key);

    State state() const { return state_; }

private:
    DocumentClaim() = default;
    void take(const std::wstring& folder, const std::wstring& key);

    ScopedFile file_;
    State state_ = State::Unavailable;
};

// The mark of the document dateiname, when there is one (its path as the
// instance that wrote it sees it).
bool FindMark(const std::wstring& impdir, const std::wstring& dateiname, DocumentStamp& mark);
// Writes the document's mark through to disk (only while its claim is ours).
DWORD WriteMark(const std::wstring& impdir, const std::wstring& dateiname, const DocumentStamp& stamp);
void RemoveMark(const std::wstring& impdir, const std::wstring& dateiname);

// After a pass: marks of documents that have left the watch folder, and what a
// process that ended in the middle left (a claim file a vanished folder kept, a
// half-written mark), go; so does the shared folder once it is empty.
void TidySharedFolder(const std::wstring& impdir);

}  // namespace kelvo
