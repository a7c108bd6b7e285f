// The import cycle end to end: real file system under Wine, the stand-in archive
// behind the library boundary, the operator replaced by a recording double.
#include <gtest/gtest.h>

#include <regex>

#include "import/FailedDocuments.h"
#include "import/HandoffJournal.h"
#include "platform/Text.h"
#include "support/Log.h"
#include "tests/import/ImportFixture.h"
#include "platform/Paths.h"
#include "import/DocumentClaim.h"

namespace kelvo::test {
namespace {

std::wstring NoPatientLine(const std::wstring& path) {
    return L"Datei " + path +
           L" kann nicht importiert werden, weil kein passender Patient gefunden wurde. Bitte überprüfen Sie, ob "
           L"der Dateiname das korrekte Format hat und eine bereits existierende Patientennummer aus Ordavix "
           L"enthält.";
}

std::wstring TooLargeLine(const std::wstring& path) {
    return L"Datei " + path + L" kann nicht importiert werden, da die Datei mehr als 50 MB groß ist.";
}

using Cycle = ImportFixture;

TEST_F(Cycle, ImportedDocumentIsFiledOnceAndMovedToSuccessFolder) {
    const std::wstring path = drop(L"12345-Befund.pdf", "Inhalt A");
    startService();

    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(ReadBytes(successFile(L"12345-Befund.pdf")), "Inhalt A");
    const auto index = archiveIndex();
    ASSERT_EQ(index.size(), 1u);
    EXPECT_NE(index[0].find(";12345;"), std::string::npos);

    const auto activity = feedback.activity();
    ASSERT_EQ(activity.size(), 4u);
    EXPECT_EQ(activity[2], L"Datei " + path + L" wurde importiert.");
    EXPECT_EQ(activity[3], L" ");
    // A successful import writes nothing to the log; only the service start is there.
    const auto log = logMessages();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], activity[0]);
    EXPECT_TRUE(controls.timer);
    EXPECT_EQ(feedback.soundsPlayed, 0);
}

TEST_F(Cycle, UnknownPatientRaisesAlertAndGoesToFailureFolderWithoutHandoff) {
    const std::wstring path = drop(L"999-Befund.pdf");
    startService();

    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(Exists(failureFile(L"999-Befund.pdf")));
    EXPECT_TRUE(archiveIndex().empty());
    EXPECT_FALSE(Exists(program + L"KelvoAnfragenUebergabeExtDok.xml"));
    const std::vector<std::wstring> expected = {L"alert:window+sound", L"activity:" + NoPatientLine(path),
                                                L"activity: "};
    const std::vector<std::wstring> tail(feedback.calls.end() - 3, feedback.calls.end());
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(logMessages().back(), NoPatientLine(path));
}

struct SizeCase {
    long long size;
    bool tooLarge;
};

class SizeLimit : public ImportFixture, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeLimit, FromFiftyMillionTwoHundredThousandBytesOn) {
    const std::wstring path = watchFile(L"12345-Gross.pdf");
    MakeFileOfSize(path, GetParam().size);
    EXPECT_EQ(FileSize(path), GetParam().size);
    startService();

    EXPECT_FALSE(Exists(path));
    if (GetParam().tooLarge) {
        EXPECT_TRUE(Exists(failureFile(L"12345-Gross.pdf")));
        EXPECT_TRUE(archiveIndex().empty());
        EXPECT_EQ(logMessages().back(), TooLargeLine(path));
        EXPECT_EQ(feedback.soundsPlayed, 1);
    } else {
        EXPECT_TRUE(Exists(successFile(L"12345-Gross.pdf")));
        EXPECT_EQ(archiveIndex().size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Boundary, SizeLimit,
                         // Sizes from 2 GiB and from 4 GiB on no longer fit 32 bits (signed or not).
                         ::testing::Values(SizeCase{51199999, false}, SizeCase{51200000, true},
                                           SizeCase{0x7FFFFFFFLL, true}, SizeCase{0x80000000LL, true},
                                           SizeCase{0xFFFFFFFFLL, true}, SizeCase{0x100000000LL, true},
                                           SizeCase{0x100000001LL, true}),
                         CaseIndexName());

TEST(FileSizeTest, UnreadableSizeIsMinusOneAndPassesTheLimit) {
    EXPECT_EQ(FileSize(L"C:\\gibt-es-nicht\\datei.pdf"), -1);
    EXPECT_FALSE(IsTooLarge(-1));
    EXPECT_FALSE(IsTooLarge(51199999));
    EXPECT_TRUE(IsTooLarge(51200000));
}

// Every failure the cycle reports asks for the operator's attention once (the
// window marks its tray icon); an imported document and the service's own
// start and stop ask for none.
struct NoteCase {
    const wchar_t* name;
    long long size;          // the document's size; 0: a few bytes
    const char* simulation;  // a switch of the stand-in archive, or null
    int notes;
};

class FailureNote : public ImportFixture, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(FailureNote, EveryReportedFailureAsksForAttentionOnce) {
    const NoteCase& c = GetParam();
    if (c.simulation) setSimulation({c.simulation});
    if (c.size)
        MakeFileOfSize(watchFile(c.name), c.size);
    else
        drop(c.name);
    startService();
    tick();
    EXPECT_EQ(feedback.failuresNoted, c.notes);
    service->startOrStop();
    EXPECT_EQ(feedback.failuresNoted, c.notes);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, FailureNote,
                         ::testing::Values(NoteCase{L"12345-Befund.pdf", 0, nullptr, 0},
                                           NoteCase{L"999-Befund.pdf", 0, nullptr, 1},
                                           NoteCase{L"Scan0001.pdf", 0, nullptr, 1},
                                           NoteCase{L"12345-Gross.pdf", 51200000, nullptr, 1},
                                           NoteCase{L"12345-Befund.pdf", 0, "Fehler_12345=7", 1}),
                         CaseIndexName());

TEST_F(Cycle, ArchiveRefusalIsReportedByHandoffAndCycleWithoutSound) {
    setSimulation({"Fehler_12345=7"});
    const std::wstring path = drop(L"12345-Befund.pdf");
    startService();

    EXPECT_TRUE(Exists(failureFile(L"12345-Befund.pdf")));
    EXPECT_TRUE(archiveIndex().empty());
    const auto activity = feedback.activity();
    const std::vector<std::wstring> expected = {
        L"Datei " + path + L" wurde nicht importiert.", L"EDA Fehler Nummer 7", L" ",
        L"Datei " + path + L" kann nicht importiert werden.EDA Fehler Nummer:7", L" "};
    EXPECT_EQ(std::vector<std::wstring>(activity.end() - 5, activity.end()), expected);
    const std::vector<std::wstring> expectedLog = {
        L"Datei " + path + L" wurde nicht importiert.", L"EDA Fehler Nummer 7",
        L"Datei " + path + L" kann nicht importiert werden.EDA Fehler Nummer:7"};
    const auto log = logMessages();
    EXPECT_EQ(std::vector<std::wstring>(log.end() - 3, log.end()), expectedLog);
    EXPECT_EQ(feedback.windowsBroughtBack, 1);
    EXPECT_EQ(feedback.alerts(), std::vector<std::wstring>{L"window+silent"});
    EXPECT_EQ(feedback.soundsPlayed, 0);
}

TEST_F(Cycle, ArchiveRefusalWithSoundMissingShowsSoundErrorInsteadOfHandoffLines) {
    setSimulation({"Fehler_12345=7"});
    feedback.soundMissing = true;
    const std::wstring path = drop(L"12345-Befund.pdf");
    startService();

    EXPECT_EQ(feedback.messages(), std::vector<std::wstring>{L"Die angegebene Datei wurde nicht gefunden."});
    EXPECT_EQ(CountContaining(feedback.activity(), L"wurde nicht importiert."), 0);
    EXPECT_EQ(feedback.activity().back(), L" ");
    EXPECT_EQ(logMessages().back(), L"Datei " + path + L" kann nicht importiert werden.EDA Fehler Nummer:7");
    EXPECT_TRUE(Exists(failureFile(L"12345-Befund.pdf")));
}

TEST_F(Cycle, EmptyWatchFolderDoesNothing) {
    service->startOrStop();
    const size_t callsAfterStart = feedback.calls.size();
    const size_t timerCalls = controls.timerHistory.size();
    const auto logBefore = ReadBytes(logPath());
    tick();
    EXPECT_EQ(feedback.calls.size(), callsAfterStart);
    EXPECT_EQ(controls.timerHistory.size(), timerCalls);
    EXPECT_TRUE(controls.timer);
    EXPECT_EQ(ReadBytes(logPath()), logBefore);
    EXPECT_EQ(ListNames(watch), L"erfolgreich importiert|fehlerhafte Dateien");
}

TEST_F(Cycle, FailureFolderKeepsAnEarlierDocumentOfTheSameName) {
    WriteBytes(failureFile(L"Befund.pdf"), "alt");
    WriteBytes(failureFile(L"Befund (2).pdf"), "auch alt");
    drop(L"Befund.pdf", "neu");
    startService();
    EXPECT_EQ(ReadBytes(failureFile(L"Befund.pdf")), "alt");
    EXPECT_EQ(ReadBytes(failureFile(L"Befund (2).pdf")), "auch alt");
    EXPECT_EQ(ReadBytes(failureFile(L"Befund (3).pdf")), "neu");
    EXPECT_FALSE(Exists(watchFile(L"Befund.pdf")));
}

TEST_F(Cycle, SuccessFolderReplacesADocumentOfTheSameName) {
    WriteBytes(successFile(L"12345-Befund.pdf"), "alt");
    drop(L"12345-Befund.pdf", "neu");
    startService();
    EXPECT_EQ(ReadBytes(successFile(L"12345-Befund.pdf")), "neu");
    EXPECT_EQ(ListNames(watch + L"\\erfolgreich importiert"), L"12345-Befund.pdf");
}

TEST_F(Cycle, HiddenSystemFileIsTakenLikeADocument) {
    const std::wstring path = drop(L"desktop.ini", "[.ShellClassInfo]");
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    startService();
    EXPECT_TRUE(Exists(failureFile(L"desktop.ini")));
    EXPECT_EQ(logMessages().back(), NoPatientLine(path));
}

TEST_F(Cycle, ReadOnlyDocumentLeavesTheWatchFolder) {
    const std::wstring path = drop(L"12345-Befund.pdf");
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    startService();
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(Exists(successFile(L"12345-Befund.pdf")));
    tick();
    EXPECT_EQ(archiveIndex().size(), 1u);
}

TEST_F(Cycle, DocumentStillBeingWrittenWaitsForALaterTickWithoutAlert) {
    const std::wstring path = watchFile(L"12345-Scan.pdf");
    {
        ScopedFile scanner(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(scanner.valid());
        DWORD written = 0;
        ::WriteFile(scanner.get(), "halb", 4, &written, nullptr);
        startService();
        tick();
        EXPECT_TRUE(Exists(path));
        EXPECT_TRUE(archiveIndex().empty());
        EXPECT_EQ(feedback.windowsBroughtBack, 0);
        EXPECT_EQ(feedback.soundsPlayed, 0);
        ::WriteFile(scanner.get(), " fertig", 7, &written, nullptr);
    }
    tick();
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(ReadBytes(successFile(L"12345-Scan.pdf")), "halb fertig");
    EXPECT_EQ(archiveIndex().size(), 1u);
}

TEST_F(Cycle, AcceptedDocumentThatCannotLeaveIsNeverHandedOverAgain) {
    // The success folder disappears between listing and move (removed by hand, say).
    BlockFolder(SuccessFolder(watch));
    const std::wstring path = drop(L"12345-Befund.pdf", "Inhalt");
    startService();
    tick();
    tick();

    EXPECT_TRUE(Exists(path));
    EXPECT_EQ(archiveIndex().size(), 1u);
    const std::wstring moveFailure = L"Datei " + path + L" konnte nicht in den Ordner";
    EXPECT_EQ(CountContaining(feedback.activity(), moveFailure), 1);
    EXPECT_EQ(CountContaining(logMessages(), moveFailure), 1);
    EXPECT_EQ(CountContaining(feedback.activity(), L"wurde importiert."), 1);

    UnblockFolder(SuccessFolder(watch));
    tick();
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(ReadBytes(successFile(L"12345-Befund.pdf")), "Inhalt");
    EXPECT_EQ(archiveIndex().size(), 1u);
}

// --- the journal: accepted documents not yet moved, across a restart ----------

// The journal file's records, as the next run would read them.
std::vector<DocumentRecord> JournalOnDisk(const std::wstring& file) {
    HandoffJournal journal(file);
    journal.load();
    return journal.entries();
}

TEST_F(Cycle, AcceptedDocumentIsInTheJournalUntilItHasLeft) {
    BlockFolder(SuccessFolder(watch));
    const std::wstring path = drop(L"12345-Befund.pdf", "Inhalt");
    EXPECT_FALSE(Exists(journalPath()));
    startService();
    const std::vector<DocumentRecord> entries = JournalOnDisk(journalPath());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].state, HandoffState::Accepted);
    EXPECT_EQ(entries[0].stamp.path, path);
    EXPECT_EQ(entries[0].stamp.size, 6);

    UnblockFolder(SuccessFolder(watch));
    tick();
    EXPECT_TRUE(Exists(successFile(L"12345-Befund.pdf")));
    EXPECT_FALSE(Exists(journalPath()));
}

TEST_F(Cycle, AcceptedDocumentThatCannotLeaveIsJournaledOnceNotAtEveryRetry) {
    BlockFolder(SuccessFolder(watch));
    drop(L"12345-Befund.pdf", "Inhalt");
    startService();
    ASSERT_TRUE(Exists(journalPath()));
    // From now on the journal could not be written (a folder where its next
    // version is made): a retry that wrote it again would report that.
    MakeDir(journalPath() + L".neu");
    tick();
    tick();
    EXPECT_EQ(CountContaining(feedback.activity(), L"Das Journal \"" + journalPath() + L"\" kann nicht"), 0);
    EXPECT_EQ(archiveIndex().size(), 1u);
}

TEST_F(Cycle, AfterARestartAJournaledDocumentIsOnlyMoved) {
    BlockFolder(SuccessFolder(watch));
    const std::wstring path = drop(L"12345-Befund.pdf", "Inhalt");
    drop(L"777-Brief.pdf", "anderes");
    startService();
    ASSERT_EQ(archiveIndex().size(), 2u);

    UnblockFolder(SuccessFolder(watch));
    restart();
    startService();
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(ReadBytes(successFile(L"12345-Befund.pdf")), "Inhalt");
    EXPECT_EQ(ReadBytes(successFile(L"777-Brief.pdf")), "anderes");
    EXPECT_EQ(archiveIndex().size(), 2u);  // each document once
    EXPECT_FALSE(Exists(journalPath()));
}

TEST_F(Cycle, WithoutAFailureFolderNothingIsLookedUpOrHandedOver) {
    // The claims live in the failure folder: where it cannot be made, no
    // document can be kept to this workstation, so none is worked on at all.
    BlockFolder(FailureFolder(watch));
    const std::wstring path = drop(L"12345-Befund.pdf", "Inhalt");
    drop(L"999-Brief.pdf", "unbekannt");
    startService();
    tick();
    EXPECT_TRUE(Exists(path));
    EXPECT_TRUE(Exists(watchFile(L"999-Brief.pdf")));
    EXPECT_TRUE(archiveIndex().empty());
    EXPECT_FALSE(Exists(journalPath()));
    EXPECT_EQ(feedback.soundsPlayed, 0);
    const std::wstring report = L"Der Ordner " + FailureFolder(watch) + L" fehlt und kann nicht angelegt werden";
    EXPECT_EQ(CountContaining(feedback.activity(), report), 1);
    EXPECT_EQ(CountContaining(logMessages(), report), 1);

    UnblockFolder(FailureFolder(watch));
    tick();
    EXPECT_EQ(ReadBytes(successFile(L"12345-Befund.pdf")), "Inhalt");
    EXPECT_TRUE(Exists(failureFile(L"999-Brief.pdf")));
    EXPECT_EQ(archiveIndex().size(), 1u);
}

TEST_F(Cycle, AfterARestartAChangedDocumentOfTheSameNameIsANewDocument) {
    BlockFolder(SuccessFolder(watch));
    drop(L"12345-Befund.pdf", "erste Fassung");
    startService();
    ASSERT_EQ(archiveIndex().size(), 1u);

    UnblockFolder(SuccessFolder(watch));
    restart();
    drop(L"12345-Befund.pdf", "zweite, l\xc3\xa4ngere Fassung");
    startService();
    EXPECT_EQ(archiveIndex().size(), 2u);
    EXPECT_EQ(ReadBytes(successFile(L"12345-Befund.pdf")), "zweite, l\xc3\xa4ngere Fassung");
    EXPECT_FALSE(Exists(journalPath()));
}

TEST_F(Cycle, DamagedOrForeignJournalBlocksNothing) {
    const std::wstring path = drop(L"12345-Befund.pdf", "Inhalt");
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    const uint64_t time = FileTimeValue(data.ftLastWriteTime);
    // Garbage, a foreign entry, and an entry for this path with another size
    // (an earlier document of the same name).
    WriteBytes(journalPath(), "\x89PNG\r\n\x1a\n[x]\r\n7\t" + std::to_string(time) + "\t" + ToUtf8(path) +
                                  "\r\n3\t4\tD:\\fremd\\777-A.pdf\r\n");
    restart();
    startService();
    EXPECT_EQ(ReadBytes(successFile(L"12345-Befund.pdf")), "Inhalt");
    EXPECT_EQ(archiveIndex().size(), 1u);
    EXPECT_TRUE(feedback.messages().empty());
}

TEST_F(Cycle, TheHandoffIsRecordedInTheClaimNotInTheJournal) {
    // A journal that cannot be written does not matter to a document that
    // leaves: its road is recorded in its claim only.
    MakeDir(journalPath());  // a folder in its place
    restart();
    drop(L"12345-Befund.pdf", "Inhalt");
    startService();
    EXPECT_EQ(ReadBytes(successFile(L"12345-Befund.pdf")), "Inhalt");
    EXPECT_EQ(CountContaining(feedback.activity(), L"Das Journal \"" + journalPath() + L"\" kann nicht"), 0);
}

TEST_F(Cycle, UnwritableJournalIsReportedOnceAndTheServiceGoesOn) {
    MakeDir(journalPath());  // a folder in its place
    restart();
    BlockFolder(SuccessFolder(watch));
    const std::wstring path = drop(L"12345-Befund.pdf", "Inhalt");
    drop(L"777-Brief.pdf");
    startService();
    tick();
    // Remembered while the program runs all the same: never handed over twice.
    EXPECT_EQ(archiveIndex().size(), 2u);
    const std::wstring report = L"Das Journal \"" + journalPath() + L"\" kann nicht geschrieben werden: ";
    EXPECT_EQ(CountContaining(feedback.activity(), report), 1);
    EXPECT_EQ(CountContaining(logMessages(), report), 1);

    UnblockFolder(SuccessFolder(watch));
    drop(L"12345-Zweites.pdf");
    tick();
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(Exists(successFile(L"12345-Zweites.pdf")));
    EXPECT_EQ(archiveIndex().size(), 3u);
    EXPECT_EQ(CountContaining(feedback.activity(), report), 1);
}

TEST_F(Cycle, ChangedDocumentOfTheSameNameIsANewDocument) {
    BlockFolder(SuccessFolder(watch));
    const std::wstring path = drop(L"12345-Befund.pdf", "erste Fassung");
    startService();
    ASSERT_EQ(archiveIndex().size(), 1u);
    drop(L"12345-Befund.pdf", "zweite, längere Fassung");
    tick();
    EXPECT_EQ(archiveIndex().size(), 2u);
    EXPECT_TRUE(Exists(path));
}

TEST_F(Cycle, FailedDocumentThatCannotLeaveIsReportedOnce) {
    const std::wstring path = drop(L"999-Befund.pdf");
    // Held open by another program that lets it be read but not moved.
    const ScopedFile held(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    startService();
    tick();
    tick();
    EXPECT_TRUE(Exists(path));
    EXPECT_EQ(CountContaining(logMessages(), NoPatientLine(path)), 1);
    EXPECT_EQ(CountContaining(logMessages(), L"konnte nicht in den Ordner"), 1);
    EXPECT_EQ(feedback.soundsPlayed, 1);
    // Both reports, the document's and its move's, and no more on later ticks.
    EXPECT_EQ(feedback.failuresNoted, 2);
}

TEST_F(Cycle, FolderEntryIsNeverMoved) {
    // A subfolder with a further attribute is listed like a file, as the listing
    // rule says, but only documents move.
    MakeDir(watch + L"\\Unterordner");
    WriteBytes(watch + L"\\Unterordner\\inhalt.txt", "x");
    ASSERT_TRUE(
        ::SetFileAttributesW((watch + L"\\Unterordner").c_str(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
    startService();
    WriteBytes(watch + L"\\Unterordner\\noch eine.txt", "y");  // its contents change
    tick();
    EXPECT_TRUE(Exists(watch + L"\\Unterordner\\inhalt.txt"));
    EXPECT_FALSE(Exists(failureFile(L"Unterordner")));
    // Reported once, not at every tick.
    tick();
    EXPECT_EQ(CountContaining(feedback.activity(), L"ist ein Ordner und kein Dokument"), 1);
    EXPECT_EQ(feedback.soundsPlayed, 1);
}

// Wine keeps no read-only flag set on a folder through SetFileAttributesW; it
// shows a folder as read-only when the folder's Unix permissions deny writing.
// Sets those (with chmod, started as Wine starts native programs) and waits
// until the attribute shows; false when that is not possible here.
bool SetReadOnlyAsWineShowsIt(const std::wstring& folder, bool readOnly) {
    return RunUnixProgram(L"/bin/chmod", {folder}, {readOnly ? L"a-w" : L"u+w"}, [&] {
        return ((::GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_READONLY) != 0) == readOnly;
    });
}

// A folder whose name begins with a known patient number, listed for a further
// attribute: it reaches neither the lookup nor the archive.
struct FolderEntryCase {
    DWORD attribute;
};

class FolderEntry : public ImportFixture, public ::testing::WithParamInterface<FolderEntryCase> {
protected:
    void TearDown() override {
        if (readOnlyByPermissions_) SetReadOnlyAsWineShowsIt(folder(), false);
        ImportFixture::TearDown();
    }
    std::wstring folder() const { return watch + L"\\12345-Befunde"; }
    bool readOnlyByPermissions_ = false;
};

TEST_P(FolderEntry, IsAFailedEntryWithoutLookupOrHandoff) {
    const std::wstring folder = this->folder();
    MakeDir(folder);
    WriteBytes(folder + L"\\12345-Befund.pdf", "x");
    const DWORD attributes = FILE_ATTRIBUTE_DIRECTORY | GetParam().attribute;
    ASSERT_TRUE(::SetFileAttributesW(folder.c_str(), attributes));
    if (::GetFileAttributesW(folder.c_str()) != attributes && GetParam().attribute == FILE_ATTRIBUTE_READONLY)
        readOnlyByPermissions_ = SetReadOnlyAsWineShowsIt(folder, true);
    // The precondition: the folder carries the further attribute, so the listing lets it through.
    if (::GetFileAttributesW(folder.c_str()) != attributes)
        GTEST_SKIP() << "the file system keeps no such attribute on a folder";
    startService();
    tick();

    EXPECT_TRUE(archiveIndex().empty());
    EXPECT_FALSE(Exists(program + L"KelvoAnfragenUebergabeExtDok.xml"));        // no handoff
    EXPECT_FALSE(Exists(program + L"Temp\\KelvoAnfragenErgebnisPatient.XML"));  // no lookup
    EXPECT_TRUE(Exists(folder + L"\\12345-Befund.pdf"));
    EXPECT_EQ(CountContaining(feedback.activity(), L"wurde importiert."), 0);
    // A failed entry: one alert, one report, not repeated at later ticks.
    const std::wstring report = L"Der Eintrag " + folder +
                                L" ist ein Ordner und kein Dokument: Er wird nicht importiert und bleibt im "
                                L"Überwachungsverzeichnis.";
    tick();
    EXPECT_EQ(CountContaining(feedback.activity(), report), 1);
    EXPECT_EQ(CountContaining(logMessages(), report), 1);
    EXPECT_EQ(feedback.soundsPlayed, 1);
    EXPECT_FALSE(Exists(journalPath()));
}

INSTANTIATE_TEST_SUITE_P(Attributes, FolderEntry,
                         ::testing::Values(FolderEntryCase{FILE_ATTRIBUTE_HIDDEN},
                                           FolderEntryCase{FILE_ATTRIBUTE_SYSTEM},
                                           FolderEntryCase{FILE_ATTRIBUTE_READONLY}),
                         CaseIndexName());

// A link in the watch folder (to a folder here; Wine shows a link to a file as
// the file itself) is no document: it reaches neither the lookup nor the
// archive, nothing it points to is touched, and it stays where it is.
TEST_F(Cycle, LinkIsNeverHandedOverNorMoved) {
    TempDir elsewhere;
    WriteBytes(elsewhere / L"12345-Befund.pdf", "fremd");
    const std::wstring link = watch + L"\\12345-Befunde";
    if (!MakeSymbolicLink(elsewhere.path(), link)) GTEST_SKIP() << "no symbolic link can be made here";
    ASSERT_TRUE(::GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) << "a link shows as one";
    startService();
    tick();
    tick();
    EXPECT_TRUE(archiveIndex().empty());
    EXPECT_FALSE(Exists(program + L"KelvoAnfragenUebergabeExtDok.xml"));        // no handoff
    EXPECT_FALSE(Exists(program + L"Temp\\KelvoAnfragenErgebnisPatient.XML"));  // no lookup
    EXPECT_EQ(ReadBytes(elsewhere / L"12345-Befund.pdf"), "fremd");
    EXPECT_TRUE(::GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
    const std::wstring report = L"Der Eintrag " + link + L" ist eine Verknüpfung";
    EXPECT_EQ(CountContaining(feedback.activity(), report), 1);
    EXPECT_EQ(CountContaining(logMessages(), report), 1);
    EXPECT_EQ(feedback.soundsPlayed, 1);
}

// A record whose document has left (the program was killed between the move
// and the record's removal) is dropped before the next pass: a document of the
// same name, size and time filed again later (copied back from the success
// folder, say) is a new document and goes to the archive.
TEST_F(Cycle, RecordOfADocumentThatHasLeftIsNoRecordOfOneFiledAgain) {
    TempDir outside;
    WriteBytes(outside / L"12345-Befund.pdf", "Inhalt");
    FileFacts facts;
    ASSERT_TRUE(ReadFileFacts(outside / L"12345-Befund.pdf", facts));
    LeaveClaimRecord(
        watch, L"12345-Befund.pdf",
        Recorded(HandoffState::Accepted, DocumentStamp{watchFile(L"12345-Befund.pdf"), facts.size, facts.lastWrite}));
    startService();  // a pass over an empty watch folder

    ASSERT_TRUE(::MoveFileW((outside / L"12345-Befund.pdf").c_str(), watchFile(L"12345-Befund.pdf").c_str()));
    tick();
    EXPECT_EQ(ReadBytes(successFile(L"12345-Befund.pdf")), "Inhalt");
    EXPECT_EQ(archiveIndex().size(), 1u);
    EXPECT_EQ(CountContaining(logMessages(), L"war bereits vom Archiv übernommen"), 0);
}

// At start-up the records of documents that have left are dropped, all with
// one write; those of documents still there, and of documents in a folder that
// cannot be reached now, stay.
TEST_F(Cycle, AtTheFirstPassTheRecordsOfDocumentsThatHaveLeftAreDropped) {
    const std::wstring waiting = drop(L"12345-Wartet.pdf", "wartet");
    std::vector<DocumentRecord> records;
    for (int i = 0; i < 500; ++i)
        records.push_back(Recorded(HandoffState::Accepted,
                                   DocumentStamp{watchFile(L"12345-Weg " + std::to_wstring(i) + L".pdf"), 7, {}}));
    records.push_back(Recorded(HandoffState::Handoff, StampOf(waiting)));
    records.push_back(Recorded(HandoffState::Accepted, DocumentStamp{root / L"Fort\\12345-Fern.pdf", 3, {}}));
    records.push_back(Recorded(HandoffState::Handoff, DocumentStamp{watchFile(L"12345-Auch weg.pdf"), 4, {}}));
    WriteBytes(journalPath(), FormatJournal(records));

    // The records count for the watch folder in effect, taken up by the first
    // pass: those of departed documents go, the one of another folder stays.
    restart();
    startService();
    const std::vector<DocumentRecord> kept = JournalOnDisk(journalPath());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].stamp.path, root / L"Fort\\12345-Fern.pdf");
    // The record of the waiting document still counted: the handoff cut short is not repeated.
    EXPECT_TRUE(Exists(failureFile(L"12345-Wartet.pdf")));
    EXPECT_TRUE(archiveIndex().empty());
}

// However large or damaged the journal, the program starts: what lies beyond
// what it reads is reported once and ignored; what it reads still counts.
TEST_F(Cycle, HugeJournalStopsNothing) {
    const std::wstring path = drop(L"12345-Befund.pdf", "Inhalt");
    FileFacts facts;
    ASSERT_TRUE(ReadFileFacts(path, facts));
    std::string text = FormatRecordLine(Recorded(HandoffState::Handoff, StampOf(path))) + "\r\n";
    text += std::string(6 * 1024 * 1024, 'x');  // one endless damaged line
    text += "\r\n" + std::to_string(facts.size) + "\t1\t" + ToUtf8(watchFile(L"12345-Jenseits.pdf")) + "\r\n";
    WriteBytes(journalPath(), text);
    restart();
    drop(L"12345-Brief.pdf", "Brief");
    startService();
    EXPECT_EQ(ReadBytes(successFile(L"12345-Brief.pdf")), "Brief");
    EXPECT_TRUE(Exists(failureFile(L"12345-Befund.pdf")));  // the record it could read counts
    EXPECT_EQ(archiveIndex().size(), 1u);
    const std::wstring report = L"Das Journal \"" + journalPath() + L"\" ist länger als 4 MB";
    tick();
    EXPECT_EQ(CountContaining(feedback.activity(), report), 1);
    EXPECT_EQ(CountContaining(logMessages(), report), 1);
}

TEST_F(Cycle, SortingFoldersWithFurtherAttributesAreNeverDocuments) {
    for (const wchar_t* name : {L"erfolgreich importiert", L"fehlerhafte Dateien"})
        ASSERT_TRUE(
            ::SetFileAttributesW((watch + L"\\" + name).c_str(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
    drop(L"12345-A.pdf");
    startService();
    tick();
    EXPECT_TRUE(Exists(successFile(L"12345-A.pdf")));
    EXPECT_EQ(feedback.soundsPlayed, 0);
    EXPECT_EQ(feedback.activity().size(), 4u);  // start line, import line, two space lines
    EXPECT_TRUE(controls.timer);
}

TEST_F(Cycle, LockedLogLeavesTheFailedDocumentInPlaceAndTheAlertRepeats) {
    const std::wstring path = drop(L"999-Befund.pdf");
    service->startOrStop();
    {
        ScopedFile lock(
            ::CreateFileW(logPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(lock.valid());
        tick();
        tick();
        EXPECT_TRUE(Exists(path));
        EXPECT_EQ(feedback.soundsPlayed, 2);
        EXPECT_TRUE(controls.timer);
    }
    tick();
    EXPECT_TRUE(Exists(failureFile(L"999-Befund.pdf")));
}

// The operator is not bothered; support finds the reason in the debug output.
TEST_F(Cycle, UnreadableResultDocumentLeavesTheFileForALaterTick) {
    answerLookupsWith("kein XML");
    const std::wstring path = drop(L"12345-Befund.pdf");
    {
        DebugOutputCapture trace;
        startService();
        for (int i = 0; i < 500 && trace.text().empty(); ++i) ::Sleep(10);
        EXPECT_NE(trace.text().find("KELVOimport: Datei " + ToAnsi(path) +
                                    " bleibt im \xdc"
                                    "berwachungsverzeichnis: "),
                  std::string::npos)
            << trace.text();
    }
    EXPECT_TRUE(Exists(path));
    EXPECT_EQ(feedback.soundsPlayed, 0);
    EXPECT_TRUE(feedback.messages().empty());
    EXPECT_TRUE(controls.timer);
    setSimulation({});
    tick();
    EXPECT_TRUE(Exists(successFile(L"12345-Befund.pdf")));
}

TEST_F(Cycle, FullWidthDigitsMatchNoPatient) {
    const std::wstring path = drop(L"\uff11\uff12\uff13\uff14\uff15-Befund.pdf");
    startService();
    EXPECT_TRUE(Exists(failureFile(L"\uff11\uff12\uff13\uff14\uff15-Befund.pdf")));
    EXPECT_TRUE(archiveIndex().empty());
    EXPECT_EQ(feedback.activity().at(2), NoPatientLine(path));
}

TEST_F(Cycle, EveryFileOfABatchIsTakenInOnePass) {
    drop(L"12345-A.pdf");
    drop(L"777-B.pdf");
    drop(L"999-C.pdf");
    drop(L"ohne Nummer.pdf");
    startService();
    EXPECT_EQ(ListNames(watch + L"\\erfolgreich importiert"), L"12345-A.pdf|777-B.pdf");
    EXPECT_EQ(ListFileNames(watch + L"\\fehlerhafte Dateien"), L"999-C.pdf|ohne Nummer.pdf");
    EXPECT_EQ(archiveIndex().size(), 2u);
    // Off for the pass, on again after each entry.
    const std::vector<bool> expected = {true, false, true, true, true, true};
    EXPECT_EQ(controls.timerHistory, expected);
    EXPECT_TRUE(service->listedNames().empty());
}

TEST_F(Cycle, StoppingDuringAPassLeavesTheTimerOff) {
    setSimulation({"Fehler_12345=7"});
    feedback.soundMissing = true;  // the handoff's failure then opens a message box
    drop(L"12345-A.pdf");
    drop(L"12345-B.pdf");
    feedback.onAsk = [this] {
        if (service->running()) service->startOrStop();
    };
    startService();
    EXPECT_FALSE(service->running());
    EXPECT_FALSE(controls.timer);
    EXPECT_EQ(controls.shownState, 0);
    // The document at hand is finished, the pass ends there: the other waits.
    const std::wstring failed = ListFileNames(watch + L"\\fehlerhafte Dateien");
    ASSERT_TRUE(failed == L"12345-A.pdf" || failed == L"12345-B.pdf") << ToUtf8(failed);
    EXPECT_TRUE(Exists(watchFile(failed == L"12345-A.pdf" ? L"12345-B.pdf" : L"12345-A.pdf")));
}

TEST_F(Cycle, ReasonOfAFailedDocumentIsKeptBeforeItMoves) {
    // A handoff cut short: should the program end right after the move, the
    // failure folder must still say that the archive may hold the document.
    const std::wstring path = drop(L"12345-Befund.pdf", "Inhalt");
    LeaveClaimRecord(watch, L"12345-Befund.pdf", Recorded(HandoffState::Handoff, StampOf(path)));
    const std::wstring reason = JoinPath(ReasonsFolder(watch), DocumentKey(L"12345-Befund.pdf") + kReasonSuffix);
    {
        // Held by another program that lets it be read but not moved: the
        // program stops right before the move, as it were.
        const ScopedFile held(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held);
        startService();
        ASSERT_TRUE(Exists(path));
        EXPECT_TRUE(Exists(reason));
    }
    tick();
    EXPECT_TRUE(Exists(failureFile(L"12345-Befund.pdf")));
    const std::vector<FailedDocument> failed = ListFailedDocuments(watch);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].reason, FailureReason::HandoffCutShort);
    EXPECT_TRUE(archiveIndex().empty());
}

TEST_F(Cycle, JournalRecordsOfOtherFoldersAreNeitherLookedAtNorChanged) {
    // Records an older version left for another watch folder, one of them on a
    // server: looking for them would keep the window waiting on the network.
    const std::string foreign =
        "6\t1\t\\\\anderer-server\\praxis\\12345-X.pdf\r\n"
        "handoff\t6\t1\tQ:\\fremd\\777-A.pdf\r\n";
    WriteBytes(journalPath(), foreign);
    restart();
    drop(L"12345-Befund.pdf", "Inhalt");
    startService();
    tick();
    EXPECT_EQ(ReadBytes(successFile(L"12345-Befund.pdf")), "Inhalt");
    EXPECT_EQ(ReadBytes(journalPath()), foreign);
    const std::wstring report = L"Das Journal " + journalPath() + L" enthält Einträge für Dateien außerhalb";
    EXPECT_EQ(CountContaining(feedback.activity(), report), 1);
    EXPECT_EQ(CountContaining(logMessages(), report), 1);
}

// A message box of the road waits for the operator for as long as it takes (in
// a disconnected session, for ever): it comes only once the document's claim
// and the program folder's exchange are given up, and nothing says that a
// document was handed over that never was.
struct BoxCase {
    const char* name;
    bool soundMissing;       // an archive refusal then shows the sound's error in a box
    bool handoffUnwritable;  // the handoff document cannot be written: the library is never asked
};

class OperatorBox : public ImportFixture, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(OperatorBox, ComesOnlyOnceTheClaimAndTheExchangeAreGivenUp) {
    setSimulation({"Fehler_12345=7"});
    feedback.soundMissing = GetParam().soundMissing;
    if (GetParam().handoffUnwritable) MakeDir(program + L"KelvoAnfragenUebergabeExtDok.xml");
    drop(L"12345-A.pdf");
    int boxes = 0;
    feedback.onAsk = [&] {
        ++boxes;
        EXPECT_FALSE(service->documentOnRoad());
        DocumentRecord left;
        EXPECT_FALSE(FindRecord(watch, L"12345-A.pdf", left)) << "a record in force: " << static_cast<int>(left.state);
        const DocumentClaim claim(watch, L"12345-A.pdf");
        EXPECT_EQ(claim.state(), DocumentClaim::State::Ours);
        ArchiveExchange elsewhere(program, ResultFolderOf(program), 100);
        ExchangeTurn turn;
        EXPECT_EQ(elsewhere.takeTurn(turn), static_cast<DWORD>(ERROR_SUCCESS));
    };
    startService();
    feedback.onAsk = nullptr;
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(Exists(failureFile(L"12345-A.pdf")));
    EXPECT_EQ(CountContaining(logMessages(), L"kann nicht importiert werden.EDA Fehler Nummer:"), 1);
}

INSTANTIATE_TEST_SUITE_P(Boxes, OperatorBox,
                         ::testing::Values(BoxCase{"SoundMissing", true, false},
                                           BoxCase{"HandoffDocumentUnwritable", false, true}),
                         [](const ::testing::TestParamInfo<BoxCase>& row) { return std::string(row.param.name); });

TEST_F(Cycle, TickDuringAPassDoesNothing) {
    setSimulation({"Fehler_12345=7"});
    feedback.soundMissing = true;
    drop(L"12345-A.pdf");
    drop(L"12345-B.pdf");
    int nested = 0;
    feedback.onAsk = [&] {
        ++nested;
        EXPECT_TRUE(service->passRunning());
        service->runPass();  // a timer tick dispatched by the message box
    };
    startService();
    EXPECT_EQ(nested, 2);
    EXPECT_EQ(feedback.messages().size(), 2u);
    EXPECT_EQ(CountContaining(logMessages(), L"EDA Fehler Nummer:7"), 2);
}

TEST_F(Cycle, PassWorksOnTheWatchFolderItStartedWith) {
    TempDir other;
    setSimulation({"Fehler_12345=7"});
    feedback.soundMissing = true;
    drop(L"12345-A.pdf");
    drop(L"12345-B.pdf");
    feedback.onAsk = [&] { service->setWatchFolder(other.path()); };
    startService();
    EXPECT_EQ(ListFileNames(watch + L"\\fehlerhafte Dateien"), L"12345-A.pdf|12345-B.pdf");
    EXPECT_EQ(service->watchFolder(), other.path());
}

// --- the start/stop command ---------------------------------------------------

using StartStop = ImportFixture;

TEST_F(StartStop, StartAndStopWriteTheirLinesAndSwitchTheService) {
    service->startOrStop();
    EXPECT_TRUE(service->running());
    EXPECT_TRUE(controls.timer);
    EXPECT_EQ(controls.shownState, 1);
    service->startOrStop();
    EXPECT_FALSE(service->running());
    EXPECT_FALSE(controls.timer);
    EXPECT_EQ(controls.shownState, 0);

    const auto activity = feedback.activity();
    ASSERT_EQ(activity.size(), 4u);
    const std::wregex started(
        LR"(Der Dienst der KELVO Import App wurde gestartet am \d\d?\.\d\d?\.\d{4} um \d\d:\d\d Uhr\.)");
    const std::wregex stopped(
        LR"(Der Dienst der KELVO Import App wurde gestoppt am \d\d?\.\d\d?\.\d{4} um \d\d:\d\d Uhr\.)");
    EXPECT_TRUE(std::regex_match(activity[0], started)) << ToUtf8(activity[0]);
    EXPECT_EQ(activity[1], L" ");
    EXPECT_TRUE(std::regex_match(activity[2], stopped)) << ToUtf8(activity[2]);
    EXPECT_EQ(activity[3], L" ");
    EXPECT_EQ(logMessages(), (std::vector<std::wstring>{activity[0], activity[2]}));
}

struct MissingFolderCase {
    const wchar_t* folder;
};

class StartRefused : public ImportFixture, public ::testing::WithParamInterface<MissingFolderCase> {};

TEST_P(StartRefused, WithoutAnExistingWatchFolder) {
    service->setWatchFolder(GetParam().folder);
    service->startOrStop();
    EXPECT_FALSE(service->running());
    EXPECT_FALSE(controls.timer);
    const std::vector<std::wstring> expected = {L"alert:nowindow+sound",
                                                std::wstring(L"message:") + kNoWatchFolderMessage};
    EXPECT_EQ(feedback.calls, expected);
    EXPECT_FALSE(Exists(logPath()));
}

INSTANTIATE_TEST_SUITE_P(Folders, StartRefused,
                         ::testing::Values(MissingFolderCase{L""}, MissingFolderCase{L"C:\\gibt-es-nicht"}),
                         CaseIndexName());

TEST_F(StartStop, RefusalStillShowsTheMessageWhenTheSoundIsMissing) {
    service->setWatchFolder(L"");
    feedback.soundMissing = true;
    service->startOrStop();
    EXPECT_EQ(feedback.messages(), std::vector<std::wstring>{kNoWatchFolderMessage});
}

TEST_F(StartStop, LockedLogEndsTheCommandAfterTheStateChanged) {
    WriteToLog(L"vorher");
    ScopedFile lock(
        ::CreateFileW(logPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(lock.valid());
    EXPECT_THROW(service->startOrStop(), AppError);
    EXPECT_TRUE(controls.timer);
    EXPECT_EQ(controls.shownState, 1);
    EXPECT_TRUE(feedback.activity().empty());
}

TEST_F(StartStop, SortingFoldersAreCreatedOnlyForAnExistingWatchFolder) {
    TempDir fresh;
    service->setWatchFolder(fresh.path());
    service->prepareSortingFolders();
    EXPECT_EQ(ListNames(fresh.path()), L"erfolgreich importiert|fehlerhafte Dateien");
    service->setWatchFolder(fresh / L"fehlt");
    service->prepareSortingFolders();
    EXPECT_FALSE(Exists(fresh / L"fehlt"));
}

}  // namespace
}  // namespace kelvo::test
