/*
 * Turns repeated looks at the watch folder into single changes, by comparing each count with the
 * remembered raised_.
 */
#include "app/WaitingAlarm.h"

namespace kelvo {

WaitingAlarm::WaitingAlarm(WaitingDocuments::Clock clock) : documents_(std::move(clock)) {}

WaitingAlarm::Change WaitingAlarm::check(const std::wstring& watchFolder, unsigned limitMinutes) {
    const WaitingDocuments::Waiting waiting = documents_.check(watchFolder, limitMinutes);
    if (waiting.count == 0) {
        if (!raised_) return Change::None;
        raised_ = false;
        return Change::Cleared;
    }
    if (raised_) return Change::None;
    raised_ = true;
    // Composed only on raising, so the text keeps that look's state, even after clearing.
    text_ = WaitingDocuments::Text(waiting, watchFolder, limitMinutes);
    return Change::Raised;
}

}  // namespace kelvo
