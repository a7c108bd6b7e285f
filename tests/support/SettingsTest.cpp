#include <gtest/gtest.h>

#include <string>

#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/ScopedWin.h"
#include "support/Settings.h"
#include "tests/TestSupport.h"
#include "tests/support/OpenHandles.h"

namespace kelvo {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// "Überwachungspfad" as the ANSI code page (1252) spells it.
const std::string kWatchKeyAnsi =
    "\xdc"
    "berwachungspfad";

// Each case works on its own settings file in a fresh folder.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override { SetSettingsFilePath(ini_); }
    void TearDown() override { SetSettingsFilePath(L""); }

    void WriteIni(const std::string& bytes) { WriteBytes(ini_, bytes); }
    std::string IniBytes() const { return ReadBytes(ini_); }

    test::TempDir dir_;
    const std::wstring ini_ = dir_ / L"KELVOimport.ini";
};

TEST(SettingsPath, DefaultIsTheExecutableWithIni) {
    SetSettingsFilePath(L"");
    const std::wstring exe = ModuleFileName();
    EXPECT_EQ(SettingsFilePath(), exe.substr(0, exe.size() - 4) + L".ini");
    EXPECT_EQ(ExtractFileName(SettingsFilePath()), L"support_settings_tests.ini");
}

TEST_F(SettingsFile, OverriddenPathIsUsed) {
    EXPECT_EQ(SettingsFilePath(), ini_);
    WriteSetting(kKeyAutoService, L"True");
    EXPECT_TRUE(test::Exists(ini_));
}

// One value written into a new file: what it reads back and the exact bytes
// in the file (section line, then key=value, ANSI, CR LF).
struct RoundTripCase {
    const wchar_t* key;
    const wchar_t* value;
    std::string keyAnsi;
    std::string valueAnsi;
};

class SettingsRoundTrip : public SettingsFile, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(SettingsRoundTrip, ReadsBackAndStoresAnsi) {
    const RoundTripCase& c = GetParam();
    WriteSetting(c.key, c.value);
    EXPECT_EQ(ReadSetting(c.key), c.value);
    EXPECT_EQ(IniBytes(), "[AppEinst]\r\n" + c.keyAnsi + "=" + c.valueAnsi + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(EachKey, SettingsRoundTrip,
                         ::testing::Values(RoundTripCase{kKeyWatchFolder, L"C:\\Praxis\\Scans\\M\u00fcller",
                                                         kWatchKeyAnsi, "C:\\Praxis\\Scans\\M\xfcller"},
                                           RoundTripCase{kKeyWatchFolder, L"\\\\server\\Eing\u00e4nge \u20ac",
                                                         kWatchKeyAnsi, "\\\\server\\Eing\xe4nge \x80"},
                                           RoundTripCase{kKeyStartWithWindows, L"True", "StartenMitWindows", "True"},
                                           RoundTripCase{kKeyAutoService, L"False", "AutomUeberwachtung", "False"},
                                           RoundTripCase{kKeyMoveToTray, L"True", "InWindowsTray", "True"}),
                         test::CaseIndexName());

TEST_F(SettingsFile, SavingAllFourKeysKeepsEachValue) {
    WriteSetting(kKeyWatchFolder, L"D:\\Eingang");
    WriteFlag(kKeyStartWithWindows, true);
    WriteFlag(kKeyAutoService, false);
    WriteFlag(kKeyMoveToTray, true);

    EXPECT_EQ(IniBytes(), "[AppEinst]\r\n" + kWatchKeyAnsi +
                              "=D:\\Eingang\r\n"
                              "StartenMitWindows=True\r\nAutomUeberwachtung=False\r\nInWindowsTray=True\r\n");
    EXPECT_EQ(ReadSetting(kKeyWatchFolder), L"D:\\Eingang");
    EXPECT_TRUE(ReadFlag(kKeyStartWithWindows));
    EXPECT_FALSE(ReadFlag(kKeyAutoService));
    EXPECT_TRUE(ReadFlag(kKeyMoveToTray));
}

TEST_F(SettingsFile, WritingAgainReplacesTheValue) {
    WriteSetting(kKeyWatchFolder, L"C:\\Alt");
    WriteFlag(kKeyAutoService, true);
    WriteSetting(kKeyWatchFolder, L"C:\\Neu");
    WriteFlag(kKeyAutoService, false);
    EXPECT_EQ(ReadSetting(kKeyWatchFolder), L"C:\\Neu");
    EXPECT_FALSE(ReadFlag(kKeyAutoService));
    EXPECT_EQ(IniBytes(), "[AppEinst]\r\n" + kWatchKeyAnsi + "=C:\\Neu\r\nAutomUeberwachtung=False\r\n");
}

TEST_F(SettingsFile, FlagsAreWrittenAsTrueOrFalse) {
    WriteFlag(kKeyMoveToTray, true);
    EXPECT_EQ(IniBytes(), "[AppEinst]\r\nInWindowsTray=True\r\n");
    EXPECT_TRUE(ReadFlag(kKeyMoveToTray));
    WriteFlag(kKeyMoveToTray, false);
    EXPECT_EQ(IniBytes(), "[AppEinst]\r\nInWindowsTray=False\r\n");
    EXPECT_FALSE(ReadFlag(kKeyMoveToTray));
}

// A file edited by hand: a flag is on exactly for "True", as the profile
// functions return it (they strip surrounding blanks and one pair of quotes).
struct FlagCase {
    std::string line;  // empty: the key is absent
    bool on;
};

class SettingsFlag : public SettingsFile, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(SettingsFlag, OnExactlyForTrue) {
    WriteIni("[AppEinst]\r\nInWindowsTray=True\r\n" + GetParam().line + "\r\n");
    EXPECT_EQ(ReadFlag(kKeyAutoService), GetParam().on);
}

INSTANTIATE_TEST_SUITE_P(
    HandEdited, SettingsFlag,
    ::testing::Values(FlagCase{"AutomUeberwachtung=True", true}, FlagCase{"AutomUeberwachtung=true", false},
                      FlagCase{"AutomUeberwachtung=TRUE", false}, FlagCase{"AutomUeberwachtung=False", false},
                      FlagCase{"AutomUeberwachtung=", false}, FlagCase{"", false},
                      FlagCase{"AutomUeberwachtung=1", false}, FlagCase{"AutomUeberwachtung=Truex", false},
                      FlagCase{"AutomUeberwachtung=  True  ", true}, FlagCase{"AutomUeberwachtung=\"True\"", true},
                      FlagCase{"[Andere]\r\nAutomUeberwachtung=True", false}),
    test::CaseIndexName());

// "Monatsordner", edited by hand (the program never writes it): on exactly for
// "1" as the profile functions return it; the file stays as it was.
class MonthFoldersSetting : public SettingsFile, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(MonthFoldersSetting, OnExactlyForOneAndTheFileIsOnlyRead) {
    const std::string bytes = "[AppEinst]\r\nAutomUeberwachtung=True\r\n" + GetParam().line + "\r\n";
    WriteIni(bytes);
    EXPECT_EQ(ReadMonthFolders(), GetParam().on);
    EXPECT_EQ(IniBytes(), bytes);
}

INSTANTIATE_TEST_SUITE_P(HandEdited, MonthFoldersSetting,
                         ::testing::Values(FlagCase{"Monatsordner=1", true}, FlagCase{"Monatsordner= 1 ", true},
                                           FlagCase{"Monatsordner=0", false}, FlagCase{"Monatsordner=", false},
                                           FlagCase{"", false}, FlagCase{"Monatsordner=True", false},
                                           FlagCase{"Monatsordner=10", false},
                                           FlagCase{"[Andere]\r\nMonatsordner=1", false}),
                         test::CaseIndexName());

// What the settings page saves leaves the line of "Monatsordner" as it stands.
TEST_F(SettingsFile, SavingTheOtherKeysKeepsTheMonthFoldersLine) {
    WriteIni("[AppEinst]\r\nMonatsordner=1\r\n");
    WriteSetting(kKeyWatchFolder, L"D:\\Eingang");
    WriteFlag(kKeyStartWithWindows, false);
    WriteFlag(kKeyAutoService, true);
    WriteFlag(kKeyMoveToTray, false);
    EXPECT_EQ(IniBytes(), "[AppEinst]\r\nMonatsordner=1\r\n" + kWatchKeyAnsi +
                              "=D:\\Eingang\r\nStartenMitWindows=False\r\nAutomUeberwachtung=True\r\n"
                              "InWindowsTray=False\r\n");
    EXPECT_TRUE(ReadMonthFolders());
}

TEST_F(SettingsFile, MissingFileReadsAsUnconfigured) {
    for (const wchar_t* key : {kKeyWatchFolder, kKeyStartWithWindows, kKeyAutoService, kKeyMoveToTray}) {
        EXPECT_EQ(ReadSetting(key), L"") << key;
        EXPECT_FALSE(ReadFlag(key)) << key;
    }
    EXPECT_FALSE(test::Exists(ini_));  // reading creates nothing
}

// Surrounding blanks: the value comes back as the profile functions return it.
TEST_F(SettingsFile, BlanksAsTheProfileFunctionsReturnThem) {
    WriteSetting(kKeyWatchFolder, L"  C:\\Scans  ");
    EXPECT_EQ(ReadSetting(kKeyWatchFolder), L"C:\\Scans");

    WriteIni("[AppEinst]\r\n" + kWatchKeyAnsi + "=  C:\\Hand  \r\n");
    EXPECT_EQ(ReadSetting(kKeyWatchFolder), L"C:\\Hand");

    WriteIni("[AppEinst]\r\n" + kWatchKeyAnsi + "=\"  C:\\Zitat  \"\r\n");
    EXPECT_EQ(ReadSetting(kKeyWatchFolder), L"  C:\\Zitat  ");
}

// What a written value reads back as, known before it is written (the settings
// page judges the watch folder the file will hold): the same text the profile
// functions return once it is written.
struct ReadBackCase {
    const wchar_t* written;
    const wchar_t* readBack;
};

class SettingsReadBack : public SettingsFile, public ::testing::WithParamInterface<ReadBackCase> {};

TEST_P(SettingsReadBack, IsWhatTheProfileFunctionsReturn) {
    const ReadBackCase& c = GetParam();
    EXPECT_EQ(ReadBackText(c.written), c.readBack);
    WriteSetting(kKeyWatchFolder, c.written);
    EXPECT_EQ(ReadSetting(kKeyWatchFolder), c.readBack);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsReadBack,
    ::testing::Values(
        ReadBackCase{L"C:\\Scans", L"C:\\Scans"}, ReadBackCase{L"  C:\\Scans  ", L"C:\\Scans"},
        ReadBackCase{L"\t\v\f\x1a C:\\Scans\t\v\f\x1a ", L"C:\\Scans"}, ReadBackCase{L"\"C:\\Scans\"", L"C:\\Scans"},
        ReadBackCase{L"'C:\\Scans'", L"C:\\Scans"}, ReadBackCase{L"  \"C:\\Scans\"  ", L"C:\\Scans"},
        // Blanks inside the quotes stay; only one pair goes.
        ReadBackCase{L"\" C:\\Scans \"", L" C:\\Scans "}, ReadBackCase{L"\"'C:\\Scans'\"", L"'C:\\Scans'"},
        // Quotes that do not pair stay.
        ReadBackCase{L"\"C:\\Scans", L"\"C:\\Scans"}, ReadBackCase{L"C:\\Scans\"", L"C:\\Scans\""},
        ReadBackCase{L"\"C:\\Scans'", L"\"C:\\Scans'"}, ReadBackCase{L"\"", L"\""}, ReadBackCase{L"\"\"", L""},
        // Other control characters are no blanks.
        ReadBackCase{L"\x01"
                     L"C:\\Scans",
                     L"\x01"
                     L"C:\\Scans"},
        ReadBackCase{L"C:\\Scans\\", L"C:\\Scans\\"}),
    test::CaseIndexName());

TEST_F(SettingsFile, ValuesReadBackWithAtMost2047Characters) {
    WriteIni("[AppEinst]\r\n" + kWatchKeyAnsi + "=" + std::string(3000, 'x') + "\r\n");
    EXPECT_EQ(ReadSetting(kKeyWatchFolder), std::wstring(2047, L'x'));

    const std::wstring longest = L"C:\\" + std::wstring(2044, L'\u00e4');
    WriteSetting(kKeyWatchFolder, longest);
    EXPECT_EQ(ReadSetting(kKeyWatchFolder), longest);

    WriteSetting(kKeyWatchFolder, longest + L"z");
    EXPECT_EQ(ReadSetting(kKeyWatchFolder), longest);
}

TEST_F(SettingsFile, EveryCallReadsTheFileAnew) {
    WriteSetting(kKeyWatchFolder, L"C:\\Eins");
    EXPECT_EQ(ReadSetting(kKeyWatchFolder), L"C:\\Eins");

    WriteIni("[AppEinst]\r\n" + kWatchKeyAnsi + "=C:\\Zwei\r\nAutomUeberwachtung=True\r\n");
    EXPECT_EQ(ReadSetting(kKeyWatchFolder), L"C:\\Zwei");
    EXPECT_TRUE(ReadFlag(kKeyAutoService));

    ASSERT_TRUE(::DeleteFileW(ini_.c_str()));
    EXPECT_EQ(ReadSetting(kKeyWatchFolder), L"");
    EXPECT_FALSE(ReadFlag(kKeyAutoService));
}

TEST_F(SettingsFile, NoAccessIsHeldBetweenCalls) {
    const size_t before = test::OpenHandleCount();
    WriteSetting(kKeyWatchFolder, L"C:\\Scans");
    ReadSetting(kKeyWatchFolder);
    WriteFlag(kKeyAutoService, true);
    ReadFlag(kKeyAutoService);
    EXPECT_EQ(test::OpenHandleCount(), before);

    // Nobody else has the file open: it can be opened exclusively.
    ScopedFile exclusive(::CreateFileW(ini_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(exclusive.valid());
}

// Writes the system refuses. Running as root under Wine, a read-only file or
// folder does not stop the write; these three do.
enum class Refusal { MissingFolder, PathIsAFolder, FileLockedByOther };

class SettingsRefusedWrite : public SettingsFile, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SettingsRefusedWrite, RaisesUnableToWriteWithThePath) {
    std::wstring path = ini_;
    ScopedFile lock;
    switch (GetParam()) {
    case Refusal::MissingFolder:
        path = dir_ / L"fehlt\\KELVOimport.ini";
        break;
    case Refusal::PathIsAFolder:
        test::MakeDir(ini_);
        break;
    case Refusal::FileLockedByOther:
        WriteIni("[AppEinst]\r\nInWindowsTray=True\r\n");
        lock.reset(
            ::CreateFileW(ini_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(lock.valid());
        break;
    }
    SetSettingsFilePath(path);

    for (int flag = 0; flag < 2; ++flag) {
        try {
            if (flag)
                WriteFlag(kKeyAutoService, true);
            else
                WriteSetting(kKeyWatchFolder, L"C:\\Scans");
            ADD_FAILURE() << "write was not refused";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), L"Unable to write to " + path);
        }
    }
    lock.reset();
    if (GetParam() == Refusal::FileLockedByOther) {
        EXPECT_EQ(IniBytes(), "[AppEinst]\r\nInWindowsTray=True\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsRefusedWrite,
                         ::testing::Values(Refusal::MissingFolder, Refusal::PathIsAFolder, Refusal::FileLockedByOther),
                         test::CaseIndexName());

// Texts the file cannot hold as they are: a line break would add a line of its
// own (another key), a character outside the ANSI code page would be stored as
// a look-alike. They are refused and the file stays as it was.
class SettingsUnstorableText : public SettingsFile, public ::testing::WithParamInterface<const wchar_t*> {};

TEST_P(SettingsUnstorableText, IsRefusedAndChangesNothing) {
    const std::string before = "[AppEinst]\r\n" + kWatchKeyAnsi + "=C:\\Scans\r\n";
    WriteIni(before);
    try {
        WriteSetting(kKeyWatchFolder, GetParam());
        ADD_FAILURE() << "text was stored";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), L"Unable to write to " + ini_);
    }
    EXPECT_EQ(IniBytes(), before);
    EXPECT_EQ(ReadSetting(kKeyWatchFolder), L"C:\\Scans");
    EXPECT_FALSE(ReadFlag(kKeyAutoService));
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsUnstorableText,
                         ::testing::Values(L"C:\\a\r\nAutomUeberwachtung=True", L"C:\\a\nAutomUeberwachtung=True",
                                           L"C:\\a\rAutomUeberwachtung=True", L"C:\\Scans\\\u0141\u00f3d\u017a",
                                           L"C:\\Scans\\\u6587\u66f8"),
                         test::CaseIndexName());

}  // namespace
}  // namespace kelvo
