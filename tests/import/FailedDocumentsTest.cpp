// The failed documents with the reasons kept for them on the watch folder's
// side, and the way back into the watch folder.
#include <gtest/gtest.h>

#include <cwctype>

#include "import/DocumentClaim.h"
#include "import/FailedDocuments.h"
#include "import/SortingFolders.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "tests/import/ImportFixture.h"

namespace kelvo::test {
namespace {

using FailedDocuments = ImportFixture;

const FailedDocument* Find(const std::vector<FailedDocument>& list, const std::wstring& name) {
    for (const FailedDocument& d : list)
        if (d.name == name) return &d;
    return nullptr;
}

// The document as the failed documents page lists it now.
FailedDocument Listed(const std::wstring& watch, const std::wstring& name) {
    const std::vector<FailedDocument> list = ListFailedDocuments(watch);
    const FailedDocument* d = Find(list, name);
    EXPECT_NE(d, nullptr) << ToUtf8(name);
    return d ? *d : FailedDocument{};
}

TEST_F(FailedDocuments, EachWithTheReasonItFailedFor) {
    setSimulation({"Fehler_777=23"});
    drop(L"999-Unbekannt.pdf");
    drop(L"777-Abgelehnt.pdf");
    drop(L"Ohne Nummer.pdf");
    MakeFileOfSize(watchFile(L"12345-Gross.pdf"), 51200000);
    WriteBytes(failureFile(L"Von Hand.pdf"), "hierher gelegt");  // no reason known
    startService();

    const std::vector<FailedDocument> list = ListFailedDocuments(watch);
    ASSERT_EQ(list.size(), 5u);
    struct Expected {
        const wchar_t* name;
        FailureReason reason;
        const wchar_t* text;
    };
    for (const Expected& e : {
             Expected{L"999-Unbekannt.pdf", FailureReason::NoPatient, L"Kein passender Patient im Archiv"},
             Expected{L"Ohne Nummer.pdf", FailureReason::NoPatient, L"Kein passender Patient im Archiv"},
             Expected{L"777-Abgelehnt.pdf", FailureReason::ArchiveError,
                      L"Vom Archiv abgelehnt (EDA Fehler Nummer 23)"},
             Expected{L"12345-Gross.pdf", FailureReason::TooLarge, L"Datei größer als 50 MB"},
             Expected{L"Von Hand.pdf", FailureReason::Unknown, L"Grund nicht bekannt"},
         }) {
        const FailedDocument* d = Find(list, e.name);
        ASSERT_NE(d, nullptr) << ToUtf8(e.name);
        EXPECT_EQ(d->reason, e.reason) << ToUtf8(e.name);
        EXPECT_EQ(ReasonText(*d).find(e.text), 0u) << ToUtf8(ReasonText(*d));
        if (e.reason != FailureReason::Unknown) {
            // The report as the log has it, and the computer that failed it.
            EXPECT_EQ(d->report.find(L"Datei " + watchFile(e.name)), 0u) << ToUtf8(d->report);
            EXPECT_FALSE(d->workstation.empty());
        }
    }
}

TEST_F(FailedDocuments, FailedByAnotherInstanceAreListedWithTheirReasons) {
    // Another workstation with a program folder and archive of its own, which
    // knows patient 999 no more than this one and refuses 12345.
    TempDir otherRoot;
    const std::wstring otherProgram = otherRoot / L"Programm\\";
    MakeDir(otherProgram);
    MakeDir(otherProgram + L"Temp");
    WriteRegister(otherProgram, {"12345;Muster;Erika;01.02.1960"});
    WriteSimulation(otherProgram, {"Fehler_12345=31"});
    RecordingFeedback otherFeedback;
    FakeControls otherControls;
    ArchiveExchange otherExchange(otherProgram, ResultFolderOf(otherProgram));
    HandoffJournal otherJournal(otherProgram + L"KELVOimport.pending");
    {
        // The stand-in works in the other's program folder while the other works.
        ::SetEnvironmentVariableW(L"KELVO_SIM_HOME", otherProgram.c_str());
        ImportService other(otherFeedback, otherControls, otherExchange, otherJournal);
        other.setWatchFolder(watch);
        drop(L"12345-Dort.pdf");
        other.startOrStop();
        other.runPass();
        ::SetEnvironmentVariableW(L"KELVO_SIM_HOME", program.c_str());
    }
    drop(L"999-Hier.pdf");
    startService();

    const std::vector<FailedDocument> list = ListFailedDocuments(watch);
    const FailedDocument* there = Find(list, L"12345-Dort.pdf");
    const FailedDocument* here = Find(list, L"999-Hier.pdf");
    ASSERT_NE(there, nullptr);
    ASSERT_NE(here, nullptr);
    EXPECT_EQ(there->reason, FailureReason::ArchiveError);
    EXPECT_EQ(there->archiveError, 31);
    EXPECT_EQ(here->reason, FailureReason::NoPatient);
}

TEST_F(FailedDocuments, SentBackAfterThePatientIsKnownIsImportedOnce) {
    const std::wstring path = drop(L"4711-Befund.pdf", "Inhalt");
    startService();
    ASSERT_TRUE(Exists(failureFile(L"4711-Befund.pdf")));
    EXPECT_TRUE(archiveIndex().empty());

    // The staff create the patient in the archive, then send the document back.
    setRegister({"12345;Muster;Erika;01.02.1960", "4711;Neu;Anna;05.06.1980"});
    DWORD error = 0;
    ASSERT_EQ(SendBack(watch, Listed(watch, L"4711-Befund.pdf"), error), SendBackResult::Sent);
    EXPECT_EQ(ReadBytes(path), "Inhalt");
    EXPECT_EQ(Find(ListFailedDocuments(watch), L"4711-Befund.pdf"), nullptr);
    tick();
    tick();
    EXPECT_EQ(ReadBytes(successFile(L"4711-Befund.pdf")), "Inhalt");
    EXPECT_EQ(archiveIndex().size(), 1u);
}

TEST_F(FailedDocuments, CutShortDocumentSentBackGoesItsWholeRoadAsANewOne) {
    // Failed because its handoff was cut short; once the staff know the archive
    // does not have it, they send it back: nothing of its old record shortcuts it.
    const std::wstring path = drop(L"12345-Befund.pdf", "Inhalt");
    LeaveClaimRecord(watch, L"12345-Befund.pdf", Recorded(HandoffState::Handoff, StampOf(path)));
    startService();
    const std::vector<FailedDocument> list = ListFailedDocuments(watch);
    const FailedDocument* failed = Find(list, L"12345-Befund.pdf");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->reason, FailureReason::HandoffCutShort);
    EXPECT_TRUE(archiveIndex().empty());

    DWORD error = 0;
    ASSERT_EQ(SendBack(watch, *failed, error), SendBackResult::Sent);
    tick();
    EXPECT_EQ(ReadBytes(successFile(L"12345-Befund.pdf")), "Inhalt");
    EXPECT_EQ(archiveIndex().size(), 1u);
}

TEST_F(FailedDocuments, NotSentBackWhereADocumentOfThatNameWaits) {
    drop(L"4711-Befund.pdf", "erste");
    startService();
    service->startOrStop();  // stopped: the next one waits
    drop(L"4711-Befund.pdf", "zweite");
    DWORD error = 0;
    EXPECT_EQ(SendBack(watch, Listed(watch, L"4711-Befund.pdf"), error), SendBackResult::NameTaken);
    EXPECT_EQ(ReadBytes(watchFile(L"4711-Befund.pdf")), "zweite");
    EXPECT_EQ(ReadBytes(failureFile(L"4711-Befund.pdf")), "erste");
    EXPECT_NE(Find(ListFailedDocuments(watch), L"4711-Befund.pdf"), nullptr);  // its reason stays
}

// The page may have been open for hours: the file of the listed name is sent
// back only while it is the one listed. Another workstation may have failed
// another document of the same (generic scanner) name since, or the file was
// changed in place.
struct ChangedCase {
    const char* what;
    const char* content;  // written over the listed file
    int minutesLater;     // its last write time: the listed one moved by that much
};

class SentBackOnlyAsListed : public ImportFixture, public ::testing::WithParamInterface<ChangedCase> {};

TEST_P(SentBackOnlyAsListed, RefusedWhenSizeOrTimeChangedSinceTheListing) {
    const ChangedCase& c = GetParam();
    const std::wstring name = L"999-Scan.pdf";
    drop(name, "erste Seite");
    startService();
    const std::wstring failedPath = failureFile(name);
    ASSERT_TRUE(Exists(failedPath));
    const FailedDocument listed = Listed(watch, name);
    ASSERT_EQ(listed.size, 11);

    WriteBytes(failedPath, c.content);
    {
        ULARGE_INTEGER t{};
        t.LowPart = listed.lastWrite.dwLowDateTime;
        t.HighPart = listed.lastWrite.dwHighDateTime;
        t.QuadPart += static_cast<ULONGLONG>(static_cast<LONGLONG>(c.minutesLater) * 60 * 10000000);
        const FILETIME written{t.LowPart, t.HighPart};
        ScopedFile file(
            ::CreateFileW(failedPath.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file);
        ASSERT_TRUE(::SetFileTime(file.get(), nullptr, nullptr, &written));
    }
    DWORD error = 0;
    EXPECT_EQ(SendBack(watch, listed, error), SendBackResult::Changed) << c.what;
    EXPECT_EQ(ReadBytes(failedPath), c.content);
    EXPECT_FALSE(Exists(watchFile(name)));

    // Listed afresh, the file as it is now goes back.
    EXPECT_EQ(SendBack(watch, Listed(watch, name), error), SendBackResult::Sent);
    EXPECT_EQ(ReadBytes(watchFile(name)), c.content);
    EXPECT_FALSE(Exists(failedPath));
}

INSTANTIATE_TEST_SUITE_P(Changes, SentBackOnlyAsListed,
                         ::testing::Values(ChangedCase{"another size, same time", "andere Datei mit mehr Seiten", 0},
                                           ChangedCase{"same size, later", "erste SEITE", 7},
                                           ChangedCase{"same size, earlier", "erste SEITE", -7}),
                         CaseIndexName());

TEST_F(FailedDocuments, ReasonsOfDocumentsThatAreGoneGoWithThePass) {
    drop(L"999-A.pdf");
    drop(L"999-B.pdf");
    startService();
    ASSERT_NE(Find(ListFailedDocuments(watch), L"999-A.pdf"), nullptr);
    const std::wstring reasonA = SharedFolder(watch) + L"\\" + DocumentKey(L"999-A.pdf") + L".reason";
    const std::wstring reasonB = SharedFolder(watch) + L"\\" + DocumentKey(L"999-B.pdf") + L".reason";
    ASSERT_TRUE(Exists(reasonA));
    ASSERT_TRUE(::DeleteFileW(failureFile(L"999-A.pdf").c_str()));                                   // deleted by hand
    ASSERT_TRUE(::MoveFileW(failureFile(L"999-B.pdf").c_str(), failureFile(L"999-C.pdf").c_str()));  // renamed
    EXPECT_EQ(ListFailedDocuments(watch).size(), 1u);
    EXPECT_TRUE(Exists(reasonA));  // the page only reads

    drop(L"999-D.pdf");
    tick();  // the service is not needed for the page: the tidying before the pass does it
    EXPECT_FALSE(Exists(reasonA));
    EXPECT_FALSE(Exists(reasonB));
    const FailedDocument* d = Find(ListFailedDocuments(watch), L"999-D.pdf");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->reason, FailureReason::NoPatient);  // the reason of one still there stays
    EXPECT_EQ(ListFileNames(SharedFolder(watch)), DocumentKey(L"999-D.pdf") + L".reason");

    // A new document of a name whose reason went fails with a reason of its own.
    setSimulation({"Fehler_12345=9"});
    drop(L"12345-A.pdf");
    tick();
    const FailedDocument* again = Find(ListFailedDocuments(watch), L"12345-A.pdf");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->archiveError, 9);
}

// Of many failed documents, only the reason of the one that left goes; every
// other document keeps its own.
TEST_F(FailedDocuments, OfManyOnlyTheReasonOfTheOneThatLeftGoes) {
    std::vector<std::wstring> names;
    for (int i = 0; i < 16; ++i) names.push_back(L"999-Brief " + std::to_wstring(i) + L".pdf");
    for (const std::wstring& name : names) drop(name);
    startService();
    const std::wstring shared = SharedFolder(watch);
    for (const std::wstring& name : names) ASSERT_TRUE(FailureReasonKept(watch, name)) << ToUtf8(name);
    ASSERT_TRUE(::DeleteFileW(failureFile(names[7]).c_str()));

    drop(L"999-Neu.pdf");
    tick();
    EXPECT_FALSE(Exists(shared + L"\\" + DocumentKey(names[7]) + kReasonSuffix));
    for (const std::wstring& name : names) {
        if (name == names[7]) continue;
        const FailedDocument listed = Listed(watch, name);
        EXPECT_EQ(listed.reason, FailureReason::NoPatient) << ToUtf8(name);
    }
}

// Files in the shared folder that are not of the program's own form are never
// deleted, whether the failure page lists the folder or a pass tidies it, even
// when they read like a reason whose document has gone.
TEST_F(FailedDocuments, ForeignFilesBesideTheReasonsAreNeverDeleted) {
    drop(L"999-Weg.pdf");
    startService();
    const std::wstring shared = SharedFolder(watch);
    const std::wstring key = DocumentKey(L"999-Weg.pdf");
    const std::string reason = ReadBytes(shared + L"\\" + key + L".reason");
    ASSERT_FALSE(reason.empty());
    ASSERT_TRUE(::DeleteFileW(failureFile(L"999-Weg.pdf").c_str()));
    ASSERT_TRUE(::DeleteFileW((shared + L"\\" + key + L".reason").c_str()));
    std::wstring upper = key;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    const std::vector<std::wstring> foreign = {
        L"notizen.reason", upper + L".reason", key.substr(1) + L".reason", key + L"0.reason", key + L".reason.bak",
    };
    for (const std::wstring& name : foreign) WriteBytes(shared + L"\\" + name, reason);

    EXPECT_EQ(Find(ListFailedDocuments(watch), L"999-Weg.pdf"), nullptr);
    drop(L"999-Neu.pdf");
    tick();
    tick();
    for (const std::wstring& name : foreign) EXPECT_EQ(ReadBytes(shared + L"\\" + name), reason) << ToUtf8(name);
}

std::string LinkCaseName(const ::testing::TestParamInfo<FileLink>& link) {
    return link.param == FileLink::Hard ? "Hard" : "Symbolic";
}

// A link planted at the name a failed document's reason is kept under: the
// reason is not kept (the document stays in the failure folder without it), the
// linked file keeps its bytes and the link stays as it is.
class ReasonBesideALink : public FailedDocuments, public ::testing::WithParamInterface<FileLink> {};

TEST_P(ReasonBesideALink, IsNeverWrittenThrough) {
    const std::wstring other = root / L"Fremd.txt";
    WriteBytes(other, "fremde Daten, die bleiben");
    MakeDir(FailureFolder(watch));
    MakeDir(SharedFolder(watch));
    WriteBytes(failureFile(L"999-A.pdf"), "Inhalt");
    const std::wstring reason = SharedFolder(watch) + L"\\" + DocumentKey(L"999-A.pdf") + L".reason";
    const std::string why = MakeFileLink(GetParam(), reason, other);
    if (!why.empty()) GTEST_SKIP() << "no " << FileLinkName(GetParam()) << " here: " << why;

    KeepFailureReason(watch, L"999-A.pdf", FailureReason::NoPatient, 0, L"Datei 999-A.pdf: kein Patient");
    EXPECT_EQ(ReadBytes(other), "fremde Daten, die bleiben");
    EXPECT_TRUE(Exists(reason));
    const FailedDocument* failed = Find(ListFailedDocuments(watch), L"999-A.pdf");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->reason, FailureReason::Unknown);
}

INSTANTIATE_TEST_SUITE_P(Links, ReasonBesideALink, ::testing::Values(FileLink::Hard, FileLink::Symbolic), LinkCaseName);

}  // namespace
}  // namespace kelvo::test
