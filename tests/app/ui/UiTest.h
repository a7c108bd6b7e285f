// Shared texts and checks of the UI tests.
#pragma once

#include <gtest/gtest.h>

#include <cwctype>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "support/LocaleFormat.h"
#include "tests/app/ui/AppDriver.h"

namespace kelvo::ui {

inline const std::wstring kNoWatchFolderText =
    L"Es wurde noch kein Verzeichnis hinterlegt oder es existiert nicht. Bitte in den Einstellungen überprüfen.";
inline const std::wstring kLibraryMissingText =
    L"Die Datei KelvoEdaUtils.dll fehlt. Bitte wenden Sie sich an den technischen Support.";
// The program folder keeps its separator and "\Temp\" is appended: a doubled separator.
inline std::wstring TempMissingText(const ProgramFolder& folder) {
    return folder.path() + L"\\\\Temp\\ Verzeichniss existiert nicht.Bitte erstellen. ";
}

inline constexpr COLORREF kRed = RGB(255, 0, 0);
inline constexpr COLORREF kGreen = RGB(0, 128, 0);

// The short date of today and of yesterday (a line written just before midnight),
// as the program writes it: in the user's locale settings, whatever they are
// ("5.1.2027" under Wine's German locale, "05.01.2027" under Windows').
inline std::wstring RecentDatesPattern() {
    const SYSTEMTIME now = LocalNow();
    FILETIME ft{};
    ::SystemTimeToFileTime(&now, &ft);
    ULARGE_INTEGER t{};
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    t.QuadPart -= 24ULL * 60 * 60 * 10000000;  // one day in 100 ns
    ft.dwLowDateTime = t.LowPart;
    ft.dwHighDateTime = t.HighPart;
    SYSTEMTIME yesterday{};
    ::FileTimeToSystemTime(&ft, &yesterday);
    std::wstring pattern = L"(?:";
    for (const std::wstring& date : {ShortDate(now), ShortDate(yesterday)}) {
        if (pattern.size() > 3) pattern += L"|";
        for (const wchar_t c : date) {
            if (!iswalnum(c)) pattern += L'\\';
            pattern += c;
        }
    }
    return pattern + L")";
}

// "Der Dienst der KELVO Import App wurde gestartet am 14.06.2024 um 13:35 Uhr."
inline std::wregex ServiceLine(const wchar_t* verb) {
    return std::wregex(std::wstring(L"Der Dienst der KELVO Import App wurde ") + verb + L" am " + RecentDatesPattern() +
                       L" um \\d\\d:\\d\\d Uhr\\.");
}
inline std::wregex ServiceStartedLine() { return ServiceLine(L"gestartet"); }
inline std::wregex ServiceStoppedLine() { return ServiceLine(L"gestoppt"); }

// Records of the stand-in archive's index in a program folder (header left out).
inline std::vector<std::string> ArchiveRecords(const ProgramFolder& folder) {
    const std::wstring index = folder / L"Archiv\\index.csv";
    if (!test::Exists(index)) return {};
    std::vector<std::string> lines = test::SplitCrLfLines(test::ReadBytes(index));
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
}

// A started program with an existing watch folder and no message in the way.
class StartedProgram : public ::testing::Test {
protected:
    void SetUp() override {
        watch_ = folder_.makeWatchFolder();
        app_ = std::make_unique<RunningApp>(folder_.exe(), folder_.path());
        ASSERT_TRUE(app_->waitShown());
        hwnd_ = app_->mainWindow();
    }
    void TearDown() override {
        if (app_) app_->close();
    }

    ProgramFolder folder_;
    std::wstring watch_;
    std::unique_ptr<RunningApp> app_;
    HWND hwnd_ = nullptr;
};

inline bool Contains(const std::wstring& text, const std::wregex& re) { return std::regex_search(text, re); }
inline int CountMatches(const std::wstring& text, const std::wregex& re) {
    return static_cast<int>(
        std::distance(std::wsregex_iterator(text.begin(), text.end(), re), std::wsregex_iterator()));
}

}  // namespace kelvo::ui
