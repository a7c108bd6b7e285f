// The memory of decided documents: accepted by the archive or failed, but not
// yet out of the watch folder, and those whose handoff an earlier run left
// under way. Kept while the program runs, and in the program folder's journal
// where a document's claim file cannot hold it.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "import/FailedDocuments.h"
#include "import/HandoffJournal.h"
#include "import/OperatorFeedback.h"

namespace kelvo {

class DecidedDocuments {
public:
    // Where a decided entry goes: a sorting folder, or nowhere (a folder or a
    // link in the watch folder, which the program never moves).
    enum class Target { Success, Failure, Stays };

    // A document whose outcome is decided (accepted by the archive, or failed)
    // but that could not leave the watch folder yet. While such a file is
    // unchanged, later ticks only retry its move: it is never handed to the
    // archive twice, and its failure is reported once. The accepted ones also
    // have their record on disk, so that a later run or another instance does
    // the same.
    struct Unmoved {
        DocumentStamp stamp;
        Target target = Target::Failure;
        bool reported = false;
        bool journaled = false;                         // its record is in the journal
        bool recorded = false;                          // its record stays on disk until it has left
        bool fromRecord = false;                        // known only from a record an earlier run left
        FailureReason reason = FailureReason::Unknown;  // for a failed one
        int archiveError = 0;
        std::wstring report;
    };

    // journal: the documents an earlier run of this program folder left accepted
    // but unmoved, or left with their handoff under way; read when a pass first
    // takes up a watch folder (prepare). feedback: where a journal that cannot
    // be written or read in full is reported.
    DecidedDocuments(HandoffJournal& journal, OperatorFeedback& feedback);
    DecidedDocuments(const DecidedDocuments&) = delete;
    DecidedDocuments& operator=(const DecidedDocuments&) = delete;

    // Before a pass over folder: the journal's records of folder are taken up
    // (once per watch folder), what has left is forgotten, and a journal longer
    // than it may be is reported (once).
    void prepare(const std::wstring& folder);
    // Forgets the documents that have left, with their journal records.
    void forgetDeparted();

    // The decided document at filePath, if it is still the same document (same
    // size and last write time); nullptr when there is none. One last seen in a
    // folder that could not be reached is looked for by name and stamp. A
    // changed file of the same name is a new document: its memory goes.
    Unmoved* find(const std::wstring& filePath, const DocumentStamp& stamp);
    // The entry for filePath, made when there is none.
    Unmoved& remember(const std::wstring& filePath);
    void forget(const std::wstring& filePath);
    // The stamp of a document at filePath whose handoff an earlier run of this
    // program folder left under way; nullptr when there is none. Such documents
    // are failed for a person to check, never handed over again.
    const DocumentStamp* cutShort(const std::wstring& filePath) const;

    // The journal: an accepted document that cannot leave the watch folder
    // (once, not at every retry), and the record of one that has left.
    void journalAccepted(const DocumentStamp& stamp);
    void journalGone(const std::wstring& path);

private:
    // The journal's records of documents in folder, taken up once per watch folder.
    void adoptJournal(const std::wstring& folder);
    std::map<std::wstring, Unmoved>::iterator findAway(const std::wstring& filePath, const DocumentStamp& stamp);
    void journalGone(const std::vector<std::wstring>& paths);
    void journalResult(DWORD error);

    HandoffJournal& journal_;
    OperatorFeedback& feedback_;
    // The journal could not be written; reported once until it can be again.
    bool journalFailureReported_ = false;
    // The journal was longer than it may be; reported once.
    bool journalTruncationReported_ = false;
    // The journal's records of other folders than the watch folder in effect.
    std::wstring journalFolder_;
    bool journalElsewhereReported_ = false;

    std::map<std::wstring, Unmoved> unmoved_;
    std::map<std::wstring, DocumentStamp> cutShort_;
    // How many of them were last seen in a folder that could not be reached; only
    // then is a document not found by its path looked for by name and stamp.
    size_t away_ = 0;
};

}  // namespace kelvo
