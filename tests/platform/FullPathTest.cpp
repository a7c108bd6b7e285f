// Paths as the file system sees them: the full path as the system makes it,
// and the path it resolves an existing folder (or one above) to.
#include <gtest/gtest.h>

#include "platform/FullPath.h"
#include "platform/Text.h"
#include "tests/TestSupport.h"

namespace kelvo {
namespace {

struct FullPathCase {
    const wchar_t* path;
    const wchar_t* full;
};

void PrintTo(const FullPathCase& c, std::ostream* os) { *os << ToUtf8(c.path); }

class FullPaths : public ::testing::TestWithParam<FullPathCase> {};

TEST_P(FullPaths, AreTidiedAsTheSystemDoesWithoutATrailingSeparator) {
    EXPECT_EQ(FullPath(GetParam().path), GetParam().full);
}

// The fifth case shows the tidying: "." is dropped and ".." takes "Alt" with it, leaving
// C:\Praxis\Scans. A drive root keeps its separator, because "C:" alone means the current folder
// on that drive.
INSTANTIATE_TEST_SUITE_P(Paths, FullPaths,
                         ::testing::Values(FullPathCase{L"C:\\Praxis\\Scans", L"C:\\Praxis\\Scans"},
                                           FullPathCase{L"C:\\Praxis\\Scans\\", L"C:\\Praxis\\Scans"},
                                           FullPathCase{L"C:\\Praxis\\Scans\\\\", L"C:\\Praxis\\Scans"},
                                           FullPathCase{L"C:/Praxis/Scans/", L"C:\\Praxis\\Scans"},
                                           FullPathCase{L"C:\\Praxis\\.\\Alt\\..\\Scans", L"C:\\Praxis\\Scans"},
                                           FullPathCase{L"C:\\", L"C:\\"}, FullPathCase{L"C:\\Praxis\\..", L"C:\\"},
                                           FullPathCase{L"\\\\server\\praxis\\Scans\\", L"\\\\server\\praxis\\Scans"}),
                         test::CaseIndexName());

TEST(FullPaths, RelativeOnesStartAtTheCurrentFolder) {
    wchar_t current[MAX_PATH] = {};
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, current), 0u);
    std::wstring folder = current;
    // A current folder ends in a separator when it is a drive root: "C:\" is cut to "C:", so the
    // expected text is "C:\Scans" and not "C:\\Scans".
    if (folder.back() == L'\\') folder.pop_back();
    EXPECT_EQ(FullPath(L"Scans\\"), folder + L"\\Scans");
}

// A folder with a long name, so that the file system gives it a short one too.
class ResolvedPaths : public ::testing::Test {
protected:
    void SetUp() override {
        test::MakeDir(folder);
        resolved = ResolvedPath(folder);
        ASSERT_FALSE(resolved.empty());
    }
    test::TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    const std::wstring folder = dir / L"Eingang der Praxis";
    std::wstring resolved;
};

TEST_F(ResolvedPaths, ShortNameAndLetterCaseResolveToTheSameFolder) {
    wchar_t shortName[MAX_PATH] = {};
    const DWORD len = ::GetShortPathNameW(folder.c_str(), shortName, MAX_PATH);
    // The call returns 0 on failure and the needed size when the buffer is too small, so both ends
    // are checked.
    ASSERT_TRUE(len > 0 && len < MAX_PATH);
    // On a volume without short names both texts are equal, and the comparison below would show
    // nothing about them.
    ASSERT_NE(std::wstring(shortName), folder);
    EXPECT_EQ(ResolvedPath(shortName), resolved);
    EXPECT_EQ(ResolvedPath(dir / L"EINGANG DER PRAXIS"), resolved);
}

TEST_F(ResolvedPaths, WhatDoesNotExistIsAppendedToTheNearestFolderThatDoes) {
    EXPECT_EQ(ResolvedPath(folder + L"\\Neu\\Tiefer"), resolved + L"\\Neu\\Tiefer");
}

TEST(ResolvedPath, IsEmptyWhereNotEvenTheRootCanBeOpened) {
    const DWORD drives = ::GetLogicalDrives();
    // Bit 0 of the mask is A and bit 25 is Z. The search runs down from Z and stops at D at the
    // latest, so the bit is tested once more below.
    wchar_t letter = L'Z';
    while (letter > L'D' && (drives & (1u << (letter - L'A')))) --letter;
    ASSERT_FALSE(drives & (1u << (letter - L'A'))) << "every drive letter is in use";
    EXPECT_EQ(ResolvedPath(std::wstring(1, letter) + L":\\Praxis\\Scans"), L"");
}

}  // namespace
}  // namespace kelvo
