// Shared texts and checks of the UI tests.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/ui/AppDriver.h"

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

// "Der Dienst der KELVO Import App wurde gestartet am 14.06.2024 um 13:35 Uhr."
inline const std::wregex& ServiceStartedLine() {
    static const std::wregex re(
        L"Der Dienst der KELVO Import App wurde gestartet am \\d\\d\\.\\d\\d\\.\\d{4} um \\d\\d:\\d\\d Uhr\\.");
    return re;
}
inline const std::wregex& ServiceStoppedLine() {
    static const std::wregex re(
        L"Der Dienst der KELVO Import App wurde gestoppt am \\d\\d\\.\\d\\d\\.\\d{4} um \\d\\d:\\d\\d Uhr\\.");
    return re;
}

inline bool Contains(const std::wstring& text, const std::wregex& re) { return std::regex_search(text, re); }
inline int CountMatches(const std::wstring& text, const std::wregex& re) {
    return static_cast<int>(std::distance(std::wsregex_iterator(text.begin(), text.end(), re), std::wsregex_iterator()));
}

}  // namespace kelvo::ui
