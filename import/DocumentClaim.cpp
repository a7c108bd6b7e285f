#include "import/DocumentClaim.h"

#include "import/ImportCycle.h"
#include "platform/Paths.h"
#include "platform/Sha256.h"
#include "platform/Text.h"

namespace kelvo {
namespace {

constexpr wchar_t kClaimSuffix[] = L".claim";
constexpr wchar_t kMarkSuffix[] = L".pending";

// The shared folder, made when missing (never the failure folder around it).
// False when it cannot be.
bool MakeSharedFolder(const std::wstring& folder) {
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    const DWORD attr = ::GetFileAttributesW(folder.c_str());
    if (attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_HIDDEN))
        ::SetFileAttributesW(folder.c_str(), attr | FILE_ATTRIBUTE_HIDDEN);
    return true;
}

bool IsMissingPath(DWORD error) { return error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND; }

std::wstring MarkPath(const std::wstring& impdir, const std::wstring& dateiname) {
    return SharedFolder(impdir) + L"\\" + DocumentKey(dateiname) + kMarkSuffix;
}

}  // namespace

std::wstring SharedFolder(const std::wstring& impdir) {
    return impdir + L"\\" + kFailureFolderName + L"\\" + kSharedFolderName;
}

std::wstring DocumentKey(const std::wstring& name) {
    const std::string bytes = ToUtf8(PathKey(name));
    Sha256 hash;
    hash.add(bytes.data(), bytes.size());
    return FromUtf8(hash.hexDigest().substr(0, 32));
}

DocumentClaim::DocumentClaim(const std::wstring& impdir, const std::wstring& dateiname) {
    take(SharedFolder(impdir), DocumentKey(dateiname));
}

DocumentClaim DocumentClaim::ByKey(const std::wstring& folder, const std::wstring& key) {
    DocumentClaim claim;
    claim.take(folder, key);
    return claim;
}

void DocumentClaim::take(const std::wstring& folder, const std::wstring& key) {
    const std::wstring path = folder + L"\\" + key + kClaimSuffix;
    // A few attempts: the folder may be removed by another instance's tidying
    // between our making it and our open, and a claim just being given up by
    // its holder may be seen as "delete pending" (access denied) for a moment.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Opened, not created anew: a claim file nobody holds (left where a
        // process ended without its close deleting it) is taken over.
        file_.reset(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (file_) {
            state_ = State::Ours;
            return;
        }
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
            state_ = State::Elsewhere;
            return;
        }
        if (IsMissingPath(error)) {
            if (!MakeSharedFolder(folder)) break;
        } else if (error == ERROR_ACCESS_DENIED) {
            ::Sleep(10);
        } else {
            break;
        }
    }
    // Nowhere to claim (the failure folder is gone, the volume read-only...):
    // the document is worked on as a single instance would.
    state_ = State::Unavailable;
}

bool FindMark(const std::wstring& impdir, const std::wstring& dateiname, DocumentStamp& mark) {
    PendingJournal journal(MarkPath(impdir, dateiname));
    journal.load();
    for (const DocumentStamp& entry : journal.entries()) {
        if (!SamePath(ExtractFileName(entry.path), dateiname)) continue;
        mark = entry;
        return true;
    }
    return false;
}

DWORD WriteMark(const std::wstring& impdir, const std::wstring& dateiname, const DocumentStamp& stamp) {
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 2; ++attempt) {
        PendingJournal journal(MarkPath(impdir, dateiname));
        error = journal.add(stamp);
        if (!IsMissingPath(error) || !MakeSharedFolder(SharedFolder(impdir))) break;
    }
    return error;
}

void RemoveMark(const std::wstring& impdir, const std::wstring& dateiname) {
    ::DeleteFileW(MarkPath(impdir, dateiname).c_str());
}

void TidySharedFolder(const std::wstring& impdir) {
    const std::wstring folder = SharedFolder(impdir);
    std::vector<std::wstring> names;
    {
        WIN32_FIND_DATAW data;
        ScopedFind find(::FindFirstFileW((folder + L"\\*").c_str(), &data));
        if (!find) return;
        do {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(data.cFileName);
        } while (::FindNextFileW(find.get(), &data));
    }
    for (const std::wstring& name : names) {
        const std::wstring key = name.substr(0, name.find(L'.'));
        // Only what nobody works on: the claim is taken first (and its file goes with it).
        const DocumentClaim claim = DocumentClaim::ByKey(folder, key);
        if (claim.state() != DocumentClaim::State::Ours) continue;
        const std::wstring path = folder + L"\\" + name;
        const std::wstring mark = key + kMarkSuffix;
        if (!SamePath(name, mark)) {
            if (!SamePath(name, key + kClaimSuffix)) ::DeleteFileW(path.c_str());  // a half-written mark
            continue;
        }
        PendingJournal journal(path);
        journal.load();
        bool present = false;
        for (const DocumentStamp& entry : journal.entries())
            present = present || ::GetFileAttributesW((impdir + L"\\" + ExtractFileName(entry.path)).c_str()) !=
                                     INVALID_FILE_ATTRIBUTES ||
                      !IsMissingPath(::GetLastError());
        if (!present) ::DeleteFileW(path.c_str());
    }
    ::RemoveDirectoryW(folder.c_str());
}

}  // namespace kelvo
