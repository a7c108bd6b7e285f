// The log file: the executable's path with ".log", ANSI text, CR LF lines,
// opened for each line and closed at once.
#pragma once

#include <windows.h>
#include <string>

namespace kelvo {

// The header's separator line: two slashes, 76 hyphens, two slashes.
inline constexpr char kLogSeparator[] =
    "//----------------------------------------------------------------------------//";

std::wstring LogFilePath();
// Tests point the log elsewhere; an empty path restores the default.
void SetLogFilePath(const std::wstring& path);

// The failure text for a file error, in the words operators know from the log:
// "File access denied", "Disk full" or "I/O error <n>".
std::wstring InOutErrorText(DWORD error);

// Creates the log and writes its four header lines, unless another writer has
// just made it. A log that another writer holds is waited for a moment.
void CreateLogfile();
// Appends "<date time>: <message>"; creates the file first when it is missing.
// The line also goes to the Windows event log (EventLog.h), even when the file
// refuses it.
// Throws AppError when the file cannot be created, opened or written.
void WriteToLog(const std::wstring& message);

}  // namespace kelvo
