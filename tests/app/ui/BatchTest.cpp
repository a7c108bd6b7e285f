// The window while a batch runs: the archive takes its time over every document,
// the pass over all of them takes far longer than anyone may be kept waiting,
// and the window still answers, stops, closes and lets the session end, each
// with the document at hand finished and every other one left untouched.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "app/resource.h"
#include "platform/Text.h"
#include "support/Settings.h"
#include "tests/app/ui/UiTest.h"

namespace kelvo::ui {
namespace {

// The batch: the stand-in archive sleeps this long in every handoff, so the
// pass takes ten seconds at the least.
constexpr int kDocuments = 40;
constexpr int kArchiveDelayMs = 250;

class BatchUnderWay : public ::testing::Test {
protected:
    void SetUp() override {
        watch_ = folder_.makeWatchFolder();
        folder_.setSetting(kKeyAutoService, L"True");
        test::WriteBytes(folder_ / L"Simulation.ini",
                         "[Simulation]\r\nVerzoegerung=" + std::to_string(kArchiveDelayMs) + "\r\n");
        for (int i = 0; i < kDocuments; ++i) test::WriteBytes(watch_ + L"\\" + name(i), content(i));

        app_ = std::make_unique<RunningApp>(folder_.exe(), folder_.path());
        ASSERT_TRUE(app_->waitShown());
        hwnd_ = app_->mainWindow();
        // The first tick starts the pass; once the archive holds a document the
        // batch is under way.
        ASSERT_TRUE(WaitFor([&] { return !ArchiveRecords(folder_).empty(); }));
    }
    void TearDown() override {
        if (app_) app_->close();
    }

    static std::wstring name(int i) { return L"12345-Brief-" + std::to_wstring(100 + i) + L".pdf"; }
    static std::string content(int i) { return "Brief " + std::to_string(i); }
    std::wstring filedPath(int i) const { return watch_ + L"\\erfolgreich importiert\\" + name(i); }

    // The window handles a message sent to it while documents of the batch
    // still wait: between two documents, not once the whole batch is through
    // (whatever time a busy machine takes for either).
    bool answers() const {
        DWORD_PTR ignored = 0;
        return ::SendMessageTimeoutW(hwnd_, WM_NULL, 0, 0, SMTO_NORMAL, test::kEventWaitMs, &ignored) != 0 &&
               waiting() > 0;
    }

    size_t waiting() const {
        size_t n = 0;
        for (int i = 0; i < kDocuments; ++i) n += test::Exists(watch_ + L"\\" + name(i)) ? 1 : 0;
        return n;
    }

    // Every document is either untouched in the watch folder or filed: in the
    // archive exactly once and moved into the success folder. Returns how many
    // still wait.
    size_t expectEachUntouchedOrFiledOnce() const {
        const std::vector<std::string> records = ArchiveRecords(folder_);
        size_t left = 0;
        for (int i = 0; i < kDocuments; ++i) {
            const std::wstring waitingPath = watch_ + L"\\" + name(i);
            const bool stays = test::Exists(waitingPath);
            const bool filed = test::Exists(filedPath(i));
            EXPECT_NE(stays, filed) << ToUtf8(name(i));
            EXPECT_EQ(test::ReadBytes(stays ? waitingPath : filedPath(i)), content(i)) << ToUtf8(name(i));
            size_t stored = 0;
            for (const std::string& record : records) stored += record.find(ToUtf8(name(i))) != std::string::npos;
            EXPECT_EQ(stored, filed ? 1u : 0u) << ToUtf8(name(i));
            left += stays ? 1 : 0;
        }
        EXPECT_EQ(records.size(), kDocuments - left);
        return left;
    }

    // The program ends by itself, with the tray icon gone.
    void expectProgramEnded() {
        EXPECT_TRUE(app_->waitExit());
        EXPECT_EQ(app_->exitCode(), 0u);
        EXPECT_TRUE(WaitFor([] { return !TrayIconShown(); }));
    }

    ProgramFolder folder_;
    std::wstring watch_;
    std::unique_ptr<RunningApp> app_;
    HWND hwnd_ = nullptr;
};

// The window answers between every two documents; the batch is filed as ever.
TEST_F(BatchUnderWay, WindowAnswersWhileTheArchiveWorks) {
    for (int probe = 0; probe < 5; ++probe) {
        ASSERT_GT(waiting(), 1u) << "the batch nearly ended before the window was asked";
        EXPECT_TRUE(answers()) << "probe " << probe;
        ::Sleep(200);
    }
    ASSERT_TRUE(WaitFor([&] { return waiting() == 0; }));
    EXPECT_EQ(expectEachUntouchedOrFiledOnce(), 0u);
    EXPECT_EQ(CountMatches(folder_.log(), ServiceStoppedLine()), 0);
}

// "Dienst stoppen" mid-batch: the document at hand is finished, the others wait
// for the service's next start.
TEST_F(BatchUnderWay, StopTakesEffectWithTheDocumentAtHand) {
    app_->click(IDC_START_STOP);
    EXPECT_TRUE(WaitFor([&] { return WindowText(app_->control(IDC_START_STOP)) == L"Dienst starten"; }));
    ASSERT_TRUE(app_->settle());
    const size_t stored = ArchiveRecords(folder_).size();
    // One tick's time later nothing more has been filed: the pass has ended and
    // left the timer off.
    ::Sleep(6000);
    EXPECT_EQ(ArchiveRecords(folder_).size(), stored);
    EXPECT_GT(expectEachUntouchedOrFiledOnce(), 0u);
    const std::wstring log = folder_.log();
    EXPECT_EQ(CountMatches(log, ServiceStoppedLine()), 1) << ToUtf8(log);
    EXPECT_TRUE(Contains(app_->activity(), ServiceStoppedLine()));
}

// The ways the operator ends the program mid-batch: the document at hand is
// finished, the program ends as it always does, the others stay untouched.
struct EndingWay {
    const char* name;
    void (*end)(RunningApp& app, HWND hwnd);
};

void QuitFromTrayMenu(RunningApp& app, HWND) {
    RightClickTrayIcon();
    HWND menu = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        const auto menus = app.visibleWindows(L"#32768");
        menu = menus.empty() ? nullptr : menus.front();
        return menu != nullptr;
    })) << "the tray menu did not open";
    ChooseMenuEntry(menu, 2);
}

void CloseWindow(RunningApp&, HWND hwnd) { ::PostMessageW(hwnd, WM_CLOSE, 0, 0); }

const EndingWay kEndingWays[] = {{"TrayMenuQuit", QuitFromTrayMenu}, {"CloseWindow", CloseWindow}};

class BatchEnded : public BatchUnderWay, public ::testing::WithParamInterface<EndingWay> {};

TEST_P(BatchEnded, ProgramEndsWithTheDocumentAtHand) {
    GetParam().end(*app_, hwnd_);
    if (HasFatalFailure()) return;
    expectProgramEnded();
    EXPECT_GT(expectEachUntouchedOrFiledOnce(), 0u);
    // Ended as a close ends it: the service was not stopped first.
    EXPECT_EQ(CountMatches(folder_.log(), ServiceStoppedLine()), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, BatchEnded, ::testing::ValuesIn(kEndingWays),
                         [](const ::testing::TestParamInfo<EndingWay>& way) { return way.param.name; });

// Windows ends the session mid-batch: asked first, the program agrees at once
// and starts no further document; told the session ends, it ends.
TEST_F(BatchUnderWay, SessionEndStartsNoFurtherDocument) {
    DWORD_PTR agreed = 0;
    ASSERT_TRUE(::SendMessageTimeoutW(hwnd_, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, test::kEventWaitMs, &agreed))
        << "no answer to the question whether the session may end";
    EXPECT_EQ(agreed, static_cast<DWORD_PTR>(TRUE));
    const size_t stored = ArchiveRecords(folder_).size();
    ::Sleep(1000);  // the archive's time for some documents
    EXPECT_EQ(ArchiveRecords(folder_).size(), stored);

    DWORD_PTR ignored = 0;
    ASSERT_TRUE(::SendMessageTimeoutW(hwnd_, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, test::kEventWaitMs, &ignored));
    // Windows may end the process from here on: the tray icon is gone already.
    EXPECT_FALSE(TrayIconShown());
    expectProgramEnded();
    EXPECT_EQ(ArchiveRecords(folder_).size(), stored);
    EXPECT_GT(expectEachUntouchedOrFiledOnce(), 0u);
}

}  // namespace
}  // namespace kelvo::ui
