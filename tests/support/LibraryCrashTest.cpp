// A crash anywhere in the program, on any thread, inside a library call or
// not: the process ends at once with the exception's code and one log line,
// never waiting in an error report or a debugger's dialog (under Wine,
// winedbg's), where it would keep its claim and the exchange's turn from every
// other session. tests/support/crashprobe.cpp crashes as it is told.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "platform/ScopedWin.h"
#include "platform/Text.h"
#include "support/LibraryCallWatch.h"
#include "tests/TestSupport.h"

namespace kelvo::test {
namespace {

struct CrashCase {
    const wchar_t* where;  // "main" or "thread"
    DWORD code;
    bool inCall;
};

class Crash : public ::testing::TestWithParam<CrashCase> {};

TEST_P(Crash, EndsTheProcessWithTheCodeAndOneLogLine) {
    const CrashCase& c = GetParam();
    TempDir dir;
    const std::wstring log = dir / L"KELVOimport.log";
    wchar_t code[16];
    std::swprintf(code, 16, L"%08lX", static_cast<unsigned long>(c.code));
    std::wstring command = L"\"" + TestProgramFolder() + L"crashprobe.exe\" \"" + log + L"\" " + c.where + L" " + code;
    if (c.inCall) command += L" call";

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    ScopedHandle process(info.hProcess), thread(info.hThread);
    // A process held in an error dialog would never end by itself.
    const bool ended = ::WaitForSingleObject(process.get(), 60000) == WAIT_OBJECT_0;
    if (!ended) ::TerminateProcess(process.get(), 1);
    ASSERT_TRUE(ended) << "the crashed process did not end";
    DWORD exitCode = 0;
    ASSERT_TRUE(::GetExitCodeProcess(process.get(), &exitCode));
    EXPECT_EQ(exitCode, c.code);

    const std::wstring expected = c.inCall ? LibraryCrashMessage(L"GetPatient", L"C:\\Scans\\4711-Befund.pdf", c.code)
                                           : ProgramCrashMessage(c.code);
    ASSERT_TRUE(Exists(log));
    EXPECT_EQ(LogMessages(log), std::vector<std::wstring>{expected});
}

INSTANTIATE_TEST_SUITE_P(
    Anywhere, Crash,
    ::testing::Values(CrashCase{L"main", EXCEPTION_ACCESS_VIOLATION, false},
                      CrashCase{L"thread", EXCEPTION_ACCESS_VIOLATION, false}, CrashCase{L"thread", 0xE04B4C56, false},
                      // The library's own thread during a call: the line names the call and the document.
                      CrashCase{L"thread", EXCEPTION_ACCESS_VIOLATION, true}, CrashCase{L"main", 0xE04B4C56, true}),
    CaseIndexName());

TEST(CrashMessage, NamesTheCodeInTheProgramsWords) {
    EXPECT_EQ(ProgramCrashMessage(0xC0000005),
              L"Die KELVO Import App ist abgestürzt (Ausnahme 0xC0000005). Das Programm wurde beendet.");
}

}  // namespace
}  // namespace kelvo::test
