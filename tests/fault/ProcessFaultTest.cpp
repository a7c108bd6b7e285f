// Other programs in the way: a scanner still writing a document, a document
// locked after the archive took it, a read-only document, a locked log. "Another
// program" is tests/fault/holdfile.cpp, started as a separate process.
#include <gtest/gtest.h>

#include "tests/fault/FaultFixture.h"

namespace kelvo::test {
namespace {

constexpr wchar_t kMoveFailure[] = L"konnte nicht in den Ordner";

// --- a document still being written ------------------------------------------------

struct WriterCase {
    const wchar_t* share;  // what the writing program lets others do
};

class StillBeingWritten : public FaultFixture, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(StillBeingWritten, IsTakenOnlyOnceComplete) {
    drop(L"777-Fertig.pdf");
    const std::wstring name = L"12345-Scan.pdf";
    const std::string content = uniqueContent(name, 300000);
    HoldFile::Options writer;
    writer.access = L"w";
    writer.share = GetParam().share;
    writer.disposition = L"create";
    writer.first = content.substr(0, 100000);
    writer.rest = content.substr(100000);
    HoldFile scanner(watchFile(name), writer);
    ASSERT_TRUE(scanner.holding());

    start();
    ticks(3);
    // The half-written document is not tracked yet (its content is not final), but
    // a stored or sorted half copy would show as unknown content.
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_TRUE(Exists(watchFile(name)));
    EXPECT_EQ(outcome(L"777-Fertig.pdf"), Outcome::Imported);
    EXPECT_EQ(feedback.windowsBroughtBack, 0);
    EXPECT_EQ(feedback.soundsPlayed, 0);

    ASSERT_EQ(scanner.release(), 0u);
    docs->trackContent(name, content);
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(name), Outcome::Waiting);
    tick();
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(name), Outcome::Imported);
}

INSTANTIATE_TEST_SUITE_P(Writers, StillBeingWritten,
                         ::testing::Values(WriterCase{L"r"}, WriterCase{L"-"}, WriterCase{L"rw"}, WriterCase{L"rwd"}),
                         CaseIndexName());

// --- a document locked by another program ----------------------------------------

struct LockCase {
    const wchar_t* name;
    const wchar_t* access;
    const wchar_t* share;
    bool afterHandoff;  // locked the moment the archive has taken it, else before the pass
    Outcome whileLocked;
    Outcome afterwards;
};

class LockedDocument : public FaultFixture, public ::testing::WithParamInterface<LockCase> {
protected:
    std::unique_ptr<HoldFile> lock;
    void lockIt() {
        HoldFile::Options options;
        options.access = GetParam().access;
        options.share = GetParam().share;
        lock = std::make_unique<HoldFile>(watchFile(GetParam().name), options);
        ASSERT_TRUE(lock->holding());
    }
};

TEST_P(LockedDocument, WaitsUntilReleasedAndIsStoredAtMostOnce) {
    const LockCase& c = GetParam();
    drop(c.name);
    drop(L"777-Nebenbei.pdf");
    if (c.afterHandoff) {
        feedback.onActivity = [&](const std::wstring& line) {
            if (!lock && line.find(std::wstring(c.name) + L" wurde importiert.") != std::wstring::npos) lockIt();
        };
    } else {
        lockIt();
    }
    start();
    ticks(3);
    ASSERT_TRUE(lock) << "never locked";
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(c.name), c.whileLocked);
    EXPECT_EQ(outcome(L"777-Nebenbei.pdf"), Outcome::Imported);
    EXPECT_LE(logCount(kMoveFailure), 1);  // reported once at most, not at every tick

    ASSERT_EQ(lock->release(), 0u);
    tick();
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(c.name), c.afterwards);
}

INSTANTIATE_TEST_SUITE_P(Locks, LockedDocument,
                         ::testing::Values(
                             // Read by another program that does not let it be moved: the archive still reads it.
                             LockCase{L"12345-A.pdf", L"r", L"r", true, Outcome::Accepted, Outcome::Imported},
                             LockCase{L"12345-A.pdf", L"r", L"r", false, Outcome::Accepted, Outcome::Imported},
                             // Held exclusively: after the handoff the move waits; before, nothing is tried.
                             LockCase{L"12345-A.pdf", L"r", L"-", true, Outcome::Accepted, Outcome::Imported},
                             LockCase{L"12345-A.pdf", L"r", L"-", false, Outcome::Waiting, Outcome::Imported},
                             // Opened without reading or writing (for its attributes only): no obstacle to the move.
                             LockCase{L"12345-A.pdf", L"-", L"rw", true, Outcome::Imported, Outcome::Imported},
                             // A document without patient, locked: it waits, its failure reported once.
                             LockCase{L"999-B.pdf", L"r", L"r", false, Outcome::Waiting, Outcome::Failed}),
                         CaseIndexName());

// --- a read-only document ---------------------------------------------------------

using ReadOnlyDocument = FaultFixture;

TEST_F(ReadOnlyDocument, LeavesAndIsStoredOnce) {
    for (const wchar_t* name : {L"12345-A.pdf", L"999-B.pdf"}) {
        drop(name);
        ASSERT_TRUE(::SetFileAttributesW(watchFile(name).c_str(), FILE_ATTRIBUTE_READONLY));
    }
    start();
    ticks(3);
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-A.pdf"), Outcome::Imported);
    EXPECT_EQ(outcome(L"999-B.pdf"), Outcome::Failed);
}

// --- the log locked by another program ----------------------------------------------

using LockedLog = FaultFixture;

TEST_F(LockedLog, NeverCostsADocument) {
    setSimulation({"Fehler_777=5"});
    start();  // the log exists now
    drop(L"12345-A.pdf");
    drop(L"999-B.pdf");
    drop(L"777-C.pdf");
    HoldFile::Options exclusive;
    exclusive.share = L"-";
    HoldFile logLock(logPath(), exclusive);
    ASSERT_TRUE(logLock.holding());
    ticks(2);
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-A.pdf"), Outcome::Imported);  // a success writes no log
    EXPECT_EQ(outcome(L"999-B.pdf"), Outcome::Waiting);     // its log line comes before the move
    EXPECT_EQ(outcome(L"777-C.pdf"), Outcome::Failed);      // moved before its log line
    EXPECT_EQ(feedback.soundsPlayed, 2);                    // the alert repeats at every tick

    ASSERT_EQ(logLock.release(), 0u);
    tick();
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"999-B.pdf"), Outcome::Failed);
}

}  // namespace
}  // namespace kelvo::test
