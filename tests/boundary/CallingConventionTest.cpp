// The archive library's functions called through the program's own declarations
// (platform/ArchiveLibrary.h) many times in a row, the stack pointer checked:
// the archive cleans up after the C convention, so the caller must pop the
// arguments itself. A wrong convention on either side moves the stack a little
// with every call. Only 32-bit x86 has more than one convention to get wrong.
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

// How far the stack pointer moved over `calls` calls of both functions: 0 when
// the library and the declarations agree. Built with a frame pointer (see
// boundary.cmake), so that a moving stack pointer does not lose the locals.
__attribute__((noinline)) intptr_t StackDrift(int calls) {
    uintptr_t before = 0;
    uintptr_t after = 0;
    asm volatile("movl %%esp, %0" : "=r"(before));
    for (int i = 0; i < calls; ++i) {
        gGetPatient(nullptr, gFilenamex);
        gWriteExtDokPatient("KelvoAnfragenUebergabeExtDok.xml");
    }
    asm volatile("movl %%esp, %0" : "=r"(after));
    return static_cast<intptr_t>(after - before);
}
#endif

struct ConventionCase {
    const wchar_t* library;  // beside the test program
    bool agrees;             // cleans up as the program's declarations say
};

class CallingConvention : public ::testing::TestWithParam<ConventionCase> {};

TEST_P(CallingConvention, StackStaysWhereItWasOnlyWhenTheyAgree) {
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

    const intptr_t drift = StackDrift(500);
    ::SetCurrentDirectoryW(previous);
    if (GetParam().agrees)
        EXPECT_EQ(drift, 0);
    else
        EXPECT_NE(drift, 0);
#endif
}

INSTANTIATE_TEST_SUITE_P(Libraries, CallingConvention,
                         ::testing::Values(ConventionCase{L"KelvoEdaUtils.dll", true},
                                           ConventionCase{L"stdcall\\KelvoEdaUtilsStdcall.dll", false}),
                         [](const ::testing::TestParamInfo<ConventionCase>& c) {
                             return std::string(c.param.agrees ? "StandIn" : "StdcallLibrary");
                         });

}  // namespace
}  // namespace kelvo
