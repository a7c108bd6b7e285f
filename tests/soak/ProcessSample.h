// What another process holds, read from outside: its memory and its handles.
// Under Wine the documented counters are partly empty (GetProcessHandleCount
// and PrivateUsage give 0), so each value comes from what works there and on
// Windows alike.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <map>

namespace kelvo::soak {

struct ProcessSample {
    uint64_t privateBytes = 0;  // commit charge (PagefileUsage; Wine leaves PrivateUsage at 0)
    uint64_t workingSet = 0;    // resident memory
    size_t handles = 0;         // entries of the system handle table owned by the process
    bool valid = false;
};

ProcessSample SampleProcess(HANDLE process, DWORD pid);

// The process's entries in the system handle table (SystemHandleInformation).
size_t ProcessHandleCount(DWORD pid);
// The same entries counted by object type (the table's type number).
std::map<int, size_t> ProcessHandleTypes(DWORD pid);

}  // namespace kelvo::soak
