/*
 * Reads a process's memory counters first, then adds up its handles over all object types, and
 * marks the sample valid only after both steps.
 */
#include "tests/soak/ProcessSample.h"

#include <psapi.h>

#include "tests/support/OpenHandles.h"

namespace kelvo::soak {

ProcessSample SampleProcess(HANDLE process, DWORD pid) {
    ProcessSample sample;
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    // On failure valid stays false, which tells these zeros from measured ones.
    if (!::GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters))
        return sample;
    sample.privateBytes = counters.PagefileUsage;
    sample.workingSet = counters.WorkingSetSize;
    size_t handles = 0;
    for (const auto& entry : test::ProcessHandleTypes(pid)) handles += entry.second;
    sample.handles = handles;
    sample.valid = true;
    return sample;
}

}  // namespace kelvo::soak
