/*
 * Counts the open handles of a process by fetching the handle table of the whole system and
 * keeping the entries of one process id. The entries are grouped by object type number, and the
 * total for the current process is the sum of these groups. Each call takes a new snapshot.
 */
#include "tests/support/OpenHandles.h"

#include <windows.h>
#include <winternl.h>

#include <stdexcept>
#include <vector>

namespace kelvo::test {
namespace {

constexpr auto kSystemHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(16);
constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);

// Laid over the bytes the system returns, so order and widths must stay. The four fields before
// the pointer fill 8 bytes.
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
        // Too small a buffer is doubled, from 1 MiB to 2, then 4, until the table fits. Any other
        // failure throws.
        if (status == kInfoLengthMismatch) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (status != 0) throw std::runtime_error("cannot list the handle table");
        break;
    }
    const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
    std::map<int, size_t> types;
    // A type without handles gets no key, and a process id that owns none gives an empty map.
    for (ULONG i = 0; i < table->count; ++i)
        if (table->entries[i].ownerPid == pid) ++types[table->entries[i].objectType];
    return types;
}

size_t OpenHandleCount() {
    size_t count = 0;
    for (const auto& entry : ProcessHandleTypes(::GetCurrentProcessId())) count += entry.second;
    return count;
}

}  // namespace kelvo::test
