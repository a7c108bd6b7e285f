// Failures the operator is spared reach the debug output.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/Errors.h"
#include "tests/TestSupport.h"

namespace kelvo::test {
namespace {

struct SwallowCase {
    void (*fail)();
    const wchar_t* expected;
};

class Swallowed : public ::testing::TestWithParam<SwallowCase> {};

TEST_P(Swallowed, NamesTheStepAndTheFailure) {
    try {
        GetParam().fail();
        FAIL() << "did not throw";
    } catch (...) {
        EXPECT_EQ(SwallowedText(L"Schritt"), GetParam().expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, Swallowed,
    ::testing::Values(SwallowCase{[] { throw AppError(L"Die Datei fehlt.", ERROR_FILE_NOT_FOUND); },
                                  L"KELVOimport: Schritt: Die Datei fehlt. (2)\n"},
                      SwallowCase{[] { throw AppError(L"Ohne Nummer"); }, L"KELVOimport: Schritt: Ohne Nummer\n"},
                      SwallowCase{[] { throw std::runtime_error("kaputt"); }, L"KELVOimport: Schritt: kaputt\n"},
                      SwallowCase{[] { throw 42; }, L"KELVOimport: Schritt: unbekannter Fehler\n"}),
    CaseIndexName());

// Called where no failure is being handled, it says so instead of ending the program.
TEST(Trace, OutsideACatchBlockSaysSo) {
    EXPECT_EQ(SwallowedText(L"Schritt"), L"KELVOimport: Schritt: kein Fehler in Behandlung\n");
}

// The texts arrive where a debug-output viewer reads them.
TEST(Trace, ReachesTheDebugOutput) {
    DebugOutputCapture capture;
    try {
        throw AppError(L"Der Fehlerton fehlt.");
    } catch (...) {
        TraceSwallowed(L"Fehlerton öffnen");
    }
    TraceFailedCall(L"Ordner anlegen", ERROR_ACCESS_DENIED);
    const std::string expectedFirst =
        "KELVOimport: Fehlerton \xf6"
        "ffnen: Der Fehlerton fehlt.\n";
    // The last text is handed over after the call has returned.
    for (int i = 0; i < 500 && capture.text().find("Ordner anlegen") == std::string::npos; ++i) ::Sleep(10);
    const std::string text = capture.text();
    EXPECT_EQ(text.find(expectedFirst), 0u) << text;
    EXPECT_NE(text.find("KELVOimport: Ordner anlegen: "), std::string::npos) << text;
    EXPECT_NE(text.find(" (5)\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace kelvo::test
