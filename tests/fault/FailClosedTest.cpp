// Where the program cannot keep a document to itself or record its road, the
// document waits: two workstations on one watch folder (the second reaching the
// program folder by another spelling) tick in turn over a small batch while a
// claim, a record or the exchange's lock cannot be had; then the fault goes,
// and every document ends once where it belongs.
#include <gtest/gtest.h>

#include <cwctype>
#include <functional>

#include "import/DocumentClaim.h"
#include "tests/fault/FaultFixture.h"

namespace kelvo::test {
namespace {

constexpr DWORD kShortTurnWaitMs = 200;

// The program folder as another workstation may spell it: another case and a
// doubled separator at its end.
std::wstring OtherSpelling(const std::wstring& folder) {
    std::wstring other = folder;
    for (wchar_t& c : other) c = static_cast<wchar_t>(std::towupper(c));
    return other + L"\\";
}

class TwoWorkstations : public FaultFixture {
public:
    // For the rows of the table below.
    using CycleFixture::program;
    using CycleFixture::watch;
    using CycleFixture::watchFile;
    using FaultFixture::docs;
    std::wstring claimPath(const std::wstring& name) const {
        return SharedFolder(watch) + L"\\" + DocumentKey(name) + L".claim";
    }
    std::unique_ptr<HoldFile> held;  // another process holding a file, for a row that needs one

protected:
    void SetUp() override {
        FaultFixture::SetUp();
        otherExchange = std::make_unique<ArchiveExchange>(OtherSpelling(program),
                                                          ResultFolderOf(OtherSpelling(program)), kShortTurnWaitMs);
        otherJournal = std::make_unique<HandoffJournal>(root / L"Zweiter.pending");
        other = std::make_unique<ImportService>(otherFeedback, otherControls, *otherExchange, *otherJournal);
        other->setWatchFolder(watch);
    }
    void TearDown() override {
        SetClaimRecordFaultForTests(HandoffState::None, ERROR_SUCCESS);
        held.reset();
        other.reset();
        otherJournal.reset();
        otherExchange.reset();
        FaultFixture::TearDown();
    }
    void startBoth() {
        start();
        other->startOrStop();
        ASSERT_TRUE(other->running());
    }
    // Each workstation ticks, in turn.
    void rounds(int n) {
        for (int i = 0; i < n; ++i) {
            tick();
            other->runPass();
        }
    }
    int reports(const std::wstring& part) const {
        return CountContaining(feedback.activity(), part) + CountContaining(otherFeedback.activity(), part);
    }
    RecordingFeedback otherFeedback;
    FakeControls otherControls;
    std::unique_ptr<ArchiveExchange> otherExchange;
    std::unique_ptr<HandoffJournal> otherJournal;
    std::unique_ptr<ImportService> other;
};

struct FaultRow {
    const char* name;
    std::function<void(TwoWorkstations&)> fault;  // after the documents are dropped
    std::function<void(TwoWorkstations&)> heal;
    Outcome known, unknown, second;  // 12345-A.pdf, 999-B.pdf, 777-C.pdf while the fault lasts
    const wchar_t* report;           // what the workstations said of it
    int reports;                     // how often, both together
    Outcome knownHealed;             // 12345-A.pdf in the end
};

void RemoveFolder(const std::wstring& folder) { ASSERT_TRUE(::RemoveDirectoryW(folder.c_str())); }

const FaultRow kRows[] = {
    {"FailureFolderRemovedBetweenTicks", [](TwoWorkstations& t) { RemoveFolder(FailureFolder(t.watch)); },
     [](TwoWorkstations&) {}, Outcome::Imported, Outcome::Failed, Outcome::Imported, L"fehlt und kann nicht", 0,
     Outcome::Imported},
    {"FailureFolderCannotBeMade", [](TwoWorkstations& t) { BlockFolder(FailureFolder(t.watch)); },
     [](TwoWorkstations& t) { UnblockFolder(FailureFolder(t.watch)); }, Outcome::Waiting, Outcome::Waiting,
     Outcome::Waiting, L"fehlt und kann nicht angelegt werden", 2, Outcome::Imported},
    {"SharedFolderIsAPlainFile",
     [](TwoWorkstations& t) {
         WriteBytes(SharedFolder(t.watch), "kein Ordner");
         t.docs->allowForeign(SharedFolder(t.watch));
     },
     [](TwoWorkstations& t) { ASSERT_TRUE(::DeleteFileW(SharedFolder(t.watch).c_str())); }, Outcome::Waiting,
     Outcome::Waiting, Outcome::Waiting, L"ist kein gewöhnlicher Ordner", 2, Outcome::Imported},
    {"ReadOnlyClaimSaysHandoff",
     [](TwoWorkstations& t) {
         LeaveClaimRecord(t.watch, L"12345-A.pdf",
                          Recorded(HandoffState::Handoff, StampOf(t.watchFile(L"12345-A.pdf"))));
         ASSERT_TRUE(::SetFileAttributesW(t.claimPath(L"12345-A.pdf").c_str(), FILE_ATTRIBUTE_READONLY));
     },
     [](TwoWorkstations& t) { ::SetFileAttributesW(t.claimPath(L"12345-A.pdf").c_str(), FILE_ATTRIBUTE_NORMAL); },
     Outcome::Failed, Outcome::Failed, Outcome::Imported, L"wird nicht erneut an das Archiv übergeben", 1,
     Outcome::Failed},
    // What the system denies us, a claim file a virus scanner holds with other
    // rights say (here a folder in its place), counts as someone else's.
    {"ClaimDeniedToUs",
     [](TwoWorkstations& t) {
         MakeSharedFolderAsTheProgramDoes(t.watch);
         MakeDir(t.claimPath(L"12345-A.pdf"));
     },
     [](TwoWorkstations& t) { ASSERT_TRUE(::RemoveDirectoryW(t.claimPath(L"12345-A.pdf").c_str())); }, Outcome::Waiting,
     Outcome::Failed, Outcome::Imported, L"Anspruchsdatei", 0, Outcome::Imported},
    {"ClaimHeldOpenByAnotherProcess",
     [](TwoWorkstations& t) {
         MakeSharedFolderAsTheProgramDoes(t.watch);
         HoldFile::Options options;
         options.access = L"rw";
         options.share = L"-";
         options.disposition = L"create";
         t.held = std::make_unique<HoldFile>(t.claimPath(L"12345-A.pdf"), options);
         ASSERT_TRUE(t.held->holding());
     },
     [](TwoWorkstations& t) { EXPECT_EQ(t.held->release(), 0u); }, Outcome::Waiting, Outcome::Failed, Outcome::Imported,
     L"Anspruchsdatei", 0, Outcome::Imported},
    {"ClaimWriteFailsBetweenLookupAndHandoff",
     [](TwoWorkstations&) { SetClaimRecordFaultForTests(HandoffState::Handoff, ERROR_NETNAME_DELETED); },
     [](TwoWorkstations&) { SetClaimRecordFaultForTests(HandoffState::None, ERROR_SUCCESS); }, Outcome::Waiting,
     Outcome::Failed, Outcome::Waiting, L"wird nicht an das Archiv übergeben", 4, Outcome::Imported},
    {"ExchangeLockCannotBeMade",
     [](TwoWorkstations& t) {
         ::DeleteFileW((t.program + L"KELVOimport.lock").c_str());  // the lock file of the rounds before
         MakeDir(t.program + L"KELVOimport.lock");
     },
     [](TwoWorkstations& t) { ASSERT_TRUE(::RemoveDirectoryW((t.program + L"KELVOimport.lock").c_str())); },
     Outcome::Waiting, Outcome::Waiting, Outcome::Waiting, L"Sperrdatei", 2, Outcome::Imported},
};

class FailClosed : public TwoWorkstations, public ::testing::WithParamInterface<FaultRow> {};

TEST_P(FailClosed, DocumentsWaitWhileTheFaultLastsAndEndOnceWhereTheyBelong) {
    const FaultRow& row = GetParam();
    startBoth();
    drop(L"12345-Vorher.pdf");  // one document of an ordinary round first
    rounds(1);
    ASSERT_EQ(outcome(L"12345-Vorher.pdf"), Outcome::Imported);

    drop(L"12345-A.pdf");
    drop(L"999-B.pdf");
    drop(L"777-C.pdf");
    row.fault(*this);
    rounds(3);
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-A.pdf"), row.known);
    EXPECT_EQ(outcome(L"999-B.pdf"), row.unknown);
    EXPECT_EQ(outcome(L"777-C.pdf"), row.second);
    EXPECT_EQ(reports(row.report), row.reports);

    row.heal(*this);
    rounds(2);
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-A.pdf"), row.knownHealed);
    EXPECT_EQ(outcome(L"999-B.pdf"), Outcome::Failed);
    EXPECT_EQ(outcome(L"777-C.pdf"), Outcome::Imported);
    EXPECT_EQ(reports(row.report), row.reports);  // said once, not at every tick
}

INSTANTIATE_TEST_SUITE_P(Rows, FailClosed, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<FaultRow>& row) { return std::string(row.param.name); });

// The exchange's lock holds across every spelling of the program folder and
// across PCs (share modes), not only where one PC's mutex is seen: here the
// first workstation holds it in this very process, where the mutex, which
// is recursive on one thread, lets the second in.
TEST_F(TwoWorkstations, ExchangeHeldThroughAnotherSpellingKeepsTheOtherWaiting) {
    startBoth();
    drop(L"12345-A.pdf");
    drop(L"999-B.pdf");
    {
        ExchangeTurn first;
        ASSERT_EQ(exchange->takeTurn(first), static_cast<DWORD>(ERROR_SUCCESS));
        ExchangeTurn second;
        EXPECT_EQ(otherExchange->takeTurn(second), static_cast<DWORD>(WAIT_TIMEOUT));
        other->runPass();
        other->runPass();
        ASSERT_TRUE(HoldsInvariant(*docs));
        EXPECT_EQ(outcome(L"12345-A.pdf"), Outcome::Waiting);
        EXPECT_EQ(outcome(L"999-B.pdf"), Outcome::Waiting);
        EXPECT_EQ(otherFeedback.failuresNoted, 0);  // a busy exchange is no fault
    }
    other->runPass();
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-A.pdf"), Outcome::Imported);
    EXPECT_EQ(outcome(L"999-B.pdf"), Outcome::Failed);
}

}  // namespace
}  // namespace kelvo::test
