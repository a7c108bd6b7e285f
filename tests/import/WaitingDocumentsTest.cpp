// The watch for documents that wait too long: a clock the test sets, documents
// whose creation and last write times the test stamps, the real file system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/ImportService.h"
#include "import/WaitingDocuments.h"
#include "platform/Paths.h"
#include "platform/ScopedWin.h"
#include "tests/TestSupport.h"

namespace kelvo::test {
// 2027-03-04 08:05 UTC: every time below is this moment plus or minus minutes.
static FILETIME Base() {
    const SYSTEMTIME t{2027, 3, 4, 4, 8, 5, 0, 0};
    FILETIME time;
    ::SystemTimeToFileTime(&t, &time);
    return time;
}
}  // namespace kelvo::test

namespace kelvo {
// Failures say how many and since which minute after 2027-03-04 08:05 UTC.
static void PrintTo(const WaitingDocuments::Waiting& w, std::ostream* os) {
    const FILETIME base = test::Base();
    if (w.count == 0 && FileTimeValue(w.since) == 0) {
        *os << "nothing";
        return;
    }
    *os << w.count << " since minute "
        << (static_cast<int64_t>(FileTimeValue(w.since)) - static_cast<int64_t>(FileTimeValue(base))) / 600000000;
}
}  // namespace kelvo

namespace kelvo::test {
namespace {

constexpr uint64_t kMinute = 60ull * 10000000ull;

FILETIME FromValue(uint64_t value) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(value);
    time.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return time;
}

FILETIME At(int minutes) { return FromValue(FileTimeValue(Base()) + static_cast<int64_t>(minutes) * kMinute); }

void Stamp(const std::wstring& path, const FILETIME& created, const FILETIME& written) {
    ScopedFile file(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(file) << ::GetLastError();
    ASSERT_TRUE(::SetFileTime(file.get(), &created, nullptr, &written)) << ::GetLastError();
}

class WaitingDocumentsTest : public ::testing::Test {
protected:
    // A document created and last written at these minutes.
    void drop(const std::wstring& folder, const std::wstring& name, int created, int written) {
        const std::wstring path = folder + L"\\" + name;
        WriteBytes(path, "PDF-Inhalt");
        Stamp(path, At(created), At(written));
        WIN32_FILE_ATTRIBUTE_DATA facts;
        ASSERT_TRUE(::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &facts));
        // Wine keeps no creation time of its own (it gives the last write
        // time): the cases below stamp both alike, and the rule for two that
        // differ is fed with the values (FirstLookSince).
        ASSERT_EQ(FileTimeValue(facts.ftLastWriteTime), FileTimeValue(At(written)));
    }
    void drop(const std::wstring& name, int minutes) { drop(watch, name, minutes, minutes); }

    // Looks at the watch folder at that minute.
    WaitingDocuments::Waiting lookAt(int minutes, unsigned limit = 15, const std::wstring& folder = {}) {
        now = At(minutes);
        return documents.check(folder.empty() ? watch : folder, limit);
    }

    static WaitingDocuments::Waiting Waiting(size_t count, int since) { return {count, At(since)}; }
    const WaitingDocuments::Waiting kNothing{};

    TempDir root;
    std::wstring watch = root / L"Scans";
    FILETIME now = Base();
    WaitingDocuments documents{[this] { return now; }};

    void SetUp() override { MakeDir(watch); }
};

TEST_F(WaitingDocumentsTest, NothingWaitsBeforeTheLimitOneWaitsFromIt) {
    drop(L"12345-Befund.pdf", 0);
    EXPECT_EQ(lookAt(0), kNothing);
    EXPECT_EQ(lookAt(14), kNothing);
    EXPECT_EQ(lookAt(15), Waiting(1, 0));
    EXPECT_EQ(lookAt(600), Waiting(1, 0));
}

// The scanner still writing it, or a program holding it open without sharing:
// the pass leaves such a file for a later tick, and it waits like any other.
TEST_F(WaitingDocumentsTest, AFileHeldOpenWithoutSharingWaitsLikeAnyOther) {
    drop(L"12345-Scan.pdf", 0);
    const std::wstring path = watch + L"\\12345-Scan.pdf";
    ScopedFile held(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held) << ::GetLastError();
    EXPECT_EQ(lookAt(0), kNothing);
    EXPECT_EQ(lookAt(15), Waiting(1, 0));
}

TEST_F(WaitingDocumentsTest, CountsThoseOverTheLimitAndGivesTheEarliest) {
    drop(L"1-a.pdf", -20);
    drop(L"2-b.pdf", -40);
    drop(L"3-c.pdf", -5);
    EXPECT_EQ(lookAt(0), Waiting(2, -40));
    EXPECT_EQ(lookAt(10), Waiting(3, -40));
}

// At the first look a document waits since it last arrived or changed: the
// later of its creation and last write time (a copied file keeps an old write
// time), never since a time after now.
TEST(WaitingDocuments, FirstLookSinceIsTheLaterOfCreationAndLastWriteButNotAfterNow) {
    struct Case {
        int created, written, since;
    };
    const Case cases[] = {{-60, -30, -30}, {-30, -60, -30}, {-30, -30, -30}, {-30, 60, 0}, {90, 60, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "created " << c.created << ", written " << c.written);
        EXPECT_EQ(FileTimeValue(WaitingDocuments::FirstLookSince(At(0), At(c.created), At(c.written))),
                  FileTimeValue(At(c.since)));
    }
}

// The same through a real listing, with what Wine's file system keeps.
TEST_F(WaitingDocumentsTest, FirstLookTakesTheDocumentsOwnTimes) {
    struct Case {
        int stamped, since;
    };
    for (const Case& c : {Case{-30, -30}, Case{60, 0}}) {
        SCOPED_TRACE(testing::Message() << "stamped " << c.stamped);
        TempDir other;
        drop(other.path(), L"12345-Befund.pdf", c.stamped, c.stamped);
        WaitingDocuments fresh{[this] { return now; }};
        // A minute short of the limit counted from `since`, then at it.
        const unsigned limit = static_cast<unsigned>(-c.since + 1);
        now = At(0);
        EXPECT_EQ(fresh.check(other.path(), limit), kNothing);
        now = At(1);
        EXPECT_EQ(fresh.check(other.path(), limit), Waiting(1, c.since));
    }
}

TEST_F(WaitingDocumentsTest, LaterArrivalsWaitFromWhenFirstSeen) {
    drop(L"1-alt.pdf", -30);
    EXPECT_EQ(lookAt(0), Waiting(1, -30));
    // Old times: moved in from elsewhere, but it arrived now.
    drop(L"2-neu.pdf", -120);
    EXPECT_EQ(lookAt(1), Waiting(1, -30));
    EXPECT_EQ(lookAt(15), Waiting(1, -30));
    EXPECT_EQ(lookAt(16), Waiting(2, -30));
    // Also when the folder was empty at the first look.
    TempDir other;
    EXPECT_EQ(lookAt(20, 15, other.path()), kNothing);
    drop(other.path(), L"3-neu.pdf", -120, -120);
    EXPECT_EQ(lookAt(21, 15, other.path()), kNothing);
    EXPECT_EQ(lookAt(36, 15, other.path()), Waiting(1, 21));
}

TEST_F(WaitingDocumentsTest, FoldersLinksAndTheSortingFoldersAreNotDocuments) {
    const std::wstring target = root / L"Ziel.pdf";
    WriteBytes(target, "PDF-Inhalt");
    Stamp(target, At(-60), At(-60));
    for (const wchar_t* folder : {L"erfolgreich importiert", L"fehlerhafte Dateien", L"Unterordner"}) {
        MakeDir(watch + L"\\" + folder);
        drop(watch + L"\\" + folder, L"12345-Befund.pdf", -60, -60);
        Stamp(watch + L"\\" + folder, At(-60), At(-60));
    }
    // A hidden folder is listed as an entry; it is still no document.
    ASSERT_TRUE(::SetFileAttributesW((watch + L"\\Unterordner").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(IsListedAttribute(::GetFileAttributesW((watch + L"\\Unterordner").c_str())));
    // Wine lists no links of its own making; on Windows they are entries.
    ASSERT_TRUE(::CreateSymbolicLinkW((watch + L"\\12345-Link.pdf").c_str(), target.c_str(), 0)) << ::GetLastError();
    ASSERT_TRUE(
        ::CreateSymbolicLinkW((watch + L"\\Ordnerlink").c_str(), root.path().c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY))
        << ::GetLastError();
    // The links are what the listing must see as links.
    for (const wchar_t* link : {L"12345-Link.pdf", L"Ordnerlink"})
        ASSERT_NE(::GetFileAttributesW((watch + L"\\" + link).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << link;

    EXPECT_EQ(lookAt(0), kNothing);
    EXPECT_EQ(lookAt(600), kNothing);
    // A document beside them is one.
    drop(L"12345-Befund.pdf", -60);
    EXPECT_EQ(lookAt(601), kNothing);
    EXPECT_EQ(lookAt(616), Waiting(1, 601));
}

TEST_F(WaitingDocumentsTest, LimitZeroNeverWarns) {
    drop(L"12345-Befund.pdf", -100000);
    EXPECT_EQ(lookAt(0, 0), kNothing);
    EXPECT_EQ(lookAt(100000, 0), kNothing);
    // The documents are still followed meanwhile.
    EXPECT_EQ(lookAt(100001, 15), Waiting(1, -100000));
}

TEST_F(WaitingDocumentsTest, ADocumentThatLeftIsForgottenAndWaitsAnewWhenItComesBack) {
    drop(L"12345-Befund.pdf", -30);
    EXPECT_EQ(lookAt(0), Waiting(1, -30));
    ASSERT_TRUE(::DeleteFileW((watch + L"\\12345-Befund.pdf").c_str()));
    EXPECT_EQ(lookAt(1), kNothing);
    drop(L"12345-Befund.pdf", -30);
    EXPECT_EQ(lookAt(2), kNothing);
    EXPECT_EQ(lookAt(16), kNothing);
    EXPECT_EQ(lookAt(17), Waiting(1, 2));
}

TEST_F(WaitingDocumentsTest, AnotherWatchFolderStartsAfresh) {
    TempDir other;
    drop(L"12345-Befund.pdf", 0);
    drop(other.path(), L"12345-Befund.pdf", -30, -30);
    EXPECT_EQ(lookAt(0), kNothing);
    // Its first look: the document there waits since its own times.
    EXPECT_EQ(lookAt(5, 15, other.path()), Waiting(1, -30));
    // And back: the first look again, not what was seen there before.
    drop(L"12345-Befund.pdf", -40);
    EXPECT_EQ(lookAt(6), Waiting(1, -40));
}

// No watch folder yet (a first start without settings): nothing is looked at.
// An empty folder must not become the pattern "\*.*", the root of the current
// drive, where Windows keeps old hidden system files (pagefile.sys).
TEST_F(WaitingDocumentsTest, NoWatchFolderLooksAtNothing) {
    wchar_t before[MAX_PATH + 1] = {};
    ASSERT_TRUE(::GetCurrentDirectoryW(MAX_PATH, before));
    ASSERT_TRUE(::SetCurrentDirectoryW(root.path().c_str()));
    struct Back {
        const wchar_t* folder;
        ~Back() { ::SetCurrentDirectoryW(folder); }
    } back{before};
    const OldFileInDriveRoot old(root.path(), 0);
    Stamp(old.path(), At(-120), At(-120));
    drop(L"12345-Befund.pdf", -120);

    EXPECT_EQ(documents.check(L"", 15), kNothing);
    // The watch folder set later is looked at as a first look.
    EXPECT_EQ(lookAt(0), Waiting(1, -120));
    EXPECT_EQ(documents.check(L"", 15), kNothing);
}

// A watch folder that cannot be listed for a while (a share after a restart):
// nothing waits meanwhile, nothing is forgotten, and the first look that sees
// the documents takes their own times.
TEST_F(WaitingDocumentsTest, AFolderThatCannotBeListedForgetsNothing) {
    const std::wstring away = root / L"Scans weg";
    ASSERT_TRUE(::MoveFileW(watch.c_str(), away.c_str()));
    EXPECT_EQ(lookAt(0), kNothing);
    ASSERT_TRUE(::MoveFileW(away.c_str(), watch.c_str()));
    drop(L"1-alt.pdf", -30);
    EXPECT_EQ(lookAt(1), Waiting(1, -30));
    drop(L"2-neu.pdf", -30);
    EXPECT_EQ(lookAt(2), Waiting(1, -30));
    ASSERT_TRUE(::MoveFileW(watch.c_str(), away.c_str()));
    EXPECT_EQ(lookAt(10), kNothing);
    ASSERT_TRUE(::MoveFileW(away.c_str(), watch.c_str()));
    EXPECT_EQ(lookAt(17), Waiting(2, -30));
}

// --- the warning's text ---

struct TextCase {
    size_t count;
    SYSTEMTIME local;  // since when, local time
    const wchar_t* folder;
    unsigned limit;
    const wchar_t* before;  // the text up to the date
    const wchar_t* after;   // from the time on
};

class WaitingText : public ::testing::TestWithParam<TextCase> {};

TEST_P(WaitingText, SaysCountSinceFolderAndLimit) {
    const TextCase& c = GetParam();
    SYSTEMTIME utc;
    FILETIME since;
    ASSERT_TRUE(::TzSpecificLocalTimeToSystemTime(nullptr, &c.local, &utc));
    ASSERT_TRUE(::SystemTimeToFileTime(&utc, &since));
    wchar_t date[128] = {};
    ASSERT_TRUE(::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &c.local, nullptr, date, 128, nullptr));
    EXPECT_EQ(WaitingDocuments::Text({c.count, since}, c.folder, c.limit), std::wstring(c.before) + date + c.after);
}

// Days and months below 10, winter and summer time, midnight, one and many.
INSTANTIATE_TEST_SUITE_P(
    WaitingDocuments, WaitingText,
    ::testing::Values(TextCase{1,
                               {2027, 3, 4, 4, 8, 5, 0, 0},
                               L"C:\\Scans",
                               15,
                               L"1 Dokument wartet seit ",
                               L" 08:05 Uhr im Überwachungsverzeichnis C:\\Scans (länger als 15 Minuten)."},
                      TextCase{
                          3,
                          {2026, 12, 3, 16, 10, 42, 0, 0},
                          L"\\\\server\\Praxis\\Eingang",
                          1,
                          L"3 Dokumente warten seit ",
                          L" 10:42 Uhr im Überwachungsverzeichnis \\\\server\\Praxis\\Eingang (länger als 1 Minute)."},
                      TextCase{2,
                               {2027, 7, 4, 15, 23, 59, 0, 0},
                               L"D:\\Überweisungen",
                               60,
                               L"2 Dokumente warten seit ",
                               L" 23:59 Uhr im Überwachungsverzeichnis D:\\Überweisungen (länger als 60 Minuten)."},
                      TextCase{12,
                               {2027, 1, 5, 1, 0, 0, 0, 0},
                               L"C:\\Scans",
                               2,
                               L"12 Dokumente warten seit ",
                               L" 00:00 Uhr im Überwachungsverzeichnis C:\\Scans (länger als 2 Minuten)."}),
    CaseIndexName());

}  // namespace
}  // namespace kelvo::test
