// Files the program writes under a name of its own, in folders other people and
// programs can write to as well (the watch folder's share, the program folder):
// a link planted at such a name must not turn the program's write into a write
// over another file.
#pragma once

#include <windows.h>

#include <string>

#include "platform/ScopedWin.h"

namespace kelvo {

// The error for a name that is a link (a reparse point, or a file with more
// than one name): the system's text says the file cannot be used.
inline constexpr DWORD kLinkedFileError = ERROR_CANT_ACCESS_FILE;

// Opens the file for writing, creating it (with `attributes`) when missing,
// without following a link at its name. An existing file is neither cut nor
// written here: a reparse point (a symbolic link, a junction) or a file with
// more than one name (a hard link, whose other names share its bytes) is
// refused with kLinkedFileError and left as it is. The caller writes from the
// start and then cuts the file to what it wrote (SetEndOfFile). On failure the
// handle is empty and `error` holds the reason.
ScopedFile OpenOwnFileForWriting(const std::wstring& path, DWORD share, DWORD attributes, DWORD& error);

// Writes bytes from the file's start and cuts it there: ERROR_SUCCESS or the error.
DWORD WriteWholeFile(HANDLE file, const std::string& bytes);

}  // namespace kelvo
