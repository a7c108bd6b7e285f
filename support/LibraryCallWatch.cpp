#include "support/LibraryCallWatch.h"

#include <cstdio>

#include "platform/Errors.h"
#include "platform/Text.h"
#include "support/EventLog.h"
#include "support/Log.h"

namespace kelvo {
namespace {

// What the filter needs, prepared before the call. Plain pointers: the filter
// runs after the library may have damaged the heap, and allocates nothing.
struct CallInProgress {
    const char* before = nullptr;
    const char* after = nullptr;
    const wchar_t* eventBefore = nullptr;  // the same text for the event log
    const wchar_t* eventAfter = nullptr;
    const wchar_t* logPath = nullptr;
    DWORD thread = 0;  // the thread in the call: a crash elsewhere is not the library's
};
CallInProgress gCall;
LPTOP_LEVEL_EXCEPTION_FILTER gPreviousFilter = nullptr;

// What the hang watch sees of the call under way, copied out under the lock.
struct CallSeen {
    unsigned long long number = 0;  // 0: no call under way
    ULONGLONG startedMs = 0;
    std::wstring function;
    std::wstring document;
};
SRWLOCK gSeenLock = SRWLOCK_INIT;
CallSeen gSeen;
unsigned long long gCallNumber = 0;
// Where calls take their start time; the hang watch's clock when it has one.
std::function<ULONGLONG()> gCallClock = [] { return ::GetTickCount64(); };

constexpr wchar_t kCodeMark[] = L"%CODE%";

std::wstring MessageTemplate(const wchar_t* function, const std::wstring& document) {
    std::wstring text = std::wstring(L"Die Archivbibliothek KelvoEdaUtils.dll ist in ") + function +
                        L" bei der Datei " + document + L" abgestürzt (Ausnahme " + kCodeMark +
                        L"). Das Programm wurde beendet.";
    if (std::wstring(function) == L"WriteExtDokPatient")
        text += L" Die Datei wird nicht erneut übergeben; bitte prüfen Sie im Archiv, ob sie angekommen ist.";
    return text;
}

// Appends text to a fixed buffer; false once it is full.
struct Line {
    char text[4096];
    size_t used = 0;
    void add(const char* part, size_t length) {
        for (size_t i = 0; i < length && used + 1 < sizeof text; ++i) text[used++] = part[i];
        text[used] = '\0';
    }
    void add(const char* part) { add(part, std::char_traits<char>::length(part)); }
    // Wide text from the locale functions, converted on the stack.
    void addWide(const wchar_t* part) {
        char ansi[256];
        const int n = ::WideCharToMultiByte(CP_ACP, 0, part, -1, ansi, sizeof ansi, nullptr, nullptr);
        if (n > 1) add(ansi, static_cast<size_t>(n - 1));
    }
};

// "<short date> <long time>", as every log line begins (the date alone at midnight).
void AddTimeStamp(Line& line) {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    wchar_t date[128] = {}, time[128] = {};
    ::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, date, 128, nullptr);
    ::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &now, nullptr, time, 128);
    line.addWide(date);
    if (now.wHour || now.wMinute || now.wSecond || now.wMilliseconds) {
        line.add(" ");
        line.addWide(time);
    }
}

void WriteAll(HANDLE file, const Line& line) {
    DWORD written = 0;
    ::WriteFile(file, line.text, static_cast<DWORD>(line.used), &written, nullptr);
}

LONG WINAPI LastChanceFilter(EXCEPTION_POINTERS* exception) {
    const CallInProgress call = gCall;
    if (!call.before || call.thread != ::GetCurrentThreadId()) return gPreviousFilter ? gPreviousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;

    HANDLE file = ::CreateFileW(call.logPath, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            // A new log starts with its header, as every log does.
            Line header;
            header.add(kLogSeparator);
            header.add("\r\nLog file erstellt am ");
            AddTimeStamp(header);
            header.add("\r\n");
            header.add(kLogSeparator);
            header.add("\r\n\r\n");
            WriteAll(file, header);
        }
        Line line;
        AddTimeStamp(line);
        line.add(": ");
        line.add(call.before);
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX",
                      static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode));
        line.add(code);
        line.add(call.after);
        line.add("\r\n");
        WriteAll(file, line);
        ::CloseHandle(file);
    }
    // The same line in the event log, put together on the stack.
    wchar_t event[4096];
    const int n = std::swprintf(event, 4096, L"%ls0x%08lX%ls", call.eventBefore, 
                                static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode), call.eventAfter);
    if (n > 0) WriteEvent(kLibraryCrashEvent, EVENTLOG_ERROR_TYPE, event);
    // The process ends with the exception's code; no error report, no dialog.
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void InstallLibraryCrashTrace() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    gPreviousFilter = ::SetUnhandledExceptionFilter(LastChanceFilter);
    // The event source is opened now: a crashed process should open nothing new.
    PrepareEventLog();
    // Windows would otherwise swallow an exception in a timer's callback.
    BOOL suppress = FALSE;
    ::SetUserObjectInformationW(::GetCurrentProcess(), UOI_TIMERPROC_EXCEPTION_SUPPRESSION, &suppress,
                                sizeof suppress);
}

std::wstring LibraryCrashMessage(const wchar_t* function, const std::wstring& document, DWORD code) {
    wchar_t hex[16];
    std::swprintf(hex, 16, L"0x%08lX", static_cast<unsigned long>(code));
    std::wstring text = MessageTemplate(function, document);
    text.replace(text.find(kCodeMark), std::char_traits<wchar_t>::length(kCodeMark), hex);
    return text;
}

LibraryCallScope::LibraryCallScope(const wchar_t* function, const std::wstring& document) {
    // Everything that may throw comes first: a constructor that throws has no
    // destructor to take the call back.
    const std::wstring text = MessageTemplate(function, document);
    const size_t mark = text.find(kCodeMark);
    eventBefore_ = text.substr(0, mark);
    eventAfter_ = text.substr(mark + std::char_traits<wchar_t>::length(kCodeMark));
    before_ = ToAnsi(eventBefore_);
    after_ = ToAnsi(eventAfter_);
    logPath_ = LogFilePath();
    CallSeen seen;
    seen.startedMs = gCallClock();
    seen.function = function;
    seen.document = document;

    ::AcquireSRWLockExclusive(&gSeenLock);
    seen.number = ++gCallNumber;
    gSeen = std::move(seen);
    ::ReleaseSRWLockExclusive(&gSeenLock);
    gCall = CallInProgress{before_.c_str(),      after_.c_str(),    eventBefore_.c_str(),
                           eventAfter_.c_str(),  logPath_.c_str(),  ::GetCurrentThreadId()};
}

LibraryCallScope::~LibraryCallScope() {
    gCall = CallInProgress{};
    ::AcquireSRWLockExclusive(&gSeenLock);
    gSeen.number = 0;
    ::ReleaseSRWLockExclusive(&gSeenLock);
}

std::wstring LibraryHangWatch::Message(const wchar_t* function, const std::wstring& document, unsigned minutes) {
    return std::wstring(L"Die Archivbibliothek KelvoEdaUtils.dll antwortet seit ") + std::to_wstring(minutes) +
           (minutes == 1 ? L" Minute" : L" Minuten") + L" nicht: " + function + L" für die Datei " + document +
           L". Bitte prüfen Sie die Verbindung zum Archiv.";
}

LibraryHangWatch::LibraryHangWatch(std::function<void()> onHang, Clock clock)
    : onHang_(std::move(onHang)), clock_(std::move(clock)) {
    gCallClock = clock_;
}

LibraryHangWatch::~LibraryHangWatch() {
    if (thread_) {
        ::SetEvent(stop_.get());
        ::WaitForSingleObject(thread_.get(), INFINITE);
    }
    gCallClock = [] { return ::GetTickCount64(); };
}

void LibraryHangWatch::setLimitMinutes(unsigned minutes) {
    ::InterlockedExchange(&limitMinutes_, static_cast<LONG>(minutes));
}

void LibraryHangWatch::start() {
    if (thread_) return;
    if (!stop_) stop_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (stop_) thread_.reset(::CreateThread(nullptr, 0, &LibraryHangWatch::Run, this, 0, nullptr));
}

DWORD WINAPI LibraryHangWatch::Run(void* self) {
    auto* watch = static_cast<LibraryHangWatch*>(self);
    while (::WaitForSingleObject(watch->stop_.get(), 1000) == WAIT_TIMEOUT) {
        try {
            watch->check();
        } catch (...) {
            TraceSwallowed(L"Überwachung der Archivbibliothek");
        }
    }
    return 0;
}

bool LibraryHangWatch::check() {
    const unsigned minutes = static_cast<unsigned>(::InterlockedCompareExchange(&limitMinutes_, 0, 0));
    if (minutes == 0) return false;
    ::AcquireSRWLockExclusive(&gSeenLock);
    const CallSeen seen = gSeen;
    const bool due = seen.number != 0 && seen.number != reportedCall_ &&
                     clock_() - seen.startedMs >= static_cast<ULONGLONG>(minutes) * 60000ull;
    // Under the lock: hanging() reads it on the window's thread (64 bits, two
    // stores on i386).
    if (due) reportedCall_ = seen.number;
    ::ReleaseSRWLockExclusive(&gSeenLock);
    if (!due) return false;
    // (The log itself waits a moment for another writer.)
    try {
        WriteToLog(Message(seen.function.c_str(), seen.document, minutes));
    } catch (const AppError&) {
        TraceSwallowed(L"Protokoll: hängender Aufruf der Archivbibliothek");
    }
    if (onHang_) onHang_();
    return true;
}

bool LibraryHangWatch::hanging() const {
    ::AcquireSRWLockShared(&gSeenLock);
    const bool hanging = gSeen.number != 0 && gSeen.number == reportedCall_;
    ::ReleaseSRWLockShared(&gSeenLock);
    return hanging;
}

}  // namespace kelvo
