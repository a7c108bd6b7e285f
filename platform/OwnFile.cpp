#include "platform/OwnFile.h"

namespace kelvo {
namespace {

// A reparse point, or a file that has another name besides this one. Asked of
// the open handle (the basic and standard information only: the whole of
// GetFileInformationByHandle also asks for the volume, which costs several
// times as much on some file systems).
bool IsLinked(HANDLE file, DWORD& error) {
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
        !::GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)) {
        error = ::GetLastError();
        return true;
    }
    if ((basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || standard.NumberOfLinks > 1) {
        error = kLinkedFileError;
        return true;
    }
    return false;
}

}  // namespace

ScopedFile OpenOwnFileForWriting(const std::wstring& path, DWORD share, DWORD attributes, DWORD& error) {
    // OPEN_ALWAYS, not CREATE_ALWAYS: a file that is there is looked at before
    // anything of it changes.
    ScopedFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                                  attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) {
        error = ::GetLastError();
        return file;
    }
    error = ERROR_SUCCESS;
    // The name is asked too, once the file is open without delete sharing (so
    // that nothing can be renamed into its place meanwhile): not every file
    // system reports a link's own attributes through the handle (Wine, for one).
    const DWORD attributesByName = ::GetFileAttributesW(path.c_str());
    if (IsLinked(file.get(), error) ||
        (attributesByName != INVALID_FILE_ATTRIBUTES && (attributesByName & FILE_ATTRIBUTE_REPARSE_POINT))) {
        if (error == ERROR_SUCCESS) error = kLinkedFileError;
        file.reset();
    }
    return file;
}

DWORD WriteWholeFile(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) return ::GetLastError();
    if (written != bytes.size()) return ERROR_DISK_FULL;
    return ::SetEndOfFile(file) ? ERROR_SUCCESS : ::GetLastError();
}

}  // namespace kelvo
