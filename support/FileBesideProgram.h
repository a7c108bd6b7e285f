// A file of the program's own beside its executable: the executable's path with
// another extension (KELVOimport.ini, KELVOimport.log), which tests may place
// elsewhere.
#pragma once

#include <string>

#include "platform/Paths.h"

namespace kelvo {

class FileBesideProgram {
public:
    explicit FileBesideProgram(const wchar_t* extension) : extension_(extension) {}
    std::wstring path() const { return placedAt_.empty() ? ChangeFileExt(ModuleFileName(), extension_) : placedAt_; }
    // Empty: beside the executable again.
    void placeAt(const std::wstring& path) { placedAt_ = path; }

private:
    const wchar_t* extension_;
    std::wstring placedAt_;
};

}  // namespace kelvo
