// The failed documents page: what failed here and on another workstation on
// the same watch folder, listed with date and reason; sent back to be imported
// again; refused where a document of the same name waits.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "app/resource.h"
#include "import/FailedDocuments.h"
#include "platform/Text.h"
#include "support/LocaleFormat.h"
#include "support/Settings.h"
#include "tests/app/ui/UiTest.h"

namespace kelvo::ui {
namespace {

using Rows = std::vector<std::vector<std::wstring>>;

const std::wstring kUnknownPatient = L"99999-Unbekannt.pdf";

class FailedPage : public ::testing::Test {
protected:
    void SetUp() override {
        watch_ = folder_.makeWatchFolder();
        failures_ = watch_ + L"\\fehlerhafte Dateien";
    }
    void TearDown() override {
        if (app_) app_->close();
    }

    // The program, the service started at start-up when asked for.
    void start(bool service) {
        folder_.setSetting(kKeyAutoService, service ? L"True" : L"False");
        app_ = std::make_unique<RunningApp>(folder_.exe(), folder_.path());
        ASSERT_TRUE(app_->waitShown());
    }

    // A document of a patient the archive does not know, failed by the program.
    void failUnknownPatient() {
        test::WriteBytes(watch_ + L"\\" + kUnknownPatient, "%PDF-1.4 unbekannt");
        ASSERT_TRUE(WaitFor([&] { return test::Exists(failures_ + L"\\" + kUnknownPatient); }));
        ASSERT_TRUE(WaitFor([&] { return app_->activity().find(kUnknownPatient) != std::wstring::npos; }));
    }

    // "Fehlerhafte Dateien …", then the rows once the page shows count of them.
    Rows openPage(size_t count) {
        app_->click(IDC_OPEN_FAILED);
        EXPECT_TRUE(WaitFor([&] { return ::IsWindowVisible(app_->control(IDC_FAILED_LIST)) != FALSE; }));
        EXPECT_FALSE(::IsWindowVisible(app_->control(IDC_ACTIVITY_VIEW)));
        Rows rows;
        EXPECT_TRUE(WaitFor([&] { return (rows = app_->listRows(IDC_FAILED_LIST, 3)).size() == count; }))
            << rows.size() << " rows";
        return rows;
    }

    ProgramFolder folder_;
    std::wstring watch_;
    std::wstring failures_;
    std::unique_ptr<RunningApp> app_;
};

std::wstring ReasonOf(FailureReason reason, int archiveError = 0) {
    FailedDocument document;
    document.reason = reason;
    document.archiveError = archiveError;
    return ReasonText(document);
}

// "05.03.2024 14:07": as the page shows a time, in local time.
std::wstring LocalMinute(const FILETIME& utc) {
    const SYSTEMTIME t = LocalTimeOf(utc);
    wchar_t text[32] = {};
    std::swprintf(text, 32, L"%02u.%02u.%04u %02u:%02u", t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute);
    return text;
}

TEST_F(FailedPage, ListsWhatFailedHereAndOnAnotherWorkstationWithDateAndReason) {
    start(true);
    failUnknownPatient();
    // Refused by the archive on another workstation, which kept its reason.
    const std::wstring refused = L"12345-Abgelehnt.pdf";
    test::WriteBytes(failures_ + L"\\" + refused, "%PDF-1.4 abgelehnt");
    KeepFailureReason(watch_, refused, FailureReason::ArchiveError, 17, L"Datei " + refused + L" abgelehnt.");
    // Put there by hand long ago: no reason kept, its date the file's.
    const std::wstring byHand = L"Altbestand.pdf";
    const std::wstring byHandPath = failures_ + L"\\" + byHand;
    test::WriteBytes(byHandPath, "%PDF-1.4 alt");
    SYSTEMTIME longAgo{2024, 3, 2, 5, 13, 7, 0, 0};
    FILETIME longAgoUtc{};
    ASSERT_TRUE(::SystemTimeToFileTime(&longAgo, &longAgoUtc));
    {
        ScopedFile file(
            ::CreateFileW(byHandPath.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file);
        ASSERT_TRUE(::SetFileTime(file.get(), &longAgoUtc, nullptr, &longAgoUtc));
    }

    const Rows rows = openPage(3);
    ASSERT_EQ(rows.size(), 3u);
    // Newest first: the one put there by hand comes last.
    EXPECT_EQ(rows[2], (std::vector<std::wstring>{byHand, LocalMinute(longAgoUtc), ReasonOf(FailureReason::Unknown)}));
    const std::wregex minute(L"\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d");
    bool sawUnknown = false, sawRefused = false;
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(std::regex_match(rows[i][1], minute)) << ToUtf8(rows[i][1]);
        if (rows[i][0] == kUnknownPatient) {
            sawUnknown = true;
            EXPECT_EQ(rows[i][2], ReasonOf(FailureReason::NoPatient));
        } else if (rows[i][0] == refused) {
            sawRefused = true;
            EXPECT_EQ(rows[i][2], ReasonOf(FailureReason::ArchiveError, 17));
        }
    }
    EXPECT_TRUE(sawUnknown);
    EXPECT_TRUE(sawRefused);

    // Below the list, the selected document's reason in full: the workstation
    // that failed it and the report as the log has it, where they are known.
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD computerLength = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(::GetComputerNameW(computer, &computerLength));
    const auto detail = [&] { return WindowText(app_->control(IDC_FAILED_DETAIL)); };
    const int refusedRow = rows[0][0] == refused ? 0 : 1;
    app_->selectListRows(IDC_FAILED_LIST, {refusedRow});
    const std::wstring refusedDetail = ReasonOf(FailureReason::ArchiveError, 17) + L"\r\nArbeitsplatz: " + computer +
                                       L"\r\nMeldung: Datei " + refused + L" abgelehnt.";
    EXPECT_TRUE(WaitFor([&] { return detail() == refusedDetail; })) << ToUtf8(detail());
    app_->selectListRows(IDC_FAILED_LIST, {2});
    EXPECT_TRUE(WaitFor([&] { return detail() == ReasonOf(FailureReason::Unknown); })) << ToUtf8(detail());
    // None selected: the row the list's focus stands on (the first).
    app_->selectListRows(IDC_FAILED_LIST, {});
    EXPECT_TRUE(WaitFor([&] { return detail().rfind(rows[0][2] + L"\r\n", 0) == 0; })) << ToUtf8(detail());

    // "Zurück": the import page again.
    app_->click(IDC_FAILED_BACK);
    EXPECT_TRUE(WaitFor([&] { return ::IsWindowVisible(app_->control(IDC_ACTIVITY_VIEW)) != FALSE; }));
    EXPECT_FALSE(::IsWindowVisible(app_->control(IDC_FAILED_LIST)));
}

// Once the archive knows the patient, the document sent back is imported, once.
TEST_F(FailedPage, SentBackAfterTheArchiveLearnedThePatientItIsImportedOnce) {
    start(true);
    failUnknownPatient();
    EXPECT_TRUE(ArchiveRecords(folder_).empty());
    folder_.writeRegister({L"12345;Muster;Max;01.02.1960", L"99999;Neu;Nora;03.04.1990"});

    ASSERT_EQ(openPage(1).size(), 1u);
    app_->selectListRows(IDC_FAILED_LIST, {0});
    app_->click(IDC_SEND_BACK);
    const std::wstring imported = watch_ + L"\\erfolgreich importiert\\" + kUnknownPatient;
    ASSERT_TRUE(WaitFor([&] { return test::Exists(imported); }));
    EXPECT_EQ(test::ReadBytes(imported), "%PDF-1.4 unbekannt");
    EXPECT_FALSE(test::Exists(failures_ + L"\\" + kUnknownPatient));
    EXPECT_TRUE(WaitFor([&] { return app_->listRows(IDC_FAILED_LIST, 3).empty(); }));
    EXPECT_TRUE(app_->visibleWindows(L"#32770").empty());
    EXPECT_EQ(ArchiveRecords(folder_).size(), 1u);
    const std::wstring sentBack = L"Datei " + failures_ + L"\\" + kUnknownPatient +
                                  L" wurde zum erneuten Import in das Überwachungsverzeichnis zurückgelegt.";
    EXPECT_NE(folder_.log().find(sentBack), std::wstring::npos) << ToUtf8(folder_.log());
    EXPECT_NE(app_->activity().find(sentBack), std::wstring::npos);
}

// A document of the same name waits in the watch folder: neither is touched,
// and the operator is told which document stayed where it was. Nothing
// selected: the operator is asked to select.
TEST_F(FailedPage, SendingBackIsRefusedWhereADocumentOfTheSameNameWaits) {
    start(false);
    const std::wstring name = L"12345-Befund.pdf";
    // Failed on another workstation, whose passes made the folder of the claims and reasons.
    test::MakeDir(failures_ + L"\\.KELVOimport");
    test::WriteBytes(failures_ + L"\\" + name, "fehlgeschlagen");
    KeepFailureReason(watch_, name, FailureReason::NoPatient, 0, L"kein Patient");
    test::WriteBytes(watch_ + L"\\" + name, "wartet");
    ASSERT_EQ(openPage(1).size(), 1u);

    app_->selectListRows(IDC_FAILED_LIST, {});
    app_->click(IDC_SEND_BACK);
    HWND box = app_->waitMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(MessageBoxText(box), L"Bitte wählen Sie die Dateien aus, die erneut importiert werden sollen.");
    ConfirmMessageBox(box);
    ASSERT_TRUE(WaitFor([&] { return app_->visibleWindows(L"#32770").empty(); }));

    app_->selectListRows(IDC_FAILED_LIST, {0});
    app_->click(IDC_SEND_BACK);
    box = app_->waitMessageBox();
    ASSERT_TRUE(box);
    const std::wstring text = MessageBoxText(box);
    EXPECT_NE(text.find(L"weil im Überwachungsverzeichnis eine Datei gleichen Namens wartet:\r\n\r\n" + name + L"\r\n"),
              std::wstring::npos)
        << ToUtf8(text);
    ConfirmMessageBox(box);
    EXPECT_EQ(test::ReadBytes(failures_ + L"\\" + name), "fehlgeschlagen");
    EXPECT_EQ(test::ReadBytes(watch_ + L"\\" + name), "wartet");
    const Rows rows = app_->listRows(IDC_FAILED_LIST, 3);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][2], ReasonOf(FailureReason::NoPatient));
}

// The page may have been open for hours: meanwhile another workstation failed
// another document of the same name (the previous one was sent back). Sending
// back what was listed sends nothing; the operator is told, and the list shows
// what is there now.
TEST_F(FailedPage, ADocumentChangedSinceItWasListedStaysAndTheListIsRefreshed) {
    start(false);
    const std::wstring name = L"Scan.pdf";
    test::MakeDir(failures_ + L"\\.KELVOimport");
    test::WriteBytes(failures_ + L"\\" + name, "erster Scan");
    KeepFailureReason(watch_, name, FailureReason::NoPatient, 0, L"kein Patient");
    ASSERT_EQ(openPage(1).size(), 1u);

    test::WriteBytes(failures_ + L"\\" + name, "ein anderer Scan");
    KeepFailureReason(watch_, name, FailureReason::ArchiveError, 17, L"abgelehnt");
    app_->selectListRows(IDC_FAILED_LIST, {0});
    app_->click(IDC_SEND_BACK);
    const HWND box = app_->waitMessageBox(10000);
    ASSERT_TRUE(box);
    const std::wstring text = MessageBoxText(box);
    EXPECT_NE(text.find(L"weil sie sich geändert haben, seit die Liste angezeigt wurde"), std::wstring::npos)
        << ToUtf8(text);
    EXPECT_NE(text.find(L"\r\n" + name + L"\r\n"), std::wstring::npos) << ToUtf8(text);
    ConfirmMessageBox(box);
    EXPECT_EQ(test::ReadBytes(failures_ + L"\\" + name), "ein anderer Scan");
    EXPECT_FALSE(test::Exists(watch_ + L"\\" + name));
    const Rows rows = app_->listRows(IDC_FAILED_LIST, 3);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][2], ReasonOf(FailureReason::ArchiveError, 17));
}

// A document the archive may hold already (its handoff was cut short, or
// nobody knows why it failed) goes back only once the operator says the
// archive was checked: No, the default, keeps it; Yes sends it back.
struct QuestionCase {
    FailureReason reason;
    const wchar_t* opening;  // the question up to the ";"
};

class FailedPageQuestion : public FailedPage, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(FailedPageQuestion, SentBackOnlyOnceTheOperatorSaysTheArchiveWasChecked) {
    start(false);
    const std::wstring name = L"12345-Befund.pdf";
    test::MakeDir(failures_ + L"\\.KELVOimport");
    test::WriteBytes(failures_ + L"\\" + name, "vielleicht im Archiv");
    if (GetParam().reason != FailureReason::Unknown)
        KeepFailureReason(watch_, name, GetParam().reason, 0, L"Übergabe unterbrochen");
    ASSERT_EQ(openPage(1).size(), 1u);
    const std::wstring question = std::wstring(GetParam().opening) +
                                  L"; das Archiv hat das Dokument vielleicht schon. Haben Sie im Archiv geprüft, dass "
                                  L"es dort fehlt? Nur dann wird es erneut importiert.";

    for (const int answer : {IDNO, IDYES}) {
        app_->selectListRows(IDC_FAILED_LIST, {0});
        app_->click(IDC_SEND_BACK);
        const HWND box = app_->waitMessageBox(10000);
        ASSERT_TRUE(box);
        EXPECT_EQ(MessageBoxText(box), question);
        const auto isDefault = [box](int id) {
            return (::GetWindowLongW(::GetDlgItem(box, id), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        };
        EXPECT_TRUE(isDefault(IDNO)) << "No is the default";
        EXPECT_FALSE(isDefault(IDYES));
        ASSERT_TRUE(::GetDlgItem(box, answer));
        ::PostMessageW(::GetDlgItem(box, answer), BM_CLICK, 0, 0);
        ASSERT_TRUE(WaitFor([&] { return app_->visibleWindows(L"#32770").empty(); }));
        ASSERT_TRUE(app_->settle());
        if (answer == IDNO) {
            EXPECT_EQ(test::ReadBytes(failures_ + L"\\" + name), "vielleicht im Archiv");
            EXPECT_FALSE(test::Exists(watch_ + L"\\" + name));
            EXPECT_EQ(app_->listRows(IDC_FAILED_LIST, 3).size(), 1u);
        }
    }
    EXPECT_EQ(test::ReadBytes(watch_ + L"\\" + name), "vielleicht im Archiv");
    EXPECT_FALSE(test::Exists(failures_ + L"\\" + name));
    EXPECT_TRUE(app_->listRows(IDC_FAILED_LIST, 3).empty());
    EXPECT_NE(app_->activity().find(L"zum erneuten Import in das Überwachungsverzeichnis zurückgelegt."),
              std::wstring::npos);
}

INSTANTIATE_TEST_SUITE_P(UI, FailedPageQuestion,
                         ::testing::Values(QuestionCase{FailureReason::HandoffCutShort,
                                                        L"Die Übergabe von 12345-Befund.pdf wurde unterbrochen"},
                                           QuestionCase{FailureReason::Unknown,
                                                        L"Für 12345-Befund.pdf ist kein Grund bekannt"}),
                         test::CaseIndexName());

}  // namespace
}  // namespace kelvo::ui
