// Entries of the watch folder at the edges: the folder's own "." and "..",
// paths that only become too long in a sorting folder, and links planted where
// the program keeps a document's claim.
#include <gtest/gtest.h>

#include "import/DocumentClaim.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "tests/import/ImportFixture.h"

namespace kelvo::test {
namespace {

using EntryCorners = ImportFixture;

// A folder below root whose path has exactly `length` characters.
std::wstring MakeLongFolder(const std::wstring& root, size_t length) {
    std::wstring folder = root;
    while (length - folder.size() > 61) folder += L"\\" + std::wstring(60, L'o');
    folder += L"\\" + std::wstring(length - folder.size() - 1, L'p');
    for (size_t at = root.size() + 1; at <= folder.size(); ++at)
        if (at == folder.size() || folder[at] == L'\\')
            ::CreateDirectoryW(ReachablePath(folder.substr(0, at)).c_str(), nullptr);
    return folder;
}

TEST_F(EntryCorners, TheFolderItselfAndItsParentAreNeverEntries) {
    // With a further attribute on the watch folder (and its parent), their
    // entries "." and ".." no longer carry the plain folder's value.
    ASSERT_TRUE(::SetFileAttributesW(watch.c_str(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(::SetFileAttributesW(root.path().c_str(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
    drop(L"12345-Befund.pdf");
    std::vector<std::wstring> names;
    ListFolderEntries(watch + L"\\", names);
    EXPECT_EQ(names, std::vector<std::wstring>{L"12345-Befund.pdf"});

    startService();
    tick();
    EXPECT_TRUE(Exists(successFile(L"12345-Befund.pdf")));
    EXPECT_EQ(feedback.failuresNoted, 0);
    EXPECT_EQ(feedback.soundsPlayed, 0);
}

TEST_F(EntryCorners, DocumentWhoseSortingFolderPathIsTooLongStillLeaves) {
    // A watch folder of 240 characters: the document's own path fits the plain
    // form, its path in "erfolgreich importiert" does not.
    ASSERT_LT(root.path().size(), 170u);
    const std::wstring longWatch = MakeLongFolder(root.path(), 240);
    ASSERT_TRUE(DirectoryExists(longWatch));
    service->setWatchFolder(longWatch);
    service->prepareSortingFolders();
    const std::wstring name = L"12345-Befund.pdf";
    WriteBytes(JoinPath(longWatch, name), "lang");
    ASSERT_LT(JoinPath(longWatch, name).size(), static_cast<size_t>(MAX_PATH));

    startService();
    const std::wstring imported = ExtendedLengthPath(SuccessFolder(longWatch), name);
    ASSERT_GE(JoinPath(SuccessFolder(longWatch), name).size(), static_cast<size_t>(MAX_PATH));
    EXPECT_EQ(ReadBytes(imported), "lang");
    EXPECT_FALSE(Exists(JoinPath(longWatch, name)));
    EXPECT_EQ(archiveIndex().size(), 1u);
    EXPECT_EQ(feedback.failuresNoted, 0);
}

TEST_F(EntryCorners, RecordOfADocumentComesBeforeItsNameIsJudged) {
    // A handoff cut short on a PC that reaches the share by a short path; this
    // PC's path to the document is too long to hand it over. It still goes to
    // the failure folder as cut short: check the archive first.
    const std::wstring longWatch = MakeLongFolder(root.path(), 250);
    service->setWatchFolder(longWatch);
    service->prepareSortingFolders();
    const std::wstring name = L"12345-Befund.pdf";
    const std::wstring path = JoinPath(longWatch, name);
    ASSERT_GE(path.size(), static_cast<size_t>(MAX_PATH));
    WriteBytes(ReachablePath(path), "Inhalt");
    DocumentStamp stamp = StampOf(ReachablePath(path));
    stamp.path = L"S:\\Scans\\" + name;  // as the other PC wrote it
    LeaveClaimRecord(longWatch, name, Recorded(HandoffState::Handoff, stamp));

    startService();
    EXPECT_EQ(ReadBytes(ExtendedLengthPath(FailureFolder(longWatch), name)), "Inhalt");
    EXPECT_TRUE(archiveIndex().empty());
    EXPECT_EQ(CountContaining(logMessages(), L"wird nicht erneut an das Archiv übergeben"), 1);
    EXPECT_EQ(CountContaining(logMessages(), L"Zeichen überschreitet"), 0);
}

// Something planted where a document's claim file belongs: the program would
// write its records over another file and delete it on release.
struct PlantedCase {
    const char* name;
    bool symbolic;  // a symbolic link, else a second name of the same file (a hard link)
};

class PlantedClaim : public ImportFixture, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedClaim, IsNeitherWrittenNorDeletedAndTheDocumentWaits) {
    const std::wstring foreign = root / L"fremd.txt";
    WriteBytes(foreign, "fremder Inhalt");
    MakeSharedFolderAsTheProgramDoes(watch);
    const std::wstring claim = JoinPath(SharedFolder(watch), DocumentKey(L"12345-Befund.pdf") + kClaimSuffix);
    if (GetParam().symbolic) {
        if (!MakeSymbolicLink(foreign, claim)) GTEST_SKIP() << "no symbolic link to a file can be made here";
        if (!(::GetFileAttributesW(claim.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT))
            GTEST_SKIP() << "a symbolic link to a file does not show as one here";
    } else {
        ASSERT_TRUE(::CreateHardLinkW(claim.c_str(), foreign.c_str(), nullptr));
    }
    const std::wstring path = drop(L"12345-Befund.pdf", "Inhalt");
    startService();
    tick();
    EXPECT_TRUE(Exists(path));
    EXPECT_TRUE(archiveIndex().empty());
    EXPECT_EQ(ReadBytes(foreign), "fremder Inhalt");
    EXPECT_TRUE(Exists(claim));
    const std::wstring report = L"Datei " + path + L" wird nicht bearbeitet: An der Stelle ihrer Anspruchsdatei";
    EXPECT_EQ(CountContaining(feedback.activity(), report), 1);
    EXPECT_EQ(CountContaining(logMessages(), report), 1);
}

INSTANTIATE_TEST_SUITE_P(Links, PlantedClaim,
                         ::testing::Values(PlantedCase{"HardLink", false}, PlantedCase{"SymbolicLink", true}),
                         [](const ::testing::TestParamInfo<PlantedCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace kelvo::test
