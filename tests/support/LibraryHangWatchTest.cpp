// The watch for a library call that does not return: a clock the test sets,
// calls marked with LibraryCallScope, the log in a folder of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/ScopedWin.h"
#include "support/LibraryCallWatch.h"
#include "support/Log.h"
#include "tests/TestSupport.h"

namespace kelvo::test {
namespace {

constexpr ULONGLONG kMinuteMs = 60000;
const std::wstring kDocument = L"C:\\Scans\\12345-Befund.pdf";

class HangWatch : public ::testing::Test {
protected:
    // The watch is given no log path of its own, so its lines go to the path set here, and
    // TearDown takes that path away again before the folder goes.
    void SetUp() override { SetLogFilePath(logPath); }
    void TearDown() override { SetLogFilePath(L""); }

    // No file means nothing was logged yet, so a test may ask before the first report and gets an
    // empty list.
    std::vector<std::wstring> log() const {
        return Exists(logPath) ? LogMessages(logPath) : std::vector<std::wstring>{};
    }

    // The order of declaration matters: logPath is built from dir, and the watch comes last, so it
    // is destroyed before the counter and the clock that its callbacks use.
    TempDir dir;
    std::wstring logPath = dir / L"KELVOimport.log";
    // Atomic because a started watch reads the clock from its own thread while the test moves it
    // on.
    std::atomic<ULONGLONG> nowMs{5 * kMinuteMs};
    std::atomic<int> reports{0};
    // Made before any call, so that the calls take their start from its clock.
    LibraryHangWatch watch{[this] { ++reports; }, [this] { return nowMs.load(); }};
};

TEST_F(HangWatch, ReportsAHangingCallOnceAfterTheLimit) {
    watch.setLimitMinutes(15);
    {
        const LibraryCallScope call(L"WriteExtDokPatient", kDocument);
        // 899999 ms, one short of the limit of 900000. The single millisecond added below reaches
        // it exactly, so the limit itself already counts as hanging.
        nowMs += 15 * kMinuteMs - 1;
        EXPECT_FALSE(watch.check());
        EXPECT_FALSE(watch.hanging());
        EXPECT_EQ(reports, 0);
        EXPECT_TRUE(log().empty());

        nowMs += 1;
        EXPECT_TRUE(watch.check());
        EXPECT_TRUE(watch.hanging());
        EXPECT_EQ(reports, 1);
        // However often it looks again, and however long the call lasts.
        for (int i = 0; i < 50; ++i) {
            nowMs += kMinuteMs;
            EXPECT_FALSE(watch.check());
        }
        // check() is true only for the look that reports, while hanging() stays true as long as
        // the reported call lasts.
        EXPECT_TRUE(watch.hanging());
        EXPECT_EQ(reports, 1);
        EXPECT_EQ(log(), std::vector<std::wstring>{L"Die Archivbibliothek KelvoEdaUtils.dll antwortet seit 15 Minuten "
                                                   L"nicht: WriteExtDokPatient für die Datei "
                                                   L"C:\\Scans\\12345-Befund.pdf. Bitte prüfen Sie die Verbindung "
                                                   L"zum Archiv."});
    }
    // The call returned at last.
    EXPECT_FALSE(watch.hanging());
    // hanging() was already false before this look: the end of the scope clears it, without a
    // check() in between.
    EXPECT_FALSE(watch.check());
    EXPECT_EQ(reports, 1);
}

TEST_F(HangWatch, ANewCallIsReportedAnewAndOnlyWhenItHangs) {
    watch.setLimitMinutes(5);
    {
        const LibraryCallScope call(L"WriteExtDokPatient", kDocument);
        nowMs += 5 * kMinuteMs;
        EXPECT_TRUE(watch.check());
    }
    {
        // Quick: never reported, however often the watch looks meanwhile.
        const LibraryCallScope call(L"GetPatient", kDocument);
        // The first call ended at minute 10 of the clock and this one starts there. It is 299999
        // ms old now, so none of the first call's time is carried over.
        nowMs += 5 * kMinuteMs - 1;
        EXPECT_FALSE(watch.check());
    }
    // Measured from the second call's start this would be nearly 6 minutes, over the limit of 5,
    // but no call is open any more.
    nowMs += kMinuteMs;
    EXPECT_FALSE(watch.check());
    {
        const LibraryCallScope call(L"GetPatient", L"C:\\Scans\\777-Brief.pdf");
        EXPECT_FALSE(watch.check());
        nowMs += 5 * kMinuteMs;
        EXPECT_TRUE(watch.check());
        EXPECT_TRUE(watch.hanging());
    }
    // Three calls, two reports: the quick one in the middle left no trace in the count or in the
    // log.
    EXPECT_EQ(reports, 2);
    const std::vector<std::wstring> lines = log();
    // Must stop the test on a wrong size, as both lines are indexed below.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], LibraryHangWatch::Message(L"WriteExtDokPatient", kDocument, 5));
    EXPECT_EQ(lines[1], LibraryHangWatch::Message(L"GetPatient", L"C:\\Scans\\777-Brief.pdf", 5));
}

TEST_F(HangWatch, LimitZeroNeverReports) {
    const LibraryCallScope call(L"WriteExtDokPatient", kDocument);
    // Not set: 0.
    nowMs += 1000 * kMinuteMs;
    EXPECT_FALSE(watch.check());
    watch.setLimitMinutes(0);
    nowMs += 1000 * kMinuteMs;
    EXPECT_FALSE(watch.check());
    EXPECT_FALSE(watch.hanging());
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(log().empty());
    // A limit set during the call counts from the call's start.
    watch.setLimitMinutes(30);
    // The call is 2000 minutes old by now, so the very first look with a limit reports it.
    EXPECT_TRUE(watch.check());
    EXPECT_EQ(reports, 1);
}

// The call on another thread, the watch on its own: onHang comes from the
// watch's thread while the call still lasts.
TEST_F(HangWatch, ItsOwnThreadReportsACallOfAnotherThread) {
    // All three events are manual-reset and start unsignalled: once set they stay set, so a wait
    // that begins late still succeeds.
    ScopedHandle inside(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ScopedHandle release(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ScopedHandle reported(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<DWORD> reportingThread{0};
    // Declared after the events and the thread id, so it is destroyed before them. The fixture's
    // watch is neither started nor checked here, and both read the same clock.
    LibraryHangWatch own(
        [&] {
            // Stored before the event is set, so the id is there when the test wakes.
            reportingThread = ::GetCurrentThreadId();
            ::SetEvent(reported.get());
        },
        [this] { return nowMs.load(); });
    own.setLimitMinutes(2);
    std::atomic<DWORD> callingThread{0};
    std::thread caller([&] {
        callingThread = ::GetCurrentThreadId();
        // Opened before the event is set and held until release, so the test knows that the call
        // is marked and still lasts.
        const LibraryCallScope call(L"WriteExtDokPatient", kDocument);
        ::SetEvent(inside.get());
        ::WaitForSingleObject(release.get(), test::kEventWaitMs);
    });
    // The clock may move only once the call has begun. A call that began after the step of 2
    // minutes would have an age of 0 and never reach the limit.
    ASSERT_EQ(::WaitForSingleObject(inside.get(), test::kEventWaitMs), WAIT_OBJECT_0);
    own.start();
    nowMs += 2 * kMinuteMs;
    // The thread looks once a second.
    const DWORD waited = ::WaitForSingleObject(reported.get(), test::kEventWaitMs);
    // Read before release is set, because the end of the call clears it.
    EXPECT_TRUE(own.hanging());
    ::SetEvent(release.get());
    // Joined before the ASSERT below, which may leave the function: destroying a thread that is
    // still joinable ends the program. The join also guarantees that the scope has closed before
    // hanging() is read again.
    caller.join();
    ASSERT_EQ(waited, WAIT_OBJECT_0);
    EXPECT_NE(reportingThread.load(), ::GetCurrentThreadId());
    EXPECT_NE(reportingThread.load(), callingThread.load());
    EXPECT_FALSE(own.hanging());
    EXPECT_EQ(log(), std::vector<std::wstring>{LibraryHangWatch::Message(L"WriteExtDokPatient", kDocument, 2)});
}

struct MessageCase {
    const wchar_t* function;
    unsigned minutes;
    const wchar_t* expected;
};

class HangMessage : public ::testing::TestWithParam<MessageCase> {};

// The two cases cover the singular, "1 Minute", and the plural, where 90 stays in minutes and is
// not turned into hours.
TEST_P(HangMessage, NamesTheCallTheDocumentAndTheMinutes) {
    const MessageCase& c = GetParam();
    EXPECT_EQ(LibraryHangWatch::Message(c.function, L"D:\\Eingang\\777-Brief vom Arzt.pdf", c.minutes), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    LibraryHangWatch, HangMessage,
    ::testing::Values(MessageCase{L"GetPatient", 1,
                                  L"Die Archivbibliothek KelvoEdaUtils.dll antwortet seit 1 Minute nicht: GetPatient "
                                  L"für die Datei D:\\Eingang\\777-Brief vom Arzt.pdf. Bitte prüfen Sie die "
                                  L"Verbindung zum Archiv."},
                      MessageCase{L"WriteExtDokPatient", 90,
                                  L"Die Archivbibliothek KelvoEdaUtils.dll antwortet seit 90 Minuten nicht: "
                                  L"WriteExtDokPatient für die Datei D:\\Eingang\\777-Brief vom Arzt.pdf. Bitte "
                                  L"prüfen Sie die Verbindung zum Archiv."}),
    CaseIndexName());

}  // namespace
}  // namespace kelvo::test
