// Faults of the folders around the documents: a sorting folder deleted between
// ticks, a same-named file already in the target, the watch folder dropping away
// in the middle of a pass (a network share) and coming back, a renamed watch folder.
#include <gtest/gtest.h>

#include "tests/fault/FaultFixture.h"

namespace kelvo::test {
namespace {

constexpr wchar_t kMoveFailure[] = L"konnte nicht in den Ordner";

// --- a sorting folder deleted between ticks ---------------------------------------

struct DeletedCase {
    bool success, failure;  // which sorting folders are deleted
    bool byMonth = false;   // filed by month ("Monatsordner")
};

class SortingFolderDeleted : public FaultFixture, public ::testing::WithParamInterface<DeletedCase> {};

TEST_P(SortingFolderDeleted, DocumentsWaitAndAreNotHandedOverAgain) {
    if (GetParam().byMonth) {
        service->fileByMonth(true, [] {
            SYSTEMTIME day{};
            day.wYear = 2027;
            day.wMonth = 1;
            day.wDay = 5;
            return day;
        });
    }
    start();
    tick();  // an empty pass; then the folders go
    if (GetParam().success) {
        ASSERT_TRUE(::RemoveDirectoryW((watch + L"\\erfolgreich importiert").c_str()));
    }
    if (GetParam().failure) {
        ASSERT_TRUE(::RemoveDirectoryW((watch + L"\\fehlerhafte Dateien").c_str()));
    }
    drop(L"12345-A.pdf");
    drop(L"999-B.pdf");
    drop(L"777-C.pdf");
    ticks(3);

    ASSERT_TRUE(HoldsInvariant(*docs));
    const Outcome good = GetParam().success ? Outcome::Accepted : Outcome::Imported;
    const Outcome bad = GetParam().failure ? Outcome::Waiting : Outcome::Failed;
    EXPECT_EQ(outcome(L"12345-A.pdf"), good);
    EXPECT_EQ(outcome(L"777-C.pdf"), good);
    EXPECT_EQ(outcome(L"999-B.pdf"), bad);
    // Each document that could not leave is reported once, not at every tick.
    EXPECT_EQ(logCount(kMoveFailure), (GetParam().success ? 2 : 0) + (GetParam().failure ? 1 : 0));
    EXPECT_EQ(feedback.count(L"playSound"), 1);  // the unknown patient, once

    MakeDir(watch + L"\\erfolgreich importiert");
    MakeDir(watch + L"\\fehlerhafte Dateien");
    tick();
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-A.pdf"), Outcome::Imported);
    EXPECT_EQ(outcome(L"777-C.pdf"), Outcome::Imported);
    EXPECT_EQ(outcome(L"999-B.pdf"), Outcome::Failed);
    const std::wstring filed = GetParam().byMonth ? L"erfolgreich importiert\\2027-01\\" : L"erfolgreich importiert\\";
    EXPECT_TRUE(Exists(watch + L"\\" + filed + L"12345-A.pdf"));
}

INSTANTIATE_TEST_SUITE_P(Folders, SortingFolderDeleted,
                         ::testing::Values(DeletedCase{true, false}, DeletedCase{false, true},
                                           DeletedCase{true, true}, DeletedCase{true, false, true},
                                           DeletedCase{true, true, true}),
                         CaseIndexName());

// A sorting folder that cannot be written to is a read-only volume
// (VolumeFaultTest.cpp): Wine keeps no read-only flag on folders, and on Windows
// the flag does not stop files being created in a folder either.

// --- something of the same name already in the target ------------------------------

using SameNameInTarget = FaultFixture;

TEST_F(SameNameInTarget, ReadOnlyFileInTheSuccessFolderIsReplaced) {
    // Windows (and Wine 10) refuse to rename onto a read-only file: the document
    // would wait in the watch folder for ever. The move clears the old file's flag.
    WriteBytes(successFile(L"12345-A.pdf"), "alte Fassung");
    ASSERT_TRUE(::SetFileAttributesW(successFile(L"12345-A.pdf").c_str(), FILE_ATTRIBUTE_READONLY));
    docs->allowForeign(successFile(L"12345-A.pdf"));
    drop(L"12345-A.pdf");
    start();
    ticks(2);
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-A.pdf"), Outcome::Imported);
    EXPECT_EQ(ReadBytes(successFile(L"12345-A.pdf")), contentOf[L"12345-A.pdf"]);
}

TEST_F(SameNameInTarget, ReadOnlyFileInTheFailureFolderIsKept) {
    WriteBytes(failureFile(L"999-B.pdf"), "alte Fassung");
    ASSERT_TRUE(::SetFileAttributesW(failureFile(L"999-B.pdf").c_str(), FILE_ATTRIBUTE_READONLY));
    docs->allowForeign(failureFile(L"999-B.pdf"));
    drop(L"999-B.pdf");
    start();
    ticks(2);
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"999-B.pdf"), Outcome::Failed);
    EXPECT_EQ(ReadBytes(failureFile(L"999-B.pdf")), "alte Fassung");
    EXPECT_EQ(ReadBytes(failureFile(L"999-B (2).pdf")), contentOf[L"999-B.pdf"]);
}

TEST_F(SameNameInTarget, FolderOfTheSameNameKeepsTheAcceptedDocumentWaiting) {
    MakeDir(successFile(L"12345-A.pdf"));
    drop(L"12345-A.pdf");
    drop(L"777-B.pdf");
    start();
    ticks(3);
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-A.pdf"), Outcome::Accepted);
    EXPECT_EQ(outcome(L"777-B.pdf"), Outcome::Imported);
    EXPECT_EQ(logCount(kMoveFailure), 1);

    ASSERT_TRUE(::RemoveDirectoryW(successFile(L"12345-A.pdf").c_str()));
    tick();
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-A.pdf"), Outcome::Imported);
}

// --- the watch folder drops away during a pass --------------------------------------

// Where in the pass the share drops, and when it comes back.
struct DropCase {
    const wchar_t* dropAfter;  // activity line after which the folder goes
    bool backInSamePass;       // back at the next activity line, or only after the pass
};

class WatchFolderDrops : public FaultFixture, public ::testing::WithParamInterface<DropCase> {};

TEST_P(WatchFolderDrops, NothingIsLostOrStoredTwiceWhenItComesBack) {
    setSimulation({"Fehler_777=5"});
    drop(L"12345-A.pdf");
    drop(L"999-B.pdf");
    drop(L"777-C.pdf");
    drop(L"1234-D.pdf");
    drop(L"12345-E.pdf");
    const std::wstring away = watch + L" (getrennt)";
    int state = 0;  // 0 there, 1 gone, 2 back
    feedback.onActivity = [&](const std::wstring& line) {
        if (state == 0 && line.find(GetParam().dropAfter) != std::wstring::npos) {
            ASSERT_TRUE(::MoveFileW(watch.c_str(), away.c_str()));
            state = 1;
        } else if (state == 1 && GetParam().backInSamePass && line != L" ") {
            ASSERT_TRUE(::MoveFileW(away.c_str(), watch.c_str()));
            state = 2;
        }
    };
    start();
    tick();
    ASSERT_GE(state, 1) << "the share never dropped";
    if (state == 1) {
        docs->relocate(away);
        ASSERT_TRUE(HoldsInvariant(*docs));
        ticks(2);  // the folder is gone: nothing to do
        ASSERT_TRUE(HoldsInvariant(*docs));
        ASSERT_TRUE(::MoveFileW(away.c_str(), watch.c_str()));
        docs->relocate(watch);
    }
    feedback.onActivity = nullptr;
    ASSERT_TRUE(HoldsInvariant(*docs));
    ticks(3);
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-A.pdf"), Outcome::Imported);
    EXPECT_EQ(outcome(L"999-B.pdf"), Outcome::Failed);
    EXPECT_EQ(outcome(L"777-C.pdf"), Outcome::Failed);
    EXPECT_EQ(outcome(L"1234-D.pdf"), Outcome::Imported);
    EXPECT_EQ(outcome(L"12345-E.pdf"), Outcome::Imported);
    // Documents that were out of reach are not reported as failed: only the one
    // refusal and the one unknown patient are.
    EXPECT_EQ(activityCount(L"wurde nicht importiert."), 1);
    EXPECT_EQ(activityCount(L"kann nicht importiert werden"), 2);
    EXPECT_EQ(feedback.count(L"playSound"), 1);
    EXPECT_LE(logCount(kMoveFailure), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, WatchFolderDrops,
    ::testing::Values(DropCase{L"12345-A.pdf wurde importiert.", false},  // after a handoff, before the move
                      DropCase{L"12345-A.pdf wurde importiert.", true},
                      DropCase{L"999-B.pdf kann nicht importiert werden, weil", false},  // before a failed move
                      DropCase{L"777-C.pdf wurde nicht importiert.", true},  // during an archive refusal
                      DropCase{L"EDA Fehler Nummer 5", false}),
    CaseIndexName());

// --- the watch folder renamed ----------------------------------------------------------

using WatchFolderRenamed = FaultFixture;

TEST_F(WatchFolderRenamed, BetweenTicksNothingHappensUntilTheServiceIsPointedAtIt) {
    drop(L"12345-A.pdf");
    drop(L"999-B.pdf");
    start();
    const std::wstring renamed = root / L"Scans neu";
    ASSERT_TRUE(::MoveFileW(watch.c_str(), renamed.c_str()));
    docs->relocate(renamed);
    ticks(2);
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-A.pdf"), Outcome::Waiting);
    EXPECT_EQ(outcome(L"999-B.pdf"), Outcome::Waiting);

    service->setWatchFolder(renamed);  // the settings page confirms the new name
    tick();
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-A.pdf"), Outcome::Imported);
    EXPECT_EQ(outcome(L"999-B.pdf"), Outcome::Failed);
}

TEST_F(WatchFolderRenamed, DuringAPassTheAcceptedDocumentIsNotHandedOverAgainUnderTheNewName) {
    drop(L"12345-A.pdf");
    drop(L"777-B.pdf");
    const std::wstring renamed = root / L"Scans neu";
    feedback.onActivity = [&](const std::wstring& line) {
        if (line.find(L"12345-A.pdf wurde importiert.") != std::wstring::npos) {
            ASSERT_TRUE(::MoveFileW(watch.c_str(), renamed.c_str()));
        }
    };
    start();
    tick();
    feedback.onActivity = nullptr;
    docs->relocate(renamed);
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-A.pdf"), Outcome::Accepted);

    service->setWatchFolder(renamed);
    ticks(2);
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-A.pdf"), Outcome::Imported);
    EXPECT_EQ(outcome(L"777-B.pdf"), Outcome::Imported);
}

}  // namespace
}  // namespace kelvo::test
