// The site check ("Systemprüfung") for the practice's IT: whether everything
// the program needs on this PC is in place, one line each in plain German with
// what to do where something is wrong. Run from the settings page and by a
// start with /pruefen (the setup runs that after every install).
//
// The check changes nothing it does not put back (a probe file made and
// removed, a sorting folder made and removed again) and never touches a
// document.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/PeImage.h"

namespace kelvo {

inline constexpr wchar_t kLibraryFileName[] = L"KelvoEdaUtils.dll";
// The start with /pruefen: the report goes beside the program.
inline constexpr wchar_t kSiteCheckSwitch[] = L"/pruefen";
inline constexpr wchar_t kSiteCheckReportSuffix[] = L"-Systempruefung.txt";

// The exit codes of a start with /pruefen.
inline constexpr int kSiteCheckAllHold = 0;
inline constexpr int kSiteCheckFailed = 1;
inline constexpr int kSiteCheckReportNotWritten = 2;

enum class CheckState { Ok, Failed, Note };

struct CheckLine {
    CheckState state;
    std::wstring text;
};

// What is checked, as the program finds it on this PC.
struct SitePlace {
    std::wstring programFolder;    // the executable's folder, with its trailing separator
    std::wstring watchFolder;      // as the settings file holds it
    bool autostartChosen = false;  // "StartenMitWindows"
    std::wstring startupFolder;    // the user's Startup folder; empty when it cannot be resolved
    std::wstring logPath;
    WORD programMachine = kProgramMachine;
    std::wstring patientNumber;  // empty: no lookup through the library
};

// One lookup through the library for a patient number, its answer as a line.
// Only called when the library itself checked out.
using TrialLookup = std::function<CheckLine(const std::wstring& patientNumber)>;

// The checks, in the order the report shows them. The shell-link object
// needs COM on the calling thread.
std::vector<CheckLine> RunSiteCheck(const SitePlace& place, const TrialLookup& lookup);

// The library's line alone (present, of the program's bitness, its two
// functions exported, loadable with what it needs itself).
CheckLine CheckLibrary(const std::wstring& programFolder, WORD programMachine);

bool AllHold(const std::vector<CheckLine>& lines);
// "OK: …", "FEHLER: …", "HINWEIS: …", one a line, and a last line with the outcome.
std::wstring CheckReport(const std::vector<CheckLine>& lines);

// The report's first line: what was checked and when.
std::wstring CheckReportTitle(const std::wstring& programPath, WORD machine, const SYSTEMTIME& at);

// The report as a UTF-16 file with byte-order mark and CR LF: Notepad, the
// command prompt's "type", PowerShell and the setup read it as it is.
// ERROR_SUCCESS or the system's error.
DWORD WriteCheckReport(const std::wstring& path, const std::wstring& text);

}  // namespace kelvo
