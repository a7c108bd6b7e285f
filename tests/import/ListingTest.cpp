// The watch-folder listing and the patient number taken from a file name.
#include <gtest/gtest.h>

#include "import/ImportService.h"
#include "tests/TestSupport.h"

namespace kelvo::test {
namespace {

// Checks how the watch folder becomes a list of names and how a name yields its patient number.
// One table drives the attribute rule on bare numbers, and ListFolderEntries is then run against
// real folders, where that rule shows in what is listed. The patient number is pure text work, so
// its table needs no files. The tests share no state: each one that needs a folder makes its own.
struct AttributeCase {
    DWORD attributes;
    bool listed;
};

class AttributeRule : public ::testing::TestWithParam<AttributeCase> {};

// Only the exact values 16, 2 and 48 are skipped: an equality test, not a bit test.
TEST_P(AttributeRule, SkipsExactlyThreeValues) {
    EXPECT_EQ(IsListedAttribute(GetParam().attributes), GetParam().listed);
}

// 34 is 32 + 2 and stays listed although it contains the hidden bit; a test for bit 2 would drop
// it, and 6, 38 and 18 with it. Likewise 17 is 16 + 1, a folder that is listed because it equals
// none of the three values.
INSTANTIATE_TEST_SUITE_P(Values, AttributeRule,
                         ::testing::Values(AttributeCase{16, false},    // folder
                                           AttributeCase{2, false},     // hidden
                                           AttributeCase{48, false},    // folder + archive
                                           AttributeCase{32, true},     // plain file (archive)
                                           AttributeCase{0, true},      // no attributes
                                           AttributeCase{128, true},    // normal
                                           AttributeCase{1, true},      // read-only file
                                           AttributeCase{34, true},     // hidden + archive
                                           AttributeCase{6, true},      // hidden + system
                                           AttributeCase{38, true},     // hidden + system + archive (desktop.ini)
                                           AttributeCase{17, true},     // read-only folder
                                           AttributeCase{18, true},     // hidden folder
                                           AttributeCase{8208, true}),  // folder, not content-indexed
                         CaseIndexName());

TEST(ListFileDirTest, ListsDocumentsButNotTheSortingFolders) {
    TempDir dir;
    MakeDir(dir / L"erfolgreich importiert");
    MakeDir(dir / L"fehlerhafte Dateien");
    WriteBytes(dir / L"12345-Befund.pdf", "a");
    WriteBytes(dir / L"Befund", "b");  // "*.*" also matches a name without a dot
    WriteBytes(dir / L"desktop.ini", "c");
    // The call replaces the whole attribute set, leaving 2 + 4 = 6. With the hidden attribute
    // alone (2) the file would be skipped.
    ASSERT_TRUE(::SetFileAttributesW((dir / L"desktop.ini").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    WriteBytes(dir / L"Thumbs.db", "d");
    ASSERT_TRUE(::SetFileAttributesW((dir / L"Thumbs.db").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));

    // The old entry must be gone afterwards: the call replaces the list and does not append to it.
    std::vector<std::wstring> list = {L"von vorher"};
    ListFolderEntries(dir.path() + L"\\", list);
    // Enumeration order is up to the file system. Sorting goes by character code, so "Thumbs.db"
    // comes before "desktop.ini".
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<std::wstring>{L"12345-Befund.pdf", L"Befund", L"Thumbs.db", L"desktop.ini"}));
}

TEST(ListFileDirTest, MissingFolderGivesAnEmptyList) {
    // Starts filled, so an early return that left the list untouched would fail here.
    std::vector<std::wstring> list = {L"von vorher"};
    ListFolderEntries(L"C:\\gibt-es-nicht\\", list);
    EXPECT_TRUE(list.empty());
}

struct NameCase {
    const wchar_t* name;
    const wchar_t* patientNumber;
};

class PatientNumber : public ::testing::TestWithParam<NameCase> {};

TEST_P(PatientNumber, IsTheTextBeforeTheFirstDash) {
    EXPECT_EQ(PatientNumberOf(GetParam().name), GetParam().patientNumber);
}

// No dash and a leading dash both give the empty text. What precedes the dash is neither trimmed
// nor checked: the inner blank and the full-width digits come back unchanged.
INSTANTIATE_TEST_SUITE_P(Names, PatientNumber,
                         ::testing::Values(NameCase{L"12345-Befund.pdf", L"12345"},
                                           NameCase{L"12345-A-B.pdf", L"12345"}, NameCase{L"Befund.pdf", L""},
                                           NameCase{L"-Befund.pdf", L""}, NameCase{L"-", L""},
                                           NameCase{L"12345-", L"12345"}, NameCase{L"12 345-x.pdf", L"12 345"},
                                           NameCase{L"\uff11\uff12-x.pdf", L"\uff11\uff12"}),
                         CaseIndexName());

}  // namespace
}  // namespace kelvo::test
