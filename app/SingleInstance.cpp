/*
 * Ties all starts of one executable together through two kernel objects whose names share a key
 * derived from its path. The constructor opens both and settles which start is first; that one
 * calls publishWindow, and a later one calls signalFirst, which polls the shared block and posts a
 * registered message to the window it finds. Without a mapped block both calls do nothing, but the
 * mutex still decides.
 */
#include "app/SingleInstance.h"

#include "platform/Text.h"

#include <cstdint>
#include <cwchar>
#include <vector>

namespace kelvo {

namespace {

// The first call returns the size with the terminator, the second the length without it, so len >=
// need means the buffer no longer sufficed. On failure, for a missing file say, the path is used
// as given.
std::wstring LongPath(const std::wstring& path) {
    const DWORD need = ::GetLongPathNameW(path.c_str(), nullptr, 0);
    if (need == 0) return path;
    std::vector<wchar_t> buffer(need);
    const DWORD len = ::GetLongPathNameW(path.c_str(), buffer.data(), need);
    if (len == 0 || len >= need) return path;
    return std::wstring(buffer.data(), len);
}

}  // namespace

std::wstring InstanceKey(const std::wstring& exePath) {
    const std::wstring upper = UpperCase(LongPath(exePath));
    // FNV-1a over the UTF-16 code units: short, stable names for any path length.
    uint64_t hash = 14695981039346656037ull;
    for (wchar_t c : upper) {
        hash ^= static_cast<uint16_t>(c);
        hash *= 1099511628211ull;
    }
    // Sixteen hex digits for 64 bits, and the terminator.
    wchar_t text[17];
    std::swprintf(text, 17, L"%016llX", static_cast<unsigned long long>(hash));
    return text;
}

SingleInstance::SingleInstance(const std::wstring& exePath) {
    const std::wstring base = L"Local\\KELVOimport-" + InstanceKey(exePath);
    // The mapping first: every start opens the same block before the mutex decides.
    mapping_.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Shared),
                                        (base + L"-window").c_str()));
    if (mapping_) view_.reset(::MapViewOfFile(mapping_.get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Shared)));
    mutex_.reset(::CreateMutexW(nullptr, FALSE, (base + L"-mutex").c_str()));
    // Without a mutex the check cannot be made; run rather than refuse to start.
    first_ = !mutex_ || ::GetLastError() != ERROR_ALREADY_EXISTS;
}

void SingleInstance::publishWindow(HWND hwnd) {
    // The process id goes in before the window, since a non-zero window tells signalFirst that
    // both can be read.
    if (!first_ || !shared()) return;
    ::InterlockedExchange(&shared()->processId, static_cast<LONG>(::GetCurrentProcessId()));
    ::InterlockedExchange(&shared()->window, HandleToLong(hwnd));
}

bool SingleInstance::signalFirst(DWORD timeoutMs) {
    if (!shared()) return false;
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
        // Exchanging 0 for 0 changes nothing; it is an atomic read.
        const HWND hwnd = static_cast<HWND>(LongToHandle(::InterlockedCompareExchange(&shared()->window, 0, 0)));
        if (hwnd && ::IsWindow(hwnd)) {
            const DWORD pid = static_cast<DWORD>(::InterlockedCompareExchange(&shared()->processId, 0, 0));
            ::AllowSetForegroundWindow(pid);
            return ::PostMessageW(hwnd, ShowRequestMessage(), 0, 0) != FALSE;
        }
        // Tested after the look, so a timeout of 0 still looks once.
        if (::GetTickCount64() >= deadline) return false;
        ::Sleep(50);
    }
}

UINT SingleInstance::ShowRequestMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"KELVOimport.ShowInstance");
    return message;
}

}  // namespace kelvo
