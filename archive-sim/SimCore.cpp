/*
 * Finds the archive's folders, reads its settings and supplies the write and crash helpers.
 * HomeFolder gives the absolute base path that SimulationSwitch and StoreHome expect, since both
 * append "\Simulation.ini" to it. Nothing is cached here, so a changed environment variable or INI
 * file takes effect at the next call.
 */
#include "archive-sim/SimCore.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <vector>

#include "platform/ScopedWin.h"
#include "platform/Text.h"

namespace kelvo::sim {
namespace {

// Unset and empty both give an empty string. The API returns the length without the NUL when the
// value fits, and the size including the NUL when it does not: 255 characters fit the first
// buffer, while 256 return 257 and cause another round. It loops because the value may grow
// between calls.
std::wstring EnvironmentValue(const wchar_t* name) {
    std::vector<wchar_t> buffer(256);
    for (;;) {
        const DWORD len = ::GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (len == 0) return {};
        if (len < buffer.size()) return std::wstring(buffer.data(), len);
        buffer.resize(len + 1);
    }
}

std::wstring CurrentFolder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD len = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (len == 0) throw SimFailure{kInternalFailure};
        if (len < buffer.size()) return std::wstring(buffer.data(), len);
        buffer.resize(len + 1);
    }
}

std::wstring FullPath(const std::wstring& path) {
    const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::vector<wchar_t> buffer(size + 1);
    const DWORD len = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    // The current folder can change between the two calls and make the result longer than
    // measured; the path is then returned as it came.
    if (len == 0 || len >= buffer.size()) return path;
    return std::wstring(buffer.data(), len);
}

}  // namespace

std::wstring HomeFolder() {
    std::wstring home = EnvironmentValue(L"KELVO_SIM_HOME");
    // Like any library given bare and relative names, the archive works in the
    // process's current folder, wherever the library itself was loaded from.
    if (home.empty()) home = CurrentFolder();
    // A relative setting would make the INI functions look in the Windows folder.
    home = FullPath(home);
    // Keep "C:\" whole: "C:" alone would mean the current folder of drive C.
    while (home.size() > 3 && (home.back() == L'\\' || home.back() == L'/')) home.pop_back();
    return home;
}

int32_t SimulationSwitch(const std::wstring& home, const std::wstring& key) {
    const std::wstring ini = home + L"\\Simulation.ini";
    wchar_t value[64] = {};
    ::GetPrivateProfileStringW(L"Simulation", key.c_str(), L"", value, 64, ini.c_str());
    const std::wstring text = Trim(value);
    if (text.empty()) return 0;
    wchar_t* end = nullptr;
    // wcstol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise turn a good number into 0.
    errno = 0;
    const long number = std::wcstol(text.c_str(), &end, 10);
    // The whole text must be a number: "12x" stops at the x and gives 0, not 12.
    if (errno != 0 || end == nullptr || *end != L'\0') return 0;
    if (number < INT32_MIN || number > INT32_MAX) return 0;
    return static_cast<int32_t>(number);
}

std::wstring StoreHome(const std::wstring& home) {
    wchar_t value[MAX_PATH] = {};
    ::GetPrivateProfileStringW(L"Simulation", L"Ablage", L"", value, MAX_PATH, (home + L"\\Simulation.ini").c_str());
    std::wstring store = Trim(value);
    if (store.empty()) return home;
    // Only a drive letter or a double backslash counts as absolute; a single leading backslash
    // still lands below home.
    const bool absolute = (store.size() >= 2 && store[1] == L':') ||
                          (store.size() >= 2 && store[0] == L'\\' && store[1] == L'\\');
    if (!absolute) store = home + L"\\" + store;
    store = FullPath(store);
    while (store.size() > 3 && (store.back() == L'\\' || store.back() == L'/')) store.pop_back();
    return store;
}

bool WriteAll(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // WriteFile takes a DWORD count and may write less than asked, so the bytes go out in
        // pieces of up to 1 MB and the loop advances by what was written.
        const DWORD part = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        // A successful write of 0 bytes would repeat forever, so it counts as failure. Earlier
        // pieces may already be in the file by then.
        if (!::WriteFile(file, bytes.data() + done, part, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

void CrashLikeADamagedLibrary() {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
    ::ExitProcess(0xC0000005u);  // not reached
}

namespace {

DWORD WINAPI CrashingWorker(void*) { CrashLikeADamagedLibrary(); }

}  // namespace

void CrashOnAWorkerThread() {
    HANDLE worker = ::CreateThread(nullptr, 0, &CrashingWorker, nullptr, 0, nullptr);
    // If the thread cannot be created, the ExitProcess below ends the process with the access
    // violation code instead.
    if (worker) ::WaitForSingleObject(worker, INFINITE);
    ::ExitProcess(0xC0000005u);  // not reached: the worker's crash ends the process
}

}  // namespace kelvo::sim
