#include "import/DocumentClaim.h"

#include "import/FailedDocuments.h"
#include "import/SortingFolders.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/Sha256.h"
#include "platform/Text.h"

namespace kelvo {
namespace {

// Claim files written by earlier versions of the program beside the claims:
// marks of accepted documents, and their half-written forms.
constexpr wchar_t kLegacyMarkSuffix[] = L".pending";
constexpr wchar_t kLegacyPartSuffix[] = L".pending.neu";

// A claim file holds one line; anything longer is not ours.
constexpr DWORD kMaxRecordBytes = 64 * 1024;

bool IsMissingPath(DWORD error) { return error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND; }

// 32 lowercase hex digits: the form of every key this program makes.
bool IsKey(const std::wstring& text) {
    if (text.size() != 32) return false;
    for (const wchar_t c : text)
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
    return true;
}

// The first line of what the file holds from its start.
std::string FirstLine(HANDLE file) {
    std::string bytes(kMaxRecordBytes, '\0');
    DWORD got = 0;
    OVERLAPPED at{};
    if (!::ReadFile(file, bytes.data(), kMaxRecordBytes, &got, &at)) got = 0;
    bytes.resize(got);
    const size_t end = bytes.find('\n');
    if (end != std::string::npos) bytes.erase(end);
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    return bytes;
}

// A claim file is a plain file of one name: a link planted in its place would
// have us write our records over another file, and delete it on release.
bool IsPlainSingleFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) return false;
    return !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
           info.nNumberOfLinks <= 1;
}

HandoffState gFaultState = HandoffState::None;
DWORD gFaultError = ERROR_SUCCESS;

bool DeleteOpenFile(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

}  // namespace

std::wstring SharedFolder(const std::wstring& watchFolder) {
    return JoinPath(FailureFolder(watchFolder), kSharedFolderName);
}

bool MakeHiddenFolder(const std::wstring& folder) {
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    const DWORD attr = ::GetFileAttributesW(folder.c_str());
    if (attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_HIDDEN))
        ::SetFileAttributesW(folder.c_str(), attr | FILE_ATTRIBUTE_HIDDEN);
    return true;
}

bool OwnFolderUsable(DWORD attributes) {
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool OwnFolderRemovable(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && OwnFolderUsable(attributes) && (attributes & FILE_ATTRIBUTE_HIDDEN);
}

std::wstring DocumentKey(const std::wstring& name) { return ShortKey(PathKey(name)); }

PackedKey PackKey(const std::wstring& key) {
    const auto digit = [](wchar_t c) { return static_cast<unsigned>(c >= L'a' ? c - L'a' + 10 : c - L'0') & 15u; };
    PackedKey packed{};
    for (size_t i = 0; i < packed.size() && 2 * i + 1 < key.size(); ++i)
        packed[i] = static_cast<unsigned char>(digit(key[2 * i]) << 4 | digit(key[2 * i + 1]));
    return packed;
}

std::wstring UnpackKey(const PackedKey& key) { return FromUtf8(HexText(key.data(), key.size())); }

bool IsOwnFileName(const std::wstring& name, const wchar_t* suffix) {
    const size_t keyLength = name.size() > 32 ? 32 : 0;
    return keyLength && IsKey(name.substr(0, keyLength)) && name.compare(keyLength, std::wstring::npos, suffix) == 0;
}

DocumentClaim::DocumentClaim(const std::wstring& watchFolder, const std::wstring& fileName) {
    take(SharedFolder(watchFolder), DocumentKey(fileName));
}

DocumentClaim DocumentClaim::ByKey(const std::wstring& folder, const std::wstring& key) {
    DocumentClaim claim;
    claim.take(folder, key);
    return claim;
}

DocumentClaim::~DocumentClaim() {
    if (!file_ || inForce_ || state_ != State::Ours) return;  // a record in force stays for the next holder
    if (!DeleteOpenFile(file_.get())) TraceFailedCall(L"Anspruchsdatei freigeben", ::GetLastError());
}

void DocumentClaim::take(const std::wstring& folder, const std::wstring& key) {
    path_ = ReachablePath(JoinPath(folder, key + kClaimSuffix));
    const std::wstring reachableFolder = ReachablePath(folder);
    DWORD error = ERROR_SUCCESS;
    // A few attempts: the folder may be removed by another instance's tidying
    // between our making it and our open, and a claim just being given up by
    // its holder may be seen as "delete pending" (access denied) for a moment.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Opened, not created anew: a claim file nobody holds (left where a
        // process ended on the way) is taken over, with the record it holds.
        // (Not hidden itself: its folder is, and a hidden attribute costs a new
        // file a call more on some file systems.) A link is opened as itself.
        file_.reset(::CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (file_) {
            const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
            if (existed && !IsPlainSingleFile(file_.get())) {
                file_.reset();
                error_ = ERROR_CANT_ACCESS_FILE;
                state_ = State::Unavailable;
                return;
            }
            state_ = State::Ours;
            if (existed) readFound();
            return;
        }
        error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
            state_ = State::Elsewhere;
            return;
        }
        if (IsMissingPath(error)) {
            if (!MakeHiddenFolder(reachableFolder)) {
                error = ::GetLastError();
                break;
            }
        } else if (error == ERROR_ACCESS_DENIED) {
            ::Sleep(10);
        } else {
            break;
        }
    }
    if (error == ERROR_ACCESS_DENIED) {
        // A claim file we may not write (made read-only, or the rights of
        // another user): its record still counts, and nobody else may work on
        // the document on a guess either. Where not even that can be read, it
        // is someone else's.
        state_ = takeReadOnly(path_) ? State::ReadOnly : State::Elsewhere;
        error_ = error;
        return;
    }
    // Nowhere to claim (the failure folder is gone, the volume read-only...).
    error_ = error;
    state_ = State::Unavailable;
}

bool DocumentClaim::takeReadOnly(const std::wstring& path) {
    // Shared for reading only: while we look at its record, nobody changes it.
    file_.reset(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file_ || !IsPlainSingleFile(file_.get())) {
        file_.reset();
        return false;
    }
    readFound();
    inForce_ = true;  // never deleted by us
    return true;
}

void DocumentClaim::readFound() {
    found_ = DocumentRecord{};
    if (!ParseRecordLine(FirstLine(file_.get()), found_)) found_ = DocumentRecord{};
    inForce_ = found_.state != HandoffState::None;
}

void SetClaimRecordFaultForTests(HandoffState state, DWORD error) {
    gFaultState = state;
    gFaultError = error;
}

DWORD DocumentClaim::record(const DocumentRecord& record, bool flush) {
    if (!file_ || state_ != State::Ours) return ERROR_INVALID_HANDLE;
    if (gFaultError != ERROR_SUCCESS && record.state == gFaultState) return gFaultError;
    inForce_ = true;
    // Written over the start of the file: only its first line counts, so what an
    // earlier, longer record left behind it does no harm.
    const std::string line = FormatRecordLine(record) + "\r\n";
    OVERLAPPED at{};
    DWORD written = 0;
    if (!::WriteFile(file_.get(), line.data(), static_cast<DWORD>(line.size()), &written, &at)) return ::GetLastError();
    if (written != line.size()) return ERROR_DISK_FULL;
    if (flush && !::FlushFileBuffers(file_.get())) return ::GetLastError();
    return ERROR_SUCCESS;
}

bool FindRecord(const std::wstring& watchFolder, const std::wstring& fileName, DocumentRecord& record) {
    const DocumentClaim claim(watchFolder, fileName);
    record = claim.found();
    return claim.ours() && record.state != HandoffState::None;
}

bool TidySharedFolder(const std::wstring& watchFolder) {
    const std::wstring folder = ReachablePath(SharedFolder(watchFolder));
    // Reasons an earlier version kept here, one for every document it failed,
    // are kept by their keys only; the rest is what a pass leaves: claims and
    // old marks. The reasons' folder is seen here as listed, not asked apart.
    std::vector<std::wstring> names;
    std::vector<PackedKey> reasons;
    DWORD reasonsFolder = INVALID_FILE_ATTRIBUTES;
    const bool listed = ForEachListed(JoinPath(folder, L"*"), [&](const WIN32_FIND_DATAW& data) {
        if (SamePath(data.cFileName, kReasonsFolderName)) reasonsFolder = data.dwFileAttributes;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
        std::wstring name = data.cFileName;
        if (IsOwnFileName(name, kReasonSuffix))
            reasons.push_back(PackKey(name));
        else
            names.push_back(std::move(name));
    });
    if (!listed) {
        // Without the shared folder there is no reasons' folder either: a reason
        // makes both. Where it cannot be listed otherwise, no reason is kept.
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    const bool reasonsUsable = OwnFolderUsable(reasonsFolder);
    const size_t reasonsLeft = DropDepartedReasons(watchFolder,
                                                   reasonsUsable && reasonsFolder != INVALID_FILE_ATTRIBUTES, reasons);
    // The reasons' folder goes with its last reason.
    if (reasonsLeft == 0 && OwnFolderRemovable(reasonsFolder))
        ::RemoveDirectoryW(JoinPath(folder, kReasonsFolderName).c_str());
    // Only the program's own names: <key>.claim, and the marks of earlier versions.
    for (const std::wstring& name : names) {
        const std::wstring key = name.substr(0, name.find(L'.'));
        if (!IsKey(key)) continue;
        if (SamePath(name, key + kLegacyPartSuffix)) {
            const DocumentClaim claim = DocumentClaim::ByKey(folder, key);
            if (claim.ours()) ::DeleteFileW(JoinPath(folder, name).c_str());
            continue;
        }
        const bool legacyMark = SamePath(name, key + kLegacyMarkSuffix);
        if (!legacyMark && !SamePath(name, key + kClaimSuffix)) continue;

        // Only what nobody works on: the claim is taken first.
        DocumentClaim claim = DocumentClaim::ByKey(folder, key);
        if (!claim.ours()) continue;
        DocumentRecord record = claim.found();
        if (legacyMark) {
            // An earlier version's mark: an accepted document, recorded in the claim from now on.
            const std::wstring markPath = JoinPath(folder, name);
            std::string bytes;
            ScopedFile mark(::CreateFileW(markPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
            if (mark) bytes = FirstLine(mark.get());
            mark.reset();
            DocumentRecord marked;
            if (record.state == HandoffState::None && ParseRecordLine(bytes, marked) &&
                marked.state == HandoffState::Accepted) {
                record = marked;
                if (claim.record(record) != ERROR_SUCCESS) continue;
            }
            ::DeleteFileW(markPath.c_str());
        }
        if (record.state == HandoffState::None) continue;  // empty: goes with the claim
        // A record whose document has left the watch folder is stale. One whose
        // folder cannot be reached now is kept.
        // Looked for in the form that reaches it however long its path is: a
        // document is gone only when it is truly not there.
        const std::wstring document = ExtendedLengthPath(watchFolder, ExtractFileName(record.stamp.path));
        if (::GetFileAttributesW(document.c_str()) == INVALID_FILE_ATTRIBUTES && IsMissingPath(::GetLastError()))
            claim.settle();
    }
    return reasonsUsable;
}

}  // namespace kelvo
