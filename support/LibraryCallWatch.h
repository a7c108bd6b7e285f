// The calls into the archive library, watched from outside the call:
//  - When the library itself crashes (an access violation in its code, or an
//    exception of its own that it lets escape), the program cannot go on: the
//    library's state, and perhaps ours, is lost. It ends as any crashed program
//    does, but first leaves one line in the log that names the call, the
//    document and the exception's code, so that the practice's support can tell
//    which document took the library down. No dialog waits for a person.
//  - Any other crash, on any thread, ends the program the same way, with a
//    plain log line naming the exception's code: a program waiting in an error
//    report would keep its claim and the exchange's turn from every session.
//  - When a call does not return (the archive's server gone, say), the window's
//    thread, which made the call, can do nothing; a watch of its own reports the
//    hanging call once in the log and raises the tray's warning.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "platform/ScopedWin.h"

namespace kelvo {

// Installs the process's last-chance exception filter (once, at start-up, for
// every thread) and turns the system's error reports and dialogs off.
void InstallLibraryCrashTrace();

// While it lives, an exception that nothing handles is the library's: its
// line is prepared here, before the call, so that the filter only has to add
// the time and the code and write it.
class LibraryCallScope {
public:
    // Also what LibraryHangWatch sees of the call while it lasts.
    // function: "GetPatient" or "WriteExtDokPatient"; document: the file's full path.
    LibraryCallScope(const wchar_t* function, const std::wstring& document);
    ~LibraryCallScope();
    LibraryCallScope(const LibraryCallScope&) = delete;
    LibraryCallScope& operator=(const LibraryCallScope&) = delete;

private:
    std::string before_;        // the log line's text up to the code, in the ANSI code page
    std::string after_;         // after it
    std::wstring eventBefore_;  // the same for the event log
    std::wstring eventAfter_;
    std::wstring logPath_;
};

// The log line's message for a crash, code included (what the filter writes
// after the time stamp).
std::wstring LibraryCrashMessage(const wchar_t* function, const std::wstring& document, DWORD code);
// The same for a crash outside a library call.
std::wstring ProgramCrashMessage(DWORD code);

// Reports a library call that has not returned after a time, once per call: a
// log line naming the call, the document and how long it has waited, and
// onHang (called on the watch's own thread). It never waits for the thread
// that made the call.
class LibraryHangWatch {
public:
    using Clock = std::function<ULONGLONG()>;  // milliseconds
    explicit LibraryHangWatch(
        std::function<void()> onHang, Clock clock = [] { return ::GetTickCount64(); });
    ~LibraryHangWatch();
    LibraryHangWatch(const LibraryHangWatch&) = delete;
    LibraryHangWatch& operator=(const LibraryHangWatch&) = delete;

    // After how many minutes a call counts as hanging; 0: never.
    void setLimitMinutes(unsigned minutes);
    // A thread of its own looks once a second until the watch goes.
    void start();
    // Looks now; true when it has just reported a hanging call.
    bool check();
    // A call is under way that has been reported as hanging.
    bool hanging() const;

    // The log line's message for a hanging call.
    static std::wstring Message(const wchar_t* function, const std::wstring& document, unsigned minutes);

private:
    static DWORD WINAPI Run(void* self);

    std::function<void()> onHang_;
    Clock clock_;
    volatile LONG limitMinutes_ = 0;
    unsigned long long reportedCall_ = 0;  // the call last reported (its number)
    ScopedHandle stop_;
    ScopedHandle thread_;
};

}  // namespace kelvo
