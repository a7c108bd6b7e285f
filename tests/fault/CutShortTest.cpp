// A document's road cut short: the program, or the archive library inside it,
// ended in the middle (a crash, a kill, the PC switched off), and what the next
// holder of the document (the program after a restart, or another instance on
// the watch folder) does with what the last one recorded. And several sessions
// on one program folder (a terminal server): one exchange with the library at a
// time, and one journal that all of them keep.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "import/DocumentClaim.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "tests/fault/FaultFixture.h"

namespace kelvo::test {
namespace {

constexpr wchar_t kCutShort[] = L"wird nicht erneut an das Archiv übergeben: Ihre Übergabe wurde unterbrochen";
constexpr wchar_t kLookupCutShort[] = L"weil die Patientenabfrage für sie mehrmals unterbrochen wurde";

// --- a record left in the claim file ----------------------------------------------

struct LeftCase {
    const char* what;
    HandoffState state;
    int lookups;
    bool sameDocument;  // the record is of the document now there (else of an earlier one)
    Outcome outcome;
    const wchar_t* report;  // part of the one report, or nullptr for none
};

class RecordLeftBehind : public FaultFixture, public ::testing::WithParamInterface<LeftCase> {};

TEST_P(RecordLeftBehind, DecidesWhetherTheDocumentIsHandedOver) {
    const LeftCase& c = GetParam();
    const std::wstring path = drop(L"12345-Befund.pdf");
    DocumentStamp stamp = StampOf(path);
    if (!c.sameDocument) stamp.size += 1;  // an earlier document of the same name
    LeaveClaimRecord(watch, L"12345-Befund.pdf", Recorded(c.state, stamp, c.lookups));

    start();
    ticks(3);
    ASSERT_TRUE(HoldsInvariant(*docs)) << c.what;
    EXPECT_EQ(outcome(L"12345-Befund.pdf"), c.outcome) << c.what;
    EXPECT_EQ(c.report ? activityCount(c.report) : 0, c.report ? 1 : 0) << c.what;
    EXPECT_EQ(c.report ? logCount(c.report) : 0, c.report ? 1 : 0) << c.what;
    EXPECT_EQ(feedback.soundsPlayed, c.report ? 1 : 0) << c.what;
    EXPECT_EQ(ClaimFiles(watch), L"") << c.what << ": the record is settled and gone";
}

INSTANTIATE_TEST_SUITE_P(
    Claims, RecordLeftBehind,
    ::testing::Values(
        // Ended inside WriteExtDokPatient: the archive may have it. Never again.
        LeftCase{"handoff under way", HandoffState::Handoff, 0, true, Outcome::Failed, kCutShort},
        // The record was of an earlier document of the same name: this one is new.
        LeftCase{"handoff of another document", HandoffState::Handoff, 0, false, Outcome::Imported, nullptr},
        // A lookup cut short once is tried again; one cut short as often as it may be is failed.
        LeftCase{"lookup cut short once", HandoffState::Lookup, 1, true, Outcome::Imported, nullptr},
        LeftCase{"lookup cut short twice", HandoffState::Lookup, 2, true, Outcome::Failed, kLookupCutShort},
        // A claim file that holds nothing (ended before the lookup) or garbage is no record.
        LeftCase{"empty claim", HandoffState::None, 0, true, Outcome::Imported, nullptr}),
    CaseIndexName());

TEST_F(FaultFixture, CutShortDocumentThatCannotLeaveKeepsItsRecordAndIsNeverHandedOver) {
    const std::wstring path = drop(L"12345-Befund.pdf");
    LeaveClaimRecord(watch, L"12345-Befund.pdf", Recorded(HandoffState::Handoff, StampOf(path)));
    // Another program reads the document and does not let it be moved meanwhile.
    HoldFile::Options options;
    options.access = L"r";
    options.share = L"r";
    HoldFile blocker(path, options);
    ASSERT_TRUE(blocker.holding());
    start();
    ticks(2);
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-Befund.pdf"), Outcome::Waiting);  // never stored
    EXPECT_EQ(activityCount(kCutShort), 1);
    DocumentRecord record;
    ASSERT_TRUE(FindRecord(watch, L"12345-Befund.pdf", record));
    EXPECT_EQ(record.state, HandoffState::Handoff);

    // Another instance (a new service with a journal of its own) reports it once
    // and does not hand it over either.
    restart();
    start();
    tick();
    EXPECT_EQ(outcome(L"12345-Befund.pdf"), Outcome::Waiting);
    EXPECT_EQ(activityCount(kCutShort), 2);
    blocker.release();
    tick();
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-Befund.pdf"), Outcome::Failed);
    EXPECT_EQ(activityCount(kCutShort), 2);
    EXPECT_EQ(ClaimFiles(watch), L"");
}

// --- a lookup that fails is not a lookup cut short --------------------------------

TEST_F(FaultFixture, FailingLookupsLeaveNoRecordAndTheDocumentWaits) {
    answerLookupsWith("kein XML");
    drop(L"12345-Befund.pdf");
    start();
    ticks(2 * ImportService::kMaxLookups);
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-Befund.pdf"), Outcome::Waiting);
    EXPECT_FALSE(Exists(SharedFolder(watch)));

    setSimulation({});
    tick();
    EXPECT_EQ(outcome(L"12345-Befund.pdf"), Outcome::Imported);
}

// --- a record left in the journal -------------------------------------------------

TEST_F(FaultFixture, HandoffUnderWayInTheJournalIsNeverRepeatedAfterARestart) {
    const std::wstring path = drop(L"12345-Befund.pdf");
    drop(L"12345-Anderes.pdf");
    WriteBytes(journalPath(), FormatRecordLine(Recorded(HandoffState::Handoff, StampOf(path))) + "\r\n");
    restart();
    start();
    tick();
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-Befund.pdf"), Outcome::Failed);
    EXPECT_EQ(outcome(L"12345-Anderes.pdf"), Outcome::Imported);
    EXPECT_EQ(logCount(L"Datei " + path + L" " + kCutShort), 1);
    EXPECT_FALSE(Exists(journalPath()));
}

// --- several sessions on one program folder ----------------------------------------

TEST_F(FaultFixture, ExchangeHeldByAnotherSessionMakesThePassWaitAndGoOn) {
    drop(L"12345-Befund.pdf");
    const std::wstring handoff = program + L"KelvoAnfragenUebergabeExtDok.xml";
    const std::wstring result = program + L"Temp\\KelvoAnfragenErgebnisPatient.XML";
    WriteBytes(handoff, "der anderen Sitzung");
    WriteBytes(result, "der anderen Sitzung");

    OtherSession other = OtherSession::HoldingTheExchange(program);
    ASSERT_TRUE(other.ready()) << "othersession ended with " << other.finish();
    start();
    std::atomic<bool> passDone{false};
    std::string handoffMeanwhile, resultMeanwhile;
    bool passDoneMeanwhile = true;
    std::thread otherSession([&] {
        // While the other session holds the exchange, the pass waits and
        // touches neither of the exchange's documents.
        ::Sleep(2000);
        handoffMeanwhile = ReadBytes(handoff);
        resultMeanwhile = ReadBytes(result);
        passDoneMeanwhile = passDone;
        other.finish();
    });
    tick();
    passDone = true;
    otherSession.join();

    EXPECT_FALSE(passDoneMeanwhile);
    EXPECT_EQ(handoffMeanwhile, "der anderen Sitzung");
    EXPECT_EQ(resultMeanwhile, "der anderen Sitzung");
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-Befund.pdf"), Outcome::Imported);
}

TEST(SessionsOnOneProgramFolder, KeepEachOthersJournalRecords) {
    TempDir dir;
    const std::wstring file = dir / L"KELVOimport.pending";
    constexpr int kEach = 40;
    OtherSession other = OtherSession::WritingTheJournal(file, L"C:\\Eingang\\andere-", kEach);
    ASSERT_TRUE(other.ready()) << "othersession ended with " << other.finish();
    HandoffJournal journal(file);
    journal.load();
    other.go();
    for (int n = 0; n < kEach; ++n) {
        DocumentStamp stamp;
        stamp.path = L"C:\\Eingang\\eigene-" + std::to_wstring(n) + L".pdf";
        stamp.size = n;
        ASSERT_EQ(journal.add(stamp), DWORD{ERROR_SUCCESS});
    }
    ASSERT_EQ(other.finish(), 0u);

    HandoffJournal onDisk(file);
    onDisk.load();
    EXPECT_EQ(onDisk.entries().size(), static_cast<size_t>(2 * kEach));
    for (int n = 0; n < kEach; ++n) {
        EXPECT_NE(onDisk.find(L"C:\\Eingang\\eigene-" + std::to_wstring(n) + L".pdf"), nullptr) << n;
        EXPECT_NE(onDisk.find(L"C:\\Eingang\\andere-" + std::to_wstring(n) + L".pdf"), nullptr) << n;
    }
}

}  // namespace
}  // namespace kelvo::test
