// Counts the handles the test process holds, as the system's handle table
// lists them (registry keys, files, events...), to prove that an operation
// releases what it opened on every path.
#pragma once

#include <cstddef>

namespace kelvo::test {

size_t OpenHandleCount();

}  // namespace kelvo::test
