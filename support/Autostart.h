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
// the target's file name and ".lnk". Empty when the Startup folder cannot be
// resolved: a shortcut anywhere else would start nothing.
std::wstring ShortcutPathFor(const std::wstring& TargetName);
// The same within a given folder; an empty folder gives the root of the current drive.
std::wstring ShortcutPathIn(const std::wstring& folder, const std::wstring& TargetName);

// The shortcut's target for a program folder: programFolder + "\KELVOimport.exe".
std::wstring AutostartTarget(const std::wstring& programFolder);

// Creates the Startup-folder shortcut for TargetName unless a file of that name
// exists already. True when a shortcut was saved; false also when the Startup
// folder cannot be resolved.
bool CreateDesktopShellLink(const std::wstring& TargetName);

// programFolder ends with a separator; the target is programFolder + "\KELVOimport.exe".
// Throws AppError naming the shortcut and the reason when afterwards no
// shortcut stands in the Startup folder (one that stood there is kept as it is).
void enableAutostart(const std::wstring& programFolder);
void disableAutostart(const std::wstring& programFolder);

// Replaces an older Run-key value "kelvoimportapp" that names exactly this
// program by the shortcut. True when it did: the value is deleted only once a
// shortcut of that name stands in the Startup folder. Throws AppError when the
// value exists but is not text. The key is released on every path.
bool migrateRunEntry(const std::wstring& programFolder);

}  // namespace kelvo
