// Starting with Windows through a shortcut in the user's Startup folder, and the
// migration of the older Run-key entry.
#pragma once

#include <string>

namespace kelvo {

inline constexpr wchar_t kRunKeyPath[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kRunValueName[] = L"kelvoimportapp";
inline constexpr wchar_t kExecutableName[] = L"KELVOimport.exe";

// The path of a shell special folder (CSIDL), empty when it cannot be resolved.
std::wstring GetShellFolder(int csidl);

// The shortcut file for a target: Startup folder, a separator when missing,
// the target's file name and ".lnk".
std::wstring ShortcutPathFor(const std::wstring& TargetName);

// Creates the Startup-folder shortcut for TargetName unless a file of that name
// exists already. True when a shortcut was saved.
bool CreateDesktopShellLink(const std::wstring& TargetName);

// programFolder ends with a separator; the target is programFolder + "\KELVOimport.exe".
void enableAutostart(const std::wstring& programFolder);
void disableAutostart(const std::wstring& programFolder);

// Replaces an older Run-key value "kelvoimportapp" that names exactly this
// program by the shortcut. True when it did. Throws AppError when the value
// exists but cannot be read as text.
bool migrateRunEntry(const std::wstring& programFolder);

}  // namespace kelvo
