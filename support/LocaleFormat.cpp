/*
 * Formats system times as text in the user's locale and converts between UTC moments and local
 * times. ShortDate and LongTime return empty text when Windows refuses the time, and DateTimeText
 * joins their results.
 */
#include "support/LocaleFormat.h"

namespace kelvo {

std::wstring ShortDate(const SYSTEMTIME& t) {
    wchar_t buf[128] = {};
    if (!::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, buf, 128, nullptr)) return {};
    return buf;
}

std::wstring LongTime(const SYSTEMTIME& t) {
    wchar_t buf[128] = {};
    if (!::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &t, nullptr, buf, 128)) return {};
    return buf;
}

std::wstring HourMinute(const SYSTEMTIME& t) {
    wchar_t sep[16] = {};
    if (!::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STIME, sep, 16)) sep[0] = L':';
    wchar_t buf[64] = {};
    swprintf(buf, 64, L"%02u%ls%02u", static_cast<unsigned>(t.wHour), sep, static_cast<unsigned>(t.wMinute));
    return buf;
}

std::wstring DateTimeText(const SYSTEMTIME& t) {
    const bool midnight = t.wHour == 0 && t.wMinute == 0 && t.wSecond == 0 && t.wMilliseconds == 0;
    if (midnight) return ShortDate(t);
    return ShortDate(t) + L" " + LongTime(t);
}

SYSTEMTIME LocalNow() {
    SYSTEMTIME t;
    ::GetLocalTime(&t);
    return t;
}

// The null zone stands for the time zone currently set in Windows. When the conversion fails, the
// UTC time comes back unconverted.
SYSTEMTIME LocalTimeOf(const FILETIME& utc) {
    SYSTEMTIME universal{}, local{};
    ::FileTimeToSystemTime(&utc, &universal);
    if (!::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) return universal;
    return local;
}

// A local time that cannot be converted leaves utc untouched, because && then skips the second
// call.
bool MomentOf(const SYSTEMTIME& local, FILETIME& utc) {
    SYSTEMTIME universal{};
    return ::TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal) && ::SystemTimeToFileTime(&universal, &utc);
}

}  // namespace kelvo
