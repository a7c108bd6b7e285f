// Helpers for tests that work on the real file system under Wine.
#pragma once

#include <windows.h>

#include "platform/ScopedWin.h"

#include <functional>
#include <string>
#include <vector>

namespace kelvo::test {

// A fresh folder under %TEMP%, deleted with everything in it at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Without trailing separator.
    const std::wstring& path() const { return path_; }
    std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
    std::wstring path_;
};

// A hidden system file in the root of a folder's drive (as pagefile.sys lies
// in C:\), with creation and last write time `minutesAgo` back; deleted when
// it goes.
class OldFileInDriveRoot {
public:
    OldFileInDriveRoot(const std::wstring& folder, unsigned minutesAgo);
    ~OldFileInDriveRoot();
    OldFileInDriveRoot(const OldFileInDriveRoot&) = delete;
    OldFileInDriveRoot& operator=(const OldFileInDriveRoot&) = delete;
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
};

// What this process writes to the debug output while it lives, received as a
// debug-output viewer does (the DBWIN buffer, filled when no debugger is attached).
// One capture at a time in the session: a second waits for the first to end, so
// that two test programs never take each other's texts.
class DebugOutputCapture {
public:
    DebugOutputCapture();
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;
    // Everything received so far, in order (the system hands it over in the ANSI
    // code page).
    std::string text();

private:
    static DWORD WINAPI Receive(void* self);
    // Owned by this capture while it lives.
    struct Turn {
        ScopedHandle mutex;
        ~Turn() {
            if (mutex) ::ReleaseMutex(mutex.get());
        }
    } turn_;
    ScopedHandle bufferReady_, dataReady_, mapping_, stop_, thread_;
    ScopedMappedView view_;
    CRITICAL_SECTION lock_;
    std::string text_;
};

// The ceiling of every wait for something a test expects to happen (a window,
// a file, a process's start or end, an answer): waits end as soon as it has
// happened, and this is long enough that only a real failure reaches it, also
// while every core of the machine is busy with other work.
inline constexpr DWORD kEventWaitMs = 120000;

void WriteBytes(const std::wstring& path, const std::string& bytes);
std::string ReadBytes(const std::wstring& path);  // throws when missing
bool Exists(const std::wstring& path);
void MakeDir(const std::wstring& path);
// Deletes a folder tree (clearing read-only flags first); a link in it that
// shows as one is removed as a link, never followed. Wine shows a Unix link to
// a file as the file itself, and deleting it deletes its target: link only to
// files inside the area. Missing is fine.
void RemoveTree(const std::wstring& path);
// A file of the given size, sparse where the file system allows.
void MakeFileOfSize(const std::wstring& path, long long size);
// Names of the entries of a folder (without "." and ".."), sorted.
std::wstring ListNames(const std::wstring& folder);
// The same for files only (a sorting folder's documents, without the claims' folder).
std::wstring ListFileNames(const std::wstring& folder);
// The folder of the running test program, with trailing separator.
std::wstring TestProgramFolder();
// The Windows path of a Unix path, as Wine maps it. Throws outside Wine.
std::wstring DosPath(const std::string& unixPath);

// A native program started under Wine with these arguments (paths given as
// Windows paths are passed as Wine's Unix paths). Wine hands back no handle to
// wait on: `done` is polled (up to 10 s) for the program's effect. False where
// it cannot run or its effect does not show (outside Wine, say).
bool RunUnixProgram(const std::wstring& program, const std::vector<std::wstring>& windowsPaths,
                    const std::vector<std::wstring>& options, const std::function<bool()>& done);
// A symbolic link at `link` pointing at `target`, made with ln -s as a program
// on the server (or a person) could make it.
bool MakeSymbolicLink(const std::wstring& target, const std::wstring& link);

// A second name for a file: a hard link (sharing its bytes) or a symbolic link
// made through the system (a reparse point). Empty when made; otherwise why not.
enum class FileLink { Hard, Symbolic };
std::string MakeFileLink(FileLink kind, const std::wstring& link, const std::wstring& target);
const char* FileLinkName(FileLink kind);

// How many of the lines hold `part`.
int CountContaining(const std::vector<std::wstring>& lines, const std::wstring& part);

// The lines of a CR LF text; an unterminated last line is kept as it is.
std::vector<std::string> SplitCrLfLines(const std::string& text);
std::vector<std::wstring> SplitCrLfLines(const std::wstring& text);

// The stand-in archive's patient register in a program folder (with trailing
// separator): lines "Nummer;Nachname;Vorname;Geburtsdatum", UTF-8.
void WriteRegister(const std::wstring& programFolder, const std::vector<std::string>& lines);
// Lines of the stand-in's Simulation.ini section [Simulation].
void WriteSimulation(const std::wstring& programFolder, const std::vector<std::string>& lines);
// What a shortcut file holds, read back through the shell-link object (the
// calling thread must have COM initialised). Throws when it cannot be loaded.
struct ShortcutContents {
    std::wstring path;
    std::wstring workingFolder;
    std::wstring description;
};
ShortcutContents ReadShortcut(const std::wstring& file);

// The records of a log file without their time stamps (the four header lines left out).
std::vector<std::wstring> LogMessages(const std::wstring& logPath);

}  // namespace kelvo::test

namespace kelvo::test {

// Names parameterised cases by their position ("Case0", "Case1", ...).
struct CaseIndexName {
    template <typename Info>
    std::string operator()(const Info& param) const {
        return "Case" + std::to_string(param.index);
    }
};

}  // namespace kelvo::test
