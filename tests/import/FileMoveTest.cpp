// The move engine below the cycle: the numbered free name, replacing (read-only
// targets too), read-only sources, and what stays where when a move cannot happen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/FileMove.h"
#include "platform/Paths.h"
#include "platform/ScopedWin.h"
#include "tests/TestSupport.h"

namespace kelvo::test {
namespace {

// A missing path yields INVALID_FILE_ATTRIBUTES, which has every bit set, the read-only bit too;
// without the first test a file that is not there would count as read-only.
bool IsReadOnly(const std::wstring& path) {
    const DWORD attr = ::GetFileAttributesW(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_READONLY);
}

// Adds the flag to the attributes the file already has, so the file must exist. A failed ASSERT
// leaves only this helper; the calling test is marked failed but runs on.
void SetReadOnly(const std::wstring& path) {
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), ::GetFileAttributesW(path.c_str()) | FILE_ATTRIBUTE_READONLY));
}

// ---------------------------------------------------------------------------

struct NameCase {
    const wchar_t* name;
    // 1 stands for the plain name, so the first number that shows in a name is 2.
    int n;
    const wchar_t* expected;
};

class Numbered : public ::testing::TestWithParam<NameCase> {};

TEST_P(Numbered, GoesBeforeTheExtension) {
    EXPECT_EQ(NumberedName(GetParam().name, GetParam().n), GetParam().expected);
}

// The number goes before the last dot only: "12345-Befund.v2.pdf" with 10 keeps ".v2" in the stem.
// A name without a dot gets it at the end, and so does ".pdf", whose leading dot does not begin an
// extension.
INSTANTIATE_TEST_SUITE_P(Names, Numbered,
                         ::testing::Values(NameCase{L"12345-Befund.pdf", 1, L"12345-Befund.pdf"},
                                           NameCase{L"12345-Befund.pdf", 2, L"12345-Befund (2).pdf"},
                                           NameCase{L"12345-Befund.v2.pdf", 10, L"12345-Befund.v2 (10).pdf"},
                                           NameCase{L"12345-Befund", 3, L"12345-Befund (3)"},
                                           NameCase{L".pdf", 2, L".pdf (2)"}),
                         CaseIndexName());

// ---------------------------------------------------------------------------

struct MoveCase {
    bool replace;
    bool sourceReadOnly;
    std::vector<const wchar_t*> present;  // already in the folder, content "alt"
    bool presentReadOnly;
    // Names are joined by "|" in the order of the listing, where " (2)" comes before ".pdf"
    // because a space sorts before a dot.
    const wchar_t* names;   // the folder afterwards
    const wchar_t* landed;  // the document's name there
};

class Move : public ::testing::TestWithParam<MoveCase> {};

TEST_P(Move, LandsOnceUnderTheExpectedName) {
    const MoveCase& c = GetParam();
    TempDir dir;
    const std::wstring source = dir / L"12345-Befund.pdf";
    const std::wstring folder = dir / L"ziel";
    MakeDir(folder);
    // The document holds "neu" and the files already there hold "alt", so the content shows which
    // file ended up under which name.
    WriteBytes(source, "neu");
    // The flag is set only after the content is written, since a read-only file cannot be opened
    // for writing.
    if (c.sourceReadOnly) SetReadOnly(source);
    for (const wchar_t* name : c.present) {
        WriteBytes(folder + L"\\" + name, "alt");
        if (c.presentReadOnly) SetReadOnly(folder + L"\\" + name);
    }

    EXPECT_EQ(MoveIntoFolder(source, folder, L"12345-Befund.pdf", c.replace), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(Exists(source));
    EXPECT_EQ(ListNames(folder), c.names);
    const std::wstring landed = folder + L"\\" + c.landed;
    EXPECT_EQ(ReadBytes(landed), "neu");
    // The document keeps its own flags, whatever the file it replaced had.
    EXPECT_EQ(IsReadOnly(landed), c.sourceReadOnly);
    for (const wchar_t* name : c.present) {
        // With replace the landed name is one of those present and now holds "neu", so it is
        // skipped. Without replace no present name matches, and every older file must still hold
        // "alt".
        if (std::wstring(name) != c.landed) {
            EXPECT_EQ(ReadBytes(folder + L"\\" + name), "alt");
        }
    }
}

// Without replace the first free number is taken: with the plain name and "(2)" present, the
// document lands as "(3)", and the read-only flags of those two do not matter. With replace the
// folder still holds one file, even where the old one, or both, were read-only.
INSTANTIATE_TEST_SUITE_P(
    Cases, Move,
    ::testing::Values(MoveCase{false, false, {}, false, L"12345-Befund.pdf", L"12345-Befund.pdf"},
                      MoveCase{false,
                               false,
                               {L"12345-Befund.pdf"},
                               false,
                               L"12345-Befund (2).pdf|12345-Befund.pdf",
                               L"12345-Befund (2).pdf"},
                      MoveCase{false,
                               false,
                               {L"12345-Befund.pdf", L"12345-Befund (2).pdf"},
                               true,
                               L"12345-Befund (2).pdf|12345-Befund (3).pdf|12345-Befund.pdf",
                               L"12345-Befund (3).pdf"},
                      MoveCase{false, true, {}, false, L"12345-Befund.pdf", L"12345-Befund.pdf"},
                      MoveCase{true, false, {L"12345-Befund.pdf"}, false, L"12345-Befund.pdf", L"12345-Befund.pdf"},
                      MoveCase{true, false, {L"12345-Befund.pdf"}, true, L"12345-Befund.pdf", L"12345-Befund.pdf"},
                      MoveCase{true, true, {L"12345-Befund.pdf"}, true, L"12345-Befund.pdf", L"12345-Befund.pdf"}),
    CaseIndexName());

// ---------------------------------------------------------------------------
// Moves that cannot happen leave everything as it was.

TEST(MoveRefused, FolderMissingSourceAndFolderInTheWay) {
    TempDir dir;
    const std::wstring folder = dir / L"ziel";
    MakeDir(folder);

    MakeDir(dir / L"12345-Ordner");
    // A folder is refused as a source although its name is free in the target; only files are
    // moved.
    EXPECT_EQ(MoveIntoFolder(dir / L"12345-Ordner", folder, L"12345-Ordner", false),
              static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(MoveIntoFolder(dir / L"12345-fehlt.pdf", folder, L"12345-fehlt.pdf", false),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // A folder of the document's name in the target is never replaced.
    WriteBytes(dir / L"12345-Befund.pdf", "neu");
    MakeDir(folder + L"\\12345-Befund.pdf");
    // Replacing is asked for here, and still the folder stays. Only failure is checked, not which
    // error code comes back.
    EXPECT_NE(MoveIntoFolder(dir / L"12345-Befund.pdf", folder, L"12345-Befund.pdf", true),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(ReadBytes(dir / L"12345-Befund.pdf"), "neu");
    EXPECT_TRUE(DirectoryExists(folder + L"\\12345-Befund.pdf"));
    // The whole parent folder is listed, so a leftover temporary file or a vanished source folder
    // would show up too.
    EXPECT_EQ(ListNames(dir.path()), L"12345-Befund.pdf|12345-Ordner|ziel");
}

// A read-only file that cannot be replaced after all (held open) keeps its flag
// and its content; the document stays where it was.
TEST(MoveRefused, ReadOnlyTargetHeldOpenKeepsItsFlag) {
    TempDir dir;
    const std::wstring folder = dir / L"ziel";
    MakeDir(folder);
    const std::wstring target = folder + L"\\12345-Befund.pdf";
    WriteBytes(dir / L"12345-Befund.pdf", "neu");
    WriteBytes(target, "alt");
    SetReadOnly(target);
    // Share mode 0 keeps others from opening the file for reading, writing or deleting while this
    // handle lives, which makes the replacement fail. Read access is enough for that and is
    // granted on a read-only file.
    ScopedFile held(::CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);

    EXPECT_NE(ReplaceByRename(dir / L"12345-Befund.pdf", target), static_cast<DWORD>(ERROR_SUCCESS));
    // Asked while the file is still held: reading attributes does not need the sharing that
    // reading content does.
    EXPECT_TRUE(IsReadOnly(target));
    EXPECT_EQ(ReadBytes(dir / L"12345-Befund.pdf"), "neu");
    // The handle must go first, or ReadBytes could not open the target.
    held.reset();
    EXPECT_EQ(ReadBytes(target), "alt");
}

// ---------------------------------------------------------------------------

struct WritableCase {
    bool readOnly;
    bool release;
    bool cleared;        // writable while the helper lives
    // Differs from readOnly only after release(): the first case gets its flag back, the second
    // stays writable.
    bool readOnlyAfter;  // the flag once it has gone
};

class Writable : public ::testing::TestWithParam<WritableCase> {};

TEST_P(Writable, ClearsTheFlagForItsScope) {
    const WritableCase& c = GetParam();
    TempDir dir;
    const std::wstring path = dir / L"eintrag";
    WriteBytes(path, "x");
    if (c.readOnly) SetReadOnly(path);
    {
        // The inner block ends the helper's life before the last check, because its destructor is
        // what puts the flag back.
        WritableForNow writable(path);
        EXPECT_EQ(writable.cleared(), c.cleared);
        // For a read-only file that was cleared this expects true && !true, so false; a file that
        // was writable from the start expects false as well.
        EXPECT_EQ(IsReadOnly(path), c.readOnly && !c.cleared);
        // After release() the destructor leaves the file writable, as a caller needs whose change
        // to the file is meant to last.
        if (c.release) writable.release();
    }
    EXPECT_EQ(IsReadOnly(path), c.readOnlyAfter);
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(Cases, Writable,
                         ::testing::Values(WritableCase{true, false, true, true}, WritableCase{true, true, true, false},
                                           WritableCase{false, false, false, false}),
                         CaseIndexName());

// A path with no file behind it is accepted: nothing counts as cleared, and no file is created by
// trying.
TEST(WritableMissing, ClearsNothing) {
    TempDir dir;
    WritableForNow writable(dir / L"fehlt");
    EXPECT_FALSE(writable.cleared());
    EXPECT_FALSE(Exists(dir / L"fehlt"));
}

}  // namespace
}  // namespace kelvo::test
