// The import service: every 5 seconds, each file of the watch folder goes through
// patient lookup, size check and handoff to the archive, and is then sorted into
// "erfolgreich importiert" or "fehlerhafte Dateien".
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "import/ArchiveExchange.h"
#include "import/DecidedDocuments.h"
#include "import/FailedDocuments.h"
#include "import/FolderListing.h"
#include "import/HandoffJournal.h"
#include "import/ImportTexts.h"
#include "import/MonthFolder.h"
#include "import/OperatorFeedback.h"
#include "import/SortingFolders.h"
#include "support/LocaleFormat.h"

namespace kelvo {

// Size in bytes from the file-system attributes; -1 when they cannot be read.
int64_t FileSize(const std::wstring& path);

// True from 51,200,000 bytes on (size / 1024.0 >= 50000.0).
bool IsTooLarge(int64_t size);

// The characters before the first "-"; empty without "-" or for a leading "-".
std::wstring PatientNumberOf(const std::wstring& fileName);

class DocumentClaim;

class ImportService {
public:
    // journal: the documents an earlier run of this program folder left accepted
    // but unmoved, or left with their handoff under way; the first are only moved,
    // the others never handed over again. Documents this run leaves so go into it
    // where the watch folder's claim files cannot hold them.
    // The journal's records count for documents of the watch folder in effect
    // only; those of other folders are left as they are. It is read when a pass
    // first takes up a watch folder.
    ImportService(OperatorFeedback& feedback, ServiceControls& controls, ArchiveExchange& exchange,
                  HandoffJournal& journal);

    // folder: the watch folder in effect. A running service uses it from the next pass on.
    void setWatchFolder(const std::wstring& folder) { watchFolder_ = folder; }
    const std::wstring& watchFolder() const { return watchFolder_; }

    // on: accepted documents go into the folder of their month of filing inside
    // "erfolgreich importiert" (the setting "Monatsordner"); off (as without
    // the call): into "erfolgreich importiert" itself. clock: the local time.
    void fileByMonth(bool on, MonthFolders::Clock clock = LocalNow);

    // Starts the service when it is stopped (and the watch folder exists), stops it when it runs.
    void startOrStop();
    bool running() const { return running_; }

    // One pass over the watch folder; the handler of every timer tick.
    void runPass();
    bool passRunning() const { return passRunning_; }
    // A document is on its road right now (not merely a pass between two
    // documents, which may be parked in a window the operator has open).
    bool documentOnRoad() const { return documentOnRoad_; }

    // Creates the two sorting folders when the watch folder exists. The error
    // of the first that cannot be made, else ERROR_SUCCESS.
    DWORD prepareSortingFolders();

    // Lists the watch folder's entries: the names the import page shows.
    void listWatchFolder();
    const std::vector<std::wstring>& listedNames() const { return listedNames_; }

    // How often a document's lookup may be cut short (the library crashed in
    // GetPatient, say) before the document is failed for a person to look at.
    static constexpr int kMaxLookups = 2;

private:
    using Target = DecidedDocuments::Target;

    // One entry of the watch folder on its road.
    struct Road {
        std::wstring watchFolder;    // the pass's watch folder
        std::wstring fileName;       // the entry's name
        std::wstring filePath;       // its path
        std::wstring fsPath;         // the path the file system is given ("\\?\" form where needed)
        bool extended = false;       // fsPath is the "\\?\" form
        std::wstring targetName;     // its name in a sorting folder
        DWORD listedAttributes = 0;  // as the pass's listing showed it
        DocumentStamp stamp;
        FileFacts facts;         // as read at the start of its road
        bool journaled = false;  // its record is in the journal
        // Why it fails, kept beside the failure folder once it is there.
        FailureReason reason = FailureReason::Unknown;
        int archiveError = 0;
        std::wstring report;
    };

    // Before a pass: the sorting folders, the records of documents that have
    // left, and the shared folder's state.
    void prepareRecords(const std::wstring& folder);
    void processEntry(const std::wstring& folder, const ListedEntry& entry);
    // No claim could be made for the document: it waits, and that is said once.
    void waitWithoutClaim(const Road& road, const DocumentClaim& claim);
    // The document waits for a reason the operator must hear of: said once
    // while it stays the same.
    void tellWaiting(const Road& road, const std::wstring& report);
    void forgetWaiting(const Road& road);
    void forgetToldWaitingDeparted();
    DocumentRecord recordOf(const Road& road, const DocumentClaim& claim) const;
    void handOver(Road& road, DocumentClaim& claim, int lookupsSoFar);
    // Writes where the document's road stands into its claim, where the next
    // holder finds it. False where it cannot be: the step is not taken, and the
    // document waits (said once).
    bool recordStep(Road& road, DocumentClaim& claim, HandoffState state, int lookups = 0);
    // What the archive's answer to a handoff means for the operator, said once
    // the exchange is given up; a message box waits until the document's claim is.
    void tellHandoff(const Road& road, const HandoffResult& result);
    // A message box for after the document at hand: never while its claim or
    // the exchange is held.
    void askLater(const std::wstring& text) { messagesAfterDocument_.push_back(text); }
    void showMessagesAfterDocument();
    // The record into the document's claim; false where it is not held or cannot be written.
    bool recordInClaim(const Road& road, DocumentClaim& claim, const DocumentRecord& record);
    void clearRecord(Road& road, DocumentClaim& claim);

    // A folder or a link in the watch folder: reported once, never moved.
    void keepInPlace(Road& road, DocumentClaim& claim, const std::wstring& report);
    // The one way a document fails: the alert, the report, the move.
    void failDocument(Road& road, DocumentClaim& claim, FailureReason reason, const std::wstring& report,
                      bool keepRecord = false);
    // Calls the operator with the error sound; a failure on the way is swallowed.
    void raiseAlert(AlertWindow window);
    bool moveDocument(Road& road, Target target, DocumentClaim& claim, bool keepRecord = false);
    // An accepted document that cannot leave the watch folder: its acceptance is
    // written where the next holder and this program's next run find it, so that
    // it is only moved from now on.
    void keepAcceptance(Road& road, DocumentClaim& claim, DecidedDocuments::Unmoved& entry);

    OperatorFeedback& feedback_;
    ServiceControls& controls_;
    ArchiveExchange& exchange_;
    DecidedDocuments decided_;
    std::wstring watchFolder_;
    // Set while accepted documents are filed by month.
    std::optional<MonthFolders> monthFolders_;
    std::vector<std::wstring> listedNames_;
    std::vector<ListedEntry> listed_;
    bool running_ = false;
    bool passRunning_ = false;
    bool documentOnRoad_ = false;
    // Claims can be made in the watch folder's shared folder this pass; and
    // whether a shared folder that is not a plain folder has been reported.
    bool claimsUsable_ = true;
    bool sharedFolderRefusalReported_ = false;
    // Failure reasons can be kept in their folder this pass (never through a link).
    bool reasonsUsable_ = true;
    // Said once until it holds again: no claim could be made; the exchange's
    // lock could not be had; a sorting folder could not be made.
    bool claimFailureReported_ = false;
    bool turnFailureReported_ = false;
    bool sortingFolderFailureReported_ = false;
    // Whether each sorting folder was a folder at the start of the pass: nothing
    // is moved towards one that is not (a file in its place, say).
    bool successFolderReady_ = true;
    bool failureFolderReady_ = true;
    // Documents that wait for a reason said to the operator, with what was said.
    std::map<std::wstring, std::wstring> toldWaiting_;
    std::vector<std::wstring> messagesAfterDocument_;
    // Another process of this program folder held the exchange for too long:
    // the pass ends, its other documents wait for the next one.
    bool exchangeBusy_ = false;
};

}  // namespace kelvo
