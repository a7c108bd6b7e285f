/*
 * Turns the clock's month into a folder path and tries to have that folder in place before a
 * document is moved there. folderIn remembers the path and whether the folder was made; makeAgain
 * works from that path, so before the first folderIn it does nothing.
 */
#include "import/MonthFolder.h"

#include <cwchar>

#include "platform/Errors.h"
#include "platform/Paths.h"

namespace kelvo {
namespace {

// Made, or there already.
bool MakeFolder(const std::wstring& folder) {
    if (::CreateDirectoryW(folder.c_str(), nullptr)) return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS) return true;
    TraceFailedCall(L"Monatsordner " + folder + L" anlegen", error);
    return false;
}

}  // namespace

std::wstring MonthFolderName(const SYSTEMTIME& localTime) {
    wchar_t name[16];
    std::swprintf(name, 16, L"%04u-%02u", static_cast<unsigned>(localTime.wYear),
                  static_cast<unsigned>(localTime.wMonth));
    return name;
}

std::wstring MonthFolders::folderIn(const std::wstring& successFolder) {
    const std::wstring folder = JoinPath(successFolder, MonthFolderName(clock_()));
    // After a failed attempt made_ is false, so the next call tries again even within the same
    // month.
    if (made_ && folder == last_) return folder;
    last_ = folder;
    made_ = MakeFolder(folder);
    return folder;
}

bool MonthFolders::makeAgain() {
    if (last_.empty()) return false;
    // Only a folder made now is worth a second move.
    if (::CreateDirectoryW(last_.c_str(), nullptr)) return made_ = true;
    TraceFailedCall(L"Monatsordner " + last_ + L" neu anlegen", ::GetLastError());
    return false;
}

}  // namespace kelvo
