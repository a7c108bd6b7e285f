// The four settings in the INI file beside the executable (its path with ".ini"),
// section "AppEinst", read and written through the private-profile functions,
// one value per call, nothing cached.
#pragma once

#include <string>

namespace kelvo {

inline constexpr wchar_t kSettingsSection[] = L"AppEinst";
inline constexpr wchar_t kKeyWatchFolder[] = L"Überwachungspfad";
inline constexpr wchar_t kKeyStartWithWindows[] = L"StartenMitWindows";
inline constexpr wchar_t kKeyAutoService[] = L"AutomUeberwachtung";
inline constexpr wchar_t kKeyMoveToTray[] = L"InWindowsTray";
// Read, never written (so that existing files stay as they are): after how many
// minutes a document waiting in the watch folder raises the warning; 0 = never.
inline constexpr wchar_t kKeyWaitingWarning[] = L"WarnungNachMinuten";
inline constexpr unsigned kDefaultWaitingWarningMinutes = 15;
// Read, never written: "1" files the imported documents into one folder per
// month inside "erfolgreich importiert"; absent or anything else, directly
// into it.
inline constexpr wchar_t kKeyMonthFolders[] = L"Monatsordner";

std::wstring SettingsFilePath();
// Tests point the settings elsewhere; an empty path restores the default.
void SetSettingsFilePath(const std::wstring& path);

// The key's value (at most 2047 characters), or the empty text.
std::wstring ReadSetting(const std::wstring& key);
// On exactly when the stored text is "True".
bool ReadFlag(const std::wstring& key);
// A whole number of minutes from 0 to 10080 (a week); `fallback` when the key
// is absent or holds anything else.
unsigned ReadMinutes(const std::wstring& key, unsigned fallback);
// "WarnungNachMinuten", or its default.
inline unsigned ReadWaitingWarningMinutes() { return ReadMinutes(kKeyWaitingWarning, kDefaultWaitingWarningMinutes); }
// "Monatsordner": on exactly when the stored text is "1".
inline bool ReadMonthFolders() { return ReadSetting(kKeyMonthFolders) == L"1"; }
// The text a written value reads back as: the profile functions drop the
// blanks around it (space, tab, vertical tab, form feed, Ctrl-Z) and then one
// pair of quotes (" or ') around what is left.
std::wstring ReadBackText(const std::wstring& text);
// Throws AppError "Unable to write to <path>" when the system refuses the write.
void WriteSetting(const std::wstring& key, const std::wstring& text);
void WriteFlag(const std::wstring& key, bool on);

}  // namespace kelvo
