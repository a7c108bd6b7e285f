// Which folders may be watched. The pass moves every file of the watch folder
// into a sorting folder, so a watch folder must not hold the program's own
// files (executable, archive library, settings, journal) or the archive's
// result document, and must not be another watch folder's sorting folder.
#pragma once

#include <string>

namespace kelvo {

enum class FolderRefusal {
    None,
    ProgramFolder,  // the program folder, or a folder above it
    TempFolder,     // the program's Temp, or a folder in it
    SortingFolder,  // a sorting folder of any watch folder, or a folder in one
};

// The refusal that applies to a watch folder for the program in programFolder.
// Paths are compared as the file system sees them: letter case, separators,
// "." and "..", relative paths taken against the current folder (the program
// folder), and short names and links resolved where the folder or one above it
// exists. A folder below the program folder (other than Temp) is harmless: the
// pass moves only the watch folder's own files.
FolderRefusal WatchFolderRefusal(const std::wstring& watchFolder, const std::wstring& programFolder);

// Whether a folder holds no entry at all, file or folder. Throws AppError when
// it cannot be listed (it does not exist, say): that is a failure, not an answer.
bool IsEmptyFolder(const std::wstring& folder);

}  // namespace kelvo
