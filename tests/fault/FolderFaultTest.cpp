// Faults of the folders around the documents: a sorting folder deleted between
// ticks, a same-named file already in the target, the watch folder dropping away
// in the middle of a pass (a network share) and coming back, a renamed watch folder.
#include <gtest/gtest.h>

#include "tests/fault/FaultFixture.h"

namespace kelvo::test {
namespace {

constexpr wchar_t kMoveFailure[] = L"konnte nicht in den Ordner";

// --- a sorting folder deleted between ticks ---------------------------------------

// What happens to a sorting folder between two ticks: removed by staff (made
// again by the next pass), or a file put in its place (it cannot be made).
enum class FolderFate { Kept, Removed, Blocked };

struct DeletedCase {
    FolderFate success, failure;
    Outcome good, bad;     // a document of a known patient, one of an unknown patient
    int moveReports;       // documents reported once as unable to leave
    int folderReports;     // "cannot be made" said once for the folders
    bool byMonth = false;  // filed by month ("Monatsordner")
};

class SortingFolderDeleted : public FaultFixture, public ::testing::WithParamInterface<DeletedCase> {
protected:
    static void apply(FolderFate fate, const std::wstring& folder) {
        if (fate == FolderFate::Removed) {
            ASSERT_TRUE(::RemoveDirectoryW(folder.c_str()));
        }
        if (fate == FolderFate::Blocked) BlockFolder(folder);
    }
    static void heal(FolderFate fate, const std::wstring& folder) {
        if (fate == FolderFate::Blocked) UnblockFolder(folder);
    }
};

TEST_P(SortingFolderDeleted, DocumentsWaitAndAreNotHandedOverAgain) {
    const DeletedCase& c = GetParam();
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
    apply(c.success, SuccessFolder(watch));
    apply(c.failure, FailureFolder(watch));
    drop(L"12345-A.pdf");
    drop(L"999-B.pdf");
    drop(L"777-C.pdf");
    ticks(3);

    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-A.pdf"), c.good);
    EXPECT_EQ(outcome(L"777-C.pdf"), c.good);
    EXPECT_EQ(outcome(L"999-B.pdf"), c.bad);
    // Each document that could not leave is reported once, not at every tick;
    // so is a folder that cannot be made.
    EXPECT_EQ(logCount(kMoveFailure), c.moveReports);
    EXPECT_EQ(logCount(L"fehlt und kann nicht angelegt werden"), c.folderReports);
    // The unknown patient's alert, once, where it was looked up at all.
    EXPECT_EQ(feedback.soundsPlayed, c.bad == Outcome::Waiting ? 0 : 1);

    heal(c.success, SuccessFolder(watch));
    heal(c.failure, FailureFolder(watch));
    tick();
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-A.pdf"), Outcome::Imported);
    EXPECT_EQ(outcome(L"777-C.pdf"), Outcome::Imported);
    EXPECT_EQ(outcome(L"999-B.pdf"), Outcome::Failed);
    const std::wstring filed = GetParam().byMonth ? L"erfolgreich importiert\\2027-01\\" : L"erfolgreich importiert\\";
    EXPECT_TRUE(Exists(watch + L"\\" + filed + L"12345-A.pdf"));
}

// Without the failure folder no document can be claimed: none is looked up or
// handed over before it is there again.
INSTANTIATE_TEST_SUITE_P(
    Folders, SortingFolderDeleted,
    ::testing::Values(
        DeletedCase{FolderFate::Removed, FolderFate::Kept, Outcome::Imported, Outcome::Failed, 0, 0},
        DeletedCase{FolderFate::Kept, FolderFate::Removed, Outcome::Imported, Outcome::Failed, 0, 0},
        DeletedCase{FolderFate::Removed, FolderFate::Removed, Outcome::Imported, Outcome::Failed, 0, 0},
        DeletedCase{FolderFate::Blocked, FolderFate::Kept, Outcome::Accepted, Outcome::Failed, 2, 1},
        DeletedCase{FolderFate::Kept, FolderFate::Blocked, Outcome::Waiting, Outcome::Waiting, 0, 1},
        DeletedCase{FolderFate::Blocked, FolderFate::Blocked, Outcome::Waiting, Outcome::Waiting, 0, 1},
        DeletedCase{FolderFate::Removed, FolderFate::Kept, Outcome::Imported, Outcome::Failed, 0, 0, true},
        DeletedCase{FolderFate::Blocked, FolderFate::Kept, Outcome::Accepted, Outcome::Failed, 2, 1, true},
        DeletedCase{FolderFate::Blocked, FolderFate::Blocked, Outcome::Waiting, Outcome::Waiting, 0, 1, true}),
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
    EXPECT_EQ(feedback.soundsPlayed, 1);
    EXPECT_LE(logCount(kMoveFailure), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, WatchFolderDrops,
    ::testing::Values(DropCase{L"12345-A.pdf wurde importiert.", false},  // after a handoff, before the move
                      DropCase{L"12345-A.pdf wurde importiert.", true},
                      DropCase{L"999-B.pdf kann nicht importiert werden, weil", false},  // before a failed move
                      DropCase{L"777-C.pdf wurde nicht importiert.", true},              // during an archive refusal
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
