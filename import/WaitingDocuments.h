// Documents that wait in the watch folder longer than they should, whatever the
// reason: the service stopped and forgotten, the PC restarted without starting
// it, the scanner holding a file open, a document that cannot leave, the
// archive library hanging in a call. Looked at now and then (the window does,
// also while the service is stopped); the window turns what it finds into the
// tray's warning, one notification and one log line.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>

namespace kelvo {

class WaitingDocuments {
public:
    // The current time (UTC); the tests set their own.
    using Clock = std::function<FILETIME()>;
    explicit WaitingDocuments(Clock clock);

    struct Waiting {
        size_t count = 0;  // documents waiting longer than the limit
        FILETIME since{};  // since when the first of them waits (UTC)
        bool operator==(const Waiting& o) const { return count == o.count && ::CompareFileTime(&since, &o.since) == 0; }
    };

    // Lists the watch folder (its documents: no folders, no links) and returns
    // what waits longer than limitMinutes (0: nothing ever does). A document's
    // wait begins when this program first saw it; one that was there already at
    // the first look waits since its file last arrived or changed (the later of
    // its creation and last write time), when that is earlier. A folder that
    // cannot be listed gives nothing and forgets nothing; no watch folder (an
    // empty one) gives nothing and lists nothing.
    Waiting check(const std::wstring& watchFolder, unsigned limitMinutes);

    // Since when a document found at the first look waits: the later of its
    // creation and last write time, but never after now.
    static FILETIME FirstLookSince(const FILETIME& now, const FILETIME& created, const FILETIME& written);

    // What the log and the notification say, e.g. "3 Dokumente warten seit
    // 16.12.2026 10:42 Uhr im Überwachungsverzeichnis C:\Scans (länger als 15 Minuten)."
    static std::wstring Text(const Waiting& waiting, const std::wstring& watchFolder, unsigned limitMinutes);

private:
    Clock clock_;
    std::wstring folderKey_;  // the folder of the last look
    bool firstLook_ = true;
    std::map<std::wstring, FILETIME> since_;  // by the name's key
};

}  // namespace kelvo
