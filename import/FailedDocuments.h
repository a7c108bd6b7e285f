// The documents in "fehlerhafte Dateien", each with the reason the program (on
// this workstation or another one on the same watch folder) gave when it put it
// there, and the way back: a failed document sent back to the watch folder goes
// its whole road again at the next tick, as a new document.
//
// The reasons are kept on the watch folder's side: one small file per failed
// document, `<key of its name>.reason` in `fehlerhafte Dateien\.KELVOimport\reasons`,
// UTF-8 lines: the reason's word, the archive's error number, the time (local,
// ISO 8601), the workstation, the document's name in the failure folder, the
// report as the log has it.
// They have a folder of their own, not the claims' folder around it: every
// document makes a claim there under a new name, and a file system that looks
// for a name that is not there by reading the whole folder (a NAS's Samba with
// names in any case, Wine) would make every claim dearer with every failed
// document of the years. Earlier versions kept them beside the claims; those
// are still read and tidied there.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "import/DocumentClaim.h"

namespace kelvo {

inline constexpr wchar_t kReasonSuffix[] = L".reason";
inline constexpr wchar_t kReasonsFolderName[] = L"reasons";

// <watch folder>\fehlerhafte Dateien\.KELVOimport\reasons
std::wstring ReasonsFolder(const std::wstring& watchFolder);

enum class FailureReason {
    Unknown,          // no reason kept (put there by hand, by an older version, or its file is lost)
    NoPatient,        // no (single) patient of that number in the archive
    TooLarge,         // 51,200,000 bytes or more
    ArchiveError,     // the archive refused the handoff (with its error number)
    HandoffCutShort,  // the handoff was cut short: the archive may have it
    LookupCutShort,   // the lookup was cut short more than once
    NameNotSendable,  // characters UTF-8 or XML cannot hold as they are
    NameTrimmed,      // a name ending with a dot or a blank
    PathTooLong,      // a path of MAX_PATH characters or more
};

struct FailedDocument {
    std::wstring name;    // in the failure folder
    FILETIME failedAt{};  // when it failed; the file's last write time when unknown
    FailureReason reason = FailureReason::Unknown;
    int archiveError = 0;      // for ArchiveError
    std::wstring workstation;  // the computer that failed it, when known
    std::wstring report;       // the report as the log has it, when known
    int64_t size = 0;          // the file as listed: its size
    FILETIME lastWrite{};      // and its last write time
};

// The reason in words a person can act on (German, as the program speaks).
std::wstring ReasonText(const FailedDocument& document);

// The archive may hold the document already: its handoff was cut short, or
// nobody knows why it is there. Only a person who checked the archive sends it back.
bool ArchiveMayHoldIt(const FailedDocument& document);

// Keeps the reason for a document just moved into the failure folder under
// `finalName`, making the reasons' folder when it is missing. Only where that
// folder is missing or a plain folder (never a link to elsewhere: the tidying
// before each pass says). A reason that cannot be kept costs nothing but the
// reason.
void KeepFailureReason(const std::wstring& watchFolder, const std::wstring& finalName, FailureReason reason,
                       int archiveError, const std::wstring& report);

// The documents in the failure folder, newest failure first, with their reasons.
// Only reads: nothing in the folders changes.
// A reason is kept for the document of that name in the failure folder.
bool FailureReasonKept(const std::wstring& watchFolder, const std::wstring& name);

std::vector<FailedDocument> ListFailedDocuments(const std::wstring& watchFolder);

// The reason files whose document is no longer in the failure folder (sent
// back, deleted or renamed by hand) go: those in the reasons' folder (only when
// `inReasonsFolder`: it is there and a plain folder), and those of an earlier
// version of these keys, listed in the shared folder just before. Part of the
// shared folder's tidying before each pass. Returns how many reasons the
// reasons' folder still holds.
size_t DropDepartedReasons(const std::wstring& watchFolder, bool inReasonsFolder,
                           const std::vector<PackedKey>& earlierReasons);

enum class SendBackResult {
    Sent,       // in the watch folder again, its reason dropped
    NameTaken,  // a document of that name waits in the watch folder: nothing moved
    Changed,    // the file of that name is not the one listed (size or time differ): nothing moved
    Failed,     // it could not be moved (the error in `error`)
};
// Moves a failed document back into the watch folder under its name, only
// while the file of that name is the one listed (its size and last write time):
// the list may be hours old, and another workstation may have failed another
// document of the same name since.
SendBackResult SendBack(const std::wstring& watchFolder, const FailedDocument& listed, DWORD& error);

}  // namespace kelvo
