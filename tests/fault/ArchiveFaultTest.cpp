// Faults on the archive's side: its Temp folder gone, a broken result document,
// refusals for some documents, a slow archive while the operator stops the
// service and new documents arrive.
#include <gtest/gtest.h>

#include "platform/Text.h"
#include "tests/fault/FaultFixture.h"

namespace kelvo::test {
namespace {

// --- the archive's Temp folder vanishes ---------------------------------------------

using TempFolderGone = FaultFixture;

TEST_F(TempFolderGone, LookupsFailAndDocumentsGoToTheFailureFolderUnstored) {
    drop(L"12345-A.pdf");
    drop(L"777-B.pdf");
    drop(L"999-C.pdf");
    // It vanishes in the middle of the pass, after the first document.
    feedback.onActivity = [&](const std::wstring& line) {
        if (line.find(L"wurde importiert.") != std::wstring::npos) RemoveTree(program + L"Temp");
    };
    start();
    tick();
    feedback.onActivity = nullptr;
    ASSERT_TRUE(HoldsInvariant(*docs));
    // A lookup the archive cannot answer counts as "no patient" (its result is not 0).
    int imported = 0, failed = 0;
    for (const auto& [name, o] : report().outcomes) {
        imported += o == Outcome::Imported;
        failed += o == Outcome::Failed;
    }
    EXPECT_EQ(imported, 1);
    EXPECT_EQ(failed, 2);
    ticks(2);
    ASSERT_TRUE(HoldsInvariant(*docs));

    MakeDir(program + L"Temp");  // back again
    drop(L"12345-Danach.pdf");
    tick();
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-Danach.pdf"), Outcome::Imported);
}

// --- the result document is broken ----------------------------------------------------

struct ResultCase {
    const char* what;
    std::string document;
    Outcome whileBroken;
};

std::string Repeat(const std::string& part, size_t times) {
    std::string out;
    out.reserve(part.size() * times);
    for (size_t i = 0; i < times; ++i) out += part;
    return out;
}

const std::string kOnePatient = R"(<Patient PatientNummer="12345" PatientNachname="Muster"/>)";

class BrokenResultDocument : public FaultFixture, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(BrokenResultDocument, NeverCostsADocument) {
    answerLookupsWith(GetParam().document);
    drop(L"12345-A.pdf");
    start();
    ticks(2);
    ASSERT_TRUE(HoldsInvariant(*docs)) << GetParam().what;
    EXPECT_EQ(outcome(L"12345-A.pdf"), GetParam().whileBroken) << GetParam().what;
    if (GetParam().whileBroken == Outcome::Waiting) {
        EXPECT_EQ(feedback.soundsPlayed, 0);
    }

    setSimulation({});  // the archive answers properly again
    tick();
    ASSERT_TRUE(HoldsInvariant(*docs));
    if (GetParam().whileBroken == Outcome::Waiting) {
        EXPECT_EQ(outcome(L"12345-A.pdf"), Outcome::Imported);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, BrokenResultDocument,
    ::testing::Values(
        ResultCase{"garbage", "\x89PNG\r\n\x1a\n kein XML <<<", Outcome::Waiting},
        ResultCase{"empty", "", Outcome::Waiting},
        ResultCase{"cut off", "<PatientList>" + kOnePatient.substr(0, 20), Outcome::Waiting},
        ResultCase{"wrong root", "<patientlist>" + kOnePatient + "</patientlist>", Outcome::Waiting},
        ResultCase{"other root", "<PatientExtDok>" + kOnePatient + "</PatientExtDok>", Outcome::Waiting},
        ResultCase{"huge garbage", Repeat("Müll ohne Ende ", 100000), Outcome::Waiting},
        // About 2 MB of other elements around a single patient: found.
        ResultCase{"huge, one patient",
                   "<PatientList>" + Repeat("<Anderes Wert=\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"/>", 40000) +
                       kOnePatient + "</PatientList>",
                   Outcome::Imported},
        // 30,000 patients of that number: ambiguous, no patient.
        ResultCase{"huge, many patients", "<PatientList>" + Repeat(kOnePatient, 30000) + "</PatientList>",
                   Outcome::Failed},
        // Documents no parser is given: no patient, so the document fails once
        // rather than being looked up again at every tick.
        ResultCase{"a document type declaration",
                   "<!DOCTYPE PatientList [<!ENTITY x SYSTEM \"file:///C:/windows/win.ini\">]><PatientList>" +
                       kOnePatient + "<Anderes>&x;</Anderes></PatientList>",
                   Outcome::Failed},
        ResultCase{"nested entities",
                   "<!DOCTYPE PatientList [<!ENTITY a \"" + Repeat("x", 100) + "\"><!ENTITY b \"" + Repeat("&a;", 100) +
                       "\"><!ENTITY c \"" + Repeat("&b;", 100) + "\">]><PatientList>" + kOnePatient +
                       "<Anderes>&c;</Anderes></PatientList>",
                   Outcome::Failed},
        ResultCase{
            "nested 1,000 levels deep",
            "<PatientList>" + kOnePatient + Repeat("<Ebene>", 1000) + Repeat("</Ebene>", 1000) + "</PatientList>",
            Outcome::Failed}),
    CaseIndexName());

// --- refusals ------------------------------------------------------------------------

using ArchiveRefuses = FaultFixture;

TEST_F(ArchiveRefuses, SomeDocumentsTheOthersAreStoredUnderTheirOwnPatient) {
    setSimulation({"Fehler_777=5", "Fehler_A&B'1=24"});
    for (const wchar_t* name :
         {L"12345-A.pdf", L"777-B.pdf", L"1234-C.pdf", L"777-D.pdf", L"A&B'1-E.pdf", L"12345-F.pdf", L"1234-5-G.pdf"})
        drop(name);
    start();
    ticks(2);
    ASSERT_TRUE(HoldsInvariant(*docs));
    for (const wchar_t* name : {L"12345-A.pdf", L"1234-C.pdf", L"12345-F.pdf", L"1234-5-G.pdf"})
        EXPECT_EQ(outcome(name), Outcome::Imported) << ToUtf8(name);
    for (const wchar_t* name : {L"777-B.pdf", L"777-D.pdf", L"A&B'1-E.pdf"})
        EXPECT_EQ(outcome(name), Outcome::Failed) << ToUtf8(name);
    EXPECT_EQ(logCount(L"EDA Fehler Nummer:5"), 2);
    EXPECT_EQ(logCount(L"EDA Fehler Nummer:24"), 1);
}

TEST_F(ArchiveRefuses, EveryDocument) {
    setSimulation({"WriteExtDokFehler=99"});
    drop(L"12345-A.pdf");
    drop(L"777-B.pdf");
    start();
    ticks(2);
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-A.pdf"), Outcome::Failed);
    EXPECT_EQ(outcome(L"777-B.pdf"), Outcome::Failed);
}

// --- a slow archive, the operator stops, new documents arrive ---------------------------

using SlowArchive = FaultFixture;

TEST_F(SlowArchive, StopDuringThePassFinishesTheDocumentAtHandAndEndsThePass) {
    setSimulation({"Verzoegerung=100"});
    const std::vector<std::wstring> batch = {L"12345-A.pdf", L"12345-B.pdf", L"1234-C.pdf", L"12345-D.pdf"};
    for (const std::wstring& name : batch) drop(name);
    feedback.onActivity = [&](const std::wstring& line) {
        if (service->running() && line.find(L"wurde importiert.") != std::wstring::npos) {
            service->startOrStop();  // the operator stops the service
            drop(L"12345-Neu.pdf");  // and the scanner goes on
            drop(L"999-Neu.pdf");
        }
    };
    start();
    tick();
    feedback.onActivity = nullptr;
    EXPECT_FALSE(service->running());
    EXPECT_FALSE(controls.timer);
    ASSERT_TRUE(HoldsInvariant(*docs));
    const auto r = report();
    int settled = 0;
    for (const std::wstring& name : batch) settled += r.outcome(name) == Outcome::Imported;
    EXPECT_EQ(settled, 1);  // the document at hand, and no other
    EXPECT_EQ(r.outcome(L"12345-Neu.pdf"), Outcome::Waiting);
    EXPECT_EQ(r.outcome(L"999-Neu.pdf"), Outcome::Waiting);

    start();  // on again
    tick();
    ASSERT_TRUE(HoldsInvariant(*docs));
    for (const std::wstring& name : batch) EXPECT_EQ(outcome(name), Outcome::Imported) << ToUtf8(name);
    EXPECT_EQ(outcome(L"12345-Neu.pdf"), Outcome::Imported);
    EXPECT_EQ(outcome(L"999-Neu.pdf"), Outcome::Failed);
}

// Between two documents the window handles its messages: the pass asks after
// every document, and ends where the window says so, the document at hand done.
TEST_F(SlowArchive, WindowsMessagesComeThroughBetweenDocumentsAndMayEndThePass) {
    const std::vector<std::wstring> batch = {L"12345-A.pdf", L"12345-B.pdf", L"12345-C.pdf", L"12345-D.pdf"};
    for (const std::wstring& name : batch) drop(name);
    int imported = 0;
    std::vector<int> importedWhenAsked;
    feedback.onActivity = [&](const std::wstring& line) {
        imported += line.find(L"wurde importiert.") != std::wstring::npos;
    };
    controls.onBetweenDocuments = [&] {
        importedWhenAsked.push_back(imported);
        return importedWhenAsked.size() < 2;  // the program is closed after the second document
    };
    start();
    tick();
    feedback.onActivity = nullptr;
    EXPECT_EQ(importedWhenAsked, (std::vector<int>{1, 2}));
    ASSERT_TRUE(HoldsInvariant(*docs));
    int waiting = 0;
    for (const std::wstring& name : batch) waiting += outcome(name) == Outcome::Waiting;
    EXPECT_EQ(waiting, 2);
}

TEST_F(SlowArchive, TicksAndRestartsDuringAHandoffNeverStartASecondPass) {
    setSimulation({"Verzoegerung=100", "Fehler_777=5"});
    feedback.soundMissing = true;  // a refusal then opens a message box, whose loop delivers ticks
    drop(L"777-A.pdf");
    drop(L"12345-B.pdf");
    drop(L"777-C.pdf");
    feedback.onAsk = [&] {
        service->startOrStop();  // stop ...
        service->startOrStop();  // ... and start again while the box is open
        drop(L"12345-Spaet" + std::to_wstring(feedback.messages().size()) + L".pdf");
        service->runPass();  // a tick delivered by the box
    };
    start();
    tick();
    feedback.onAsk = nullptr;
    ASSERT_TRUE(HoldsInvariant(*docs));
    tick();
    ASSERT_TRUE(HoldsInvariant(*docs));
    for (const auto& [name, o] : report().outcomes)
        EXPECT_TRUE(o == Outcome::Imported || o == Outcome::Failed) << ToUtf8(name) << ": " << o;
}

}  // namespace
}  // namespace kelvo::test
