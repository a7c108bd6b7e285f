#include "support/Log.h"

#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"
#include "support/EventLog.h"
#include "support/FileBesideProgram.h"
#include "support/LocaleFormat.h"

namespace kelvo {
namespace {

FileBesideProgram& LogFile() {
    static FileBesideProgram file(L".log");
    return file;
}

[[noreturn]] void ThrowInOut(DWORD error) { throw AppError(InOutErrorText(error), error); }

// How long a log that another writer holds is waited for before it counts as
// locked: every session of a terminal server that runs the program from one
// folder writes the same log, each line in a moment of its own.
constexpr int kBusyLogAttempts = 20;
constexpr DWORD kBusyLogPauseMs = 10;

// The log opened (or made, with CREATE_NEW); an invalid handle and the error where it cannot be.
ScopedFile OpenLog(const std::wstring& path, DWORD access, DWORD disposition, DWORD& error) {
    for (int attempt = 1;; ++attempt) {
        // Others may read the log while a line is written, but not write it.
        ScopedFile file(
            ::CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
        error = file ? ERROR_SUCCESS : ::GetLastError();
        if (error != ERROR_SHARING_VIOLATION || attempt == kBusyLogAttempts) return file;
        ::Sleep(kBusyLogPauseMs);
    }
}

void WriteAll(const ScopedFile& file, const std::string& bytes) {
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        ThrowInOut(::GetLastError());
    if (written != bytes.size()) ThrowInOut(ERROR_DISK_FULL);
}

}  // namespace

std::wstring LogFilePath() { return LogFile().path(); }

void SetLogFilePath(const std::wstring& path) { LogFile().placeAt(path); }

std::wstring InOutErrorText(DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
        return L"File access denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return L"Disk full";
    default:
        return L"I/O error " + std::to_wstring(error);
    }
}

void CreateLogfile() {
    const std::wstring separator = FromAnsi(kLogSeparator);
    const std::wstring header = separator + L"\r\n" + L"Log file erstellt am " + DateTimeText(LocalNow()) + L"\r\n" +
                                separator + L"\r\n" + L"\r\n";
    DWORD error = ERROR_SUCCESS;
    // Made only where there is none: a log that another session made a moment
    // ago keeps its lines.
    ScopedFile file = OpenLog(LogFilePath(), GENERIC_WRITE, CREATE_NEW, error);
    if (error == ERROR_FILE_EXISTS) return;
    if (!file) ThrowInOut(error);
    WriteAll(file, ToAnsi(header));
}

void WriteToLog(const std::wstring& line) {
    // Every line also goes to the event log, even one the file refuses.
    struct AlsoAsEvent {
        const std::wstring& line;
        ~AlsoAsEvent() { ReportLogLineAsEvent(line); }
    } event{line};
    const std::wstring path = LogFilePath();
    if (!FileExists(path)) CreateLogfile();
    DWORD error = ERROR_SUCCESS;
    ScopedFile file = OpenLog(path, FILE_APPEND_DATA, OPEN_EXISTING, error);
    if (!file) ThrowInOut(error);
    WriteAll(file, ToAnsi(DateTimeText(LocalNow()) + L": " + line + L"\r\n"));
}

}  // namespace kelvo
