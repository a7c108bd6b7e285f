/*
 * Measures where an import pass spends its time by replacing entries in the executable's import
 * tables with timing wrappers. A wrapper runs the real function inside a Call, derives the step
 * from the path, or from the handle's earlier opening, and Book adds the time to the shared
 * profile. InstallStepTimers has to run first, on the thread that makes the mutexes; StartSteps
 * and StopSteps then enclose a pass, and EnterArchive and LeaveArchive mute the recording in
 * between. The shared state has no locks: thread id checks keep other threads out of it.
 */
#include "bench/PassProfile.h"

#include <objbase.h>

#include <cstring>
#include <map>

#include "bench/Clock.h"
#include "import/ArchiveExchange.h"
#include "import/DocumentClaim.h"
#include "import/FolderMutex.h"
#include "import/SortingFolders.h"
#include "platform/Paths.h"
#include "support/Log.h"

namespace kelvo::bench {

// Indexed by step number, so the order has to follow the enumeration. The last two are parts of
// the lookup: their time is also contained in the lookup's, and adding up all entries would count
// it twice.
const char* const kStepNames[kStepAndPartCount] = {"listing", "claim",   "stamp", "doc open", "lock",
                                                   "lookup",  "handoff", "move",  "records",  "tidying",
                                                   "log",     "object",  "file"};
const char* const kKindNames[kKindCount] = {"open",   "create", "read",    "write", "flush", "rename",
                                            "delete", "attrs",  "listing", "close", "misc",  "lock"};

// Sums over every row, the one of unplaced calls included.
double PassProfile::callsOfKind(int kind) const {
    double n = 0;
    for (const auto& row : calls) n += row[kind];
    return n;
}

double PassProfile::unplacedCalls() const {
    double n = 0;
    for (const double c : calls[kStepCount]) n += c;
    return n;
}

// Mutex calls are left out because they touch no file. COM calls need no exclusion, as Book never
// enters them in the table.
double PassProfile::fileSystemCalls() const {
    double n = 0;
    for (int kind = 0; kind < kKindCount; ++kind)
        if (kind != kLockCall) n += callsOfKind(kind);
    return n;
}

// Turns sums into averages: 600 reads divided by n = 200 become 3 per unit. n must not be 0, or
// the figures become infinite or NaN. The first unplaced path is text and stays as it is.
PassProfile& PassProfile::operator/=(double n) {
    for (double& v : ms) v /= n;
    for (auto& row : calls)
        for (double& v : row) v /= n;
    for (auto& row : callMs)
        for (double& v : row) v /= n;
    profilerMs /= n;
    addedFlushMs /= n;
    addedFlushes /= n;
    return *this;
}

namespace {

constexpr int kUnplaced = kStepCount;  // the row of calls on paths no step knows
constexpr int kUncounted = -1;         // a call that is no file-system call (COM)

// --- what a pass works on -------------------------------------------------------------

// One form of a path for comparing: without "\\?\", no doubled or trailing separator.
std::wstring Normal(const wchar_t* raw) {
    // A null path becomes an empty one. The longer UNC prefix is tested first because it also
    // begins with the short one: "\\?\UNC\srv\x" becomes "\\srv\x", while "\\?\C:\a\\b\" ends up
    // as "C:\a\b".
    std::wstring path = raw ? raw : L"";
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        path = L"\\\\" + path.substr(8);
    else if (path.compare(0, 4, L"\\\\?\\") == 0)
        path.erase(0, 4);
    std::wstring out;
    for (size_t i = 0; i < path.size(); ++i) {
        const wchar_t c = path[i] == L'/' ? L'\\' : path[i];
        // The first two characters are exempt, so the double separator that opens a network path
        // survives; from the third on, out is not empty and back() is valid.
        if (c == L'\\' && i > 1 && out.back() == L'\\') continue;
        out += c;
    }
    while (out.size() > 3 && out.back() == L'\\') out.pop_back();
    return out;
}

// An empty start matches nothing, so a place that was left empty does not swallow every path.
bool StartsWith(const std::wstring& path, const std::wstring& start) {
    return !start.empty() && path.size() >= start.size() && SamePath(path.substr(0, start.size()), start);
}

bool EndsWith(const std::wstring& path, const wchar_t* end) {
    const size_t k = std::wcslen(end);
    return path.size() >= k && SamePath(path.substr(path.size() - k), end);
}

// The folder itself, or anything below it.
bool Within(const std::wstring& path, const std::wstring& folder) {
    // The separator after the folder's name is required, so "C:\watch2" is not taken to lie in
    // "C:\watch".
    return SamePath(path, folder) ||
           (StartsWith(path, folder) && path.size() > folder.size() && path[folder.size()] == L'\\');
}

// Expects a path from Normal, with backslashes only: "C:\w\a.pdf" gives "C:\w", and a name without
// a separator gives an empty string.
std::wstring ParentOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// The folders and files of the current pass, set by StartSteps. The paths are kept in Normal's
// form, because they are compared with paths that went through it.
struct Places {
    std::wstring watch, shared, success, failure, journal, log;
    std::wstring exchangeLock;  // the name of the program folder's exchange mutex
};
Places places;

// How a call uses the path it names.
enum class Use { Open, Attributes, Change };

// --- what is recorded -------------------------------------------------------------------

bool recording = false;
// Calls are booked, and openFiles is changed, on this thread only.
DWORD recordingThread = 0;
// The mutex map is changed on this thread only; it is set at installation because the mutexes can
// be made long before a pass starts.
DWORD installThread = 0;
bool insideArchive = false;
// When set, each successful write to a claim file is followed by an extra flush, to measure what
// that would cost.
bool flushRecords = false;
// Negative means that no lookup interval is open.
double lookupStart = -1;  // while the lookup reads the result document
// 0 before the first listing, 1 while documents are worked on, 2 after the second; StepOfPath uses
// it to tell claiming from tidying.
int watchListings = 0;    // the pass lists the watch folder before and after its documents
PassProfile profile;

// What later calls on a handle need, since they carry no path: the step that opened it, and
// whether it is a claim file.
struct OpenFile {
    int step;
    bool claim;
};
std::map<HANDLE, OpenFile> openFiles;    // files and searches opened during the pass
// Not cleared between passes, because these handles outlive a pass and would no longer be
// recognised.
std::map<HANDLE, std::wstring> mutexes;  // the named mutexes of this program, by handle

// The last read of a document's attributes: the move's own, if the document's move follows.
struct {
    // True only until the next booked call, so the stamp can pass to a move only if nothing was
    // booked between the two.
    bool open = false;
    std::wstring path;
    double ms = 0;
} lastStamp;

// Checked by the wrappers before any timing. When it is false they go straight to the system
// function, so other threads and the archive's own calls leave no trace in the profile.
bool Active() { return recording && !insideArchive && ::GetCurrentThreadId() == recordingThread; }

// Between the pass's two listings of the watch folder.
bool WorkingOnDocuments() { return watchListings == 1; }

// The step a call on this path belongs to (noting the first path no step knows).
int StepOfPath(const wchar_t* raw, Use use) {
    // The first match wins, so the order matters: fixed file names come before the folders they
    // may lie in, and a folder itself (listing) before its contents (move). For a file directly in
    // the watch folder the use decides: opening it is "doc open", reading its attributes "stamp",
    // renaming or deleting it "move".
    if (!raw) return kUnplaced;
    const std::wstring path = Normal(raw);
    if (EndsWith(path, kResultDocumentName)) return kLookupFile;
    if (EndsWith(path, kHandoffDocumentName)) return kHandoffWrite;
    if (EndsWith(path, kExchangeLockName)) return kLock;
    if (StartsWith(path, places.journal)) return kRecords;
    if (SamePath(path, places.log)) return kLog;
    // A claim file counts as claim at any time. Other paths in the shared folder do so only
    // between the two watch listings; before and after them they are tidying.
    if (Within(path, places.shared)) return EndsWith(path, kClaimSuffix) || WorkingOnDocuments() ? kClaim : kTidying;
    if (SamePath(path, places.watch) || SamePath(path, places.success) || SamePath(path, places.failure))
        return kListing;
    if (Within(path, places.success) || Within(path, places.failure)) return kMove;
    if (SamePath(ParentOf(path), places.watch))
        return use == Use::Open ? kDocumentOpen : use == Use::Attributes ? kStamp : kMove;
    // Only the first is kept, in its raw form, as a hint to which path the rules above do not
    // cover.
    if (profile.firstUnplaced.empty()) profile.firstUnplaced = raw;
    return kUnplaced;
}

// A search names a pattern in the folder it lists.
int StepOfListing(const wchar_t* pattern) {
    // "C:\w\*" is reduced to "C:\w" before it is compared. Each call for the watch folder advances
    // the listing count, so this must be called exactly once per search.
    const std::wstring folder = ParentOf(Normal(pattern));
    if (SamePath(folder, places.watch)) {
        ++watchListings;
        return kListing;
    }
    return StepOfPath(folder.c_str(), Use::Attributes);
}

// The program folder's exchange lock, else the journal's, the only other lock a pass takes.
int StepOfMutex(const std::wstring& name) { return name == places.exchangeLock ? kLock : kRecords; }

// The lookup ends with the first call of another step.
void EndLookup(double at) {
    // Does nothing when no interval is open, so it can be called before every booking.
    if (lookupStart < 0) return;
    profile.ms[kLookup] += at - lookupStart;
    lookupStart = -1;
}

// One call under a step (or a part of the lookup) and kind; entered: when its
// wrapper was, where a call of another step ends the lookup.
void Book(int step, int kind, double entered, double start, double end) {
    // Any booked call breaks the link between a stamp and a following move. OnAttributesOf
    // therefore sets the link after it has booked, and StampIsMove has to look at it before the
    // move is booked.
    lastStamp.open = false;
    const double ms = end - start;
    const bool part = step == kLookupObject || step == kLookupFile;
    if (kind != kUncounted) {
        // The parts of the lookup have no row of their own in the call table; their calls are
        // counted in the lookup's row.
        const int row = part ? kLookup : step;
        profile.calls[row][kind] += 1;
        profile.callMs[row][kind] += ms;
    }
    if (part) {
        profile.ms[step] += ms;
        // The interval already covers this time, and adding it again would count it twice. With a
        // lookup begun at 100, a result document read from 102 to 105 and another step entered at
        // 110, the file part gets 3 and the lookup 10.
        if (lookupStart >= 0) return;  // inside the lookup's interval
        // With no interval open, the part's own duration has to be added to the lookup here.
        step = kLookup;
    }
    // Ends at the wrapper's entry, not at the start of the real call, so the bookkeeping before
    // that call falls to the profiler and not to the lookup.
    EndLookup(entered);
    // Unplaced calls have a row in the call table but no step time; they still end an open lookup.
    if (step != kUnplaced) profile.ms[step] += ms;
}

// The document's attributes read just before its move are the move's.
void StampIsMove(const wchar_t* source) {
    // Has to run before the move is booked. It shifts step time, count and call time together, so
    // the totals stay the same and only their split between stamp and move changes.
    if (!lastStamp.open || !SamePath(Normal(source), lastStamp.path)) return;
    profile.ms[kStamp] -= lastStamp.ms;
    profile.ms[kMove] += lastStamp.ms;
    profile.calls[kStamp][kAttributeRead] -= 1;
    profile.calls[kMove][kAttributeRead] += 1;
    profile.callMs[kStamp][kAttributeRead] -= lastStamp.ms;
    profile.callMs[kMove][kAttributeRead] += lastStamp.ms;
    lastStamp.open = false;
}

// One call of a system function: its time, and the bookkeeping's own time, which
// goes to the profiler (inside the lookup's interval, to the lookup). The
// caller's last error stays as the call left it.
class Call {
public:
    // The clock is read on construction, so everything between here and the real call counts as
    // bookkeeping.
    Call() : entered_(NowMs()), start_(entered_), end_(entered_) {}
    ~Call() {
        // Entered at 0, started at 0.1, ended at 2.1 and destroyed at 2.3 gives the call 2.0 and
        // the profiler 0.3. While a lookup is open its interval already contains this overhead, so
        // nothing is added.
        if (lookupStart < 0) profile.profilerMs += (start_ - entered_) + (NowMs() - end_);
        ::SetLastError(error_);
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    template <typename F>
    auto run(F call) {
        // The clock is read directly around the call to keep the bookkeeping out of its time. The
        // last error is saved before any path work can change it, and the destructor puts it back.
        start_ = NowMs();
        auto result = call();
        end_ = NowMs();
        error_ = ::GetLastError();
        return result;
    }
    DWORD error() const { return error_; }
    double ms() const { return end_ - start_; }
    void book(int step, int kind) const { Book(step, kind, entered_, start_, end_); }

private:
    double entered_, start_, end_;
    DWORD error_ = ERROR_SUCCESS;
};

// A call on a handle opened during the pass counts under the step that opened it.
template <typename F>
auto OnHandle(HANDLE handle, int kind, F call) {
    // Handles that were not opened during the pass, or not through these wrappers, are passed on
    // untimed.
    if (!Active()) return call();
    const auto known = openFiles.find(handle);
    if (known == openFiles.end()) return call();
    const int step = known->second.step;
    Call timed;
    auto result = timed.run(call);
    timed.book(step, kind);
    return result;
}

template <typename F>
auto OnPath(const wchar_t* path, Use use, int kind, F call) {
    if (!Active()) return call();
    Call timed;
    // The call runs before its step is worked out, so the string work on the path counts as
    // bookkeeping.
    auto result = timed.run(call);
    timed.book(StepOfPath(path, use), kind);
    return result;
}

// A handle closed: a later one of the same value is another file.
void Forget(HANDLE handle) {
    // Tests the thread but not Active(), so handles closed while recording is muted are removed
    // too. Windows reuses handle values, and a stale entry would book a later file under the wrong
    // step.
    if (::GetCurrentThreadId() != recordingThread) return;
    // Saved because erasing frees memory, which may change the error the caller is about to read.
    const DWORD error = ::GetLastError();
    openFiles.erase(handle);
    ::SetLastError(error);
}

// --- the wrappers -----------------------------------------------------------------------

// The system functions themselves, as the import table held them.
struct Real {
    decltype(&::FindFirstFileExW) findFirst = nullptr;
    decltype(&::FindNextFileW) findNext = nullptr;
    decltype(&::FindClose) findClose = nullptr;
    decltype(&::GetFileAttributesW) attributes = nullptr;
    decltype(&::GetFileAttributesExW) attributesEx = nullptr;
    decltype(&::GetFileInformationByHandle) information = nullptr;
    decltype(&::GetFileInformationByHandleEx) informationEx = nullptr;
    decltype(&::GetFileSizeEx) size = nullptr;
    decltype(&::CreateFileW) createFile = nullptr;
    decltype(&::ReadFile) readFile = nullptr;
    decltype(&::WriteFile) writeFile = nullptr;
    decltype(&::SetEndOfFile) setEnd = nullptr;
    decltype(&::FlushFileBuffers) flush = nullptr;
    decltype(&::SetFilePointer) seek = nullptr;
    decltype(&::SetFilePointerEx) seekEx = nullptr;
    decltype(&::SetFileInformationByHandle) setInformation = nullptr;
    decltype(&::CloseHandle) closeHandle = nullptr;
    decltype(&::MoveFileExW) moveFile = nullptr;
    decltype(&::CopyFileExW) copyFile = nullptr;
    decltype(&::DeleteFileW) deleteFile = nullptr;
    decltype(&::CreateDirectoryW) createDirectory = nullptr;
    decltype(&::RemoveDirectoryW) removeDirectory = nullptr;
    decltype(&::SetFileAttributesW) setAttributes = nullptr;
    decltype(&::CreateMutexW) createMutex = nullptr;
    decltype(&::OpenMutexW) openMutex = nullptr;
    decltype(&::WaitForSingleObject) wait = nullptr;
    decltype(&::ReleaseMutex) releaseMutex = nullptr;
    decltype(&::CoCreateInstance) coCreate = nullptr;
    decltype(&::CoGetClassObject) classObject = nullptr;
};
Real real;

HANDLE WINAPI HookFindFirst(LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID data, FINDEX_SEARCH_OPS op, LPVOID filter,
                            DWORD flags) {
    if (!Active()) return real.findFirst(pattern, level, data, op, filter, flags);
    Call timed;
    const HANDLE find = timed.run([&] { return real.findFirst(pattern, level, data, op, filter, flags); });
    // Worked out after the call, so a listing that finds nothing or fails still advances the count
    // of watch listings.
    const int step = StepOfListing(pattern);
    timed.book(step, kListingCall);
    if (find != INVALID_HANDLE_VALUE) openFiles[find] = OpenFile{step, false};
    return find;
}
BOOL WINAPI HookFindNext(HANDLE find, LPWIN32_FIND_DATAW data) {
    return OnHandle(find, kListingCall, [&] { return real.findNext(find, data); });
}
BOOL WINAPI HookFindClose(HANDLE find) {
    // Closing a search is booked as part of the listing. The entry is forgotten only afterwards,
    // because OnHandle needs it to find the step.
    const BOOL closed = OnHandle(find, kListingCall, [&] { return real.findClose(find); });
    Forget(find);
    return closed;
}

// The document's stamp, unless its move follows at once (StampIsMove).
template <typename F>
auto OnAttributesOf(LPCWSTR name, F call) {
    if (!Active()) return call();
    Call timed;
    auto result = timed.run(call);
    const int step = StepOfPath(name, Use::Attributes);
    timed.book(step, kAttributeRead);
    // Only documents directly in the watch folder are remembered. This has to come after book(),
    // which clears the mark.
    if (step == kStamp) {
        lastStamp.open = true;
        lastStamp.path = Normal(name);
        lastStamp.ms = timed.ms();
    }
    return result;
}
DWORD WINAPI HookAttributes(LPCWSTR name) {
    return OnAttributesOf(name, [&] { return real.attributes(name); });
}
BOOL WINAPI HookAttributesEx(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID data) {
    return OnAttributesOf(name, [&] { return real.attributesEx(name, level, data); });
}
BOOL WINAPI HookInformation(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info) {
    return OnHandle(file, kAttributeRead, [&] { return real.information(file, info); });
}
// Queries by handle count under the step that opened the file, not as a stamp, and so are never
// shifted to a move.
BOOL WINAPI HookInformationEx(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size) {
    return OnHandle(file, kAttributeRead, [&] { return real.informationEx(file, kind, info, size); });
}
BOOL WINAPI HookSize(HANDLE file, PLARGE_INTEGER size) {
    return OnHandle(file, kAttributeRead, [&] { return real.size(file, size); });
}

HANDLE WINAPI HookCreateFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                             DWORD flags, HANDLE templateFile) {
    const auto open = [&] { return real.createFile(name, access, share, security, disposition, flags, templateFile); };
    if (!Active()) return open();
    Call timed;
    const HANDLE file = timed.run(open);
    const int step = StepOfPath(name, Use::Open);
    // A new file, or one that existed (OPEN_ALWAYS and CREATE_ALWAYS say which).
    const bool made = file != INVALID_HANDLE_VALUE &&
                      (disposition == CREATE_NEW || ((disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) &&
                                                     timed.error() != ERROR_ALREADY_EXISTS));
    // A failed attempt counts as an open, whatever the disposition asked for.
    timed.book(step, made ? kCreate : kOpen);
    if (file != INVALID_HANDLE_VALUE) {
        const std::wstring path = Normal(name);
        // The claim mark is stored here because HookWrite sees only the handle and has to know
        // whether the extra flush applies.
        openFiles[file] = OpenFile{step, Within(path, places.shared) && EndsWith(path, kClaimSuffix)};
    }
    return file;
}
BOOL WINAPI HookRead(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped) {
    return OnHandle(file, kRead, [&] { return real.readFile(file, buffer, size, got, overlapped); });
}
BOOL WINAPI HookWrite(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    const BOOL wrote = OnHandle(file, kWrite, [&] { return real.writeFile(file, buffer, size, written, overlapped); });
    // Failed writes get no extra flush, and neither do files other than claims.
    if (!wrote || !flushRecords || !Active()) return wrote;
    const auto known = openFiles.find(file);
    if (known == openFiles.end() || !known->second.claim) return wrote;
    // What a record on disk before the pass goes on would cost.
    const DWORD error = ::GetLastError();
    {
        // The inner block destroys this Call before the write's own error is restored, because its
        // destructor sets the flush's error.
        Call timed;
        timed.run([&] { return real.flush(file); });
        // The extra flush is booked like a real one and so raises the step's time; addedFlushMs
        // and addedFlushes tell how much of it is artificial. Its result is ignored, and the
        // caller gets that of the write.
        timed.book(known->second.step, kFlush);
        profile.addedFlushMs += timed.ms();
        profile.addedFlushes += 1;
    }
    ::SetLastError(error);
    return wrote;
}
BOOL WINAPI HookSetEnd(HANDLE file) {
    return OnHandle(file, kWrite, [&] { return real.setEnd(file); });
}
BOOL WINAPI HookFlush(HANDLE file) {
    return OnHandle(file, kFlush, [&] { return real.flush(file); });
}
DWORD WINAPI HookSeek(HANDLE file, LONG distance, PLONG high, DWORD method) {
    return OnHandle(file, kMisc, [&] { return real.seek(file, distance, high, method); });
}
BOOL WINAPI HookSeekEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER position, DWORD method) {
    return OnHandle(file, kMisc, [&] { return real.seekEx(file, distance, position, method); });
}
BOOL WINAPI HookSetInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size) {
    // One function serves several purposes, so the information class decides: deleting and
    // renaming by handle count with their path-based counterparts.
    const int callKind = kind == FileDispositionInfo ? kDelete : kind == FileRenameInfo ? kRename : kMisc;
    return OnHandle(file, callKind, [&] { return real.setInformation(file, kind, info, size); });
}
BOOL WINAPI HookClose(HANDLE handle) {
    // CloseHandle serves files and mutexes alike, so the mutex map is asked first, and only on the
    // thread that fills it.
    const auto mutex = ::GetCurrentThreadId() == installThread ? mutexes.find(handle) : mutexes.end();
    if (mutex != mutexes.end()) {
        const int step = StepOfMutex(mutex->second);
        // Removed before the handle is closed and even outside a pass, because its value can be
        // given to another object afterwards.
        mutexes.erase(mutex);
        if (!Active()) return real.closeHandle(handle);
        Call timed;
        const BOOL closed = timed.run([&] { return real.closeHandle(handle); });
        timed.book(step, kLockCall);
        return closed;
    }
    const BOOL closed = OnHandle(handle, kClose, [&] { return real.closeHandle(handle); });
    Forget(handle);
    return closed;
}

BOOL WINAPI HookMove(LPCWSTR from, LPCWSTR to, DWORD flags) {
    // Has to come before OnPath, whose booking clears the remembered stamp.
    if (Active()) StampIsMove(from);
    return OnPath(from, Use::Change, kRename, [&] { return real.moveFile(from, to, flags); });
}
// A copy is one "misc" call under the step of its source; the reads and writes the system does
// inside it are not seen separately.
BOOL WINAPI HookCopy(LPCWSTR from, LPCWSTR to, LPPROGRESS_ROUTINE progress, LPVOID data, LPBOOL cancel, DWORD flags) {
    if (Active()) StampIsMove(from);
    return OnPath(from, Use::Change, kMisc, [&] { return real.copyFile(from, to, progress, data, cancel, flags); });
}
BOOL WINAPI HookDelete(LPCWSTR name) {
    return OnPath(name, Use::Change, kDelete, [&] { return real.deleteFile(name); });
}
BOOL WINAPI HookCreateDirectory(LPCWSTR name, LPSECURITY_ATTRIBUTES security) {
    return OnPath(name, Use::Change, kCreate, [&] { return real.createDirectory(name, security); });
}
BOOL WINAPI HookRemoveDirectory(LPCWSTR name) {
    return OnPath(name, Use::Change, kDelete, [&] { return real.removeDirectory(name); });
}
BOOL WINAPI HookSetAttributes(LPCWSTR name, DWORD attributes) {
    return OnPath(name, Use::Change, kMisc, [&] { return real.setAttributes(name, attributes); });
}

// Named mutexes are noted whenever this program makes or opens one (the
// exchange's and the journal's are made before a pass), on its main thread.
template <typename F>
HANDLE OnMutex(LPCWSTR name, F call) {
    // Unnamed mutexes are passed on, as without a name no step can be told.
    if (!name || ::GetCurrentThreadId() != installThread) return call();
    HANDLE mutex;
    if (Active()) {
        Call timed;
        mutex = timed.run(call);
        timed.book(StepOfMutex(name), kLockCall);
    } else {
        mutex = call();
    }
    const DWORD error = ::GetLastError();  // ERROR_ALREADY_EXISTS says whose it is
    // Noted outside a pass as well, so that waits and releases during a later pass find their step
    // by the handle.
    if (mutex) mutexes[mutex] = name;
    ::SetLastError(error);
    return mutex;
}
HANDLE WINAPI HookCreateMutex(LPSECURITY_ATTRIBUTES security, BOOL owned, LPCWSTR name) {
    return OnMutex(name, [&] { return real.createMutex(security, owned, name); });
}
HANDLE WINAPI HookOpenMutex(DWORD access, BOOL inherit, LPCWSTR name) {
    return OnMutex(name, [&] { return real.openMutex(access, inherit, name); });
}
template <typename F>
auto OnMutexHandle(HANDLE handle, F call) {
    if (!Active()) return call();
    const auto mutex = mutexes.find(handle);
    // Waits on anything but a noted mutex, such as an event, are passed on untimed.
    if (mutex == mutexes.end()) return call();
    Call timed;
    auto result = timed.run(call);
    timed.book(StepOfMutex(mutex->second), kLockCall);
    return result;
}
// The time includes the blocking, so a lock held by another process shows up as time of the lock's
// step.
DWORD WINAPI HookWait(HANDLE handle, DWORD timeoutMs) {
    return OnMutexHandle(handle, [&] { return real.wait(handle, timeoutMs); });
}
BOOL WINAPI HookReleaseMutex(HANDLE mutex) {
    return OnMutexHandle(mutex, [&] { return real.releaseMutex(mutex); });
}

// Only the lookup creates COM objects during a pass (its XML document).
HRESULT WINAPI HookCoCreate(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object) {
    if (!Active()) return real.coCreate(clsid, outer, context, iid, object);
    Call timed;
    const HRESULT hr = timed.run([&] { return real.coCreate(clsid, outer, context, iid, object); });
    // Only the time is booked, as the object part of the lookup; the call table stays one of file
    // and lock calls.
    timed.book(kLookupObject, kUncounted);
    return hr;
}
HRESULT WINAPI HookClassObject(REFCLSID clsid, DWORD context, LPVOID server, REFIID iid, LPVOID* object) {
    if (!Active()) return real.classObject(clsid, context, server, iid, object);
    Call timed;
    const HRESULT hr = timed.run([&] { return real.classObject(clsid, context, server, iid, object); });
    timed.book(kLookupObject, kUncounted);
    return hr;
}

}  // namespace

// Patches only the executable's own tables, so calls that other libraries make through theirs are
// not seen. Returns the names that were found in neither the normal nor the delay-load table, or
// whose entry could not be changed.
std::vector<std::string> HookImports(const std::vector<ImportHook>& hooks) {
    auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::vector<bool> found(hooks.size(), false);
    // The table ends with a descriptor whose name is zero.
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
        // Once the loader has bound the entries, the first thunk table holds addresses, so the
        // names can be read only from the original one.
        if (!d->OriginalFirstThunk) continue;  // no names to go by
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slot = reinterpret_cast<ULONG_PTR*>(base + d->FirstThunk);
        // Names and slots run in parallel: the slot at one position holds the address of the
        // function named at the same position.
        for (; names->u1.AddressOfData; ++names, ++slot) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            for (size_t h = 0; h < hooks.size(); ++h) {
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), hooks[h].name) != 0) continue;
                DWORD old = 0;
                // The table's page may be read-only, so write access is opened for this one slot
                // and the former protection put back afterwards.
                if (!::VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) break;
                // If the hooks are installed a second time, the slot already holds the
                // replacement. Storing that as the real function would make the wrapper call
                // itself without end.
                if (*slot != hooks[h].replacement) hooks[h].store(hooks[h].real, *slot);
                *slot = hooks[h].replacement;
                ::VirtualProtect(slot, sizeof *slot, old, &old);
                found[h] = true;
                break;
            }
        }
    }
    // The archive library is delay-loaded: its entries are bound here first (as the
    // loader's helper would on the first call), then hooked like the others.
    // dlltool leaves the data directory's entry empty; its descriptor (RVAs, 32
    // bytes, aligned) is found by the library's name it points to.
    const DWORD imageSize = nt->OptionalHeader.SizeOfImage;
    const char kLibrary[] = "KelvoEdaUtils.dll";
    // The comparison includes the terminating zero, so a longer name that only begins the same
    // does not match. The text can stand in the image several times, so a hit counts only if a
    // descriptor below points to it.
    for (DWORD nameAt = 0; nameAt + sizeof kLibrary <= imageSize; ++nameAt) {
        if (std::memcmp(base + nameAt, kLibrary, sizeof kLibrary) != 0) continue;
        for (DWORD at = 0; at + sizeof(IMAGE_DELAYLOAD_DESCRIPTOR) <= imageSize; at += 4) {
            const auto* d = reinterpret_cast<const IMAGE_DELAYLOAD_DESCRIPTOR*>(base + at);
            // Any 32 bytes could look like a descriptor by chance, so its attributes, its name
            // reference and the bounds of both tables are checked before they are followed.
            if (d->Attributes.AllAttributes != 1 || d->DllNameRVA != nameAt || !d->ImportAddressTableRVA ||
                !d->ImportNameTableRVA || d->ImportAddressTableRVA >= imageSize || d->ImportNameTableRVA >= imageSize)
                continue;
            // The library stays loaded, because the addresses stored below point into it. If it
            // cannot be loaded, its functions are reported as missing.
            const HMODULE library = ::LoadLibraryA(kLibrary);
            if (!library) break;
            const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->ImportNameTableRVA);
            auto* slot = reinterpret_cast<ULONG_PTR*>(base + d->ImportAddressTableRVA);
            for (; names->u1.AddressOfData; ++names, ++slot) {
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
                const char* name = reinterpret_cast<const char*>(
                    reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name);
                for (size_t h = 0; h < hooks.size(); ++h) {
                    if (std::strcmp(name, hooks[h].name) != 0) continue;
                    // Asked from the library itself, since before the first call the slot still
                    // points to the delay-load stub and not to the function.
                    const auto real = reinterpret_cast<ULONG_PTR>(
                        reinterpret_cast<void*>(::GetProcAddress(library, name)));
                    DWORD old = 0;
                    if (!real || !::VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) break;
                    // Stored before the slot is switched, so the wrapper has a function to call
                    // from the first moment it can be reached.
                    hooks[h].store(hooks[h].real, real);
                    *slot = hooks[h].replacement;
                    ::VirtualProtect(slot, sizeof *slot, old, &old);
                    found[h] = true;
                    break;
                }
            }
        }
    }
    std::vector<std::string> missing;
    for (size_t h = 0; h < hooks.size(); ++h)
        if (!found[h]) missing.emplace_back(hooks[h].name);
    return missing;
}

std::vector<std::string> InstallStepTimers() {
    // Set before the hooks go in, because the mutex wrappers compare with it as soon as they are
    // live. Mutexes made before this call are not noted, and their waits would go untimed.
    installThread = ::GetCurrentThreadId();
    return HookImports({
        Hook("FindFirstFileExW", &HookFindFirst, real.findFirst),
        Hook("FindNextFileW", &HookFindNext, real.findNext),
        Hook("FindClose", &HookFindClose, real.findClose),
        Hook("GetFileAttributesW", &HookAttributes, real.attributes),
        Hook("GetFileAttributesExW", &HookAttributesEx, real.attributesEx),
        Hook("GetFileInformationByHandle", &HookInformation, real.information),
        Hook("GetFileInformationByHandleEx", &HookInformationEx, real.informationEx),
        Hook("GetFileSizeEx", &HookSize, real.size),
        Hook("CreateFileW", &HookCreateFile, real.createFile),
        Hook("ReadFile", &HookRead, real.readFile),
        Hook("WriteFile", &HookWrite, real.writeFile),
        Hook("SetEndOfFile", &HookSetEnd, real.setEnd),
        Hook("FlushFileBuffers", &HookFlush, real.flush),
        Hook("SetFilePointer", &HookSeek, real.seek),
        Hook("SetFilePointerEx", &HookSeekEx, real.seekEx),
        Hook("SetFileInformationByHandle", &HookSetInformation, real.setInformation),
        Hook("CloseHandle", &HookClose, real.closeHandle),
        Hook("MoveFileExW", &HookMove, real.moveFile),
        Hook("CopyFileExW", &HookCopy, real.copyFile),
        Hook("DeleteFileW", &HookDelete, real.deleteFile),
        Hook("CreateDirectoryW", &HookCreateDirectory, real.createDirectory),
        Hook("RemoveDirectoryW", &HookRemoveDirectory, real.removeDirectory),
        Hook("SetFileAttributesW", &HookSetAttributes, real.setAttributes),
        Hook("CreateMutexW", &HookCreateMutex, real.createMutex),
        Hook("OpenMutexW", &HookOpenMutex, real.openMutex),
        Hook("WaitForSingleObject", &HookWait, real.wait),
        Hook("ReleaseMutex", &HookReleaseMutex, real.releaseMutex),
        Hook("CoCreateInstance", &HookCoCreate, real.coCreate),
        Hook("CoGetClassObject", &HookClassObject, real.classObject),
    });
}

// Begins a fresh profile on the calling thread, whose calls alone are then recorded. The hooks
// must already be installed.
void StartSteps(const PassFolders& folders) {
    places.watch = Normal(folders.watch.c_str());
    places.shared = Normal(SharedFolder(folders.watch).c_str());
    places.success = Normal(SuccessFolder(folders.watch).c_str());
    places.failure = Normal(FailureFolder(folders.watch).c_str());
    places.journal = Normal(folders.journal.c_str());
    places.log = Normal(LogFilePath().c_str());
    places.exchangeLock = FolderMutex::NameFor(folders.programFolder, kExchangeLockPurpose);
    profile = PassProfile{};
    // Handles of an earlier pass may have been reused since, so they are dropped, while the mutex
    // map is kept.
    openFiles.clear();
    lookupStart = -1;
    watchListings = 0;
    lastStamp.open = false;
    recordingThread = ::GetCurrentThreadId();
    // Switched on last, so that calls made while the places are worked out do not enter the
    // profile.
    recording = true;
}

PassProfile StopSteps() {
    // A lookup that no later call has ended is closed at the present time; without this its time
    // would be lost.
    EndLookup(NowMs());
    recording = false;
    return profile;
}

// Stays in force over later passes, as StartSteps does not reset it.
void SetRecordFlush(bool on) { flushRecords = on; }

// Mutes the wrappers until LeaveArchive, so the two have to be called as a pair.
void EnterArchive() { insideArchive = true; }

void LeaveArchive(bool lookupAnswered) {
    insideArchive = false;
    // An answered lookup opens the interval here, which also covers work between the hooked calls,
    // such as parsing. It runs until a call of another step or StopSteps ends it.
    if (recording && lookupAnswered) lookupStart = NowMs();
}

}  // namespace kelvo::bench
