// Counts the handles the test process holds, as the system's handle table
// lists them (registry keys, files, events...), to prove that an operation
// releases what it opened on every path.
#pragma once

#include <windows.h>

#include <cstddef>
#include <map>

namespace kelvo::test {

// The handles of this process.
size_t OpenHandleCount();

// The entries of a process in the system handle table (SystemHandleInformation),
// counted by object type (the table's type number). Also works for another
// process, and under Wine, where GetProcessHandleCount gives 0.
std::map<int, size_t> ProcessHandleTypes(DWORD pid);

}  // namespace kelvo::test
