#include "tests/soak/ProcessSample.h"

#include <psapi.h>
#include <winternl.h>

#include <stdexcept>
#include <vector>

namespace kelvo::soak {
namespace {

constexpr auto kSystemHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(16);
constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);

struct HandleEntry {
    ULONG ownerPid;
    BYTE objectType;
    BYTE flags;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
};

struct HandleTable {
    ULONG count;
    HandleEntry entries[1];
};

}  // namespace

std::map<int, size_t> ProcessHandleTypes(DWORD pid) {
    std::vector<unsigned char> buffer(1 << 20);
    for (;;) {
        ULONG needed = 0;
        const NTSTATUS status = ::NtQuerySystemInformation(kSystemHandleInformation, buffer.data(),
                                                           static_cast<ULONG>(buffer.size()), &needed);
        if (status == kInfoLengthMismatch) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (status != 0) throw std::runtime_error("cannot list the handle table");
        break;
    }
    const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
    std::map<int, size_t> types;
    for (ULONG i = 0; i < table->count; ++i)
        if (table->entries[i].ownerPid == pid) ++types[table->entries[i].objectType];
    return types;
}

size_t ProcessHandleCount(DWORD pid) {
    size_t count = 0;
    for (const auto& entry : ProcessHandleTypes(pid)) count += entry.second;
    return count;
}

ProcessSample SampleProcess(HANDLE process, DWORD pid) {
    ProcessSample sample;
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (!::GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters))
        return sample;
    sample.privateBytes = counters.PagefileUsage;
    sample.workingSet = counters.WorkingSetSize;
    sample.handles = ProcessHandleCount(pid);
    sample.valid = true;
    return sample;
}

}  // namespace kelvo::soak
