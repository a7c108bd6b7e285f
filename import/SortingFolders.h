// The two sorting folders below the watch folder, into which every document
// goes once its outcome is decided.
#pragma once

#include <string>

#include "platform/Paths.h"

namespace kelvo {

inline constexpr wchar_t kSuccessFolderName[] = L"erfolgreich importiert";
inline constexpr wchar_t kFailureFolderName[] = L"fehlerhafte Dateien";

// <watch folder>\erfolgreich importiert
inline std::wstring SuccessFolder(const std::wstring& watchFolder) { return JoinPath(watchFolder, kSuccessFolderName); }
// <watch folder>\fehlerhafte Dateien
inline std::wstring FailureFolder(const std::wstring& watchFolder) { return JoinPath(watchFolder, kFailureFolderName); }

}  // namespace kelvo
