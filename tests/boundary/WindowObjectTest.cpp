// The main window finds its object through the window's pointer-sized user data:
// a whole pointer must come back, also one above 4 GiB on a 64-bit build.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <new>

#include "platform/WindowObject.h"

namespace kelvo {
namespace {

struct Owner {
    int marker = 42;
};

TEST(WindowObjectTest, WholePointerComesBack) {
    // Memory from the top of the address space: on x86-64 above 4 GiB, so that
    // anything keeping only 32 bits of the pointer loses it.
    void* const memory = ::VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE);
    ASSERT_NE(memory, nullptr);
    if (sizeof(void*) == 8) {
        ASSERT_GT(reinterpret_cast<uintptr_t>(memory), uintptr_t{0xFFFFFFFFu});
    }
    Owner* const owner = new (memory) Owner;

    const HWND hwnd = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(WindowObject<Owner>(hwnd), nullptr);
    SetWindowObject(hwnd, owner);
    ASSERT_EQ(WindowObject<Owner>(hwnd), owner);
    EXPECT_EQ(WindowObject<Owner>(hwnd)->marker, 42);
    SetWindowObject<Owner>(hwnd, nullptr);
    EXPECT_EQ(WindowObject<Owner>(hwnd), nullptr);

    ::DestroyWindow(hwnd);
    ::VirtualFree(memory, 0, MEM_RELEASE);
}

}  // namespace
}  // namespace kelvo
