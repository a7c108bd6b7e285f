// Where a pass's own work goes, step by step: this program's import-table
// entries for the file-system calls of a pass are pointed at wrappers that time
// them, each call counted under the step of the pass that makes it. The lookup's
// reading of the result document is timed as a whole: from the archive's answer
// to the next call of another step.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

namespace kelvo::bench {

enum Step : int {
    kListing,         // FindFirstFileExW / FindNextFileW / FindClose
    kAttributes,      // GetFileAttributesW / GetFileAttributesExW
    kDocumentOpen,    // open and close of the document itself (is it still being written?)
    kResultDocument,  // the lookup after GetPatient returned 0: read, parse, count
    kHandoffWrite,    // create, write and close the handoff document
    kMove,            // MoveFileExW into the sorting folder
    kStepCount,
    // Parts of the lookup, included in its time: looking up the XML document
    // class (CoCreateInstance, CoGetClassObject), and opening, reading and
    // closing the result document's file.
    kLookupObject = kStepCount,
    kLookupFile,
    kStepAndPartCount
};
extern const char* const kStepNames[kStepAndPartCount];

struct StepTimes {
    double ms[kStepAndPartCount] = {};
};

// Points every entry of this program's import table that holds one of the first
// addresses at the second. Returns how many entries changed.
int RedirectImports(const std::vector<std::pair<ULONG_PTR, ULONG_PTR>>& replacements);

// Installs the step timers. False when an import entry was not found.
bool InstallStepTimers();

// Steps are recorded only between StartSteps and StopSteps.
void StartSteps();
StepTimes StopSteps();

// Around each archive call: its time is the archive's, not a step's. A GetPatient
// that returned 0 starts the lookup's reading of the result document.
void EnterArchive();
void LeaveArchive(bool lookupAnswered);

}  // namespace kelvo::bench
