#include "app/WatchFolderRules.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "import/ArchiveExchange.h"
#include "import/SortingFolders.h"
#include "platform/Errors.h"
#include "platform/FullPath.h"
#include "platform/Paths.h"
#include "platform/ScopedWin.h"

namespace kelvo {

namespace {

// A path as the file system compares it: its components in upper case, and how
// many of them make up its root ("C:" or "\\server\share").
struct PathParts {
    std::vector<std::wstring> parts;
    size_t root = 1;
};

PathParts SplitPath(const std::wstring& path) {
    PathParts out;
    if (path.compare(0, 2, L"\\\\") == 0) out.root = 2;
    size_t begin = 0;
    while (begin <= path.size()) {
        size_t end = path.find_first_of(L"\\/", begin);
        if (end == std::wstring::npos) end = path.size();
        if (end > begin) out.parts.push_back(PathKey(path.substr(begin, end - begin)));
        begin = end + 1;
    }
    return out;
}

// The names a folder goes by: its full path, and the path the file system
// resolves it to where it can tell (so that a short name, a junction or a
// link to a folder counts as that folder).
std::vector<PathParts> FolderNames(const std::wstring& path) {
    const std::wstring full = FullPath(path);
    std::vector<PathParts> names{SplitPath(full)};
    const std::wstring resolved = ResolvedPath(full);
    if (!resolved.empty()) names.push_back(SplitPath(resolved));
    return names;
}

// Whether `path` is `folder` or lies below it.
bool AtOrBelow(const PathParts& path, const PathParts& folder) {
    return path.parts.size() >= folder.parts.size() &&
           std::equal(folder.parts.begin(), folder.parts.end(), path.parts.begin());
}

bool AtOrBelowAny(const std::vector<PathParts>& paths, const std::vector<PathParts>& folders) {
    for (const PathParts& path : paths)
        for (const PathParts& folder : folders)
            if (AtOrBelow(path, folder)) return true;
    return false;
}

// Whether a folder is a sorting folder of another one, or lies in one.
bool InSortingFolder(const std::vector<PathParts>& names) {
    const std::wstring success = PathKey(kSuccessFolderName);
    const std::wstring failure = PathKey(kFailureFolderName);
    for (const PathParts& name : names)
        for (size_t i = name.root; i < name.parts.size(); ++i)
            if (name.parts[i] == success || name.parts[i] == failure) return true;
    return false;
}

}  // namespace

FolderRefusal WatchFolderRefusal(const std::wstring& watchFolder, const std::wstring& programFolder) {
    const std::vector<PathParts> watch = FolderNames(watchFolder);
    if (AtOrBelowAny(FolderNames(programFolder), watch)) return FolderRefusal::ProgramFolder;
    if (AtOrBelowAny(watch, FolderNames(ResultFolderOf(programFolder)))) return FolderRefusal::TempFolder;
    if (InSortingFolder(watch)) return FolderRefusal::SortingFolder;
    return FolderRefusal::None;
}

bool IsEmptyFolder(const std::wstring& folder) {
    const std::wstring pattern = folder + (!folder.empty() && folder.back() == L'\\' ? L"*" : L"\\*");
    WIN32_FIND_DATAW entry{};
    ScopedFind find(::FindFirstFileW(pattern.c_str(), &entry));
    if (!find) {
        const DWORD err = ::GetLastError();
        throw AppError(SystemErrorText(err), err);
    }
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") return false;
    } while (::FindNextFileW(find.get(), &entry));
    return true;
}

}  // namespace kelvo
