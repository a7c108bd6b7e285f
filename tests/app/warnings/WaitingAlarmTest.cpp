// The warning of documents waiting too long: raised once at its onset with the
// text of that look, silent while it lasts, cleared once, raised anew when it
// comes back; off with 0 minutes. The clock is the test's own, far later than
// any file's time: a document there at the first look has waited since its
// file arrived (long ago for that clock); one that comes later waits from the
// look that finds it, as the clock goes on.
#include <gtest/gtest.h>

#include <string>

#include "app/WaitingAlarm.h"
#include "tests/TestSupport.h"

namespace kelvo::test {
namespace {

constexpr ULONGLONG kMinute = 60ull * 10000000ull;

class WaitingAlarmTest : public ::testing::Test {
protected:
    WaitingAlarmTest() : alarm_([this] { return now(); }) {}

    FILETIME now() const {
        ULARGE_INTEGER t{};
        t.QuadPart = start_ + minutes_ * kMinute;
        return FILETIME{t.LowPart, t.HighPart};
    }
    void pass(unsigned minutes) { minutes_ += minutes; }
    WaitingAlarm::Change look(unsigned limit = 15) { return alarm_.check(watch_.path(), limit); }
    void drop(const std::wstring& name) { WriteBytes(watch_ / name, "%PDF-1.4"); }
    void take(const std::wstring& name) { ASSERT_TRUE(::DeleteFileW((watch_ / name).c_str())); }

    // 2100-01-01, UTC.
    ULONGLONG start_ = 157469184000000000ull;
    ULONGLONG minutes_ = 0;
    TempDir watch_;
    WaitingAlarm alarm_;
};

// Documents already there at the first look (the program's start-up) have
// waited since their files arrived.
TEST_F(WaitingAlarmTest, DocumentsThereAtTheFirstLookWaitSinceTheirFilesArrived) {
    drop(L"12345-Brief.pdf");
    drop(L"4711-Befund.pdf");
    ASSERT_EQ(look(), WaitingAlarm::Change::Raised);
    EXPECT_EQ(alarm_.text().rfind(L"2 Dokumente warten seit ", 0), 0u);
}

TEST_F(WaitingAlarmTest, RaisedOnceAtTheOnsetClearedOnceRaisedAgainWhenItComesBack) {
    ASSERT_EQ(look(), WaitingAlarm::Change::None);  // an empty folder at the first look
    drop(L"12345-Brief.pdf");
    ASSERT_EQ(look(), WaitingAlarm::Change::None);  // seen now: it has not waited yet
    pass(14);
    EXPECT_EQ(look(), WaitingAlarm::Change::None);
    EXPECT_FALSE(alarm_.raised());

    pass(1);
    ASSERT_EQ(look(), WaitingAlarm::Change::Raised);
    EXPECT_TRUE(alarm_.raised());
    const std::wstring onset = alarm_.text();
    EXPECT_EQ(onset.rfind(L"1 Dokument wartet seit ", 0), 0u) << onset.size();
    EXPECT_NE(onset.find(L"im Überwachungsverzeichnis " + watch_.path() + L" (länger als 15 Minuten)."),
              std::wstring::npos);

    // While it lasts, more documents and more looks say nothing new.
    drop(L"4711-Befund.pdf");
    for (int i = 0; i < 3; ++i) {
        pass(10);
        EXPECT_EQ(look(), WaitingAlarm::Change::None);
        EXPECT_TRUE(alarm_.raised());
    }
    EXPECT_EQ(alarm_.text(), onset);

    take(L"12345-Brief.pdf");
    take(L"4711-Befund.pdf");
    EXPECT_EQ(look(), WaitingAlarm::Change::Cleared);
    EXPECT_FALSE(alarm_.raised());
    EXPECT_EQ(look(), WaitingAlarm::Change::None);

    drop(L"12345-Nachtrag.pdf");
    EXPECT_EQ(look(), WaitingAlarm::Change::None);
    pass(15);
    ASSERT_EQ(look(), WaitingAlarm::Change::Raised);
    EXPECT_EQ(alarm_.text().rfind(L"1 Dokument wartet seit ", 0), 0u);
}

// 0 minutes: the warning is off; set to 0 while raised, it clears.
TEST_F(WaitingAlarmTest, ZeroMinutesNeverRaisesAndClearsARaisedWarning) {
    drop(L"12345-Brief.pdf");
    EXPECT_EQ(look(0), WaitingAlarm::Change::None);
    EXPECT_FALSE(alarm_.raised());
    ASSERT_EQ(look(15), WaitingAlarm::Change::Raised);
    EXPECT_EQ(look(0), WaitingAlarm::Change::Cleared);
}

// A watch folder that is gone holds nothing that waits: a raised warning clears.
TEST_F(WaitingAlarmTest, AWatchFolderThatIsGoneClearsTheWarning) {
    drop(L"12345-Brief.pdf");
    ASSERT_EQ(look(), WaitingAlarm::Change::Raised);
    EXPECT_EQ(alarm_.check(watch_ / L"fehlt", 15), WaitingAlarm::Change::Cleared);
}

}  // namespace
}  // namespace kelvo::test
