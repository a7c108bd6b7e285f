#include "import/ImportCycle.h"

#include "import/DocumentClaim.h"
#include "import/FileMove.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"
#include "support/LocaleFormat.h"
#include "support/Log.h"

namespace kelvo {
namespace {

// True while another program holds the file open for writing (a scanner still
// writing it): opening it for reading while denying writers then fails.
bool IsBeingWritten(const std::wstring& path) {
    ScopedFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) return false;
    const DWORD error = ::GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

}  // namespace

bool IsListedAttribute(DWORD attributes) {
    // Exactly these values are left out; an entry with any further flag is listed.
    constexpr DWORD kPlainFolder = FILE_ATTRIBUTE_DIRECTORY;                               // 16
    constexpr DWORD kPlainHiddenFile = FILE_ATTRIBUTE_HIDDEN;                              // 2
    constexpr DWORD kFolderToArchive = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;  // 48
    return attributes != kPlainFolder && attributes != kPlainHiddenFile && attributes != kFolderToArchive;
}

void ListFileDir(const std::wstring& Path, std::vector<std::wstring>& FileList) {
    FileList.clear();
    WIN32_FIND_DATAW data;
    ScopedFind find(::FindFirstFileExW((Path + L"*.*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                       nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find) return;
    do {
        if (IsListedAttribute(data.dwFileAttributes)) FileList.emplace_back(data.cFileName);
    } while (::FindNextFileW(find.get(), &data));
}

int64_t FileSize(const std::wstring& aFilename) {
    FileFacts facts;
    return ReadFileFacts(aFilename, facts) ? facts.size : -1;
}

bool IsTooLarge(int64_t size) {
    return static_cast<double>(size) / 1024.0 >= 50000.0;
}

std::wstring PatientNumberOf(const std::wstring& dateiname) {
    const size_t dash = dateiname.find(L'-');
    if (dash == std::wstring::npos) return {};
    return dateiname.substr(0, dash);
}

namespace {

bool ReadStamp(const std::wstring& path, DocumentStamp& stamp, bool& folder) {
    FileFacts facts;
    if (!ReadFileFacts(path, facts)) return false;
    stamp.size = facts.size;
    stamp.lastWrite = facts.lastWrite;
    folder = (facts.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A folder entry stays the same entry whatever happens inside it.
    if (folder) {
        stamp.size = 0;
        stamp.lastWrite = FILETIME{};
    }
    return true;
}

// Errors that mean a path is not there (any more), or its network share is not.
bool IsGone(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_BAD_NETPATH ||
           error == ERROR_BAD_NET_NAME || error == ERROR_NETNAME_DELETED || error == ERROR_DEV_NOT_EXIST;
}

// The sorting folders are never documents, whatever further attributes they carry
// (a link to another volume, say).
bool IsSortingFolder(const std::wstring& impdir, const std::wstring& name) {
    if (!SamePath(name, kSuccessFolderName) && !SamePath(name, kFailureFolderName)) return false;
    return DirectoryExists(impdir + L"\\" + name);
}

std::wstring ServiceMessage(const wchar_t* verb) {
    const SYSTEMTIME now = LocalNow();
    return std::wstring(L"Der Dienst der KELVO Import App wurde ") + verb + L" am " + ShortDate(now) + L" um " +
           HourMinute(now) + L" Uhr.";
}

}  // namespace

ImportService::ImportService(OperatorFeedback& feedback, ServiceControls& controls, ArchiveExchange& exchange,
                             PendingJournal& journal)
    : feedback_(feedback), controls_(controls), exchange_(exchange), journal_(journal) {
    // What an earlier run left accepted but unmoved is only moved from now on.
    // Entries of documents that have left since are dropped; a document whose
    // folder cannot be reached now keeps its entry.
    journal_.load();
    const std::vector<DocumentStamp> entries = journal_.entries();
    for (const DocumentStamp& stamp : entries) {
        if (::GetFileAttributesW(stamp.path.c_str()) == INVALID_FILE_ATTRIBUTES &&
            DirectoryExists(ExtractFilePath(stamp.path))) {
            journal_.remove(stamp.path);  // a failure shows when the journal is next written
            continue;
        }
        Unmoved& entry = unmoved_[PathKey(stamp.path)];
        entry.stamp = stamp;
        entry.target = Target::Success;
        if (!DirectoryExists(ExtractFilePath(stamp.path))) ++away_;
    }
}

void ImportService::Button4Click() {
    if (running_ || DirectoryExists(impdir_)) {
        // Timer, caption and colour change first; a log that cannot be written
        // then ends the command before the activity line.
        running_ = !running_;
        controls_.setTimerEnabled(running_);
        controls_.showServiceState(running_);
        const std::wstring text = ServiceMessage(running_ ? L"gestartet" : L"gestoppt");
        WriteToLog(text);
        feedback_.appendActivity(text);
        feedback_.appendActivity(L" ");
    } else {
        raiseAlert(false);
        feedback_.ShowMessage(kNoWatchFolderMessage);
    }
}

void ImportService::prepareSortingFolders() {
    if (impdir_.empty() || !DirectoryExists(impdir_ + L"\\")) return;
    for (const wchar_t* name : {kSuccessFolderName, kFailureFolderName}) {
        const std::wstring folder = impdir_ + L"\\" + name;
        if (!DirectoryExists(folder) && !::CreateDirectoryW(folder.c_str(), nullptr))
            TraceFailedCall(L"Ordner " + folder + L" anlegen", ::GetLastError());
    }
}

void ImportService::listPending() {
    ListFileDir(impdir_ + L"\\", pdfssigned_);
}

void ImportService::sendtoextdok2() {
    // A tick delivered while a pass is under way (a message box of the pass is
    // open, say) must not start a second pass over the same pending list.
    if (passRunning_) return;
    // The pass works on the watch folder it started with.
    const std::wstring impdir = impdir_;
    ListFileDir(impdir + L"\\", pdfssigned_);
    if (pdfssigned_.empty()) return;

    struct PassScope {
        bool& flag;
        explicit PassScope(bool& f) : flag(f) { flag = true; }
        ~PassScope() { flag = false; }
    } scope(passRunning_);

    controls_.setTimerEnabled(false);
    const std::vector<std::wstring> batch = pdfssigned_;
    for (const std::wstring& dateiname : batch) {
        try {
            if (!IsSortingFolder(impdir, dateiname)) processEntry(impdir, dateiname);
        } catch (...) {
            // The file stays in the watch folder; a later tick takes it up again.
            TraceSwallowed(L"Datei " + impdir + L"\\" + dateiname + L" bleibt im Überwachungsverzeichnis");
        }
        // Once the operator has stopped the service, the pass leaves the timer off.
        if (running_) controls_.setTimerEnabled(true);
    }

    ListFileDir(impdir + L"\\", pdfssigned_);
    forgetDeparted();
    TidySharedFolder(impdir);
}

void ImportService::forgetDeparted() {
    away_ = 0;
    for (auto it = unmoved_.begin(); it != unmoved_.end();) {
        const std::wstring& path = it->second.stamp.path;
        if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
            ++it;
        } else if (!DirectoryExists(ExtractFilePath(path))) {
            // Its folder cannot be reached (a network share that dropped, a renamed
            // watch folder): the document is still decided, wherever it turns up again.
            ++away_;
            ++it;
        } else {
            if (it->second.target == Target::Success) journalGone(path);
            it = unmoved_.erase(it);
        }
    }
}

std::map<std::wstring, ImportService::Unmoved>::iterator ImportService::findAway(const std::wstring& olddir,
                                                                                 const FileStamp& stamp) {
    const std::wstring name = ExtractFileName(olddir);
    for (auto it = unmoved_.begin(); it != unmoved_.end(); ++it) {
        const std::wstring& path = it->second.stamp.path;
        if (!SameContentStamp(it->second.stamp, stamp) ||
            !SamePath(ExtractFileName(path), name) ||
            ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            continue;
        // The same document, come back in a folder of another name: remembered under its new path.
        Unmoved entry = it->second;
        entry.stamp.path = olddir;
        if (entry.target == Target::Success) {
            journalGone(path);
            journalAccepted(entry.stamp);
        }
        unmoved_.erase(it);
        --away_;
        return unmoved_.insert_or_assign(PathKey(olddir), entry).first;
    }
    return unmoved_.end();
}

void ImportService::raiseAlert(bool full) {
    try {
        feedback_.restoreFromTray(full);
        feedback_.openErrorSound();
        feedback_.playErrorSound();
    } catch (...) {
        TraceSwallowed(L"Fehlerhinweis");
    }
}

void ImportService::reportFailure(const std::wstring& message) {
    feedback_.noteFailure();
    feedback_.appendActivity(message);
    feedback_.appendActivity(L" ");
    WriteToLog(message);
}

void ImportService::processEntry(const std::wstring& impdir, const std::wstring& dateiname) {
    const std::wstring olddir = impdir + L"\\" + dateiname;
    const std::wstring patid = PatientNumberOf(dateiname);

    FileStamp stamp;
    stamp.path = olddir;
    bool folder = false;
    if (!ReadStamp(olddir, stamp, folder) && IsGone(::GetLastError())) {
        // Gone since the listing (taken away, or out of reach with its folder on a
        // share that dropped): nothing to work on and nothing to report; a later
        // listing finds it again if it comes back.
        return;
    }

    // Decided already, but not yet out of the watch folder: only the move is
    // retried. A changed file of the same name is a new document.
    auto unmoved = unmoved_.find(PathKey(olddir));
    if (unmoved == unmoved_.end() && away_ > 0) unmoved = findAway(olddir, stamp);
    if (unmoved != unmoved_.end() && !SameContentStamp(unmoved->second.stamp, stamp)) {
        if (unmoved->second.target == Target::Success) journalGone(unmoved->second.stamp.path);
        unmoved_.erase(unmoved);
        unmoved = unmoved_.end();
    }

    // Another instance watching the folder works on the document: it is left
    // alone, and looked at again at the next tick. Nothing here opens the
    // document before its claim is ours: the archive of the instance that holds
    // it may be reading it, and may want it to itself.
    const DocumentClaim claim(impdir, dateiname);
    if (claim.state() == DocumentClaim::State::Elsewhere) return;
    if (claim.state() == DocumentClaim::State::Ours) {
        // The claim's last holder may have moved the document meanwhile.
        FileStamp now = stamp;
        bool nowFolder = false;
        if (ReadStamp(olddir, now, nowFolder)) {
            if (!SameContentStamp(now, stamp) || nowFolder != folder) return;
        } else if (IsGone(::GetLastError())) {
            return;
        }
    }

    if (unmoved != unmoved_.end()) {
        moveDocument(olddir, impdir, dateiname, unmoved->second.target, stamp);
        return;
    }

    // A folder entry (one the listing lets through for a further attribute) is
    // never a document: it reaches neither the lookup nor the archive. It fails,
    // cannot be moved, and is reported once.
    if (folder) {
        raiseAlert(true);
        moveDocument(olddir, impdir, dateiname, Target::Failure, stamp);
        return;
    }

    // Still being written (by the scanner, say): a later tick takes it once complete.
    if (IsBeingWritten(olddir)) return;

    // Accepted by the archive through an instance (here or on another
    // workstation, before a restart or a crash) and not moved yet: only moved.
    // A changed file of the same name is a new document.
    DocumentStamp mark;
    if (claim.state() == DocumentClaim::State::Ours && FindMark(impdir, dateiname, mark)) {
        if (SameContentStamp(mark, stamp)) {
            moveDocument(olddir, impdir, dateiname, Target::Success, stamp);
            return;
        }
        RemoveMark(impdir, dateiname);
    }

    if (!exchange_.existpat(patid)) {
        raiseAlert(true);
        reportFailure(L"Datei " + olddir +
                      L" kann nicht importiert werden, weil kein passender Patient gefunden wurde. Bitte "
                      L"überprüfen Sie, ob der Dateiname das korrekte Format hat und eine bereits existierende "
                      L"Patientennummer aus Ordavix enthält.");
        moveDocument(olddir, impdir, dateiname, Target::Failure, stamp);
        return;
    }

    if (IsTooLarge(FileSize(olddir))) {
        raiseAlert(true);
        reportFailure(L"Datei " + olddir + L" kann nicht importiert werden, da die Datei mehr als 50 MB groß ist.");
        moveDocument(olddir, impdir, dateiname, Target::Failure, stamp);
        return;
    }

    const int64_t result = exchange_.SendToExtDok(olddir, patid, kShortDescription, dateiname);
    if (static_cast<int32_t>(result) == 0) {
        moveDocument(olddir, impdir, dateiname, Target::Success, stamp);
    } else {
        moveDocument(olddir, impdir, dateiname, Target::Failure, stamp);
        reportFailure(L"Datei " + olddir + L" kann nicht importiert werden.EDA Fehler Nummer:" +
                      std::to_wstring(result));
    }
}

bool ImportService::moveDocument(const std::wstring& olddir, const std::wstring& impdir, const std::wstring& dateiname,
                                 Target target, const FileStamp& stamp) {
    // Remembered before the attempt, so that nothing on the way can make a later
    // tick hand the document over again.
    const std::wstring key = PathKey(olddir);
    Unmoved& entry = unmoved_[key];
    entry.stamp = stamp;
    entry.target = target;
    // An accepted document is in the journal and marked for every instance, on
    // disk, before it is moved. (A mark that cannot be written is not reported:
    // this program's own journal still holds the document.)
    if (target == Target::Success) {
        journalAccepted(stamp);
        if (!entry.marked) entry.marked = WriteMark(impdir, dateiname, stamp) == ERROR_SUCCESS;
    }

    const std::wstring folder = impdir + L"\\" + (target == Target::Success ? kSuccessFolderName : kFailureFolderName);
    const DWORD error = MoveIntoFolder(olddir, folder, dateiname, target == Target::Success);
    if (error == ERROR_SUCCESS) {
        unmoved_.erase(key);
        if (target == Target::Success) {
            journalGone(olddir);
            RemoveMark(impdir, dateiname);
        }
        return true;
    }
    if (!entry.reported) {
        entry.reported = true;
        reportFailure(L"Datei " + olddir + L" konnte nicht in den Ordner \"" + folder + L"\" verschoben werden: " +
                      SystemErrorText(error) +
                      L" Die Datei bleibt im Überwachungsverzeichnis, das Verschieben wird bei jedem Durchlauf "
                      L"erneut versucht.");
    }
    return false;
}

void ImportService::journalAccepted(const FileStamp& stamp) {
    journalResult(journal_.add(stamp));
}

void ImportService::journalGone(const std::wstring& path) {
    journalResult(journal_.remove(path));
}

void ImportService::journalResult(DWORD error) {
    if (error == ERROR_SUCCESS) {
        journalFailureReported_ = false;
        return;
    }
    if (journalFailureReported_) return;
    journalFailureReported_ = true;
    // The program goes on: while it runs, it still remembers what it accepted.
    reportFailure(L"Das Journal \"" + journal_.file() + L"\" kann nicht geschrieben werden: " + SystemErrorText(error) +
                  L" Übernommene Dokumente, die das Überwachungsverzeichnis nicht verlassen können, werden nur bis "
                  L"zum Ende des Programms vorgemerkt.");
}

}  // namespace kelvo
