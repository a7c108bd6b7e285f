// Several instances on one watch folder: the claims that keep a document to one
// of them, and the marks that keep an accepted document from being handed over
// again by any of them. A second instance here is a second import service with
// its own journal (its own program folder) on the same watch folder and archive.
#include <gtest/gtest.h>

#include <cwctype>

#include "import/DocumentClaim.h"
#include "import/FailedDocuments.h"
#include "import/FolderMutex.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "tests/import/ImportFixture.h"

namespace kelvo::test {
namespace {

// --- the names several processes must make alike ------------------------------

// Claim files and folder locks are found by name by every instance, of this
// version and of later ones: their names never change. Expected values: the
// first 32 hex digits of SHA-256 over the UTF-8 of the upper-cased name (and,
// for a lock, "|" and its purpose), worked out apart from the program.
struct StoredName {
    const wchar_t* made;
    const wchar_t* expected;
};

TEST(StoredNames, ClaimKeysAndLockNamesStayAsTheyWere) {
    const StoredName names[] = {
        {L"12345-Befund.pdf", L"ef992ecda3b7ba4bdecf42f25359fcf9"},
        {L"12345-befund.PDF", L"ef992ecda3b7ba4bdecf42f25359fcf9"},
        {L"12345-\u00c4rztebrief.pdf", L"3a1ce254b1ca18cfd14a38d59e5ea202"},
    };
    for (const StoredName& name : names) EXPECT_EQ(DocumentKey(name.made), name.expected) << name.made;
    // A folder that does not exist keeps the full path it was given.
    EXPECT_EQ(FolderMutex::NameFor(L"Q:\\nicht\\da", L"Austausch"),
              L"Global\\KELVOimport-48ed2851425249a11f612e9c689275c3");
}

// The tidying holds the keys of reasons and failed documents packed: a key
// comes back digit for digit, and keys that differ in any digit stay apart.
TEST(StoredNames, PackedKeysKeepEveryDigit) {
    const std::wstring keys[] = {
        L"00000000000000000000000000000000", L"ffffffffffffffffffffffffffffffff",
        L"ef992ecda3b7ba4bdecf42f25359fcf9", L"ef992ecda3b7ba4bdecf42f25359fcf8",
        L"ef992ecda3b7ba4cdecf42f25359fcf9", L"0123456789abcdeffedcba9876543210",
    };
    for (const std::wstring& key : keys) EXPECT_EQ(UnpackKey(PackKey(key)), key) << ToUtf8(key);
    for (const std::wstring& a : keys)
        for (const std::wstring& b : keys) {
            EXPECT_EQ(PackKey(a) == PackKey(b), a == b) << ToUtf8(a) << " " << ToUtf8(b);
            EXPECT_EQ(PackKey(a) < PackKey(b), a < b) << ToUtf8(a) << " " << ToUtf8(b);
        }
}

// --- the claim itself -----------------------------------------------------------

using Claim = ImportFixture;

TEST_F(Claim, IsOneInstancesAtATimeInAnyCaseOfTheName) {
    const DocumentClaim first(watch, L"12345-Befund.pdf");
    ASSERT_EQ(first.state(), DocumentClaim::State::Ours);
    EXPECT_EQ(DocumentClaim(watch, L"12345-Befund.pdf").state(), DocumentClaim::State::Elsewhere);
    EXPECT_EQ(DocumentClaim(watch, L"12345-BEFUND.PDF").state(), DocumentClaim::State::Elsewhere);
    EXPECT_EQ(DocumentClaim(watch, L"12345-Befund2.pdf").state(), DocumentClaim::State::Ours);
}

TEST_F(Claim, IsFreeAgainOnceGivenUpAndLeavesNoFile) {
    {
        const DocumentClaim claim(watch, L"12345-Befund.pdf");
        ASSERT_EQ(claim.state(), DocumentClaim::State::Ours);
        EXPECT_EQ(ListNames(SharedFolder(watch)), DocumentKey(L"12345-Befund.pdf") + L".claim");
    }
    EXPECT_EQ(ListNames(SharedFolder(watch)), L"");
    EXPECT_EQ(DocumentClaim(watch, L"12345-Befund.pdf").state(), DocumentClaim::State::Ours);
}

TEST_F(Claim, WithoutTheFailureFolderIsUnavailable) {
    ASSERT_TRUE(::RemoveDirectoryW((watch + L"\\fehlerhafte Dateien").c_str()));
    EXPECT_EQ(DocumentClaim(watch, L"12345-Befund.pdf").state(), DocumentClaim::State::Unavailable);
    EXPECT_FALSE(Exists(watch + L"\\fehlerhafte Dateien"));  // never made by a claim
}

TEST_F(Claim, FolderIsHidden) {
    const DocumentClaim claim(watch, L"12345-Befund.pdf");
    const DWORD attr = ::GetFileAttributesW(SharedFolder(watch).c_str());
    ASSERT_NE(attr, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attr & FILE_ATTRIBUTE_HIDDEN);
}

// --- two instances on one watch folder --------------------------------------------

class TwoInstances : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        otherJournal = std::make_unique<HandoffJournal>(root / L"Zweiter.pending");
        other = std::make_unique<ImportService>(otherFeedback, otherControls, *exchange, *otherJournal);
        other->setWatchFolder(watch);
    }
    void TearDown() override {
        other.reset();
        otherJournal.reset();
        ImportFixture::TearDown();
    }
    void startOther() {
        other->startOrStop();
        ASSERT_TRUE(other->running());
    }

    RecordingFeedback otherFeedback;
    FakeControls otherControls;
    std::unique_ptr<HandoffJournal> otherJournal;
    std::unique_ptr<ImportService> other;
};

TEST_F(TwoInstances, DocumentClaimedByAnotherIsLeftAloneSilentlyUntilItIsFree) {
    const std::wstring path = drop(L"12345-Befund.pdf", "Inhalt");
    drop(L"999-Brief.pdf", "unbekannt");
    {
        const DocumentClaim elsewhere(watch, L"12345-Befund.pdf");
        const DocumentClaim elsewhere2(watch, L"999-Brief.pdf");
        startService();
        EXPECT_TRUE(Exists(path));
        EXPECT_TRUE(archiveIndex().empty());
        // No lookup, no alert, no line: only the start line and its blank.
        EXPECT_EQ(feedback.activity().size(), 2u);
        EXPECT_EQ(feedback.soundsPlayed, 0);
    }
    tick();
    EXPECT_EQ(ReadBytes(successFile(L"12345-Befund.pdf")), "Inhalt");
    EXPECT_TRUE(Exists(failureFile(L"999-Brief.pdf")));
    EXPECT_EQ(archiveIndex().size(), 1u);
}

TEST_F(TwoInstances, AcceptedDocumentThatCouldNotLeaveIsOnlyMovedByTheOther) {
    // The first instance hands the document over; the success folder is gone,
    // so it waits, marked for every instance.
    BlockFolder(SuccessFolder(watch));
    const std::wstring path = drop(L"12345-Befund.pdf", "Inhalt");
    startService();
    ASSERT_EQ(archiveIndex().size(), 1u);
    DocumentRecord mark;
    ASSERT_TRUE(FindRecord(watch, L"12345-Befund.pdf", mark));
    EXPECT_EQ(mark.state, HandoffState::Accepted);
    EXPECT_EQ(mark.stamp.path, path);
    EXPECT_EQ(mark.stamp.size, 6);

    // Its program is killed (nothing more of it runs); the other instance,
    // with a journal of its own, takes the document: it only moves it.
    service.reset();
    UnblockFolder(SuccessFolder(watch));
    startOther();
    other->runPass();
    EXPECT_EQ(ReadBytes(successFile(L"12345-Befund.pdf")), "Inhalt");
    EXPECT_EQ(archiveIndex().size(), 1u);
    EXPECT_FALSE(Exists(SharedFolder(watch)));  // record gone, folder gone
    // The move that a record alone decided is in the log.
    EXPECT_EQ(CountContaining(logMessages(), L"Datei " + path + L" war bereits vom Archiv übernommen"), 1);
}

TEST_F(TwoInstances, MarkOfAnEarlierDocumentOfTheSameNameIsNoMarkOfANewOne) {
    BlockFolder(SuccessFolder(watch));
    drop(L"12345-Befund.pdf", "erste Fassung");
    startService();
    ASSERT_EQ(archiveIndex().size(), 1u);
    service.reset();

    drop(L"12345-Befund.pdf", "zweite, l\xc3\xa4ngere Fassung");
    UnblockFolder(SuccessFolder(watch));
    startOther();
    other->runPass();
    EXPECT_EQ(archiveIndex().size(), 2u);
    EXPECT_EQ(ReadBytes(successFile(L"12345-Befund.pdf")), "zweite, l\xc3\xa4ngere Fassung");
    EXPECT_FALSE(Exists(SharedFolder(watch)));
}

TEST_F(TwoInstances, WhatAnEndedProcessLeftIsTidiedAway) {
    // An empty claim file nobody holds; the claim of a document that has left
    // since, with its record; and what an earlier version left: a half-written
    // mark and the mark of a document that has left.
    MakeSharedFolderAsTheProgramDoes(watch);
    const std::wstring shared = SharedFolder(watch) + L"\\";
    WriteBytes(shared + DocumentKey(L"12345-Befund.pdf") + L".claim", "");
    WriteBytes(shared + DocumentKey(L"12345-Weg.pdf") + L".claim",
               "handoff\t6\t1\t" + ToUtf8(watch) + "\\12345-Weg.pdf\r\n");
    WriteBytes(shared + DocumentKey(L"12345-Alt.pdf") + L".pending.neu", "6\t1");
    WriteBytes(shared + DocumentKey(L"12345-Alt.pdf") + L".pending", "6\t1\t" + ToUtf8(watch) + "\\12345-Alt.pdf\r\n");
    drop(L"12345-Befund.pdf", "Inhalt");
    startService();
    EXPECT_TRUE(Exists(successFile(L"12345-Befund.pdf")));
    EXPECT_FALSE(Exists(SharedFolder(watch)));
}

TEST_F(TwoInstances, MarkOfADocumentStillWaitingIsKept) {
    BlockFolder(SuccessFolder(watch));
    drop(L"12345-Befund.pdf", "Inhalt");
    startService();
    tick();
    startOther();
    other->runPass();  // cannot move it either; tidies before its pass
    DocumentRecord mark;
    EXPECT_TRUE(FindRecord(watch, L"12345-Befund.pdf", mark));
    EXPECT_EQ(archiveIndex().size(), 1u);
}

// --- the shared folder is the program's own, and only a plain folder ---------------

using SharedFolderGuard = ImportFixture;

TEST_F(SharedFolderGuard, ALinkInItsPlaceIsNeitherUsedNorEmptied) {
    // The shared folder replaced by a link to a folder of someone else's files,
    // one of them even named like a claim.
    TempDir elsewhere;
    const std::wstring claimLike = DocumentKey(L"12345-A.pdf") + L".claim";
    WriteBytes(elsewhere / L"Bericht.docx", "fremd 1");
    WriteBytes(elsewhere / claimLike, "fremd 2");
    WriteBytes(elsewhere / L"notiz.txt", "fremd 3");
    const std::wstring before = ListNames(elsewhere.path());
    const std::wstring shared = SharedFolder(watch);
    if (!MakeSymbolicLink(elsewhere.path(), shared)) GTEST_SKIP() << "no symbolic link can be made here";
    ASSERT_TRUE(::GetFileAttributesW(shared.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) << "a link shows as one";

    drop(L"12345-A.pdf", "eins");
    drop(L"12345-B.pdf", "zwei");
    drop(L"12345-C.pdf", "drei");
    startService();
    tick();
    // Without claims nothing is worked on: the documents wait, and that is said once.
    EXPECT_TRUE(archiveIndex().empty());
    EXPECT_EQ(ReadBytes(watchFile(L"12345-C.pdf")), "drei");
    const std::wstring report = L"Der Ordner " + shared + L" ist kein gewöhnlicher Ordner";
    EXPECT_EQ(CountContaining(feedback.activity(), report), 1);
    EXPECT_EQ(CountContaining(logMessages(), report), 1);
    // Nothing of the other folder touched, the link still in place.
    EXPECT_EQ(ListNames(elsewhere.path()), before);
    EXPECT_EQ(ReadBytes(elsewhere / L"Bericht.docx"), "fremd 1");
    EXPECT_EQ(ReadBytes(elsewhere / claimLike), "fremd 2");
    EXPECT_EQ(ReadBytes(elsewhere / L"notiz.txt"), "fremd 3");
    EXPECT_TRUE(::GetFileAttributesW(shared.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST_F(SharedFolderGuard, ALinkInPlaceOfTheReasonsFolderIsNeitherWrittenNorEmptied) {
    // The reasons' folder replaced by a link to someone else's folder, with a
    // file in it named like the reason of a document that has left.
    TempDir elsewhere;
    const std::wstring reasonLike = DocumentKey(L"999-Weg.pdf") + kReasonSuffix;
    WriteBytes(elsewhere / reasonLike, "fremd 1");
    WriteBytes(elsewhere / L"notiz.txt", "fremd 2");
    const std::wstring before = ListNames(elsewhere.path());
    MakeSharedFolderAsTheProgramDoes(watch);
    const std::wstring reasons = ReasonsFolder(watch);
    if (!MakeSymbolicLink(elsewhere.path(), reasons)) GTEST_SKIP() << "no symbolic link can be made here";
    ASSERT_TRUE(::GetFileAttributesW(reasons.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) << "a link shows as one";

    drop(L"999-A.pdf", "eins");  // no such patient
    drop(L"12345-B.pdf", "zwei");
    startService();
    tick();
    // The documents go their ways; the failed one without a kept reason.
    EXPECT_EQ(ReadBytes(failureFile(L"999-A.pdf")), "eins");
    EXPECT_EQ(ReadBytes(successFile(L"12345-B.pdf")), "zwei");
    const std::vector<FailedDocument> failed = ListFailedDocuments(watch);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].reason, FailureReason::Unknown);
    // Nothing of the other folder touched, the link still in place.
    EXPECT_EQ(ListNames(elsewhere.path()), before);
    EXPECT_EQ(ReadBytes(elsewhere / reasonLike), "fremd 1");
    EXPECT_EQ(ReadBytes(elsewhere / L"notiz.txt"), "fremd 2");
    EXPECT_TRUE(::GetFileAttributesW(reasons.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST_F(SharedFolderGuard, GoesWithTheReasonOfTheLastFailedDocument) {
    drop(L"999-A.pdf", "eins");  // no such patient
    startService();
    ASSERT_TRUE(FailureReasonKept(watch, L"999-A.pdf"));
    ASSERT_TRUE(::DeleteFileW(failureFile(L"999-A.pdf").c_str()));  // deleted by hand
    drop(L"12345-B.pdf", "zwei");
    tick();
    EXPECT_EQ(ReadBytes(successFile(L"12345-B.pdf")), "zwei");
    EXPECT_FALSE(Exists(SharedFolder(watch)));  // its reasons' folder went first
}

TEST_F(SharedFolderGuard, FilesThatAreNotItsOwnAreLeftAlone) {
    MakeSharedFolderAsTheProgramDoes(watch);
    const std::wstring shared = SharedFolder(watch) + L"\\";
    // Not one of them has the form of a claim file: a key of 32 lowercase hex digits and ".claim".
    std::wstring upperKey = DocumentKey(L"12345-B.pdf");
    for (wchar_t& c : upperKey) c = static_cast<wchar_t>(std::towupper(c));
    const std::vector<std::wstring> foreign = {L"notiz.txt", L"abc.claim", DocumentKey(L"12345-A.pdf") + L".txt",
                                               DocumentKey(L"12345-A.pdf").substr(1) + L".claim",
                                               upperKey + L"x.claim"};
    for (const std::wstring& name : foreign) WriteBytes(shared + name, "fremd");
    drop(L"12345-A.pdf", "eins");
    startService();
    tick();
    EXPECT_EQ(archiveIndex().size(), 1u);
    for (const std::wstring& name : foreign) EXPECT_EQ(ReadBytes(shared + name), "fremd") << ToUtf8(name);
}

TEST_F(SharedFolderGuard, AFolderOfThatNameThatTheProgramDidNotMakeStays) {
    MakeDir(SharedFolder(watch));  // plain, not hidden: somebody else's
    drop(L"12345-A.pdf", "eins");
    startService();
    tick();
    EXPECT_EQ(archiveIndex().size(), 1u);
    EXPECT_TRUE(Exists(SharedFolder(watch)));
}

}  // namespace
}  // namespace kelvo::test
