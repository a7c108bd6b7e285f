#include "import/FolderListing.h"

#include "platform/Paths.h"

namespace kelvo {

bool IsListedAttribute(DWORD attributes) {
    // Exactly these values are left out; an entry with any further flag is listed.
    constexpr DWORD kPlainFolder = FILE_ATTRIBUTE_DIRECTORY;                               // 16
    constexpr DWORD kPlainHiddenFile = FILE_ATTRIBUTE_HIDDEN;                              // 2
    constexpr DWORD kFolderToArchive = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;  // 48
    return attributes != kPlainFolder && attributes != kPlainHiddenFile && attributes != kFolderToArchive;
}

void ListFolderEntries(const std::wstring& folder, std::vector<ListedEntry>& entries) {
    entries.clear();
    ForEachListed(
        folder + L"*.*",
        [&entries](const WIN32_FIND_DATAW& data) {
            // The folder itself and its parent are never entries, whatever
            // attributes the watch folder carries.
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") return;
            if (IsListedAttribute(data.dwFileAttributes)) entries.push_back({name, data.dwFileAttributes});
        },
        FIND_FIRST_EX_LARGE_FETCH);
}

void ListFolderEntries(const std::wstring& folder, std::vector<std::wstring>& names) {
    std::vector<ListedEntry> entries;
    ListFolderEntries(folder, entries);
    names.clear();
    for (ListedEntry& entry : entries) names.push_back(std::move(entry.name));
}

}  // namespace kelvo
