// What another process holds, read from outside: its memory and its handles.
// Under Wine the documented counters are partly empty (GetProcessHandleCount
// and PrivateUsage give 0), so each value comes from what works there and on
// Windows alike.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace kelvo::soak {

struct ProcessSample {
    uint64_t privateBytes = 0;  // commit charge (PagefileUsage; Wine leaves PrivateUsage at 0)
    uint64_t workingSet = 0;    // resident memory
    size_t handles = 0;         // entries of the system handle table owned by the process
    bool valid = false;
};

ProcessSample SampleProcess(HANDLE process, DWORD pid);

}  // namespace kelvo::soak
