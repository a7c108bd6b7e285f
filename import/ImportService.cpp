#include "import/ImportService.h"

#include <algorithm>

#include "import/DocumentClaim.h"
#include "import/FileMove.h"
#include "import/FolderPresence.h"
#include "import/ImportTexts.h"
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

int64_t FileSize(const std::wstring& path) {
    FileFacts facts;
    return ReadFileFacts(path, facts) ? facts.size : -1;
}

bool IsTooLarge(int64_t size) { return static_cast<double>(size) / 1024.0 >= 50000.0; }

std::wstring PatientNumberOf(const std::wstring& fileName) {
    const size_t dash = fileName.find(L'-');
    if (dash == std::wstring::npos) return {};
    return fileName.substr(0, dash);
}

namespace {

bool ReadStamp(const std::wstring& path, DocumentStamp& stamp, FileFacts& facts) {
    if (!ReadFileFacts(path, facts)) return false;
    stamp.size = facts.size;
    stamp.lastWrite = facts.lastWrite;
    // A folder entry stays the same entry whatever happens inside it.
    if (facts.attributes & FILE_ATTRIBUTE_DIRECTORY) {
        stamp.size = 0;
        stamp.lastWrite = FILETIME{};
    }
    return true;
}

// Why an entry's name cannot go its road as it stands, if it cannot.
enum class NameProblem {
    None,
    // UTF-8 cannot hold it exactly, or XML forbids one of its characters: the
    // handoff document would name another file, or be no XML at all.
    NotSendable,
    // It ends with a dot or a blank, which Windows takes off any path it is
    // given: the file is reached only through a "\\?\" path.
    TrimmedByWindows,
    // Its path is too long for the programs that are not made for long paths.
    TooLong,
};

// Whether a document's road needs the "\\?\" form: its path or any path it may
// get in a sorting folder (with a number " (n)" added there) is too long for
// the plain form.
bool NeedsExtendedForm(const std::wstring& folder, const std::wstring& fileName) {
    constexpr size_t kNumberRoom = 8;  // " (9999)"
    const size_t longest = std::max({JoinPath(folder, fileName).size(),
                                     SuccessFolder(folder).size() + 1 + fileName.size(),
                                     FailureFolder(folder).size() + 1 + fileName.size() + kNumberRoom});
    return longest >= kPlainPathLimit;
}

NameProblem NameProblemOf(const std::wstring& filePath, const std::wstring& fileName) {
    if (!IsExactXmlText(filePath)) return NameProblem::NotSendable;
    if (!fileName.empty() && (fileName.back() == L'.' || fileName.back() == L' ')) return NameProblem::TrimmedByWindows;
    if (filePath.size() >= MAX_PATH) return NameProblem::TooLong;
    return NameProblem::None;
}

FailureReason ReasonOf(NameProblem problem) {
    switch (problem) {
    case NameProblem::NotSendable:
        return FailureReason::NameNotSendable;
    case NameProblem::TrimmedByWindows:
        return FailureReason::NameTrimmed;
    case NameProblem::TooLong:
        return FailureReason::PathTooLong;
    case NameProblem::None:
        break;
    }
    return FailureReason::Unknown;
}

// The name the file system gave it, without what Windows would take off.
std::wstring TrimmedName(const std::wstring& fileName) {
    const size_t end = fileName.find_last_not_of(L". ");
    return end == std::wstring::npos ? std::wstring(L"_") : fileName.substr(0, end + 1);
}

// Errors that mean a path is not there (any more), or its network share is not.
bool IsGone(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_BAD_NETPATH ||
           error == ERROR_BAD_NET_NAME || error == ERROR_NETNAME_DELETED || error == ERROR_DEV_NOT_EXIST;
}

// The sorting folders are never documents, whatever further attributes they carry
// (a link to another volume, say).
bool IsSortingFolder(const std::wstring& folder, const std::wstring& name) {
    if (!SamePath(name, kSuccessFolderName) && !SamePath(name, kFailureFolderName)) return false;
    return DirectoryExists(ReachablePath(JoinPath(folder, name)));
}

// The shared folder below the failure folder may be used when it is missing
// (a claim makes it) or a plain folder.
bool SharedFolderUsable(const std::wstring& folder) {
    return OwnFolderUsable(::GetFileAttributesW(ReachablePath(folder).c_str()));
}

// The shared folder goes once it is empty, if it is the folder the claims make.
void RemoveSharedFolderIfEmpty(const std::wstring& folder) {
    const std::wstring reachable = ReachablePath(folder);
    if (OwnFolderRemovable(::GetFileAttributesW(reachable.c_str()))) ::RemoveDirectoryW(reachable.c_str());
}

}  // namespace

ImportService::ImportService(OperatorFeedback& feedback, ServiceControls& controls, ArchiveExchange& exchange,
                             HandoffJournal& journal)
    : feedback_(feedback), controls_(controls), exchange_(exchange), decided_(journal, feedback) {}

void ImportService::fileByMonth(bool on, MonthFolders::Clock clock) {
    if (on)
        monthFolders_.emplace(std::move(clock));
    else
        monthFolders_.reset();
}

void ImportService::startOrStop() {
    if (running_ || DirectoryExists(watchFolder_)) {
        // Timer, caption and colour change first; a log that cannot be written
        // then ends the command before the activity line.
        running_ = !running_;
        controls_.setTimerEnabled(running_);
        controls_.showServiceState(running_);
        const std::wstring text = ServiceStateText(running_);
        feedback_.writeLog(text);
        feedback_.appendActivity(text);
        feedback_.appendActivity(L" ");
    } else {
        raiseAlert(AlertWindow::NotShown);
        feedback_.ask(kNoWatchFolderMessage);
    }
}

DWORD ImportService::prepareSortingFolders() {
    if (watchFolder_.empty() || !DirectoryExists(watchFolder_ + L"\\")) return ERROR_SUCCESS;
    DWORD first = ERROR_SUCCESS;
    for (const std::wstring& folder : {SuccessFolder(watchFolder_), FailureFolder(watchFolder_)}) {
        const std::wstring reachable = ReachablePath(folder);
        if (DirectoryExists(reachable) || ::CreateDirectoryW(reachable.c_str(), nullptr)) continue;
        DWORD error = ::GetLastError();
        if (error == ERROR_ALREADY_EXISTS && DirectoryExists(reachable)) continue;  // made by another meanwhile
        TraceFailedCall(L"Ordner " + folder + L" anlegen", error);
        if (error == ERROR_SUCCESS || error == ERROR_ALREADY_EXISTS) error = ERROR_CANNOT_MAKE;  // a file in its place
        if (first == ERROR_SUCCESS) first = error;
    }
    return first;
}

void ImportService::listWatchFolder() { ListFolderEntries(watchFolder_ + L"\\", listedNames_); }

void ImportService::runPass() {
    // A tick delivered while a pass is under way (a message box of the pass is
    // open, say) must not start a second pass over the same listing.
    if (passRunning_) return;
    // The pass works on the watch folder it started with.
    const std::wstring folder = watchFolder_;
    prepareRecords(folder);
    ListFolderEntries(folder + L"\\", listed_);
    listedNames_.clear();
    for (const ListedEntry& entry : listed_) listedNames_.push_back(entry.name);
    if (listedNames_.empty()) return;

    struct FlagScope {
        bool& flag;
        explicit FlagScope(bool& f) : flag(f) { flag = true; }
        ~FlagScope() { flag = false; }
    } scope(passRunning_);

    controls_.setTimerEnabled(false);
    exchangeBusy_ = false;
    const std::vector<ListedEntry> batch = listed_;
    for (const ListedEntry& entry : batch) {
        try {
            const FlagScope onRoad(documentOnRoad_);
            if (!IsSortingFolder(folder, entry.name)) processEntry(folder, entry);
        } catch (...) {
            // The file stays in the watch folder; a later tick takes it up again.
            TraceSwallowed(L"Datei " + JoinPath(folder, entry.name) + L" bleibt im Überwachungsverzeichnis");
        }
        // The document has given up its claim and the exchange: now the
        // operator may be asked, for as long as it takes.
        showMessagesAfterDocument();
        // Once the operator has stopped the service, the pass leaves the timer off.
        if (running_) controls_.setTimerEnabled(true);
        if (exchangeBusy_) {
            TraceFailedCall(L"Austausch mit dem Archiv nicht zu haben; der Durchlauf endet", WAIT_TIMEOUT);
            break;
        }
        // The window's messages come through between documents, never inside one:
        // a stop, the program's end or the session's end takes effect here, with
        // the document at hand done.
        if (!running_ || !controls_.betweenDocuments() || !running_) break;
    }

    ListFolderEntries(folder + L"\\", listedNames_);
    // At once, not at the next pass: the journal records of what left during
    // this one (a handoff cut short, now in the failure folder) go with it.
    decided_.forgetDeparted();
    forgetToldWaitingDeparted();
    if (claimsUsable_) RemoveSharedFolderIfEmpty(SharedFolder(folder));
}

void ImportService::showMessagesAfterDocument() {
    std::vector<std::wstring> messages;
    messages.swap(messagesAfterDocument_);
    for (const std::wstring& text : messages) feedback_.ask(text);
}

void ImportService::prepareRecords(const std::wstring& folder) {
    decided_.prepare(folder);
    forgetToldWaitingDeparted();
    // Staff may have removed or renamed a sorting folder: it is made again, or
    // the documents wait (the claims live in the failure folder).
    if (folder == watchFolder_) {
        const DWORD error = prepareSortingFolders();
        successFolderReady_ = error == ERROR_SUCCESS || DirectoryExists(ReachablePath(SuccessFolder(folder)));
        failureFolderReady_ = error == ERROR_SUCCESS || DirectoryExists(ReachablePath(FailureFolder(folder)));
        if (error == ERROR_SUCCESS) {
            sortingFolderFailureReported_ = false;
        } else if (!sortingFolderFailureReported_) {
            sortingFolderFailureReported_ = true;
            const std::wstring missing = DirectoryExists(SuccessFolder(folder)) ? FailureFolder(folder)
                                                                                : SuccessFolder(folder);
            feedback_.reportFailure(SortingFolderText(missing, error));
        }
    }
    const std::wstring shared = SharedFolder(folder);
    claimsUsable_ = SharedFolderUsable(shared);
    if (!claimsUsable_) {
        if (!sharedFolderRefusalReported_) {
            sharedFolderRefusalReported_ = true;
            feedback_.reportFailure(SharedFolderRefusedText(shared));
        }
        return;
    }
    sharedFolderRefusalReported_ = false;
    reasonsUsable_ = TidySharedFolder(folder);
}

void ImportService::raiseAlert(AlertWindow window) {
    try {
        feedback_.alert(window, AlertSound::Played);
    } catch (...) {
        TraceSwallowed(L"Fehlerhinweis");
    }
}

void ImportService::forgetToldWaitingDeparted() {
    for (auto it = toldWaiting_.begin(); it != toldWaiting_.end();) {
        if (::GetFileAttributesW(ReachablePath(it->first).c_str()) == INVALID_FILE_ATTRIBUTES)
            it = toldWaiting_.erase(it);
        else
            ++it;
    }
}

void ImportService::tellWaiting(const Road& road, const std::wstring& report) {
    std::wstring& told = toldWaiting_[road.filePath];
    if (told == report) return;
    told = report;
    feedback_.reportFailure(report);
}

void ImportService::forgetWaiting(const Road& road) {
    if (!toldWaiting_.empty()) toldWaiting_.erase(road.filePath);
}

void ImportService::waitWithoutClaim(const Road& road, const DocumentClaim& claim) {
    // A link planted where the claim file belongs concerns this document only.
    if (claim.error() == ERROR_CANT_ACCESS_FILE) {
        tellWaiting(road, ClaimRefusedText(road.filePath, claim.path()));
        return;
    }
    // The shared folder refused, or the failure folder missing: said for all
    // documents at once, before the pass.
    if (!claimsUsable_ || sortingFolderFailureReported_ || claimFailureReported_) return;
    claimFailureReported_ = true;
    feedback_.reportFailure(NoClaimText(SharedFolder(road.watchFolder), claim.error()));
}

// The road of one entry of the watch folder. Nothing is done with a document
// that is not ours to work on: its claim keeps it to this instance, and every
// step that the archive could see is recorded there first, where the next
// holder of the document finds it. So nothing is handed over twice: not after
// a restart, a crash of the program or of the library, nor by another instance
// on the same watch folder.
void ImportService::processEntry(const std::wstring& folder, const ListedEntry& entry) {
    const std::wstring& fileName = entry.name;
    Road road;
    road.watchFolder = folder;
    road.fileName = fileName;
    road.filePath = JoinPath(folder, fileName);
    road.fsPath = road.filePath;
    road.targetName = fileName;
    road.listedAttributes = entry.attributes;
    road.stamp.path = road.filePath;

    // Another instance watching the folder works on the document: it is left
    // alone, and looked at again at the next tick. Where no claim can be made,
    // it waits too. Nothing here opens the document before its claim is ours:
    // the archive of the instance that holds it may be reading it, and may want
    // it to itself.
    DocumentClaim claim = claimsUsable_ ? DocumentClaim(folder, fileName) : DocumentClaim::Unavailable(ERROR_SUCCESS);
    switch (claim.state()) {
    case DocumentClaim::State::Elsewhere:
        return;
    case DocumentClaim::State::Unavailable:
        waitWithoutClaim(road, claim);
        return;
    case DocumentClaim::State::Ours:
        claimFailureReported_ = false;
        break;
    case DocumentClaim::State::ReadOnly:
        break;
    }

    // A name that Windows would change on the way, or a path that is (or would
    // be, in a sorting folder) too long for it, is reached through its "\\?\"
    // form, so that it is never taken for gone and always leaves.
    const NameProblem nameProblem = NameProblemOf(road.filePath, fileName);
    if (nameProblem == NameProblem::TrimmedByWindows || NeedsExtendedForm(folder, fileName)) {
        road.fsPath = ExtendedLengthPath(folder, fileName);
        road.extended = true;
        if (nameProblem == NameProblem::TrimmedByWindows) road.targetName = TrimmedName(fileName);
    }

    if (!ReadStamp(road.fsPath, road.stamp, road.facts)) {
        const DWORD error = ::GetLastError();
        if (IsGone(error)) {
            // Gone since the listing (taken away, moved by the claim's last holder, or
            // out of reach with its folder on a share that dropped): nothing to work
            // on and nothing to report; a later listing finds it again if it comes back.
            if (claim.ours() && claim.found().state != HandoffState::None && error == ERROR_FILE_NOT_FOUND)
                claim.settle();
            return;
        }
        // Its facts cannot be read (access denied on a share, say): it waits,
        // and is never taken for something it may not be.
        tellWaiting(road, FactsUnreadableText(road.filePath, error));
        return;
    }

    // Decided already, but not yet out of the watch folder: only the move is
    // retried. A changed file of the same name is a new document.
    if (const DecidedDocuments::Unmoved* unmoved = decided_.find(road.filePath, road.stamp)) {
        if (unmoved->target == Target::Stays) return;
        road.journaled = unmoved->journaled;
        const bool fromRecord = unmoved->fromRecord;
        if (moveDocument(road, unmoved->target, claim, unmoved->recorded) && fromRecord)
            feedback_.writeLog(MovedOnlyText(road.filePath));
        return;
    }

    // Where an earlier holder's road ended, before anything else decides: accepted
    // (only the move is left), cut short inside the archive's handoff (never
    // handed over again), or cut short in the lookup.
    const DocumentRecord record = recordOf(road, claim);
    switch (record.state) {
    case HandoffState::Accepted:
        if (moveDocument(road, Target::Success, claim, true)) feedback_.writeLog(MovedOnlyText(road.filePath));
        return;
    case HandoffState::Handoff:
        failDocument(road, claim, FailureReason::HandoffCutShort, CutShortText(road.filePath), true);
        return;
    case HandoffState::Lookup:
        if (record.lookups >= kMaxLookups && claim.ours()) {
            failDocument(road, claim, FailureReason::LookupCutShort, LookupCutShortText(road.filePath));
            return;
        }
        break;
    case HandoffState::None:
        break;
    }
    // A claim we may read but not write: its record is obeyed, and no step
    // is taken that it could not record.
    if (claim.state() == DocumentClaim::State::ReadOnly) {
        tellWaiting(road, ClaimReadOnlyText(road.filePath, claim.path(), claim.error()));
        return;
    }

    // A link (to a file or a folder) and a folder entry (one the listing lets
    // through for a further attribute) are never documents: they reach neither
    // the lookup nor the archive, and they are never moved. Reported once.
    if (road.listedAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        keepInPlace(road, claim, LinkEntryText(road.filePath));
        return;
    }
    if (road.listedAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        keepInPlace(road, claim, FolderEntryText(road.filePath));
        return;
    }

    // A name the archive cannot be given as it stands is never given another one.
    if (nameProblem != NameProblem::None) {
        failDocument(road, claim, ReasonOf(nameProblem), NameProblemText(road.filePath, ReasonOf(nameProblem)));
        return;
    }

    // Still being written (by the scanner, say): a later tick takes it once complete.
    if (IsBeingWritten(road.fsPath)) return;

    handOver(road, claim, record.state == HandoffState::Lookup ? record.lookups : 0);
}

void ImportService::keepInPlace(Road& road, DocumentClaim& claim, const std::wstring& report) {
    claim.settle();
    DecidedDocuments::Unmoved& entry = decided_.remember(road.filePath);
    entry.stamp = road.stamp;
    entry.target = Target::Stays;
    entry.reported = true;
    raiseAlert(AlertWindow::BroughtBack);
    feedback_.reportFailure(report);
}

DocumentRecord ImportService::recordOf(const Road& road, const DocumentClaim& claim) const {
    // A record counts for this very document only: a changed file of the same
    // name is a new document.
    const DocumentRecord& found = claim.found();
    if (found.state != HandoffState::None && SamePath(ExtractFileName(found.stamp.path), road.fileName) &&
        SameContentStamp(found.stamp, road.stamp))
        return found;
    const DocumentStamp* cut = decided_.cutShort(road.filePath);
    if (cut && SameContentStamp(*cut, road.stamp)) {
        DocumentRecord record;
        record.state = HandoffState::Handoff;
        record.stamp = *cut;
        return record;
    }
    return DocumentRecord{};
}

void ImportService::handOver(Road& road, DocumentClaim& claim, int lookupsSoFar) {
    // One exchange at a time in this program folder, whichever session or PC
    // asks; without the turn there is no exchange, and the pass ends.
    ExchangeTurn turn;
    const DWORD turnError = exchange_.takeTurn(turn);
    if (turnError != ERROR_SUCCESS) {
        exchangeBusy_ = true;
        if (turnError != WAIT_TIMEOUT && !turnFailureReported_) {
            turnFailureReported_ = true;
            feedback_.reportFailure(TurnUnavailableText(exchange_.lockPath(), turnError));
        }
        return;
    }
    turnFailureReported_ = false;

    const std::wstring patientId = PatientNumberOf(road.fileName);
    if (!recordStep(road, claim, HandoffState::Lookup, lookupsSoFar + 1)) return;
    bool patientFound = false;
    try {
        patientFound = exchange_.patientExists(patientId, road.filePath);
    } catch (...) {
        // The lookup failed, it was not cut short: the document is looked up
        // again at a later tick, as ever.
        clearRecord(road, claim);
        throw;
    }
    if (!patientFound) {
        turn.release();
        clearRecord(road, claim);
        failDocument(road, claim, FailureReason::NoPatient, NoPatientText(road.filePath));
        return;
    }
    // Its size as read at the start of its road (an unreadable size, -1, passes).
    if (IsTooLarge(road.stamp.size)) {
        turn.release();
        clearRecord(road, claim);
        failDocument(road, claim, FailureReason::TooLarge, TooLargeText(road.filePath));
        return;
    }

    HandoffResult result;
    result.failure = exchange_.writeHandoffDocument(road.filePath, patientId, kShortDescription, road.fileName);
    if (result.called()) {
        // Should the program or the library end inside the handoff, the next
        // holder must know, even after a power cut: this record is on the disk
        // before the call. Without it there is no handoff.
        if (!recordStep(road, claim, HandoffState::Handoff)) return;
        result.code = exchange_.importHandoffDocument(road.filePath);
    }
    if (!result.accepted()) clearRecord(road, claim);
    turn.release();
    tellHandoff(road, result);

    if (result.accepted()) {
        // Its arrival in the success folder is the record of an accepted document;
        // its acceptance is written down only where it cannot leave (moveDocument).
        // Should the program end before the move, the record still says the handoff
        // was under way: the document then waits in the failure folder for a person,
        // and is never handed over again.
        moveDocument(road, Target::Success, claim, true);
    } else {
        // Told as the program has always told it: what the archive answered
        // (above: two lines, or a box when it was never asked), then, once the
        // document has gone to the failure folder (or could not), the failure.
        road.reason = FailureReason::ArchiveError;
        road.archiveError = static_cast<int32_t>(result.code);
        road.report = RefusedText(road.filePath, result.code);
        moveDocument(road, Target::Failure, claim);
        feedback_.reportFailure(road.report);
    }
}

void ImportService::tellHandoff(const Road& road, const HandoffResult& result) {
    if (result.accepted()) {
        try {
            feedback_.appendActivity(ImportedText(road.filePath));
            feedback_.appendActivity(L" ");
        } catch (...) {
            TraceSwallowed(L"Meldung zur importierten Datei " + road.filePath);
        }
        return;
    }
    if (!result.called()) {
        askLater(result.failure);
        return;
    }
    // A refusal brings the window back and opens the sound without playing it,
    // as the program has always done: only an unknown patient and an oversized
    // file sound. Opening it still matters: a sound or log that fails on the way
    // is shown in a box instead of the remaining lines, so a missing sound file
    // comes to light here too.
    try {
        feedback_.alert(AlertWindow::BroughtBack, AlertSound::NotPlayed);
        feedback_.report({NotImportedText(road.filePath), ArchiveErrorText(result.code)});
    } catch (const AppError& e) {
        askLater(e.message());
    } catch (const std::exception& e) {
        askLater(FromUtf8(e.what()));
    }
}

bool ImportService::recordInClaim(const Road& road, DocumentClaim& claim, const DocumentRecord& record) {
    if (!claim.ours()) return false;
    const DWORD error = claim.record(record);
    if (error == ERROR_SUCCESS) return true;
    TraceFailedCall(L"Stand der Übergabe für " + road.filePath + L" festhalten", error);
    return false;
}

bool ImportService::recordStep(Road& road, DocumentClaim& claim, HandoffState state, int lookups) {
    DocumentRecord record;
    record.state = state;
    record.lookups = lookups;
    record.stamp = road.stamp;
    const DWORD error = claim.record(record, state == HandoffState::Handoff);
    if (error == ERROR_SUCCESS) {
        if (state == HandoffState::Handoff) forgetWaiting(road);
        return true;
    }
    // Where other workstations cannot read it, the step is not taken: the
    // document waits, and its claim goes with whatever it held.
    clearRecord(road, claim);
    tellWaiting(road, RecordFailedText(road.filePath, claim.path(), error));
    return false;
}

void ImportService::keepAcceptance(Road& road, DocumentClaim& claim, DecidedDocuments::Unmoved& entry) {
    DocumentRecord record;
    record.state = HandoffState::Accepted;
    record.stamp = road.stamp;
    if (claim.found().state != HandoffState::Accepted || !SameContentStamp(claim.found().stamp, road.stamp))
        recordInClaim(road, claim, record);
    // In this program's journal too, for its own restart (over a record of this
    // road that still says the handoff is under way); once, not at every retry.
    decided_.journalAccepted(road.stamp);
    entry.journaled = true;
}

void ImportService::clearRecord(Road& road, DocumentClaim& claim) {
    claim.settle();
    if (road.journaled) {
        decided_.journalGone(road.filePath);
        road.journaled = false;
    }
}

void ImportService::failDocument(Road& road, DocumentClaim& claim, FailureReason reason, const std::wstring& report,
                                 bool keepRecord) {
    road.reason = reason;
    road.report = report;
    raiseAlert(AlertWindow::BroughtBack);
    feedback_.reportFailure(report);
    moveDocument(road, Target::Failure, claim, keepRecord);
}

bool ImportService::moveDocument(Road& road, Target target, DocumentClaim& claim, bool keepRecord) {
    // Remembered before the attempt, so that nothing on the way can make a later
    // tick hand the document over again.
    DecidedDocuments::Unmoved& entry = decided_.remember(road.filePath);
    entry.stamp = road.stamp;
    entry.target = target;
    entry.journaled = entry.journaled || road.journaled;
    entry.recorded = keepRecord;
    if (road.reason != FailureReason::Unknown) {
        entry.reason = road.reason;
        entry.archiveError = road.archiveError;
        entry.report = road.report;
    }

    std::wstring folder = target == Target::Success ? SuccessFolder(road.watchFolder) : FailureFolder(road.watchFolder);
    std::wstring fsFolder = road.extended ? ExtendedLengthPath(road.watchFolder, ExtractFileName(folder)) : folder;
    const bool ready = target == Target::Success ? successFolderReady_ : failureFolderReady_;
    const bool byMonth = target == Target::Success && monthFolders_ && ready;
    if (byMonth) {
        fsFolder = monthFolders_->folderIn(fsFolder);
        folder = JoinPath(folder, ExtractFileName(fsFolder));
    }
    // A failed document's reason is kept before it moves, under the name it is
    // about to get: should the program end right after the move, the failure
    // folder still says why (a handoff cut short: check the archive first).
    const bool keepReason = target == Target::Failure && claimsUsable_ && reasonsUsable_;
    std::wstring planned;
    if (keepReason) {
        planned = FirstFreeName(fsFolder, road.targetName);
        KeepFailureReason(road.watchFolder, planned, entry.reason, entry.archiveError, entry.report);
    }
    std::wstring finalName;
    const auto move = [&] {
        return MoveIntoFolder(road.fsPath, fsFolder, road.targetName, target == Target::Success,
                              road.facts.attributes != INVALID_FILE_ATTRIBUTES ? &road.facts : nullptr, &finalName);
    };
    DWORD error = ready ? move() : ERROR_PATH_NOT_FOUND;
    // The month's folder was removed since it was made: once more into a new one.
    if (error == ERROR_PATH_NOT_FOUND && byMonth && monthFolders_->makeAgain()) error = move();
    if (error == ERROR_SUCCESS) {
        // Another took that name meanwhile, or another workstation's tidying took
        // the reason for that of a document gone: it goes with the name this one got.
        if (keepReason && (!SamePath(finalName, planned) || !FailureReasonKept(road.watchFolder, finalName)))
            KeepFailureReason(road.watchFolder, finalName, entry.reason, entry.archiveError, entry.report);
        if (entry.journaled) decided_.journalGone(road.filePath);
        decided_.forget(road.filePath);
        forgetWaiting(road);
        claim.settle();
        return true;
    }
    // Left in the watch folder. An accepted document (and one whose handoff was
    // cut short) keeps its record for whoever takes it next, in this program's
    // journal too; a failed one is only remembered while this program runs.
    if (keepRecord) {
        if (target == Target::Success) keepAcceptance(road, claim, entry);
    } else {
        claim.settle();
    }
    if (!entry.reported) {
        entry.reported = true;
        feedback_.reportFailure(MoveFailureText(road.filePath, folder, error));
    }
    return false;
}

}  // namespace kelvo
