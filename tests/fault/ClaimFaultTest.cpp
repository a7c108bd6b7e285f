// A document claimed by another process (another instance of the program on
// the same watch folder, here the holdfile helper holding its claim file).
#include <gtest/gtest.h>

#include "import/DocumentClaim.h"
#include "tests/fault/FaultFixture.h"

namespace kelvo::test {
namespace {

using ClaimOfAnotherProcess = FaultFixture;

TEST_F(ClaimOfAnotherProcess, LeavesTheDocumentAloneUntilThatProcessEnds) {
    MakeDir(SharedFolder(watch));
    const std::wstring path = SharedFolder(watch) + L"\\" + DocumentKey(L"12345-Befund.pdf") + L".claim";
    HoldFile::Options options;
    options.access = L"rw";
    options.share = L"-";
    options.disposition = L"create";
    HoldFile other(path, options);
    ASSERT_TRUE(other.holding());
    EXPECT_EQ(DocumentClaim(watch, L"12345-Befund.pdf").state(), DocumentClaim::State::Elsewhere);
    drop(L"12345-Befund.pdf");
    start();
    ticks(2);
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-Befund.pdf"), Outcome::Waiting);
    EXPECT_EQ(feedback.activity().size(), 2u);  // the start line and its blank, nothing else

    EXPECT_EQ(other.release(), 0u);  // the other process ends
    tick();
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-Befund.pdf"), Outcome::Imported);
}

}  // namespace
}  // namespace kelvo::test
