#include "import/ImportCycle.h"

#include "import/DocumentClaim.h"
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

// "Befund.pdf", n = 2 -> "Befund (2).pdf".
std::wstring NumberedName(const std::wstring& name, int n) {
    if (n <= 1) return name;
    const size_t dot = name.find_last_of(L'.');
    const std::wstring suffix = L" (" + std::to_wstring(n) + L")";
    if (dot == std::wstring::npos || dot == 0) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

void DeleteEvenIfReadOnly(const std::wstring& path) {
    const DWORD attr = ::GetFileAttributesW(path.c_str());
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_READONLY))
        ::SetFileAttributesW(path.c_str(), attr & ~FILE_ATTRIBUTE_READONLY);
    ::DeleteFileW(path.c_str());
}

// Renames a file onto another, replacing it, written through to disk. A read-only
// file being replaced is made writable first (Windows refuses to replace it
// otherwise) and keeps its flag when the rename fails, so that neither file is lost.
DWORD ReplaceByRename(const std::wstring& source, const std::wstring& target) {
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (::MoveFileExW(source.c_str(), target.c_str(), flags)) return ERROR_SUCCESS;
    DWORD error = ::GetLastError();
    const DWORD attr = ::GetFileAttributesW(target.c_str());
    if (error != ERROR_ACCESS_DENIED || attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY) ||
        !(attr & FILE_ATTRIBUTE_READONLY))
        return error;
    if (!::SetFileAttributesW(target.c_str(), attr & ~FILE_ATTRIBUTE_READONLY)) return error;
    if (::MoveFileExW(source.c_str(), target.c_str(), flags)) return ERROR_SUCCESS;
    error = ::GetLastError();
    ::SetFileAttributesW(target.c_str(), attr);
    return error;
}

// Flushes a file to disk; the error when that fails.
DWORD FlushToDisk(const std::wstring& path) {
    ScopedFile file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return ::GetLastError();
    if (!::FlushFileBuffers(file.get())) return ::GetLastError();
    return ERROR_SUCCESS;
}

// Moves a file to another volume: copy, check, flush, and only then delete the
// source. On any failure the source stays and no partial copy is left behind.
DWORD CopyAcrossVolumes(const std::wstring& source, const std::wstring& target, bool replace) {
    const int64_t sourceSize = FileSize(source);
    // A replacing copy goes to a temporary name first, so that the file it replaces
    // is only given up once the new one is complete. The name is short, so that it
    // fits beside the longest document name, and has no "-", so that it is never
    // the name of an imported document.
    const std::wstring copy =
        replace ? ExtractFilePath(target) + L"~kelvo" + std::to_wstring(::GetCurrentProcessId()) + L".tmp" : target;
    if (replace) DeleteEvenIfReadOnly(copy);
    BOOL cancel = FALSE;
    if (!::CopyFileExW(source.c_str(), copy.c_str(), nullptr, nullptr, &cancel, COPY_FILE_FAIL_IF_EXISTS)) {
        const DWORD error = ::GetLastError();
        // Anything but a name clash means the copy was ours: leave no partial file.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) DeleteEvenIfReadOnly(copy);
        return error;
    }

    DWORD error = FileSize(copy) == sourceSize && sourceSize >= 0 ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
    if (error == ERROR_SUCCESS) {
        // The copy keeps the source's attributes; it must be writable to flush it.
        const DWORD attr = ::GetFileAttributesW(copy.c_str());
        if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_READONLY))
            ::SetFileAttributesW(copy.c_str(), attr & ~FILE_ATTRIBUTE_READONLY);
        error = FlushToDisk(copy);
        if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_READONLY))
            ::SetFileAttributesW(copy.c_str(), attr);
    }
    if (error == ERROR_SUCCESS && replace) error = ReplaceByRename(copy, target);
    if (error != ERROR_SUCCESS) {
        DeleteEvenIfReadOnly(copy);
        return error;
    }
    // The document is safe in its target now; a read-only source leaves like any other.
    const DWORD attr = ::GetFileAttributesW(source.c_str());
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_READONLY))
        ::SetFileAttributesW(source.c_str(), attr & ~FILE_ATTRIBUTE_READONLY);
    if (!::DeleteFileW(source.c_str())) {
        error = ::GetLastError();
        if (attr != INVALID_FILE_ATTRIBUTES) ::SetFileAttributesW(source.c_str(), attr);
        // Keep the document in one place only: the source stays, the copy goes.
        DeleteEvenIfReadOnly(target);
        return error;
    }
    return ERROR_SUCCESS;
}

// Moves one file into a folder. With replace, a file of the same name there is
// replaced; without, the document takes the first free name "name (n).ext".
DWORD MoveIntoFolder(const std::wstring& source, const std::wstring& folder, const std::wstring& name, bool replace) {
    const DWORD attr = ::GetFileAttributesW(source.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES) return ::GetLastError();
    if (attr & FILE_ATTRIBUTE_DIRECTORY) return ERROR_ACCESS_DENIED;  // only documents move

    for (int n = 1; n < 10000; ++n) {
        const std::wstring target = folder + L"\\" + NumberedName(name, replace ? 1 : n);
        DWORD error = ERROR_SUCCESS;
        if (replace)
            error = ReplaceByRename(source, target);
        else if (!::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
            error = ::GetLastError();
        if (error == ERROR_SUCCESS) return ERROR_SUCCESS;
        if (error == ERROR_NOT_SAME_DEVICE) error = CopyAcrossVolumes(source, target, replace);
        if (error == ERROR_SUCCESS) return ERROR_SUCCESS;
        if (replace || (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS)) return error;
    }
    return ERROR_FILE_EXISTS;
}

}  // namespace

bool IsListedAttribute(DWORD attributes) {
    return attributes != 16 && attributes != 2 && attributes != 48;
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
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(aFilename.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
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
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    stamp.size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.lastWrite = data.ftLastWriteTime;
    folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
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
        try {
            feedback_.restoreFromTray(false);
            feedback_.openErrorSound();
            feedback_.playErrorSound();
        } catch (...) {
        }
        feedback_.ShowMessage(kNoWatchFolderMessage);
    }
}

void ImportService::prepareSortingFolders() {
    if (impdir_.empty() || !DirectoryExists(impdir_ + L"\\")) return;
    for (const wchar_t* name : {kSuccessFolderName, kFailureFolderName}) {
        const std::wstring folder = impdir_ + L"\\" + name;
        if (!DirectoryExists(folder)) ::CreateDirectoryW(folder.c_str(), nullptr);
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

void ImportService::raiseAlert() {
    try {
        feedback_.restoreFromTray(true);
        feedback_.openErrorSound();
        feedback_.playErrorSound();
    } catch (...) {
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
        raiseAlert();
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
        raiseAlert();
        reportFailure(L"Datei " + olddir +
                      L" kann nicht importiert werden, weil kein passender Patient gefunden wurde. Bitte "
                      L"überprüfen Sie, ob der Dateiname das korrekte Format hat und eine bereits existierende "
                      L"Patientennummer aus Ordavix enthält.");
        moveDocument(olddir, impdir, dateiname, Target::Failure, stamp);
        return;
    }

    if (IsTooLarge(FileSize(olddir))) {
        raiseAlert();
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
