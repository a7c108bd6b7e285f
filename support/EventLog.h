// The Windows Application event log, for the monitoring tools of the
// practice's IT: every line the log file gets also goes there, under the
// source "KELVOimport", with a stable event id per kind of report and the line
// itself as the event's text (the program's message table words it for the
// Event Viewer). The log file stays as it is.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace kelvo {

inline constexpr wchar_t kEventSource[] = L"KELVOimport";

struct EventKind {
    DWORD id;
    WORD type;  // EVENTLOG_INFORMATION_TYPE, EVENTLOG_WARNING_TYPE, EVENTLOG_ERROR_TYPE
    const wchar_t* meaning;
    // Text the log line holds for this kind (any of them); none: the default
    // for every other failure.
    std::vector<const wchar_t*> markers;
};

// Every kind, the default (any other failure) last.
const std::vector<EventKind>& EventKinds();
// The kind of a log line.
const EventKind& EventKindFor(const std::wstring& logLine);

// The kind of the library's crash, which the crash trace reports itself.
inline constexpr DWORD kLibraryCrashEvent = 3100;

// Where events go: Windows' event log, or what a test puts in its place.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void write(DWORD id, WORD type, const wchar_t* text) = 0;
};
// Null: Windows' event log again.
void SetEventSink(EventSink* sink);

// The line to the event log as its kind. Never throws: an event log that
// cannot be written costs nothing but the event.
void ReportLogLineAsEvent(const std::wstring& logLine) noexcept;
// For the crash trace: no allocation of its own.
void WriteEvent(DWORD id, WORD type, const wchar_t* text) noexcept;
// Opens the event source now (at start-up), so that a report made from a
// crashed process needs nothing new.
void PrepareEventLog() noexcept;

}  // namespace kelvo
