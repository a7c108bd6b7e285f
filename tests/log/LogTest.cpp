// The log file: header, record lines, ANSI bytes, failures, locale formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <thread>
#include <regex>

#include "platform/Errors.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"
#include "support/LocaleFormat.h"
#include "support/Log.h"
#include "tests/TestSupport.h"

namespace kelvo::test {
namespace {

// 2 + 76 + 2 = 80 characters. The header has this line twice, above and below its title.
const std::string kSeparator = "//" + std::string(76, '-') + "//";

// Gives each test a log path in a fresh folder. The file itself does not exist until the first
// WriteToLog, which is what the header tests build on.
class LogFile : public ::testing::Test {
protected:
    void SetUp() override { SetLogFilePath(path); }
    void TearDown() override { SetLogFilePath(L""); }

    // Splits the file at CR LF and keeps empty lines: "a\r\n\r\n" gives "a" and "". The header's
    // blank line thus counts, and the first record is always at index 4.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        const std::string text = ReadBytes(path);
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find("\r\n", start);
            EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
            // An unfinished last line is reported above and left out. Without the break, npos + 2
            // would wrap around to 1 and the loop would start over near the beginning, without
            // end.
            if (end == std::string::npos) break;
            out.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return out;
    }

    TempDir dir;
    // Must stay below `dir`: members are initialised in the order of their declaration, and this
    // one uses it.
    std::wstring path = dir / L"KELVOimport.log";
};

// "dd.mm.yyyy hh:mm:ss: " in the practice's German locale.
const char kStampPattern[] = R"(^\d\d?\.\d\d?\.\d{4} \d\d:\d\d:\d\d: )";

// The record's message: the line without its time stamp.
std::string Body(const std::string& line) {
    std::smatch m;
    // The marker makes a comparison with the expected message fail and shows the whole line,
    // instead of passing a line that has lost its stamp.
    if (!std::regex_search(line, m, std::regex(kStampPattern))) return "<no time stamp> " + line;
    return m.suffix();
}

TEST_F(LogFile, FirstMessageWritesTheHeaderThenTheRecord) {
    WriteToLog(L"Datei C:\\Scans\\\u00c4rztebrief.pdf fehlt");
    const auto l = lines();
    // Four header lines (separator, title, separator, blank) and one record. Later tests count
    // from the same four.
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[0], kSeparator);
    EXPECT_EQ(l[0].size(), 80u);
    EXPECT_TRUE(std::regex_match(l[1], std::regex(R"(Log file erstellt am \d\d?\.\d\d?\.\d{4}( \d\d:\d\d:\d\d)?)")))
        << l[1];
    EXPECT_EQ(l[2], kSeparator);
    EXPECT_EQ(l[3], "");
    EXPECT_TRUE(std::regex_search(l[4], std::regex(kStampPattern))) << l[4];
    // ANSI code page: the Ä is one byte 0xC4.
    EXPECT_EQ(Body(l[4]), "Datei C:\\Scans\\\xc4rztebrief.pdf fehlt");
}

TEST_F(LogFile, LaterMessagesAppend) {
    WriteToLog(L"eins");
    WriteToLog(L"zwei");
    const auto l = lines();
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(Body(l[4]), "eins");
    EXPECT_EQ(Body(l[5]), "zwei");
}

TEST_F(LogFile, DeletedLogStartsAgainWithAHeader) {
    WriteToLog(L"eins");
    // Works only if WriteToLog has not kept the file open in a way that forbids deleting.
    ASSERT_TRUE(::DeleteFileW(path.c_str()));
    WriteToLog(L"zwei");
    const auto l = lines();
    // 5 and not 6: the new file has a header again and nothing of "eins".
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[0], kSeparator);
    EXPECT_EQ(Body(l[4]), "zwei");
}

TEST_F(LogFile, MessageWithLineBreakIsWrittenUnchanged) {
    WriteToLog(L"oben\r\nunten");
    const auto l = lines();
    // One record over two lines: only the first has a stamp, so "unten" is compared without Body.
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(Body(l[4]), "oben");
    EXPECT_EQ(l[5], "unten");
}

TEST_F(LogFile, OthersMayReadWhileALineIsWritten) {
    WriteToLog(L"eins");
    // The reader has to share writing, or its own handle would make the next WriteToLog fail. It
    // stays open across that call, so the writer must in turn tolerate a reader.
    ScopedFile reader(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(reader.valid());
    EXPECT_NO_THROW(WriteToLog(L"zwei"));
}

TEST_F(LogFile, LockedLogRaisesAnIoFailureAndLaterLinesStillWork) {
    WriteToLog(L"eins");
    {
        // Share mode 0 refuses every other open with ERROR_SHARING_VIOLATION, which is 32, the
        // number in the expected message. The inner block closes the handle before "drei" is
        // written.
        ScopedFile lock(
            ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(lock.valid());
        try {
            WriteToLog(L"zwei");
            FAIL() << "no failure";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), L"I/O error 32");
        }
    }
    WriteToLog(L"drei");
    const auto l = lines();
    // Header, "eins" and "drei": the refused "zwei" is lost to the file and is not written later.
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(Body(l[5]), "drei");
}

TEST_F(LogFile, WritersAtTheSameTimeKeepEveryLineAndOneHeader) {
    // As several sessions of one program folder do: each writer its own lines,
    // the first of them on a log that does not exist yet.
    constexpr int kWriters = 3, kLines = 150;
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int w = 0; w < kWriters; ++w) {
        // `w` is captured by value because the loop changes it while the threads run. `failures`
        // can be a reference since the threads are joined before it goes out of scope.
        writers.emplace_back([w, &failures] {
            for (int i = 0; i < kLines; ++i) {
                try {
                    WriteToLog(L"Schreiber " + std::to_wstring(w) + L" Zeile " + std::to_wstring(i));
                } catch (const AppError&) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(failures, 0);
    const auto l = lines();
    // 4 + 3 * 150 = 454 lines.
    ASSERT_EQ(l.size(), 4u + kWriters * kLines);
    EXPECT_EQ(l[0], kSeparator);
    EXPECT_EQ(std::count(l.begin(), l.end(), kSeparator), 2);  // one header
    std::set<std::string> bodies;
    for (size_t i = 4; i < l.size(); ++i) bodies.insert(Body(l[i]));
    // Each message is unique by writer and line number, so 450 different bodies in 450 lines mean
    // that none was doubled in place of another.
    EXPECT_EQ(bodies.size(), static_cast<size_t>(kWriters * kLines));
}

TEST_F(LogFile, UnwritableLogRaisesFileAccessDenied) {
    // Opening a folder as a file for writing fails with ERROR_ACCESS_DENIED, the code that has
    // words of its own in InOutErrorText.
    MakeDir(path);  // a folder where the log belongs
    try {
        WriteToLog(L"eins");
        ADD_FAILURE() << "no failure";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), L"File access denied");
    }
}

TEST(InOutErrorTextTest, NamesTheErrorAsOperatorsKnowIt) {
    EXPECT_EQ(InOutErrorText(ERROR_ACCESS_DENIED), L"File access denied");
    EXPECT_EQ(InOutErrorText(ERROR_DISK_FULL), L"Disk full");
    // A code without words of its own appears as its number.
    EXPECT_EQ(InOutErrorText(ERROR_SHARING_VIOLATION), L"I/O error 32");
}

// --- date and time in the user's locale ----------------------------------------

// Wine's German short date has no leading zeros where Windows has them; both
// keep the German order and the 24-hour clock.
struct LocaleCase {
    const wchar_t* locale;
    const wchar_t* dateTime;    // 14 June 2024, 13:35:54
    const wchar_t* midnight;    // the same day at 00:00:00.000: the date alone
    // Compared literally, while the two above are regular expressions. It is 24-hour time for
    // en-US too: HourMinute does not follow the locale.
    const wchar_t* hourMinute;  // 09:05
};

const LocaleCase kLocales[] = {
    {L"de-DE", LR"(14\.0?6\.2024 13:35:54)", LR"(14\.0?6\.2024)", L"09:05"},
    {L"en-US", LR"(0?6/14/2024 0?1:35:54 PM)", LR"(0?6/14/2024)", L"09:05"},
};

TEST(LocaleFormatTest, FollowsTheUserLocale) {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    ASSERT_GT(::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH), 0);
    const char* env = std::getenv("KELVO_EXPECT_LOCALE");
    // Without the variable the German locale is expected. To run under another one, set both the
    // user locale and the variable, and add a row to kLocales.
    const std::wstring want = env ? FromAnsi(env) : L"de-DE";
    ASSERT_EQ(std::wstring(name), want) << "the test runs under the locale it expects";

    const LocaleCase* c = nullptr;
    // `l` has to be a reference: `c` keeps its address, which must be that of the array element
    // and not of a copy that ends with each turn.
    for (const auto& l : kLocales)
        if (want == l.locale) c = &l;
    ASSERT_NE(c, nullptr);

    SYSTEMTIME t = {};
    t.wYear = 2024, t.wMonth = 6, t.wDay = 14, t.wDayOfWeek = 5;
    t.wHour = 13, t.wMinute = 35, t.wSecond = 54;
    EXPECT_TRUE(std::regex_match(DateTimeText(t), std::wregex(c->dateTime))) << ToUtf8(DateTimeText(t));
    // regex_match needs the whole text to fit, so a trailing " 00:00:00" would fail here.
    t.wHour = t.wMinute = t.wSecond = t.wMilliseconds = 0;
    EXPECT_TRUE(std::regex_match(DateTimeText(t), std::wregex(c->midnight))) << ToUtf8(DateTimeText(t));
    t.wMilliseconds = 1;  // not exactly midnight: the time is written
    EXPECT_FALSE(std::regex_match(DateTimeText(t), std::wregex(c->midnight))) << ToUtf8(DateTimeText(t));
    t.wHour = 9, t.wMinute = 5;
    EXPECT_EQ(HourMinute(t), c->hourMinute);
}

}  // namespace
}  // namespace kelvo::test
