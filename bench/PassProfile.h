// Where a pass's own work goes, step by step, and how many file-system calls it
// makes: this program's import-table entries for the file-system and lock calls
// of a pass are pointed at wrappers that time and count them, each call under
// the step of the pass that makes it and under its kind.
//
// A call's step follows from what it works on: the path it names, or for a call
// on a handle, the step that opened the handle (the claim by its ".claim" in the
// shared folder, the journal by its path, the result and handoff documents by
// their names, the document as an entry of the watch folder). The shared
// folder's other calls belong to the claims while the documents are worked on
// (between the pass's two listings of the watch folder: the folder made for a
// claim), to the tidying before and after. The document's attributes count as
// its stamp, unless a move of the document follows at once (the move reads them
// first). The lookup's reading of the result document is timed as a whole: from
// the archive's answer to the next call of another step. Calls on a path no
// step knows are counted apart, with the first such path.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace kelvo::bench {

enum Step : int {
    kListing,       // the watch folder's listing (and the check of its sorting folders)
    kClaim,         // the document's claim file: made or opened, records written, released
    kStamp,         // the document's attributes (size, last write)
    kDocumentOpen,  // open and close of the document itself (is it still being written?)
    kLock,          // the program folder's exchange lock: its mutex and its lock file
    kLookup,        // after GetPatient returned 0: the result document read, parsed, counted
    kHandoffWrite,  // the handoff document written
    kMove,          // the document moved into its sorting folder, with the move's own reads
    kRecords,       // the journal and its lock
    kTidying,       // the shared folder's tidying, before and after the documents
    kLog,           // log lines (failures only)
    kStepCount,
    // Parts of the lookup, included in its time: looking up the XML document
    // class (CoCreateInstance, CoGetClassObject), and opening, reading and
    // closing the result document's file.
    kLookupObject = kStepCount,
    kLookupFile,
    kStepAndPartCount
};
extern const char* const kStepNames[kStepAndPartCount];

// What a call asks of the file system (the lock: of the named mutexes).
enum CallKind : int {
    kOpen,           // CreateFileW of an existing file
    kCreate,         // CreateFileW that made a new file, CreateDirectoryW
    kRead,           // ReadFile
    kWrite,          // WriteFile, SetEndOfFile
    kFlush,          // FlushFileBuffers
    kRename,         // MoveFileExW, a rename by handle
    kDelete,         // DeleteFileW, a delete by handle, RemoveDirectoryW
    kAttributeRead,  // GetFileAttributes(Ex)W, GetFileInformationByHandle(Ex), GetFileSizeEx
    kListingCall,    // FindFirstFileExW, FindNextFileW, FindClose
    kClose,          // CloseHandle of a file
    kMisc,           // SetFileAttributesW, SetFilePointer(Ex), CopyFileExW, other handle settings
    kLockCall,       // WaitForSingleObject, ReleaseMutex, CreateMutexW, OpenMutexW (not the file system's)
    kKindCount
};
extern const char* const kKindNames[kKindCount];

struct PassProfile {
    double ms[kStepAndPartCount] = {};
    // Calls by step (the lookup's parts under the lookup) and kind; the last row
    // holds calls on paths no step knows.
    double calls[kStepCount + 1][kKindCount] = {};
    double callMs[kStepCount + 1][kKindCount] = {};  // the time inside those calls
    double profilerMs = 0;                           // the wrappers' own bookkeeping
    double addedFlushMs = 0;                         // the flushes that --flush-records added
    double addedFlushes = 0;
    std::wstring firstUnplaced;  // the first path no step knew, if any

    double callsOfKind(int kind) const;
    double unplacedCalls() const;
    // Every call of the file system, the lock's aside.
    double fileSystemCalls() const;
    PassProfile& operator/=(double n);
};

// What a pass works on, for telling its steps apart.
struct PassFolders {
    std::wstring watch;          // the watch folder
    std::wstring programFolder;  // with its trailing separator, as the exchange has it
    std::wstring journal;        // the journal's file
};

// One import to point elsewhere: every entry of this program's import table
// that imports a function of this name (from whichever library) is pointed at
// the replacement, and the function's own address is stored in the caller's
// pointer. Made with Hook().
struct ImportHook {
    const char* name;
    ULONG_PTR replacement;
    void* real;                            // the caller's function pointer
    void (*store)(void* real, ULONG_PTR);  // writes an address into it
};
template <typename F>
ImportHook Hook(const char* name, F replacement, F& real) {
    return {name, reinterpret_cast<ULONG_PTR>(replacement), &real,
            [](void* slot, ULONG_PTR address) { *static_cast<F*>(slot) = reinterpret_cast<F>(address); }};
}
// Returns the names that this program does not import (and so never calls).
std::vector<std::string> HookImports(const std::vector<ImportHook>& hooks);

// Installs the wrappers. Returns the names of the functions this program does
// not import, which a pass therefore never calls.
std::vector<std::string> InstallStepTimers();

// Steps are recorded on this thread only between StartSteps and StopSteps.
void StartSteps(const PassFolders& folders);
PassProfile StopSteps();

// While on, every write into a claim file is followed by a FlushFileBuffers of
// it, timed and counted under the claim: what it would cost to have each record
// on disk before the pass goes on.
void SetRecordFlush(bool on);

// Around each archive call: its time is the archive's, not a step's. A GetPatient
// that returned 0 starts the lookup's reading of the result document.
void EnterArchive();
void LeaveArchive(bool lookupAnswered);

}  // namespace kelvo::bench
