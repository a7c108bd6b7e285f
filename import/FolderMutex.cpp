#include "import/FolderMutex.h"

#include <sddl.h>

#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/Sha256.h"
#include "platform/Text.h"

namespace kelvo {
namespace {

// The folder as the file system names it at its end: the same folder reached
// through a junction, a short name or a doubled separator gives one name.
std::wstring FinalFolderPath(const std::wstring& folder) {
    ScopedFile handle(::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (handle) {
        wchar_t buffer[MAX_PATH * 4];
        const DWORD length = ::GetFinalPathNameByHandleW(handle.get(), buffer, ARRAYSIZE(buffer), VOLUME_NAME_DOS);
        if (length > 0 && length < ARRAYSIZE(buffer)) return std::wstring(buffer, length);
    }
    wchar_t buffer[MAX_PATH * 4];
    const DWORD length = ::GetFullPathNameW(folder.c_str(), ARRAYSIZE(buffer), buffer, nullptr);
    return length > 0 && length < ARRAYSIZE(buffer) ? std::wstring(buffer, length) : folder;
}

// Every signed-in user may wait for and release the mutex; SYSTEM may do anything.
constexpr wchar_t kMutexAccess[] = L"D:(A;;0x00100001;;;AU)(A;;GA;;;SY)";

HANDLE CreateSharedMutex(const std::wstring& name) {
    ScopedLocal descriptor;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(kMutexAccess, SDDL_REVISION_1, &sd, nullptr))
        descriptor.reset(sd);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    HANDLE mutex = ::CreateMutexW(descriptor ? &attributes : nullptr, FALSE, name.c_str());
    if (!mutex) {
        // Made by another user with other rights, or no global namespace for us:
        // opened as it is, else this session's own.
        mutex = ::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str());
    }
    if (!mutex) {
        TraceFailedCall(L"Sperre " + name + L" anlegen", ::GetLastError());
        const std::wstring local = L"Local" + name.substr(name.find(L'\\'));
        mutex = ::CreateMutexW(nullptr, FALSE, local.c_str());
    }
    return mutex;
}

}  // namespace

std::wstring FolderMutex::NameFor(const std::wstring& folder, const std::wstring& purpose) {
    return L"Global\\KELVOimport-" + ShortKey(PathKey(FinalFolderPath(folder)) + L"|" + purpose);
}

FolderMutex::FolderMutex(const std::wstring& folder, const std::wstring& purpose)
    : mutex_(CreateSharedMutex(NameFor(folder, purpose))) {}

bool FolderMutex::take(DWORD timeoutMs, Hold& hold) {
    hold.release();
    if (!mutex_) return true;
    switch (::WaitForSingleObject(mutex_.get(), timeoutMs)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its last holder ended without giving it back: ours now
        hold = Hold(mutex_.get());
        return true;
    default:
        return false;
    }
}

FolderMutex::Hold& FolderMutex::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        release();
        mutex_ = other.mutex_;
        other.mutex_ = nullptr;
    }
    return *this;
}

void FolderMutex::Hold::release() {
    if (mutex_) ::ReleaseMutex(mutex_);
    mutex_ = nullptr;
}

}  // namespace kelvo
