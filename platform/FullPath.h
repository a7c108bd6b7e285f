// Paths as the file system sees them: made absolute and tidied as the system
// does it, and resolved through short names, junctions and links.
#pragma once

#include <string>

namespace kelvo {

// A path made absolute as the system does it (against the current folder),
// with "." and ".." and doubled separators resolved, without a trailing
// separator unless it is a root. Unchanged when the system cannot.
std::wstring FullPath(const std::wstring& path);

// A full path where the file system resolves it: the nearest existing folder
// (the path itself, or one above it) resolved to its long name through
// junctions and symbolic links, the rest appended. Empty when not even the
// root can be opened.
std::wstring ResolvedPath(std::wstring path);

}  // namespace kelvo
