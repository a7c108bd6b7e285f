// Several instances of the program (other program folders, other workstations)
// may watch one folder. A claim file per document keeps it to one of them, in a
// hidden folder below the failure folder, on the watch folder's own file system
// (the practice server's share, say):
//  - While an instance takes a document through its road (lookup, size check,
//    handoff, move) it holds the document's claim file open with share mode 0.
//    Another instance's open fails with a sharing violation (the file server
//    enforces share modes for all of its clients), and that instance leaves the
//    document alone until its next tick. A process that ends in any way closes
//    its handles, and so frees its claims.
//  - The claim file holds the document's record (HandoffJournal.h): the lookup
//    begun, the handoff under way, the document accepted. Its holder deletes it
//    once the document is through; a process that ends on the way leaves it
//    behind, and whichever instance claims the document next reads where the
//    road was cut: an accepted document is only moved, one whose handoff was
//    cut short is never handed over again. An accepted document that could not
//    leave the watch folder keeps its record on purpose.
// Claim files are named by a key of the document's name within the watch folder
// (not its full path: workstations may reach the share by different paths, a
// drive letter or \\server\share).
#pragma once

#include <windows.h>

#include <array>
#include <string>

#include "import/HandoffJournal.h"
#include "platform/ScopedWin.h"

namespace kelvo {

inline constexpr wchar_t kSharedFolderName[] = L".KELVOimport";
inline constexpr wchar_t kClaimSuffix[] = L".claim";

// <watch folder>\fehlerhafte Dateien\.KELVOimport
std::wstring SharedFolder(const std::wstring& watchFolder);

// Makes a folder of the program's own below the failure folder when it is
// missing, hidden (never the failure folder around it). False when it cannot be.
bool MakeHiddenFolder(const std::wstring& folder);

// Such a folder (the shared folder, the reasons' folder in it), by its
// attributes as asked or listed (INVALID_FILE_ATTRIBUTES: missing), is used
// only while it is missing (the program makes it) or a plain folder, never a
// link to elsewhere, whose files are not ours to create or delete; and it is
// removed once empty only when it is the plain hidden folder the program makes.
bool OwnFolderUsable(DWORD attributes);
bool OwnFolderRemovable(DWORD attributes);

// 32 hex digits from the document's name in any case.
std::wstring DocumentKey(const std::wstring& name);

// A name of the program's own form in the shared folder: a key (32 lowercase
// hex digits) followed by exactly that suffix. Nothing else there is ever the
// program's to delete.
bool IsOwnFileName(const std::wstring& name, const wchar_t* suffix);

// A key held as the 16 bytes its digits stand for (compared as the digits are).
// The tidying before each pass keeps one for every reason file and every failed
// document: a failure folder of years holds thousands, and a string apiece would
// leave the heaps that much larger after every pass.
using PackedKey = std::array<unsigned char, 16>;
// key: 32 hex digits in lowercase, the form every key of this program has.
PackedKey PackKey(const std::wstring& key);
// The key's 32 lowercase hex digits again.
std::wstring UnpackKey(const PackedKey& key);

class DocumentClaim {
public:
    enum class State {
        Ours,         // held by this instance until the object goes
        Elsewhere,    // another instance works on the document (or a process denies us its claim)
        ReadOnly,     // a claim file that can be read but not written: its record is found, no more
        Unavailable,  // no claim can be made here (the failure folder is missing, say): error() says why
    };
    // Claims the document fileName of the watch folder.
    DocumentClaim(const std::wstring& watchFolder, const std::wstring& fileName);
    // Claims by key in a shared folder.
    static DocumentClaim ByKey(const std::wstring& folder, const std::wstring& key);
    // No claim (where none can be made): nothing is done with the document.
    static DocumentClaim Unavailable(DWORD error) {
        DocumentClaim claim;
        claim.error_ = error;
        return claim;
    }
    // Gives the claim up: the file goes unless it holds a record in force.
    ~DocumentClaim();
    DocumentClaim(DocumentClaim&&) = default;
    DocumentClaim(const DocumentClaim&) = delete;
    DocumentClaim& operator=(const DocumentClaim&) = delete;

    State state() const { return state_; }
    bool ours() const { return state_ == State::Ours; }

    // Why no claim could be made (Unavailable), or why it cannot be written (ReadOnly).
    DWORD error() const { return error_; }
    // The claim file's path.
    const std::wstring& path() const { return path_; }

    // The record an earlier holder left in the file (state None when there is none).
    const DocumentRecord& found() const { return found_; }

    // Writes the record into the claim file, in force from now on: it stays
    // behind if this process ends before the record is settled; with flush, it
    // is on the disk when this returns. ERROR_SUCCESS, or the system's error.
    DWORD record(const DocumentRecord& record, bool flush = false);
    // The record is no longer needed (the document has left, or it is a new
    // document): the file goes with the claim.
    void settle() { inForce_ = false; }

private:
    DocumentClaim() = default;
    void take(const std::wstring& folder, const std::wstring& key);
    void readFound();

    bool takeReadOnly(const std::wstring& path);

    ScopedFile file_;
    std::wstring path_;
    State state_ = State::Unavailable;
    DWORD error_ = ERROR_SUCCESS;
    DocumentRecord found_;
    bool inForce_ = false;
};

// For tests only: record() fails with `error` for records of `state` from now
// on (ERROR_SUCCESS: never again), as when a server share drops between the
// lookup and the handoff, which no test can make happen.
void SetClaimRecordFaultForTests(HandoffState state, DWORD error);

// The record in a document's claim file, as the next holder would find it;
// false when there is none (or the document is claimed right now).
bool FindRecord(const std::wstring& watchFolder, const std::wstring& fileName, DocumentRecord& record);

// Claim files nobody holds whose document has left the watch folder (a process
// that ended between a document's move and its claim's release), what a
// process that ended in the middle left empty, and the failure reasons whose
// document has left the failure folder go, and the reasons' folder with the
// last of them. (The pass removes the shared folder once it is empty.)
// Returns whether reasons may be kept in the reasons' folder this pass: it is
// missing or a plain folder, never a link to elsewhere, whose files are not
// ours to create or delete.
bool TidySharedFolder(const std::wstring& watchFolder);

}  // namespace kelvo
