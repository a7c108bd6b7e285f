/*
 * Answers from one listing or reachability check per folder, made at the first question and kept
 * for the object's life, so a listed folder's later changes go unseen.
 */
#include "import/FolderPresence.h"

#include <windows.h>

#include "platform/Paths.h"

namespace kelvo {

bool FolderPresence::exists(const std::wstring& path) {
    const std::wstring folder = ExtractFilePath(path);
    const auto [it, added] = listed_.emplace(PathKey(folder), std::nullopt);
    if (added) {
        std::set<std::wstring> names;
        if (ForEachListed(
                folder + L"*", [&names](const WIN32_FIND_DATAW& data) { names.insert(PathKey(data.cFileName)); },
                FIND_FIRST_EX_LARGE_FETCH))
            it->second = std::move(names);
    }
    // No value means the listing failed, unlike an empty set; the folder is not listed again, but
    // each path is asked afresh.
    if (!it->second) return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    return it->second->count(PathKey(ExtractFileName(path))) != 0;
}

bool FolderPresence::reachable(const std::wstring& folder) {
    const auto [it, added] = reachable_.emplace(PathKey(folder), false);
    // A false answer is kept too, without a second try.
    if (added) it->second = DirectoryExists(folder);
    return it->second;
}

}  // namespace kelvo
