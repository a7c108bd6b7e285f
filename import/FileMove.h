// Moving a document into a sorting folder, as safely as the file system allows:
// a rename where it can, otherwise copy, check, flush and only then delete.
#pragma once

#include <windows.h>

#include <string>

#include "platform/Paths.h"

namespace kelvo {

// "Befund.pdf", n = 2 -> "Befund (2).pdf"; n <= 1 leaves the name as it is.
std::wstring NumberedName(const std::wstring& name, int n);

// The name a document would get in folder without replacing anything there:
// name, or the first free "name (n).ext".
std::wstring FirstFreeName(const std::wstring& folder, const std::wstring& name);

// Clears a file's read-only flag for as long as it lives, and sets the flag
// again when it goes, unless release() says the file has left or changed for
// good. Folders and files without the flag are left alone.
class WritableForNow {
public:
    explicit WritableForNow(std::wstring path);
    ~WritableForNow();
    WritableForNow(const WritableForNow&) = delete;
    WritableForNow& operator=(const WritableForNow&) = delete;

    // True when the flag was set and is cleared now.
    bool cleared() const { return cleared_; }
    // Nothing to restore: the file was deleted or replaced.
    void release() { cleared_ = false; }

private:
    std::wstring path_;
    DWORD attributes_ = INVALID_FILE_ATTRIBUTES;
    bool cleared_ = false;
};

// Deletes a file, read-only or not; a file that stays keeps its flag.
void DeleteEvenIfReadOnly(const std::wstring& path);

// Renames a file onto another, replacing it, written through to disk. A read-only
// file being replaced is made writable first (Windows refuses to replace it
// otherwise) and keeps its flag when the rename fails, so that neither file is
// lost. ERROR_SUCCESS or the error.
DWORD ReplaceByRename(const std::wstring& source, const std::wstring& target);

// Moves one file (never a folder) into a folder, also across volumes. With
// replace, a file of the same name there is replaced; without, the document takes
// the first free name "name (n).ext". On failure the document stays where it was,
// and no partial copy is left. ERROR_SUCCESS or the error.
// known: what the caller has just read of the source (ReadFileFacts), so that
// it is not read again; finalName: receives the name the document got there.
DWORD MoveIntoFolder(const std::wstring& source, const std::wstring& folder, const std::wstring& name, bool replace,
                     const FileFacts* known = nullptr, std::wstring* finalName = nullptr);

}  // namespace kelvo
