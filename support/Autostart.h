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
std::wstring ShortcutPathFor(const std::wstring& program);
// The same within a given folder; an empty folder gives the root of the current drive.
std::wstring ShortcutPathIn(const std::wstring& folder, const std::wstring& program);

// The shortcut's target for a program folder: programFolder + "\KELVOimport.exe".
std::wstring AutostartTarget(const std::wstring& programFolder);

// What enabling did to the Startup folder's shortcut of the program's name.
enum class AutostartShortcut {
    Made,      // there was none
    Kept,      // one that starts this program from its folder stood there, untouched
    Replaced,  // one stood there that started another program or from another folder
};

// Creates the Startup-folder shortcut for `program`: a shortcut of that name
// that starts `program` (target and working folder) is kept untouched, one
// that starts anything else is written over; nothing else in the folder is
// touched. True when a shortcut was saved (made or replaced); false when one
// was kept, saving failed, or the Startup folder cannot be resolved.
bool CreateStartupShortcut(const std::wstring& program);

// programFolder ends with a separator; the target is programFolder + "\KELVOimport.exe".
// Throws AppError naming the shortcut and the reason when afterwards no
// shortcut that starts this program stands in the Startup folder.
AutostartShortcut EnableAutostart(const std::wstring& programFolder);
void DisableAutostart(const std::wstring& programFolder);

// Replaces an older Run-key value "kelvoimportapp" that names exactly this
// program by the shortcut. True when it did: the value is deleted only once a
// shortcut of that name that starts this program stands in the Startup folder. Throws AppError when the
// value exists but is not text. The key is released on every path.
bool MigrateRunEntry(const std::wstring& programFolder);

}  // namespace kelvo
