#include "import/FileMove.h"

#include <bcrypt.h>

#include <utility>

#include "platform/Paths.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"

namespace kelvo {

std::wstring NumberedName(const std::wstring& name, int n) {
    if (n <= 1) return name;
    const size_t dot = name.find_last_of(L'.');
    const std::wstring suffix = L" (" + std::to_wstring(n) + L")";
    if (dot == std::wstring::npos || dot == 0) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

WritableForNow::WritableForNow(std::wstring path) : path_(std::move(path)) {
    attributes_ = ::GetFileAttributesW(path_.c_str());
    if (attributes_ == INVALID_FILE_ATTRIBUTES || (attributes_ & FILE_ATTRIBUTE_DIRECTORY) ||
        !(attributes_ & FILE_ATTRIBUTE_READONLY))
        return;
    cleared_ = ::SetFileAttributesW(path_.c_str(), attributes_ & ~FILE_ATTRIBUTE_READONLY) != FALSE;
}

WritableForNow::~WritableForNow() {
    if (cleared_) ::SetFileAttributesW(path_.c_str(), attributes_);
}

void DeleteEvenIfReadOnly(const std::wstring& path) {
    WritableForNow writable(path);
    if (::DeleteFileW(path.c_str())) writable.release();
}

DWORD ReplaceByRename(const std::wstring& source, const std::wstring& target) {
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (::MoveFileExW(source.c_str(), target.c_str(), flags)) return ERROR_SUCCESS;
    const DWORD error = ::GetLastError();
    if (error != ERROR_ACCESS_DENIED) return error;
    WritableForNow writable(target);
    if (!writable.cleared()) return error;
    if (::MoveFileExW(source.c_str(), target.c_str(), flags)) {
        writable.release();  // the target now is the source's file, with its attributes
        return ERROR_SUCCESS;
    }
    return ::GetLastError();  // read before the target gets its flag back
}

namespace {

// Flushes a file to disk; ERROR_SUCCESS or the error.
DWORD FlushToDisk(const std::wstring& path) {
    ScopedFile file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return ::GetLastError();
    if (!::FlushFileBuffers(file.get())) return ::GetLastError();
    return ERROR_SUCCESS;
}

// A name in the folder (with its trailing separator) that no other process, on
// this PC or on another one sharing the folder, chooses at the same time:
// "~kelvo", 128 random bits from the system in hex, ".tmp". No "-", so it is
// never the name of an imported document. ERROR_SUCCESS or the error.
DWORD TemporaryName(const std::wstring& folder, std::wstring& path) {
    UCHAR random[16];
    if (::BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0)
        return ERROR_INTERNAL_ERROR;
    path = folder + L"~kelvo" + FromUtf8(HexText(random, sizeof random)) + L".tmp";
    return ERROR_SUCCESS;
}

// Moves a file to another volume: copy, check, flush, and only then delete the
// source. On any failure the source stays and no partial copy is left behind.
DWORD CopyAcrossVolumes(const std::wstring& source, const std::wstring& target, bool replace) {
    FileFacts sourceFacts;
    const int64_t sourceSize = ReadFileFacts(source, sourceFacts) ? sourceFacts.size : -1;
    // A replacing copy goes to a temporary name first, so that the file it replaces
    // is only given up once the new one is complete. The copy creates it only where
    // no file of that name exists (as CREATE_NEW does), so that not even a clash
    // could cost another's file: it fails the move, which a later tick retries.
    std::wstring copy = target;
    if (replace) {
        const DWORD error = TemporaryName(ExtractFilePath(target), copy);
        if (error != ERROR_SUCCESS) return error;
    }
    BOOL cancel = FALSE;
    if (!::CopyFileExW(source.c_str(), copy.c_str(), nullptr, nullptr, &cancel, COPY_FILE_FAIL_IF_EXISTS)) {
        const DWORD error = ::GetLastError();
        // Anything but a name clash means the copy was ours: leave no partial file.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) DeleteEvenIfReadOnly(copy);
        return error;
    }

    FileFacts copyFacts;
    DWORD error = sourceSize >= 0 && ReadFileFacts(copy, copyFacts) && copyFacts.size == sourceSize ? ERROR_SUCCESS
                                                                                                    : ERROR_WRITE_FAULT;
    if (error == ERROR_SUCCESS) {
        // The copy keeps the source's attributes; it must be writable to flush it.
        WritableForNow writable(copy);
        error = FlushToDisk(copy);
    }
    if (error == ERROR_SUCCESS && replace) error = ReplaceByRename(copy, target);
    if (error != ERROR_SUCCESS) {
        DeleteEvenIfReadOnly(copy);
        return error;
    }
    // The document is safe in its target now; a read-only source leaves like any other.
    WritableForNow writable(source);
    if (!::DeleteFileW(source.c_str())) {
        error = ::GetLastError();
        // Keep the document in one place only: the source stays, the copy goes.
        DeleteEvenIfReadOnly(target);
        return error;
    }
    writable.release();
    return ERROR_SUCCESS;
}

}  // namespace

std::wstring FirstFreeName(const std::wstring& folder, const std::wstring& name) {
    for (int n = 1; n < 10000; ++n) {
        const std::wstring candidate = NumberedName(name, n);
        if (::GetFileAttributesW(JoinPath(folder, candidate).c_str()) == INVALID_FILE_ATTRIBUTES &&
            ::GetLastError() == ERROR_FILE_NOT_FOUND)
            return candidate;
    }
    return name;
}

DWORD MoveIntoFolder(const std::wstring& source, const std::wstring& folder, const std::wstring& name, bool replace,
                     const FileFacts* known, std::wstring* finalName) {
    FileFacts facts;
    if (known)
        facts = *known;
    else if (!ReadFileFacts(source, facts))
        return ::GetLastError();
    // Only documents move: never a folder, never a link (a copy onto another
    // volume would read whatever it points to).
    if (facts.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return ERROR_ACCESS_DENIED;

    for (int n = 1; n < 10000; ++n) {
        const std::wstring targetName = NumberedName(name, replace ? 1 : n);
        const std::wstring target = JoinPath(folder, targetName);
        DWORD error = ERROR_SUCCESS;
        if (replace)
            error = ReplaceByRename(source, target);
        else if (!::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
            error = ::GetLastError();
        if (error == ERROR_NOT_SAME_DEVICE) error = CopyAcrossVolumes(source, target, replace);
        if (error == ERROR_SUCCESS) {
            if (finalName) *finalName = targetName;
            return ERROR_SUCCESS;
        }
        if (replace || (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS)) return error;
    }
    return ERROR_FILE_EXISTS;
}

}  // namespace kelvo
