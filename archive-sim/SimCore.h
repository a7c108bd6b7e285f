// Shared pieces of the simulated archive: its home folder, the switches in
// Simulation.ini, the error numbers and small file helpers.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace kelvo::sim {

// Every number either export can return (listed in README.md).
enum ResultCode : int32_t {
    kOk = 0,
    kRegisterUnavailable = 10,  // Patienten.txt missing, unreadable or malformed
    kResultNotWritable = 11,    // Temp folder missing or result document not writable
    kMalformedPatid = 12,       // counted string header does not fit
    kBadHandoffName = 20,       // handoff name unsafe, or the handoff document missing
    kBadHandoffDocument = 21,   // not well-formed, wrong root, attribute missing
    kUnknownPatient = 22,       // PatientNummer not exactly one register entry
    kDocumentUnavailable = 23,  // Dateiname missing, a folder or unreadable
    kStoreFailed = 24,          // copy into the archive or index record failed
    kInternalFailure = 99,      // anything unforeseen (out of memory, no MSXML 6...)
};

// Thrown inside the library; the exports turn it into their return value.
struct SimFailure {
    int32_t code;
};

// The archive's home folder, without trailing separator, against which the
// handoff name and every relative path of the archive are resolved:
// KELVO_SIM_HOME when set and non-empty (a relative one taken from the current
// folder), else the process's current folder. Read anew at every call.
std::wstring HomeFolder();

// A whole-number switch from <home>\Simulation.ini, section [Simulation].
// Missing file, missing key or text that is not a whole number give 0.
int32_t SimulationSwitch(const std::wstring& home, const std::wstring& key);

// An access violation in the library's own code, as a damaged library or a
// document it cannot digest would cause; nothing in the library handles it.
[[noreturn]] void CrashLikeADamagedLibrary();
// The same on a thread of the library's own, while the calling thread waits
// for that thread (a library that does its work on a worker).
[[noreturn]] void CrashOnAWorkerThread();

// The folder whose "Archiv" holds the stored documents and index.csv: the
// setting Ablage of <home>\Simulation.ini, section [Simulation] (a relative
// folder taken from home), else home itself. Several stand-ins (one per
// program folder) name one such folder to file into one archive.
std::wstring StoreHome(const std::wstring& home);

// Writes all bytes to an open file handle.
bool WriteAll(HANDLE file, const std::string& bytes);

}  // namespace kelvo::sim
