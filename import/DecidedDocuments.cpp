#include "import/DecidedDocuments.h"

#include "import/FolderPresence.h"
#include "import/ImportTexts.h"
#include "platform/Paths.h"

namespace kelvo {

DecidedDocuments::DecidedDocuments(HandoffJournal& journal, OperatorFeedback& feedback)
    : journal_(journal), feedback_(feedback) {}

void DecidedDocuments::prepare(const std::wstring& folder) {
    if (folder != journalFolder_) adoptJournal(folder);
    forgetDeparted();
    if (journal_.truncated() && !journalTruncationReported_) {
        journalTruncationReported_ = true;
        feedback_.reportFailure(JournalTooLongText(journal_.file(), HandoffJournal::kMaxBytes));
    }
}

DecidedDocuments::Unmoved* DecidedDocuments::find(const std::wstring& filePath, const DocumentStamp& stamp) {
    auto unmoved = unmoved_.find(PathKey(filePath));
    if (unmoved == unmoved_.end() && away_ > 0) unmoved = findAway(filePath, stamp);
    if (unmoved == unmoved_.end()) return nullptr;
    if (!SameContentStamp(unmoved->second.stamp, stamp)) {
        if (unmoved->second.journaled) journalGone(unmoved->second.stamp.path);
        unmoved_.erase(unmoved);
        return nullptr;
    }
    return &unmoved->second;
}

DecidedDocuments::Unmoved& DecidedDocuments::remember(const std::wstring& filePath) {
    return unmoved_[PathKey(filePath)];
}

void DecidedDocuments::forget(const std::wstring& filePath) { unmoved_.erase(PathKey(filePath)); }

const DocumentStamp* DecidedDocuments::cutShort(const std::wstring& filePath) const {
    const auto cut = cutShort_.find(PathKey(filePath));
    return cut == cutShort_.end() ? nullptr : &cut->second;
}

void DecidedDocuments::adoptJournal(const std::wstring& folder) {
    // What an earlier run left accepted but unmoved is only moved from now on;
    // what it left with its handoff under way is never handed over again.
    // Records of documents that have left since are dropped, in one write; a
    // document whose folder cannot be reached now keeps its record. Records of
    // other folders are none of this watch folder's business: they are not
    // looked at (a path on another server would keep the window waiting and
    // hand that server the user's credentials) and stay as they are. A journal
    // near its cap holds tens of thousands of records: the folder is listed once.
    journalFolder_ = folder;
    // Read here, when the first pass takes the folder up, not while the window
    // is being made: a journal near its cap takes a moment to read.
    journal_.load();
    for (auto it = unmoved_.begin(); it != unmoved_.end();)
        it = it->second.fromRecord ? unmoved_.erase(it) : std::next(it);
    cutShort_.clear();
    std::vector<std::wstring> departed;
    std::wstring elsewhere;
    FolderPresence presence;
    for (const DocumentRecord& record : journal_.entries()) {
        const DocumentStamp& stamp = record.stamp;
        if (!SamePath(ExtractFilePath(stamp.path), folder + L"\\")) {
            if (elsewhere.empty()) elsewhere = stamp.path;
            continue;
        }
        if (!presence.exists(stamp.path) && presence.reachable(ExtractFilePath(stamp.path))) {
            departed.push_back(stamp.path);
            continue;
        }
        if (record.state == HandoffState::Handoff) {
            cutShort_[PathKey(stamp.path)] = stamp;
            continue;
        }
        if (record.state != HandoffState::Accepted) continue;
        Unmoved& entry = unmoved_[PathKey(stamp.path)];
        entry.stamp = stamp;
        entry.target = Target::Success;
        entry.journaled = true;
        entry.recorded = true;
        entry.fromRecord = true;
    }
    journalGone(departed);
    if (!elsewhere.empty() && !journalElsewhereReported_) {
        journalElsewhereReported_ = true;
        feedback_.reportFailure(JournalElsewhereText(journal_.file(), elsewhere));
    }
}

void DecidedDocuments::forgetDeparted() {
    away_ = 0;
    std::vector<std::wstring> departed;
    for (auto it = unmoved_.begin(); it != unmoved_.end();) {
        const std::wstring& path = it->second.stamp.path;
        if (::GetFileAttributesW(ReachablePath(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
            ++it;
        } else if (!DirectoryExists(ExtractFilePath(path))) {
            // Its folder cannot be reached (a network share that dropped, a renamed
            // watch folder): the document is still decided, wherever it turns up again.
            ++away_;
            ++it;
        } else {
            if (it->second.journaled) departed.push_back(path);
            it = unmoved_.erase(it);
        }
    }
    for (auto it = cutShort_.begin(); it != cutShort_.end();) {
        if (::GetFileAttributesW(ReachablePath(it->second.path).c_str()) == INVALID_FILE_ATTRIBUTES &&
            DirectoryExists(ExtractFilePath(it->second.path))) {
            departed.push_back(it->second.path);
            it = cutShort_.erase(it);
        } else {
            ++it;
        }
    }
    journalGone(departed);
}

std::map<std::wstring, DecidedDocuments::Unmoved>::iterator DecidedDocuments::findAway(const std::wstring& filePath,
                                                                                       const DocumentStamp& stamp) {
    const std::wstring name = ExtractFileName(filePath);
    for (auto it = unmoved_.begin(); it != unmoved_.end(); ++it) {
        const std::wstring& path = it->second.stamp.path;
        if (!SameContentStamp(it->second.stamp, stamp) || !SamePath(ExtractFileName(path), name) ||
            ::GetFileAttributesW(ReachablePath(path).c_str()) != INVALID_FILE_ATTRIBUTES)
            continue;
        // The same document, come back in a folder of another name: remembered under its new path.
        Unmoved entry = it->second;
        entry.stamp.path = filePath;
        if (entry.journaled) {
            journalGone(path);
            journalResult(journal_.add(entry.stamp));
        }
        unmoved_.erase(it);
        --away_;
        return unmoved_.insert_or_assign(PathKey(filePath), entry).first;
    }
    return unmoved_.end();
}

void DecidedDocuments::journalAccepted(const DocumentStamp& stamp) {
    if (!journal_.contains(stamp)) journalResult(journal_.add(stamp));
}

void DecidedDocuments::journalGone(const std::wstring& path) { journalResult(journal_.remove(path)); }

void DecidedDocuments::journalGone(const std::vector<std::wstring>& paths) {
    if (!paths.empty()) journalResult(journal_.remove(paths));
}

void DecidedDocuments::journalResult(DWORD error) {
    if (error == ERROR_SUCCESS) {
        journalFailureReported_ = false;
        return;
    }
    if (journalFailureReported_) return;
    journalFailureReported_ = true;
    // The program goes on: while it runs, it still remembers what it accepted.
    feedback_.reportFailure(JournalUnwritableText(journal_.file(), error));
}

}  // namespace kelvo
