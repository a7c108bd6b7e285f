// The warning of documents that wait in the watch folder longer than the
// settings allow (WarnungNachMinuten): raised once when they begin to wait too
// long, cleared once none does any longer. Between the two nothing new is said,
// however many documents join: one notification and one log line per episode.
#pragma once

#include <windows.h>

#include <string>

#include "import/WaitingDocuments.h"

namespace kelvo {

class WaitingAlarm {
public:
    enum class Change { None, Raised, Cleared };

    explicit WaitingAlarm(WaitingDocuments::Clock clock = [] {
        FILETIME now{};
        ::GetSystemTimeAsFileTime(&now);
        return now;
    });

    // Looks at the watch folder (limitMinutes 0: the warning is off and clears).
    Change check(const std::wstring& watchFolder, unsigned limitMinutes);
    bool raised() const { return raised_; }
    // What the notification and the log say, from the look that raised it.
    const std::wstring& text() const { return text_; }

private:
    WaitingDocuments documents_;
    bool raised_ = false;
    std::wstring text_;
};

}  // namespace kelvo
