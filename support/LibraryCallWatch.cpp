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
};
CallInProgress gCall;
// The line of a crash outside a library call, prepared at start-up.
std::string gCrashBefore;
std::string gCrashAfter;
std::wstring gLogPath;
// The first thread that crashes writes the line and ends the process.
volatile LONG gCrashingThread = 0;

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

constexpr wchar_t kProgramCrashTemplate[] =
    L"Die KELVO Import App ist abgestürzt (Ausnahme %CODE%). Das Programm wurde beendet.";

// The text with the code in place of its mark.
std::wstring WithCode(std::wstring text, DWORD code) {
    wchar_t hex[16];
    std::swprintf(hex, 16, L"0x%08lX", static_cast<unsigned long>(code));
    text.replace(text.find(kCodeMark), std::char_traits<wchar_t>::length(kCodeMark), hex);
    return text;
}

// Splits a template at its code mark into the ANSI text before and after it.
void SplitAtCode(const std::wstring& text, std::string& before, std::string& after) {
    const size_t mark = text.find(kCodeMark);
    before = ToAnsi(text.substr(0, mark));
    after = ToAnsi(text.substr(mark + std::char_traits<wchar_t>::length(kCodeMark)));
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

// Static, not on the stack: a thread may crash for want of stack. Only the
// first crashing thread uses them.
Line gHeader;
Line gLine;

// Every exception that nothing handles, on any thread, ends here: the process
// must never wait in an error report or a debugger's dialog, where it would
// keep its claims and the exchange's turn from every other session.
LONG WINAPI LastChanceFilter(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    const LONG self = static_cast<LONG>(::GetCurrentThreadId());
    const LONG first = ::InterlockedCompareExchange(&gCrashingThread, self, 0);
    // Crashed again on the way (a damaged heap or path, say): end without the line.
    if (first == self) ::TerminateProcess(::GetCurrentProcess(), code);
    // Another thread that crashes meanwhile waits for the end the first brings.
    if (first != 0) ::Sleep(INFINITE);

    // During a library call the crash is the library's (on the calling thread
    // or one of its own): the line names the call and the document.
    // (Read as it stands: the call's thread may be changing it right now.)
    const CallInProgress call = gCall;
    const bool inCall = call.before && call.after && call.logPath;
    const char* before = inCall ? call.before : gCrashBefore.c_str();
    const char* after = inCall ? call.after : gCrashAfter.c_str();
    const wchar_t* logPath = inCall ? call.logPath : gLogPath.c_str();
    HANDLE file = ::CreateFileW(logPath, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            // A new log starts with its header, as every log does.
            gHeader.add(kLogSeparator);
            gHeader.add("\r\nLog file erstellt am ");
            AddTimeStamp(gHeader);
            gHeader.add("\r\n");
            gHeader.add(kLogSeparator);
            gHeader.add("\r\n\r\n");
            WriteAll(file, gHeader);
        }
        AddTimeStamp(gLine);
        gLine.add(": ");
        gLine.add(before);
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
        gLine.add(hex);
        gLine.add(after);
        gLine.add("\r\n");
        WriteAll(file, gLine);
        ::CloseHandle(file);
    }
    if (inCall && call.eventBefore && call.eventAfter) {
        // The same line in the event log, put together on the stack.
        wchar_t event[4096];
        const int n = std::swprintf(event, 4096, L"%ls0x%08lX%ls", call.eventBefore, static_cast<unsigned long>(code),
                                    call.eventAfter);
        if (n > 0) WriteEvent(kLibraryCrashEvent, EVENTLOG_ERROR_TYPE, event);
    }
    // The process ends with the exception's code; the records of the document
    // at hand stay for the next start.
    ::TerminateProcess(::GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void InstallLibraryCrashTrace() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    SplitAtCode(kProgramCrashTemplate, gCrashBefore, gCrashAfter);
    gLogPath = LogFilePath();
    // No error report, no dialog: the program ends as a service would.
    const UINT mode = ::SetErrorMode(0);
    ::SetErrorMode(mode | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    using WerSetFlagsFn = HRESULT(WINAPI*)(DWORD);
    constexpr DWORD kWerFaultReportingNoUi = 0x20;  // WER_FAULT_REPORTING_NO_UI, Windows Vista on
    const HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    const auto werSetFlags = kernel32 ? reinterpret_cast<WerSetFlagsFn>(
                                            reinterpret_cast<void*>(::GetProcAddress(kernel32, "WerSetFlags")))
                                      : nullptr;
    if (werSetFlags) werSetFlags(kWerFaultReportingNoUi);
    ::SetUnhandledExceptionFilter(LastChanceFilter);
    // The event source is opened now: a crashed process should open nothing new.
    PrepareEventLog();
    // Windows would otherwise swallow an exception in a timer's callback.
    BOOL suppress = FALSE;
    ::SetUserObjectInformationW(::GetCurrentProcess(), UOI_TIMERPROC_EXCEPTION_SUPPRESSION, &suppress, sizeof suppress);
}

std::wstring LibraryCrashMessage(const wchar_t* function, const std::wstring& document, DWORD code) {
    return WithCode(MessageTemplate(function, document), code);
}

std::wstring ProgramCrashMessage(DWORD code) { return WithCode(kProgramCrashTemplate, code); }

LibraryCallScope::LibraryCallScope(const wchar_t* function, const std::wstring& document) {
    // Everything that may throw comes first: a constructor that throws has no
    // destructor to take the call back.
    const std::wstring text = MessageTemplate(function, document);
    const size_t mark = text.find(kCodeMark);
    eventBefore_ = text.substr(0, mark);
    eventAfter_ = text.substr(mark + std::char_traits<wchar_t>::length(kCodeMark));
    SplitAtCode(text, before_, after_);
    logPath_ = LogFilePath();
    CallSeen seen;
    seen.startedMs = gCallClock();
    seen.function = function;
    seen.document = document;

    ::AcquireSRWLockExclusive(&gSeenLock);
    seen.number = ++gCallNumber;
    gSeen = std::move(seen);
    ::ReleaseSRWLockExclusive(&gSeenLock);
    gCall = CallInProgress{before_.c_str(), after_.c_str(), eventBefore_.c_str(), eventAfter_.c_str(),
                           logPath_.c_str()};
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
