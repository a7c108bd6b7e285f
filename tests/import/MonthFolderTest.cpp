// Filing by month ("Monatsordner"): accepted documents go into the folder of
// their month of filing inside "erfolgreich importiert", with a clock of the
// test's own, so that nothing here depends on today's date.
#include <gtest/gtest.h>

#include "import/MonthFolder.h"
#include "tests/import/ImportFixture.h"

namespace kelvo::test {
namespace {

SYSTEMTIME Day(WORD year, WORD month, WORD day) {
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = 10;
    return t;
}

struct NameCase {
    SYSTEMTIME day;
    const wchar_t* name;
};

class MonthName : public ::testing::TestWithParam<NameCase> {};

TEST_P(MonthName, IsYearDashMonthWithLeadingZeros) { EXPECT_EQ(MonthFolderName(GetParam().day), GetParam().name); }

INSTANTIATE_TEST_SUITE_P(Days, MonthName,
                         ::testing::Values(NameCase{Day(2027, 1, 5), L"2027-01"},
                                           NameCase{Day(2026, 12, 31), L"2026-12"},
                                           NameCase{Day(2028, 10, 1), L"2028-10"},
                                           NameCase{Day(999, 9, 9), L"0999-09"}),
                         CaseIndexName());

class ByMonth : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        fileByMonth();
    }
    // The service files by month on the test's clock (again after a restart).
    void fileByMonth() {
        service->fileByMonth(true, [this] { return today; });
    }
    std::wstring success() const { return watch + L"\\erfolgreich importiert"; }
    std::wstring monthFile(const std::wstring& month, const std::wstring& name) const {
        return success() + L"\\" + month + L"\\" + name;
    }

    SYSTEMTIME today = Day(2027, 1, 5);
};

TEST_F(ByMonth, AcceptedDocumentGoesIntoTheFolderOfItsMonth) {
    const std::wstring path = drop(L"12345-Befund.pdf", "Inhalt");
    drop(L"999-Unbekannt.pdf", "anderes");
    startService();

    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(ReadBytes(monthFile(L"2027-01", L"12345-Befund.pdf")), "Inhalt");
    EXPECT_EQ(ListNames(success()), L"2027-01");
    EXPECT_EQ(ListNames(success() + L"\\2027-01"), L"12345-Befund.pdf");
    EXPECT_EQ(archiveIndex().size(), 1u);
    // A failed document goes where it always went.
    EXPECT_EQ(ReadBytes(failureFile(L"999-Unbekannt.pdf")), "anderes");
    EXPECT_EQ(CountContaining(feedback.activity(), L"Datei " + path + L" wurde importiert."), 1);
}

TEST_F(ByMonth, ANewMonthGetsAFolderOfItsOwn) {
    today = Day(2027, 1, 31);
    drop(L"12345-Januar.pdf", "Januar");
    startService();
    today = Day(2027, 2, 1);
    drop(L"12345-Februar.pdf", "Februar");
    tick();
    today = Day(2028, 2, 3);  // the same month a year later is another folder
    drop(L"777-Folgejahr.pdf", "Folgejahr");
    tick();

    EXPECT_EQ(ListNames(success()), L"2027-01|2027-02|2028-02");
    EXPECT_EQ(ListNames(success() + L"\\2027-01"), L"12345-Januar.pdf");
    EXPECT_EQ(ListNames(success() + L"\\2027-02"), L"12345-Februar.pdf");
    EXPECT_EQ(ListNames(success() + L"\\2028-02"), L"777-Folgejahr.pdf");
    EXPECT_EQ(archiveIndex().size(), 3u);
}

TEST_F(ByMonth, OffAgainFilesIntoTheSuccessFolderItself) {
    service->fileByMonth(false);
    drop(L"12345-Befund.pdf", "Inhalt");
    startService();
    EXPECT_EQ(ListNames(success()), L"12345-Befund.pdf");
}

// Without the setting the service files as it always has: no month's folder.
using MonthFoldersOff = ImportFixture;

TEST_F(MonthFoldersOff, ByDefaultDocumentsGoIntoTheSuccessFolderItself) {
    drop(L"12345-Befund.pdf", "Inhalt");
    startService();
    EXPECT_EQ(ListNames(watch + L"\\erfolgreich importiert"), L"12345-Befund.pdf");
    EXPECT_EQ(ReadBytes(successFile(L"12345-Befund.pdf")), "Inhalt");
}

// The success folder replaces a document of the same name: the one in this
// month's folder. One filed in an earlier month stays in that month's folder.
TEST_F(ByMonth, ADocumentOfTheSameNameIsReplacedInTheMonthsFolder) {
    MakeDir(success() + L"\\2026-12");
    MakeDir(success() + L"\\2027-01");
    WriteBytes(monthFile(L"2026-12", L"12345-Befund.pdf"), "Dezember");
    WriteBytes(monthFile(L"2027-01", L"12345-Befund.pdf"), "alt");
    drop(L"12345-Befund.pdf", "neu");
    startService();
    EXPECT_EQ(ReadBytes(monthFile(L"2027-01", L"12345-Befund.pdf")), "neu");
    EXPECT_EQ(ListNames(success() + L"\\2027-01"), L"12345-Befund.pdf");
    EXPECT_EQ(ReadBytes(monthFile(L"2026-12", L"12345-Befund.pdf")), "Dezember");
}

// Another holder's road ended after the archive accepted the document: it is
// only moved, into this month's folder, and never handed over again.
TEST_F(ByMonth, AnAcceptedDocumentIsOnlyMovedIntoTheMonthsFolder) {
    const std::wstring path = drop(L"12345-Befund.pdf", "Inhalt");
    LeaveClaimRecord(watch, L"12345-Befund.pdf", Recorded(HandoffState::Accepted, StampOf(path)));
    startService();
    EXPECT_EQ(ReadBytes(monthFile(L"2027-01", L"12345-Befund.pdf")), "Inhalt");
    EXPECT_TRUE(archiveIndex().empty());
    EXPECT_EQ(CountContaining(logMessages(), L"war bereits vom Archiv übernommen"), 1);
}

// The success folder cannot be made: the accepted document waits with its
// record in the journal. Once it is back, after a restart, it is only moved,
// into the month's folder.
TEST_F(ByMonth, AfterARestartAJournaledDocumentIsOnlyMovedIntoTheMonthsFolder) {
    BlockFolder(success());
    const std::wstring path = drop(L"12345-Befund.pdf", "Inhalt");
    startService();
    EXPECT_TRUE(Exists(path));
    EXPECT_EQ(CountContaining(feedback.activity(), L"Datei " + path + L" konnte nicht in den Ordner \"" + success() +
                                                       L"\" verschoben werden"),
              1);
    ASSERT_TRUE(Exists(journalPath()));

    today = Day(2027, 2, 1);
    UnblockFolder(success());
    restart();
    fileByMonth();
    startService();
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(ReadBytes(monthFile(L"2027-02", L"12345-Befund.pdf")), "Inhalt");
    EXPECT_EQ(archiveIndex().size(), 1u);
    EXPECT_FALSE(Exists(journalPath()));
}

// The month's folder removed by hand in the middle of the month: the next
// document makes it again and is filed, without a failure.
TEST_F(ByMonth, AMonthsFolderRemovedMeanwhileIsMadeAgain) {
    drop(L"12345-Erster.pdf", "erster");
    startService();
    ASSERT_TRUE(::DeleteFileW(monthFile(L"2027-01", L"12345-Erster.pdf").c_str()));
    ASSERT_TRUE(::RemoveDirectoryW((success() + L"\\2027-01").c_str()));
    const std::wstring second = drop(L"12345-Zweiter.pdf", "zweiter");
    tick();
    EXPECT_FALSE(Exists(second));
    EXPECT_EQ(ReadBytes(monthFile(L"2027-01", L"12345-Zweiter.pdf")), "zweiter");
    EXPECT_EQ(CountContaining(feedback.activity(), L"konnte nicht in den Ordner"), 0);
    EXPECT_EQ(feedback.failuresNoted, 0);
}

}  // namespace
}  // namespace kelvo::test
