// KELVOimport.exe at the display scaling of the Wine session it runs in.
// dpi-tests.sh runs this program once per DPI (96, 144, 192), each time in a
// session started at that DPI, and names the DPI in KELVO_UI_DPI.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/resource.h"
#include "import/FailedDocuments.h"
#include "platform/Dpi.h"
#include "tests/app/ui/Layout.h"
#include "tests/app/ui/UiTest.h"

namespace kelvo::ui {
namespace {

// For tools/dpi-screenshots.sh: with KELVO_UI_HOLD_SECONDS set, a page stays
// on screen that long after a line "hold <page>".
void HoldForScreenshot(const char* page) {
    const char* seconds = std::getenv("KELVO_UI_HOLD_SECONDS");
    if (!seconds) return;
    std::printf("hold %s\n", page);
    std::fflush(stdout);
    ::Sleep(static_cast<DWORD>(std::atoi(seconds)) * 1000);
}

UINT SessionDpi() {
    const char* dpi = std::getenv("KELVO_UI_DPI");
    return dpi ? static_cast<UINT>(std::atoi(dpi)) : 0;
}

class DisplayScaling : public ::testing::Test {
protected:
    void SetUp() override {
        BecomeDpiAware();
        dpi_ = SessionDpi();
        ASSERT_NE(dpi_, 0u) << "KELVO_UI_DPI names the session's DPI (tests/app/ui/dpi-tests.sh)";
        ASSERT_EQ(SystemDpi(), dpi_) << "the session does not run at the DPI it was started with";

        folder_.makeWatchFolder();
        app_ = std::make_unique<RunningApp>(folder_.exe(), folder_.path());
        ASSERT_TRUE(app_->waitShown());
    }
    void TearDown() override {
        if (app_) app_->close();
    }

    UINT dpi_ = 0;
    ProgramFolder folder_;
    std::unique_ptr<RunningApp> app_;
};

TEST_F(DisplayScaling, WindowAndBothPagesAreLaidOutForTheSessionsDpi) {
    using GetDpiFn = UINT(WINAPI*)(HWND);
    const auto getDpiForWindow = reinterpret_cast<GetDpiFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    ASSERT_TRUE(getDpiForWindow);
    EXPECT_EQ(getDpiForWindow(app_->mainWindow()), dpi_);

    ExpectLaidOutFor(*app_, dpi_);
    ExpectPageFits(*app_, kImportPage, dpi_);
    EXPECT_TRUE(TrayIconShown());
    HoldForScreenshot("import");
    app_->click(IDC_OPEN_SETTINGS);
    ASSERT_TRUE(WaitFor([&] { return ::IsWindowVisible(app_->control(IDC_SETTINGS_OK)) != FALSE; }));
    // With the site check's lines shown, as the practice's IT sees them.
    app_->setText(IDC_SITE_CHECK_PATIENT, L"12345");
    app_->click(IDC_RUN_SITE_CHECK);
    ASSERT_TRUE(WaitFor([&] { return !WindowText(app_->control(IDC_SITE_CHECK_RESULT)).empty(); }, 60000));
    ExpectPageFits(*app_, kSettingsPage, dpi_);
    HoldForScreenshot("settings");
}

// The failed documents page, with documents whose reasons are too long for
// their column: the list scrolls sideways, every control stays in its place.
TEST_F(DisplayScaling, FailedDocumentsPageIsLaidOutForTheSessionsDpi) {
    const std::wstring watch = folder_ / L"Eingang";
    const std::wstring failures = watch + L"\\fehlerhafte Dateien";
    test::MakeDir(failures + L"\\.KELVOimport");
    struct Failed {
        const wchar_t* name;
        FailureReason reason;
        int archiveError;
    };
    for (const Failed& f : {Failed{L"99999-Unbekannt.pdf", FailureReason::NoPatient, 0},
                            Failed{L"12345-Abgelehnt.pdf", FailureReason::ArchiveError, 17},
                            Failed{L"4711-Befund.pdf", FailureReason::HandoffCutShort, 0},
                            Failed{L"Scan 2024-03-05.pdf", FailureReason::Unknown, 0}}) {
        test::WriteBytes(failures + L"\\" + f.name, "%PDF-1.4");
        if (f.reason != FailureReason::Unknown)
            KeepFailureReason(watch, f.name, f.reason, f.archiveError,
                              L"Datei " + watch + L"\\" + f.name + L" wurde nicht importiert.");
    }
    app_->click(IDC_OPEN_FAILED);
    ASSERT_TRUE(WaitFor([&] { return ::IsWindowVisible(app_->control(IDC_FAILED_BACK)) != FALSE; }));
    // One document selected: its whole reason below the list.
    std::vector<std::vector<std::wstring>> rows;
    ASSERT_TRUE(WaitFor([&] { return (rows = app_->listRows(IDC_FAILED_LIST, 1)).size() == 4; }));
    for (size_t row = 0; row < rows.size(); ++row)
        if (rows[row][0] == L"4711-Befund.pdf") app_->selectListRows(IDC_FAILED_LIST, {static_cast<int>(row)});
    EXPECT_TRUE(WaitFor([&] {
        return WindowText(app_->control(IDC_FAILED_DETAIL)).find(L"4711-Befund.pdf wurde nicht") != std::wstring::npos;
    }));
    ExpectLaidOutFor(*app_, dpi_);
    ExpectPageFits(*app_, kFailedPage, dpi_);
    HoldForScreenshot("failed");
}

}  // namespace
}  // namespace kelvo::ui
