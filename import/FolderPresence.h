// Whether many documents are still where a record says, each folder listed
// once: a journal near its cap names tens of thousands of documents, nearly all
// in one watch folder, and asking for each one's attributes by its path cost
// about 0.2 ms a document under Wine (9 s for a full journal at start-up).
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

namespace kelvo {

class FolderPresence {
public:
    // The file (or folder) at this full path is there. A folder that cannot be
    // listed is asked by the path itself.
    bool exists(const std::wstring& path);
    // The folder can be reached.
    bool reachable(const std::wstring& folder);

private:
    // Names in a folder by PathKey, by the folder's PathKey; none when it cannot be listed.
    std::map<std::wstring, std::optional<std::set<std::wstring>>> listed_;
    std::map<std::wstring, bool> reachable_;
};

}  // namespace kelvo
