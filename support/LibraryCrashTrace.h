// When the archive library itself crashes (an access violation in its code, or
// an exception of its own that it lets escape), the program cannot go on: the
// library's state, and perhaps ours, is lost. It ends as any crashed program
// does, but first leaves one line in the log that names the call, the document
// and the exception's code, so that the practice's support can tell which
// document took the library down. No dialog waits for a person.
#pragma once

#include <windows.h>

#include <string>

namespace kelvo {

// Installs the process's last-chance exception filter (once, at start-up).
// Exceptions outside a library call are left to the system as before.
void InstallLibraryCrashTrace();

// While it lives, an exception that nothing handles is the library's: its
// line is prepared here, before the call, so that the filter only has to add
// the time and the code and write it.
class LibraryCallScope {
public:
    // function: "GetPatient" or "WriteExtDokPatient"; document: the file's full path.
    LibraryCallScope(const wchar_t* function, const std::wstring& document);
    ~LibraryCallScope();
    LibraryCallScope(const LibraryCallScope&) = delete;
    LibraryCallScope& operator=(const LibraryCallScope&) = delete;

private:
    std::string before_;   // the log line's text up to the code, in the ANSI code page
    std::string after_;    // after it
    std::wstring logPath_;
};

// The log line's message for a crash, code included (what the filter writes
// after the time stamp).
std::wstring LibraryCrashMessage(const wchar_t* function, const std::wstring& document, DWORD code);

}  // namespace kelvo
