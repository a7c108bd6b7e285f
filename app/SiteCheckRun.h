// The site check as this program runs it, from the settings page or a start
// with /pruefen: the place as the program finds it, and the trial lookup
// through the archive library it has loaded.
#pragma once

#include <string>
#include <vector>

#include "app/SiteCheck.h"

namespace kelvo {

// The place of the running program: its folder, the settings file's watch
// folder and start-with-Windows choice, the user's Startup folder, the log.
SitePlace PlaceOfThisProgram(const std::wstring& patientNumber);

// One GetPatient through the library for the number and the answer it left in
// Temp, under the program folder's exchange lock (nothing is handed over,
// nothing moved).
CheckLine LookupThroughLibrary(const std::wstring& programFolder, const std::wstring& patientNumber);

// The check of this program with its report's title; the lines in `lines`.
std::wstring CheckThisProgram(const std::wstring& patientNumber, std::vector<CheckLine>& lines);

// A start with /pruefen [patient number]: the report into
// KELVOimport-Systempruefung.txt beside the program; the exit code.
int RunSiteCheckFromCommandLine(const std::wstring& patientNumber);

}  // namespace kelvo
