// Many files made and removed quickly, for the benchmarks' history (a success
// folder that has collected a year of documents): by a Unix shell that Wine
// starts, not through Windows calls. Under Wine, making a file of a name that is
// not there yet reads the whole folder first (Windows names are looked up
// without regard to case), so 100,000 files made one by one through the Windows
// API would take hours; `touch` makes them in seconds.
#pragma once

#include <cstddef>
#include <string>

namespace kelvo::bench {

// The Unix path of a Windows path (Wine's kernel32 tells it); empty outside Wine.
std::string UnixPathOf(const std::wstring& path);

// Runs a shell script (/bin/sh, its text) with the Unix folder of `scratch` as
// its working folder and waits for it; true when it ended with 0.
bool RunShell(const std::wstring& scratch, const std::string& script);

// Empty files "<10001 + i % 50>-frueher <i>.pdf" for i in [from, to) in `folder`
// (made by `touch`); folder must exist.
bool MakeEmptyDocuments(const std::wstring& scratch, const std::wstring& folder, size_t from, size_t to);

// The name of failed document i of the history: "99<100 + i % 900>-Unbekannt <i>.pdf".
std::wstring FailedDocumentName(size_t i);

// Failed documents [from, to) in the watch folder's failure folder, each with
// the reason a pass keeps for it. Made through the program's own calls, not
// natively: the reasons are the program's to write, and a few thousand at most.
void MakeFailedDocuments(const std::wstring& watch, size_t from, size_t to);

// Removes a folder tree by `rm -rf`; true when it is gone.
bool RemoveTreeNatively(const std::wstring& scratch, const std::wstring& folder);

}  // namespace kelvo::bench
