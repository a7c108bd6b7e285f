#include "import/WaitingDocuments.h"

#include "import/FolderListing.h"
#include "import/ImportTexts.h"
#include "platform/Paths.h"
#include "platform/ScopedWin.h"
#include "support/LocaleFormat.h"

namespace kelvo {
namespace {

constexpr uint64_t kPerMinute = 60ull * 10000000ull;

FILETIME Later(const FILETIME& a, const FILETIME& b) { return ::CompareFileTime(&a, &b) >= 0 ? a : b; }
FILETIME Earlier(const FILETIME& a, const FILETIME& b) { return ::CompareFileTime(&a, &b) <= 0 ? a : b; }

}  // namespace

WaitingDocuments::WaitingDocuments(Clock clock) : clock_(std::move(clock)) {}

WaitingDocuments::Waiting WaitingDocuments::check(const std::wstring& watchFolder, unsigned limitMinutes) {
    const FILETIME now = clock_();
    const std::wstring folderKey = PathKey(watchFolder);
    if (folderKey != folderKey_) {
        // Another watch folder: its documents are looked at afresh.
        folderKey_ = folderKey;
        since_.clear();
        firstLook_ = true;
    }
    // No watch folder, nothing waits: an empty one would make the pattern
    // "\*.*", the root of the current drive (C:\ with its hidden system files).
    if (watchFolder.empty()) return {};
    std::map<std::wstring, FILETIME> seen;
    const bool listed = ForEachListed(JoinPath(watchFolder, L"*.*"), [&](const WIN32_FIND_DATAW& data) {
        if (!IsListedAttribute(data.dwFileAttributes) ||
            (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            return;
        const std::wstring key = PathKey(data.cFileName);
        const auto known = since_.find(key);
        FILETIME since = now;
        if (known != since_.end())
            since = known->second;
        else if (firstLook_)
            since = FirstLookSince(now, data.ftCreationTime, data.ftLastWriteTime);
        seen.emplace(key, since);
    });
    // A folder that cannot be listed (a share not reachable yet after a restart)
    // says nothing about its documents: what is known stays, and the first look
    // is the first that sees them.
    if (!listed) return {};
    since_ = std::move(seen);
    firstLook_ = false;

    Waiting waiting;
    if (limitMinutes == 0) return waiting;
    const uint64_t limit = static_cast<uint64_t>(limitMinutes) * kPerMinute;
    for (const auto& [key, since] : since_) {
        if (FileTimeValue(now) < FileTimeValue(since) || FileTimeValue(now) - FileTimeValue(since) < limit) continue;
        waiting.since = waiting.count == 0 ? since : Earlier(waiting.since, since);
        ++waiting.count;
    }
    return waiting;
}

FILETIME WaitingDocuments::FirstLookSince(const FILETIME& now, const FILETIME& created, const FILETIME& written) {
    return Earlier(now, Later(created, written));
}

std::wstring WaitingDocuments::Text(const Waiting& waiting, const std::wstring& watchFolder, unsigned limitMinutes) {
    return WaitingText(waiting.count, LocalTimeOf(waiting.since), watchFolder, limitMinutes);
}

}  // namespace kelvo
