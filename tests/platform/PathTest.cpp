// The path helpers: plain texts, never normalised.
#include <gtest/gtest.h>

#include "platform/Paths.h"
#include "tests/TestSupport.h"

namespace kelvo {
namespace {

// In each case below, folder followed by name gives the path again: the separator, or the colon of
// "C:Befund.pdf", stays with the folder.
struct PathCase {
    const wchar_t* path;
    const wchar_t* folder;   // ExtractFilePath
    const wchar_t* name;     // ExtractFileName
    const wchar_t* withIni;  // ChangeFileExt(path, ".ini")
};

class PathParts : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathParts, SplitAtTheLastSeparator) {
    const PathCase& c = GetParam();
    EXPECT_EQ(ExtractFilePath(c.path), c.folder);
    EXPECT_EQ(ExtractFileName(c.path), c.name);
    EXPECT_EQ(ChangeFileExt(c.path, L".ini"), c.withIni);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathParts,
    ::testing::Values(PathCase{L"C:\\Praxis\\Import\\KELVOimport.exe", L"C:\\Praxis\\Import\\", L"KELVOimport.exe",
                               L"C:\\Praxis\\Import\\KELVOimport.ini"},
                      // Doubled separators stay as they are.
                      PathCase{L"C:\\Praxis\\\\Temp\\\\Ergebnis.XML", L"C:\\Praxis\\\\Temp\\\\", L"Ergebnis.XML",
                               L"C:\\Praxis\\\\Temp\\\\Ergebnis.ini"},
                      // A trailing separator: all folder, no name.
                      PathCase{L"C:\\Praxis\\Import\\", L"C:\\Praxis\\Import\\", L"", L"C:\\Praxis\\Import\\.ini"},
                      PathCase{L"C:\\Praxis\\\\", L"C:\\Praxis\\\\", L"", L"C:\\Praxis\\\\.ini"},
                      // Drive roots and a drive-relative name.
                      PathCase{L"C:\\", L"C:\\", L"", L"C:\\.ini"}, PathCase{L"C:", L"C:", L"", L"C:.ini"},
                      PathCase{L"C:Befund.pdf", L"C:", L"Befund.pdf", L"C:Befund.ini"},
                      PathCase{L"\\\\server\\share\\Befund.pdf", L"\\\\server\\share\\", L"Befund.pdf",
                               L"\\\\server\\share\\Befund.ini"},
                      // Names without extension; a dot in a folder name is no extension.
                      PathCase{L"C:\\Praxis\\Befund", L"C:\\Praxis\\", L"Befund", L"C:\\Praxis\\Befund.ini"},
                      PathCase{L"C:\\Pra.xis\\Befund", L"C:\\Pra.xis\\", L"Befund", L"C:\\Pra.xis\\Befund.ini"},
                      PathCase{L"Befund", L"", L"Befund", L"Befund.ini"},
                      // The last dot starts the extension, also when it is the name's first character.
                      PathCase{L"C:\\a\\12345-Befund.tar.gz", L"C:\\a\\", L"12345-Befund.tar.gz",
                               L"C:\\a\\12345-Befund.tar.ini"},
                      PathCase{L"C:\\a\\.pending", L"C:\\a\\", L".pending", L"C:\\a\\.ini"},
                      PathCase{L"C:\\a\\Befund.", L"C:\\a\\", L"Befund.", L"C:\\a\\Befund.ini"},
                      PathCase{L"", L"", L"", L".ini"}),
    test::CaseIndexName());

struct SameCase {
    const wchar_t* a;
    const wchar_t* b;
    bool same;
};

class SamePathTest : public ::testing::TestWithParam<SameCase> {};

// Each pair is compared in both orders, so an answer that depends on which path comes first fails.
TEST_P(SamePathTest, IgnoresCaseOnly) {
    EXPECT_EQ(SamePath(GetParam().a, GetParam().b), GetParam().same);
    EXPECT_EQ(SamePath(GetParam().b, GetParam().a), GetParam().same);
}

// The second pair is the small and the capital u umlaut, so ignoring case has to reach beyond
// ASCII. A doubled separator or a trailing blank makes two paths differ, although the file system
// may open the same file for both.
INSTANTIATE_TEST_SUITE_P(Pairs, SamePathTest,
                         ::testing::Values(SameCase{L"C:\\Scans\\a.pdf", L"c:\\SCANS\\A.PDF", true},
                                           SameCase{L"C:\\Scans\\\u00fc.pdf", L"C:\\Scans\\\u00dc.pdf", true},
                                           SameCase{L"C:\\Scans\\a.pdf", L"C:\\Scans\\\\a.pdf", false},
                                           SameCase{L"C:\\Scans\\a.pdf", L"C:\\Scans\\a.pdf ", false},
                                           SameCase{L"", L"", true}),
                         test::CaseIndexName());

struct ExistsCase {
    const wchar_t* relative;  // below a fresh folder that holds "Ordner\" and "Datei.txt"
    bool directory, file;
};

class PathExists : public ::testing::TestWithParam<ExistsCase> {};

// Every case gets a fresh folder, so the two entries made here are all it holds. Both questions
// are asked about the same path, and a missing entry must get "no" from both.
TEST_P(PathExists, TellsFoldersFromFiles) {
    test::TempDir dir;
    test::MakeDir(dir / L"Ordner");
    test::WriteBytes(dir / L"Datei.txt", "x");
    const std::wstring path = dir / GetParam().relative;
    EXPECT_EQ(DirectoryExists(path), GetParam().directory);
    EXPECT_EQ(FileExists(path), GetParam().file);
}

// The empty relative path stands for the fresh folder itself and so counts as a folder. The path
// through ".." has to be resolved by the file system, as the helpers do not tidy texts.
INSTANTIATE_TEST_SUITE_P(Entries, PathExists,
                         ::testing::Values(ExistsCase{L"Ordner", true, false}, ExistsCase{L"Ordner\\", true, false},
                                           ExistsCase{L"\\Ordner", true, false},  // a doubled separator
                                           ExistsCase{L"Datei.txt", false, true},
                                           ExistsCase{L"Ordner\\..\\Datei.txt", false, true},
                                           ExistsCase{L"Fehlt", false, false}, ExistsCase{L"", true, false}),
                         test::CaseIndexName());

TEST(PathExists, DriveRootIsAFolder) {
    EXPECT_TRUE(DirectoryExists(L"C:\\"));
    EXPECT_FALSE(FileExists(L"C:\\"));
}

// The expected name is that of the test program, so renaming the test executable means changing it
// here too.
TEST(ModuleFileNameTest, IsTheRunningProgramsFullPath) {
    const std::wstring path = ModuleFileName();
    EXPECT_EQ(ExtractFileName(path), L"platform_tests.exe");
    EXPECT_TRUE(FileExists(path));
}

// ---------------------------------------------------------------------------

struct ReadCase {
    size_t size;
    uint64_t cap;
    bool read;  // else ERROR_FILE_TOO_LARGE
};

// The test framework finds this overload through the namespace of ReadCase and uses it to print
// the parameter instead of the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.size << " bytes, cap " << c.cap; }

class ReadWhole : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadWhole, ReadsUpToTheCap) {
    test::TempDir dir;
    std::string content(GetParam().size, '\0');
    // i * 7 alone repeats every 256 bytes; adding i / 251 shifts the pattern. Byte 0 is 0, while
    // byte 256 is 1792 + 1, which is 1 in eight bits. A block that is read twice, left out or put
    // in the wrong place therefore shows up as a difference.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 251);
    test::WriteBytes(dir / L"datei", content);
    // Old content that must be gone in both outcomes: replaced, not appended to, after a read, and
    // emptied after a refusal.
    std::string bytes = "vorher";
    ::SetLastError(ERROR_SUCCESS);
    const bool read = ReadWholeFile(dir / L"datei", bytes, GetParam().cap);
    // Taken directly after the call, before the checks or the clean-up can make system calls that
    // change it.
    const DWORD error = ::GetLastError();
    EXPECT_EQ(read, GetParam().read);
    if (GetParam().read) {
        // Compared inside EXPECT_TRUE, so that a failure does not print up to 200000 binary bytes.
        EXPECT_TRUE(bytes == content);
    } else {
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
        EXPECT_TRUE(bytes.empty());
    }
}

// The cap itself is still allowed: 10 bytes pass with cap 10, 11 do not. An empty file passes even
// with cap 0, so success with no bytes differs from a refusal. The larger sizes repeat this around
// 200000, where a read may take more than one block.
INSTANTIATE_TEST_SUITE_P(Sizes, ReadWhole,
                         ::testing::Values(ReadCase{0, 0, true}, ReadCase{1, 0, false}, ReadCase{10, 10, true},
                                           ReadCase{11, 10, false}, ReadCase{200000, 200000, true},
                                           ReadCase{200001, 200000, false}, ReadCase{200000, 65536, false},
                                           ReadCase{200000, kNoReadCap, true}),
                         test::CaseIndexName());

// A file far larger than any memory is refused by its size, never read.
TEST(ReadWholeHuge, IsRefusedWithoutBeingRead) {
    test::TempDir dir;
    // 1 << 36 bytes are 64 GiB against a cap of 1 MiB. The helper has to make the size without the
    // test supplying any content.
    test::MakeFileOfSize(dir / L"riesig", 1LL << 36);
    std::string bytes;
    EXPECT_FALSE(ReadWholeFile(dir / L"riesig", bytes, 1 << 20));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
}

}  // namespace
}  // namespace kelvo
