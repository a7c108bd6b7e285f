// Date and time texts in the user's locale settings, read afresh at every call
// so that a change of the regional settings applies at once.
#pragma once

#include <windows.h>
#include <string>

namespace kelvo {

std::wstring ShortDate(const SYSTEMTIME& t);
std::wstring LongTime(const SYSTEMTIME& t);
// Hours 00-23 and minutes with leading zeros, joined by the locale's time separator.
std::wstring HourMinute(const SYSTEMTIME& t);
// Short date, a blank and the long time; at exactly midnight the date alone.
std::wstring DateTimeText(const SYSTEMTIME& t);
SYSTEMTIME LocalNow();

// A moment (UTC) as the local time of its own day, summer or winter time, not
// with today's offset; and such a local time back as a moment (false when it
// names no valid time).
SYSTEMTIME LocalTimeOf(const FILETIME& utc);
bool MomentOf(const SYSTEMTIME& local, FILETIME& utc);

}  // namespace kelvo
