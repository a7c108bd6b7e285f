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

// Where the reason of a failed document is kept, and where an earlier version
// kept it: beside the claims.
std::wstring ReasonFile(const std::wstring& watch, const std::wstring& name) {
    return JoinPath(ReasonsFolder(watch), DocumentKey(name) + kReasonSuffix);
}
std::wstring EarlierReasonFile(const std::wstring& watch, const std::wstring& name) {
    return JoinPath(SharedFolder(watch), DocumentKey(name) + kReasonSuffix);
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
    const std::wstring reasonA = ReasonFile(watch, L"999-A.pdf");
    const std::wstring reasonB = ReasonFile(watch, L"999-B.pdf");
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
    EXPECT_EQ(ListFileNames(ReasonsFolder(watch)), DocumentKey(L"999-D.pdf") + L".reason");
    EXPECT_EQ(ListFileNames(SharedFolder(watch)), L"");  // the claims' folder holds no reasons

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
    for (const std::wstring& name : names) ASSERT_TRUE(FailureReasonKept(watch, name)) << ToUtf8(name);
    ASSERT_TRUE(Exists(ReasonFile(watch, names[7])));
    ASSERT_TRUE(::DeleteFileW(failureFile(names[7]).c_str()));

    drop(L"999-Neu.pdf");
    tick();
    EXPECT_FALSE(Exists(ReasonFile(watch, names[7])));
    for (const std::wstring& name : names) {
        if (name == names[7]) continue;
        const FailedDocument listed = Listed(watch, name);
        EXPECT_EQ(listed.reason, FailureReason::NoPatient) << ToUtf8(name);
    }
}

// Files in the reasons' folder and the shared folder that are not of the
// program's own form are never deleted, whether the failure page lists the
// folders or a pass tidies them, even when they read like a reason whose
// document has gone.
TEST_F(FailedDocuments, ForeignFilesBesideTheReasonsAreNeverDeleted) {
    drop(L"999-Weg.pdf");
    startService();
    const std::wstring key = DocumentKey(L"999-Weg.pdf");
    const std::string reason = ReadBytes(ReasonFile(watch, L"999-Weg.pdf"));
    ASSERT_FALSE(reason.empty());
    ASSERT_TRUE(::DeleteFileW(failureFile(L"999-Weg.pdf").c_str()));
    ASSERT_TRUE(::DeleteFileW(ReasonFile(watch, L"999-Weg.pdf").c_str()));
    std::wstring upper = key;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    const std::vector<std::wstring> foreign = {
        L"notizen.reason", upper + L".reason", key.substr(1) + L".reason", key + L"0.reason", key + L".reason.bak",
    };
    const std::wstring folders[] = {ReasonsFolder(watch), SharedFolder(watch)};
    for (const std::wstring& folder : folders)
        for (const std::wstring& name : foreign) WriteBytes(JoinPath(folder, name), reason);

    EXPECT_EQ(Find(ListFailedDocuments(watch), L"999-Weg.pdf"), nullptr);
    drop(L"999-Neu.pdf");
    tick();
    tick();
    for (const std::wstring& folder : folders)
        for (const std::wstring& name : foreign)
            EXPECT_EQ(ReadBytes(JoinPath(folder, name)), reason) << ToUtf8(JoinPath(folder, name));
}

// A reason as kept on disk: word, archive error, time, workstation, name, report.
std::string ReasonBytes(const char* word, const char* when, const char* name) {
    return std::string(word) + "\r\n0\r\n" + when + "\r\nPRAXIS-PC\r\n" + name + "\r\nDatei " + name + "\r\n";
}

// Reasons that an earlier version kept beside the claims still count while
// their documents are in the failure folder. Should a document have a reason
// in both places (instances of two versions on one watch folder), the one of
// the later failure holds.
struct BothPlacesCase {
    const char* name;
    const char* earlier;  // kept beside the claims, or nullptr
    const char* current;  // kept in the reasons' folder, or nullptr
    FailureReason expected;
};

void PrintTo(const BothPlacesCase& c, std::ostream* os) { *os << c.name; }

class ReasonsOfTwoVersions : public FailedDocuments, public ::testing::WithParamInterface<BothPlacesCase> {};

TEST_P(ReasonsOfTwoVersions, TheLaterFailureHolds) {
    const BothPlacesCase& c = GetParam();
    MakeDir(FailureFolder(watch));
    MakeDir(SharedFolder(watch));
    MakeDir(ReasonsFolder(watch));
    WriteBytes(failureFile(L"999-A.pdf"), "Inhalt");
    if (c.earlier) WriteBytes(EarlierReasonFile(watch, L"999-A.pdf"), c.earlier);
    if (c.current) WriteBytes(ReasonFile(watch, L"999-A.pdf"), c.current);
    EXPECT_EQ(Listed(watch, L"999-A.pdf").reason, c.expected);
}

const std::string kCutShortEarly = ReasonBytes("uebergabe-unterbrochen", "2020-01-02T03:04:05", "999-A.pdf");
const std::string kNoPatientLater = ReasonBytes("kein-patient", "2020-01-03T03:04:05", "999-A.pdf");
const std::string kTooLargeEarly = ReasonBytes("zu-gross", "2020-01-02T03:04:05", "999-A.pdf");
const std::string kCutShortLater = ReasonBytes("uebergabe-unterbrochen", "2020-01-03T03:04:05", "999-A.pdf");

INSTANTIATE_TEST_SUITE_P(Places, ReasonsOfTwoVersions,
                         ::testing::Values(BothPlacesCase{"only beside the claims", kCutShortEarly.c_str(), nullptr,
                                                          FailureReason::HandoffCutShort},
                                           BothPlacesCase{"only in the reasons folder", nullptr,
                                                          kNoPatientLater.c_str(), FailureReason::NoPatient},
                                           BothPlacesCase{"the later in the reasons folder", kCutShortEarly.c_str(),
                                                          kNoPatientLater.c_str(), FailureReason::NoPatient},
                                           BothPlacesCase{"the later beside the claims", kCutShortLater.c_str(),
                                                          kTooLargeEarly.c_str(), FailureReason::HandoffCutShort}),
                         CaseIndexName());

// An earlier version's reasons go as the program's own do: with their document
// leaving by hand, or sent back.
TEST_F(FailedDocuments, ReasonsOfAnEarlierVersionGoWithTheirDocuments) {
    MakeDir(FailureFolder(watch));
    MakeSharedFolderAsTheProgramDoes(watch);
    for (const char* name : {"999-A.pdf", "999-B.pdf", "999-C.pdf"}) {
        const std::wstring wide = FromUtf8(name);
        WriteBytes(failureFile(wide), "Inhalt");
        WriteBytes(EarlierReasonFile(watch, wide), ReasonBytes("kein-patient", "2020-01-02T03:04:05", name));
    }
    ASSERT_TRUE(::DeleteFileW(failureFile(L"999-A.pdf").c_str()));  // deleted by hand
    DWORD error = ERROR_SUCCESS;
    ASSERT_EQ(SendBack(watch, Listed(watch, L"999-B.pdf"), error), SendBackResult::Sent);
    EXPECT_FALSE(Exists(EarlierReasonFile(watch, L"999-B.pdf")));

    drop(L"999-Neu.pdf");
    startService();
    EXPECT_FALSE(Exists(EarlierReasonFile(watch, L"999-A.pdf")));
    EXPECT_EQ(Listed(watch, L"999-C.pdf").reason, FailureReason::NoPatient);
    EXPECT_TRUE(Exists(EarlierReasonFile(watch, L"999-C.pdf")));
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
    MakeDir(ReasonsFolder(watch));
    WriteBytes(failureFile(L"999-A.pdf"), "Inhalt");
    const std::wstring reason = ReasonFile(watch, L"999-A.pdf");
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
