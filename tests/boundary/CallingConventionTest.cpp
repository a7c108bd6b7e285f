// The archive library's functions called through the program's own declarations
// (platform/ArchiveLibrary.h), the stack pointer read right before and right
// after each call: the archive cleans up after the C convention, so the caller
// pops the arguments itself and the stack pointer comes back where it was. A
// library that pops them itself (stdcall) leaves it higher by the bytes of the
// arguments. Only 32-bit x86 has more than one convention to get wrong.
//
// The stack pointer is put back after each reading, so that a wrong convention
// is measured without harm: left where the library put it, it would point into
// the callers' frames, and the next calls would write over them.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/ArchiveLibrary.h"
#include "platform/ScopedWin.h"
#include "tests/TestSupport.h"

namespace kelvo {
namespace {

using GetPatientPtr = decltype(&::GetPatient);
using WriteExtDokPatientPtr = decltype(&::WriteExtDokPatient);

#if defined(__i386__)
GetPatientPtr volatile gGetPatient = nullptr;
WriteExtDokPatientPtr volatile gWriteExtDokPatient = nullptr;
wchar_t gFilenamex[512];

// Reads the stack pointer; a barrier, so the call is not moved across it.
#define KELVO_READ_ESP(var) asm volatile("movl %%esp, %0" : "=r"(var) : : "memory")
// Puts the stack pointer back to a reading taken before the call.
#define KELVO_RESTORE_ESP(var) asm volatile("movl %0, %%esp" : : "r"(var) : "memory")

// Bytes by which a call left the stack pointer higher than the declaration
// expects: 0 when the library and the declaration agree. Built with a frame
// pointer and without deferred pops (see boundary.cmake): the compiler pops the
// arguments right after the call as the declaration says, and the locals stay
// reachable while the stack pointer is off.
__attribute__((noinline)) intptr_t GetPatientDrift() {
    uintptr_t before = 0;
    uintptr_t after = 0;
    KELVO_READ_ESP(before);
    gGetPatient(nullptr, gFilenamex);
    KELVO_READ_ESP(after);
    KELVO_RESTORE_ESP(before);
    return static_cast<intptr_t>(after - before);
}

__attribute__((noinline)) intptr_t WriteExtDokPatientDrift() {
    uintptr_t before = 0;
    uintptr_t after = 0;
    KELVO_READ_ESP(before);
    gWriteExtDokPatient("KelvoAnfragenUebergabeExtDok.xml");
    KELVO_READ_ESP(after);
    KELVO_RESTORE_ESP(before);
    return static_cast<intptr_t>(after - before);
}
#endif

struct ConventionCase {
    const wchar_t* library;     // beside the test program
    intptr_t getPatientDrift;   // what the library's GetPatient pops itself
    intptr_t writeExtDokDrift;  // what its WriteExtDokPatient pops itself
};

class CallingConvention : public ::testing::TestWithParam<ConventionCase> {};

TEST_P(CallingConvention, StackPointerMovesByWhatTheLibraryPopsItself) {
#if !defined(__i386__)
    GTEST_SKIP() << "one calling convention on this architecture";
#else
    // The stand-in answers from the current folder: give it a Temp of its own.
    test::TempDir dir;
    test::MakeDir(dir / L"Temp");
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(::SetCurrentDirectoryW(dir.path().c_str()));

    ScopedModule lib(::LoadLibraryW((test::TestProgramFolder() + GetParam().library).c_str()));
    ASSERT_TRUE(lib) << "cannot load " << ::GetLastError();
    gGetPatient = reinterpret_cast<GetPatientPtr>(reinterpret_cast<void*>(::GetProcAddress(lib.get(), "GetPatient")));
    gWriteExtDokPatient = reinterpret_cast<WriteExtDokPatientPtr>(
        reinterpret_cast<void*>(::GetProcAddress(lib.get(), "WriteExtDokPatient")));
    ASSERT_NE(gGetPatient, nullptr);
    ASSERT_NE(gWriteExtDokPatient, nullptr);

    const intptr_t getPatient = GetPatientDrift();
    const intptr_t writeExtDok = WriteExtDokPatientDrift();
    ::SetCurrentDirectoryW(previous);
    EXPECT_EQ(getPatient, GetParam().getPatientDrift);
    EXPECT_EQ(writeExtDok, GetParam().writeExtDokDrift);
#endif
}

INSTANTIATE_TEST_SUITE_P(Libraries, CallingConvention,
                         ::testing::Values(
                             // The stand-in follows the C convention, as the archive does: nothing moves.
                             ConventionCase{L"KelvoEdaUtils.dll", 0, 0},
                             // A stdcall library pops its two pointers (8 bytes) and its one (4 bytes).
                             ConventionCase{L"stdcall\\KelvoEdaUtilsStdcall.dll", 8, 4}),
                         [](const ::testing::TestParamInfo<ConventionCase>& c) {
                             return std::string(c.param.getPatientDrift == 0 ? "StandIn" : "StdcallLibrary");
                         });

}  // namespace
}  // namespace kelvo
