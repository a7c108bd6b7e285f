#include "tests/TestSupport.h"

#include <shobjidl.h>
#include <shlguid.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/Paths.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"

namespace kelvo::test {

TempDir::TempDir() {
    wchar_t base[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH, base);
    static unsigned counter = 0;
    for (;;) {
        // Process id, a running number and the tick count keep parallel test processes and
        // repeated calls apart: the first folder of process 1234 begins with "kelvotest-1234-1-".
        // A name already taken leads to another round with the next number.
        path_ = std::wstring(base) + L"kelvotest-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(++counter) + L"-" + std::to_wstring(::GetTickCount());
        if (::CreateDirectoryW(path_.c_str(), nullptr)) break;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot create temp dir");
    }
}

TempDir::~TempDir() { RemoveTree(path_); }

OldFileInDriveRoot::OldFileInDriveRoot(const std::wstring& folder, unsigned minutesAgo) {
    wchar_t full[MAX_PATH + 1] = {};
    // The path must begin with a drive letter. A share such as \\server\data has a backslash as
    // its second character and is refused.
    if (!::GetFullPathNameW(folder.c_str(), MAX_PATH, full, nullptr) || full[1] != L':')
        throw std::runtime_error("no drive letter");
    // The first three characters of the full path are the drive's root, for example "C:\" from
    // "C:\work\in".
    path_ = std::wstring(full, 3) + L"kelvotest-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
            std::to_wstring(::GetTickCount()) + L".sys";
    WriteBytes(path_, "alt");
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{};
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    // File times count steps of 100 nanoseconds, 10,000,000 to the second. Ten minutes are 10 * 60
    // * 10,000,000 = 6,000,000,000 steps, more than 32 bits hold, hence the cast before
    // multiplying.
    t.QuadPart -= static_cast<ULONGLONG>(minutesAgo) * 60 * 10000000;
    const FILETIME then{t.LowPart, t.HighPart};
    {
        ScopedFile file(::CreateFileW(path_.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        // Creation and last write time are both set back; the null pointer leaves the last access
        // time alone.
        if (!file || !::SetFileTime(file.get(), &then, nullptr, &then)) throw std::runtime_error("cannot age file");
    }
    if (!::SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE))
        throw std::runtime_error("cannot hide file");
}

OldFileInDriveRoot::~OldFileInDriveRoot() {
    ::SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(path_.c_str());
}

DebugOutputCapture::DebugOutputCapture() {
    // The lock is made first and deleted last, whatever the constructor meets.
    ::InitializeCriticalSection(&lock_);
    try {
        // The DBWIN objects below are shared by name, so two captures at once would take each
        // other's texts. The named mutex lets one capture run at a time, and waits up to two
        // minutes for its turn.
        ScopedHandle mutex(::CreateMutexW(nullptr, FALSE, L"kelvo-test-debug-output-capture"));
        if (!mutex || ::WaitForSingleObject(mutex.get(), 120000) == WAIT_TIMEOUT)
            throw std::runtime_error("no turn for a debug output capture");
        turn_.mutex = std::move(mutex);
        // These names belong to the protocol of OutputDebugString: the writer waits for the ready
        // event, fills the shared buffer and signals the data event. Both events reset themselves,
        // so one signal lets one side take one step.
        bufferReady_.reset(::CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY"));
        dataReady_.reset(::CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY"));
        mapping_.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, L"DBWIN_BUFFER"));
        // Reset by hand, so the stop request stays set once given.
        stop_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!bufferReady_ || !dataReady_ || !mapping_ || !stop_) throw std::runtime_error("DBWIN objects not created");
        view_.reset(::MapViewOfFile(mapping_.get(), FILE_MAP_READ, 0, 0, 0));
        if (!view_) throw std::runtime_error("DBWIN buffer not mapped");
        // Started last, because Receive uses the events, the view and the lock from its first
        // round on.
        thread_.reset(::CreateThread(nullptr, 0, &DebugOutputCapture::Receive, this, 0, nullptr));
        if (!thread_) throw std::runtime_error("DBWIN reader not started");
    } catch (...) {
        ::DeleteCriticalSection(&lock_);
        // A constructor that throws gets no destructor call, so the lock has to be deleted here.
        throw;
    }
}

// The order matters: the thread is told to stop and waited for before the lock goes, since it may
// still be adding a text. A text being copied is finished first.
DebugOutputCapture::~DebugOutputCapture() {
    ::SetEvent(stop_.get());
    ::WaitForSingleObject(thread_.get(), INFINITE);
    ::DeleteCriticalSection(&lock_);
}

// Copies under the lock, because the reader thread may be appending at the same time.
std::string DebugOutputCapture::text() {
    ::EnterCriticalSection(&lock_);
    const std::string copy = text_;
    ::LeaveCriticalSection(&lock_);
    return copy;
}

DWORD WINAPI DebugOutputCapture::Receive(void* param) {
    auto* self = static_cast<DebugOutputCapture*>(param);
    // When both events are set, the wait reports the lower index, so stopping comes before further
    // texts.
    const HANDLE events[] = {self->stop_.get(), self->dataReady_.get()};
    const char* view = static_cast<const char*>(self->view_.get());
    for (;;) {
        ::SetEvent(self->bufferReady_.get());
        // Index 1 is the data event. Every other result, the stop event included, ends the thread.
        if (::WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return 0;
        // The writer's process id, then its text; other processes' texts are dropped.
        DWORD pid = 0;
        std::memcpy(&pid, view, sizeof pid);
        // Going round again hands the buffer back to the writers; without that, the next one would
        // wait in vain.
        if (pid != ::GetCurrentProcessId()) continue;
        const char* text = view + sizeof(DWORD);
        ::EnterCriticalSection(&self->lock_);
        // The text is cut at the buffer's end, 4096 - 4 = 4092 bytes, should no terminating zero
        // come before it.
        self->text_.append(text, strnlen(text, 4096 - sizeof(DWORD)));
        ::LeaveCriticalSection(&self->lock_);
    }
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    ScopedFile f(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) throw std::runtime_error("cannot create file");
    DWORD written = 0;
    // For empty bytes nothing is written, and the file stays empty as CREATE_ALWAYS left it, even
    // if it had content before.
    if (!bytes.empty() && !::WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        throw std::runtime_error("cannot write file");
}

std::string ReadBytes(const std::wstring& path) {
    // Sharing everything lets a test read a file that the program still has open, provided the
    // program's own handle allows readers.
    ScopedFile f(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) throw std::runtime_error("cannot open file");
    std::string out;
    char buf[65536];
    DWORD got = 0;
    while (::ReadFile(f.get(), buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
    return out;
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A folder that already exists is fine. The parent must exist, as only the last level is made.
void MakeDir(const std::wstring& path) {
    if (!::CreateDirectoryW(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        throw std::runtime_error("cannot create folder");
}

// Returns empty text on success, otherwise the reason as text, so the caller can decide what a
// system without such links means for its test.
std::string MakeFileLink(FileLink kind, const std::wstring& link, const std::wstring& target) {
    if (kind == FileLink::Hard) {
        if (!::CreateHardLinkW(link.c_str(), target.c_str(), nullptr))
            return "CreateHardLinkW failed with " + std::to_string(::GetLastError());
        return {};
    }
    if (!::CreateSymbolicLinkW(link.c_str(), target.c_str(), 0))
        return "CreateSymbolicLinkW failed with " + std::to_string(::GetLastError());
    // A successful call is not taken as proof: the link must also show as a reparse point.
    const DWORD attributes = ::GetFileAttributesW(link.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return "the symbolic link made has no attributes (error " + std::to_string(::GetLastError()) +
               "): the system does not show it as a reparse point";
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return "the symbolic link does not show as a reparse point";
    return {};
}

const char* FileLinkName(FileLink kind) { return kind == FileLink::Hard ? "hard link" : "symbolic link"; }

namespace {

// Removes a link, never what it points to. Under Wine every link is a Unix one,
// which only a Unix program removes as a link (Wine's own calls reach the
// target); elsewhere the system removes it.
void RemoveLink(const std::wstring& path, DWORD attributes) {
    const auto gone = [&] { return ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES; };
    if (RunUnixProgram(L"/bin/rm", {path}, {L"-f"}, gone)) return;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        ::RemoveDirectoryW(path.c_str());
    else
        ::DeleteFileW(path.c_str());
}

}  // namespace

void RemoveTree(const std::wstring& path) {
    const DWORD attr = ::GetFileAttributesW(path.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES) return;
    // Tests plant links to folders outside their area (one to /proc/1 stands for
    // a folder nobody may write into, and /proc/1/root leads to the whole file
    // system): a link goes as a link.
    if (attr & FILE_ATTRIBUTE_REPARSE_POINT) {
        RemoveLink(path, attr);
        return;
    }
    ::SetFileAttributesW(path.c_str(), attr & ~FILE_ATTRIBUTE_READONLY);
    if (!(attr & FILE_ATTRIBUTE_DIRECTORY)) {
        ::DeleteFileW(path.c_str());
        return;
    }
    WIN32_FIND_DATAW fd;
    ScopedFind find(::FindFirstFileW((path + L"\\*").c_str(), &fd));
    if (find) {
        do {
            const std::wstring name = fd.cFileName;
            if (name != L"." && name != L"..") RemoveTree(path + L"\\" + name);
        } while (::FindNextFileW(find.get(), &fd));
    }
    find.reset();
    ::RemoveDirectoryW(path.c_str());
}

void MakeFileOfSize(const std::wstring& path, long long size) {
    ScopedFile f(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) throw std::runtime_error("cannot create file");
    LARGE_INTEGER li;
    li.QuadPart = size;
    // Moving the end of the file sets the size without writing the content, so big files are made
    // quickly.
    if (!::SetFilePointerEx(f.get(), li, nullptr, FILE_BEGIN) || !::SetEndOfFile(f.get()))
        throw std::runtime_error("cannot size file");
}

namespace {

// Joins the names with "|", a character Windows forbids in file names, so one comparison checks a
// whole folder: "a.txt|b.txt". An empty or absent folder gives empty text.
std::wstring ListEntries(const std::wstring& folder, bool filesOnly) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    ScopedFind find(::FindFirstFileW((folder + L"\\*").c_str(), &fd));
    if (find) {
        do {
            const std::wstring name = fd.cFileName;
            if (filesOnly && (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            if (name != L"." && name != L"..") names.push_back(name);
        } while (::FindNextFileW(find.get(), &fd));
    }
    // The system's listing order depends on the file system. Sorting by character code makes it
    // fixed, with "B" before "a".
    std::sort(names.begin(), names.end());
    std::wstring out;
    for (const auto& n : names) out += (out.empty() ? L"" : L"|") + n;
    return out;
}

}  // namespace

std::wstring ListNames(const std::wstring& folder) { return ListEntries(folder, false); }

std::wstring ListFileNames(const std::wstring& folder) { return ListEntries(folder, true); }

std::wstring TestProgramFolder() { return ExtractFilePath(ModuleFileName()); }

// Counts lines, not occurrences: a line holding the part twice adds one.
int CountContaining(const std::vector<std::wstring>& lines, const std::wstring& part) {
    int n = 0;
    for (const auto& line : lines) n += line.find(part) != std::wstring::npos;
    return n;
}

bool RunUnixProgram(const std::wstring& program, const std::vector<std::wstring>& windowsPaths,
                    const std::vector<std::wstring>& options, const std::function<bool()>& done) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    // Outside Wine the export is absent, and the caller gets false instead of an exception.
    if (!unixName) return false;
    std::wstring line = program;
    for (const std::wstring& option : options) line += L" " + option;
    for (const std::wstring& path : windowsPaths) {
        char* name = unixName(path.c_str());
        if (!name) return false;
        line += L" \"" + FromUtf8(name) + L"\"";
        ::HeapFree(::GetProcessHeap(), 0, name);
    }
    // Wine usually maps drive Z: to the Unix root, so "/bin/ln" is started as "Z:/bin/ln".
    const std::wstring exe = L"Z:" + program;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    if (pi.hThread) ::CloseHandle(pi.hThread);
    if (pi.hProcess) ::CloseHandle(pi.hProcess);
    // Success is judged by done alone, not by an exit code. It is asked up to 1000 times with
    // pauses of 10 ms, so the wait lasts about ten seconds before giving up.
    for (int waited = 0; waited < 10000; waited += 10) {
        if (done()) return true;
        ::Sleep(10);
    }
    return false;
}

// The options precede the paths on the command line, and ln expects the target before the link.
bool MakeSymbolicLink(const std::wstring& target, const std::wstring& link) {
    return RunUnixProgram(L"/bin/ln", {target, link}, {L"-s"},
                          [&] { return ::GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES; });
}

std::wstring DosPath(const std::string& unixPath) {
    using Fn = wchar_t*(CDECL*)(const char*);
    const auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (!fn) throw std::runtime_error("not running under Wine");
    wchar_t* dos = fn(unixPath.c_str());
    if (!dos) throw std::runtime_error("no Windows path for " + unixPath);
    // Copied before the buffer, which Wine allocated on the process heap, is freed.
    std::wstring out = dos;
    ::HeapFree(::GetProcessHeap(), 0, dos);
    return out;
}

namespace {

// A final CR LF does not add an empty line: "a\r\nb\r\n" gives "a" and "b", and empty text gives
// no lines. Empty lines in between are kept.
template <typename String>
std::vector<String> SplitLinesAtCrLf(const String& text, const String& crlf) {
    std::vector<String> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find(crlf, start);
        if (end == String::npos) {
            lines.push_back(text.substr(start));  // unterminated: shows up in comparisons
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // Skips the two characters of CR LF.
        start = end + 2;
    }
    return lines;
}

}  // namespace

std::vector<std::string> SplitCrLfLines(const std::string& text) { return SplitLinesAtCrLf<std::string>(text, "\r\n"); }

std::vector<std::wstring> SplitCrLfLines(const std::wstring& text) {
    return SplitLinesAtCrLf<std::wstring>(text, L"\r\n");
}

// The folder must end in a backslash, because the file name is appended directly;
// TestProgramFolder supplies such a path. An existing file is replaced.
void WriteRegister(const std::wstring& programFolder, const std::vector<std::string>& lines) {
    std::string text = "# Nummer;Nachname;Vorname;Geburtsdatum\r\n";
    for (const auto& l : lines) text += l + "\r\n";
    WriteBytes(programFolder + L"Patienten.txt", text);
}

void WriteSimulation(const std::wstring& programFolder, const std::vector<std::string>& lines) {
    std::string text = "[Simulation]\r\n";
    for (const auto& l : lines) text += l + "\r\n";
    WriteBytes(programFolder + L"Simulation.ini", text);
}

// The calling thread must have COM initialised, or creating the link object fails and this throws.
ShortcutContents ReadShortcut(const std::wstring& file) {
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> persist;
    if (FAILED(
            ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.receiveVoid())) ||
        FAILED(link->QueryInterface(IID_IPersistFile, persist.receiveVoid())) ||
        FAILED(persist->Load(file.c_str(), STGM_READ)))
        throw std::runtime_error("cannot load shortcut");
    wchar_t buffer[MAX_PATH + 1] = {};
    ShortcutContents out;
    // The raw path comes back as stored, with environment variables not expanded.
    link->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH);
    out.path = buffer;
    // Emptied between the calls so that a field that cannot be read does not show the previous
    // one's text.
    buffer[0] = 0;
    link->GetWorkingDirectory(buffer, MAX_PATH);
    out.workingFolder = buffer;
    buffer[0] = 0;
    link->GetDescription(buffer, MAX_PATH);
    out.description = buffer;
    return out;
}

std::vector<std::wstring> LogMessages(const std::wstring& logPath) {
    std::vector<std::wstring> out;
    if (!Exists(logPath)) return out;
    const std::vector<std::string> lines = SplitCrLfLines(ReadBytes(logPath));
    // The first four lines are the header that CreateLogfile writes: separator, title, separator
    // and an empty line.
    for (size_t i = 4; i < lines.size(); ++i) {
        const std::wstring line = FromAnsi(lines[i]);
        // The first colon followed by a blank ends the time stamp, as the colons within a time
        // like 10:20:30 have digits after them. "10:20:30: Start: now" gives "Start: now"; a line
        // without such a mark is kept whole.
        const size_t sep = line.find(L": ");
        out.push_back(sep == std::wstring::npos ? line : line.substr(sep + 2));
    }
    return out;
}

}  // namespace kelvo::test
