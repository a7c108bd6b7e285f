// What of a watch folder counts as its documents: the rules of its listing.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace kelvo {

// Whether a listing entry with these attributes is taken as a document: every
// entry except those whose attribute value is exactly 16, 2 or 48.
bool IsListedAttribute(DWORD attributes);

// An entry of the watch folder as its listing shows it.
struct ListedEntry {
    std::wstring name;
    DWORD attributes = 0;
};

// Fills entries with the entries under folder ("...\" + "*.*"), in the file
// system's order, skipping the attribute values above and "." and "..". Empty
// when the folder cannot be listed.
void ListFolderEntries(const std::wstring& folder, std::vector<ListedEntry>& entries);
// The same, names only.
void ListFolderEntries(const std::wstring& folder, std::vector<std::wstring>& names);

}  // namespace kelvo
