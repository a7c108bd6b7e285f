#include "bench/PassProfile.h"

#include <objbase.h>

#include <cwchar>
#include <map>

#include "bench/Clock.h"
#include "import/ArchiveExchange.h"

namespace kelvo::bench {

const char* const kStepNames[kStepAndPartCount] = {"listing", "attributes", "doc open", "lookup",
                                                   "handoff", "move",       "object",   "file"};

namespace {

bool recording = false;
bool insideArchive = false;
double lookupStart = -1;  // while the lookup reads the result document
StepTimes times;
std::map<HANDLE, Step> openFiles;  // files opened during the pass, by step

// The lookup ends with the first call of another step.
void EndLookup(double at) {
    if (lookupStart < 0) return;
    times.ms[kResultDocument] += at - lookupStart;
    lookupStart = -1;
}

void Account(Step step, double start, double end) {
    if (!recording || insideArchive) return;
    if (step >= kStepCount) {
        times.ms[step] += end - start;
        if (lookupStart >= 0) return;  // a part of the lookup, inside its interval
        step = kResultDocument;
    }
    EndLookup(start);
    times.ms[step] += end - start;
}

bool EndsWith(const wchar_t* path, const wchar_t* name) {
    const size_t n = std::wcslen(path), k = std::wcslen(name);
    return n >= k && ::CompareStringOrdinal(path + n - k, -1, name, -1, TRUE) == CSTR_EQUAL;
}

Step StepOfFile(const wchar_t* path) {
    if (path && EndsWith(path, kResultDocumentName)) return kLookupFile;
    if (path && EndsWith(path, kHandoffDocumentName)) return kHandoffWrite;
    return kDocumentOpen;
}

// Times one call of a system function under a step; the caller's last error stays as the call left it.
template <typename Call>
auto Measure(Step step, Call call) {
    const double start = NowMs();
    auto result = call();
    const DWORD error = ::GetLastError();
    Account(step, start, NowMs());
    ::SetLastError(error);
    return result;
}

// A call on an open file counts under the step that opened it.
template <typename Call>
auto TimedOnFile(HANDLE file, Call call) {
    const auto known = openFiles.find(file);
    if (known == openFiles.end()) return call();
    return Measure(known->second, call);
}

// The system functions themselves, taken from the import table before it is changed.
struct Real {
    decltype(&::FindFirstFileExW) findFirst = nullptr;
    decltype(&::FindNextFileW) findNext = nullptr;
    decltype(&::FindClose) findClose = nullptr;
    decltype(&::GetFileAttributesW) attributes = nullptr;
    decltype(&::GetFileAttributesExW) attributesEx = nullptr;
    decltype(&::CreateFileW) createFile = nullptr;
    decltype(&::ReadFile) readFile = nullptr;
    decltype(&::WriteFile) writeFile = nullptr;
    decltype(&::CloseHandle) closeHandle = nullptr;
    decltype(&::MoveFileExW) moveFile = nullptr;
    decltype(&::CoCreateInstance) coCreate = nullptr;
    decltype(&::CoGetClassObject) classObject = nullptr;
};
Real real;

HANDLE WINAPI TimedFindFirst(LPCWSTR name, FINDEX_INFO_LEVELS level, LPVOID data, FINDEX_SEARCH_OPS op, LPVOID filter,
                        DWORD flags) {
    return Measure(kListing, [&] { return real.findFirst(name, level, data, op, filter, flags); });
}
BOOL WINAPI TimedFindNext(HANDLE find, LPWIN32_FIND_DATAW data) {
    return Measure(kListing, [&] { return real.findNext(find, data); });
}
BOOL WINAPI TimedFindClose(HANDLE find) {
    return Measure(kListing, [&] { return real.findClose(find); });
}
DWORD WINAPI TimedAttributes(LPCWSTR name) {
    return Measure(kAttributes, [&] { return real.attributes(name); });
}
BOOL WINAPI TimedAttributesEx(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID data) {
    return Measure(kAttributes, [&] { return real.attributesEx(name, level, data); });
}
HANDLE WINAPI TimedCreateFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                         DWORD flags, HANDLE templateFile) {
    const Step step = StepOfFile(name);
    const HANDLE file =
        Measure(step, [&] { return real.createFile(name, access, share, security, disposition, flags, templateFile); });
    if (recording && !insideArchive && file != INVALID_HANDLE_VALUE) openFiles[file] = step;
    return file;
}
BOOL WINAPI TimedRead(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped) {
    return TimedOnFile(file, [&] { return real.readFile(file, buffer, size, got, overlapped); });
}
BOOL WINAPI TimedWrite(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    return TimedOnFile(file, [&] { return real.writeFile(file, buffer, size, written, overlapped); });
}
BOOL WINAPI TimedClose(HANDLE handle) {
    const BOOL closed = TimedOnFile(handle, [&] { return real.closeHandle(handle); });
    openFiles.erase(handle);
    return closed;
}
BOOL WINAPI TimedMove(LPCWSTR from, LPCWSTR to, DWORD flags) {
    return Measure(kMove, [&] { return real.moveFile(from, to, flags); });
}
// Only the lookup creates COM objects during a pass (its XML document).
HRESULT WINAPI TimedCoCreate(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object) {
    return Measure(kLookupObject, [&] { return real.coCreate(clsid, outer, context, iid, object); });
}
HRESULT WINAPI TimedClassObject(REFCLSID clsid, DWORD context, LPVOID server, REFIID iid, LPVOID* object) {
    return Measure(kLookupObject, [&] { return real.classObject(clsid, context, server, iid, object); });
}

template <typename F>
std::pair<ULONG_PTR, ULONG_PTR> Redirect(F from, F to) {
    return {reinterpret_cast<ULONG_PTR>(from), reinterpret_cast<ULONG_PTR>(to)};
}

}  // namespace

int RedirectImports(const std::vector<std::pair<ULONG_PTR, ULONG_PTR>>& replacements) {
    auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    int patched = 0;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
        for (auto* slot = reinterpret_cast<ULONG_PTR*>(base + d->FirstThunk); *slot; ++slot) {
            for (const auto& [from, to] : replacements) {
                if (*slot != from) continue;
                DWORD old = 0;
                if (!::VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) return patched;
                *slot = to;
                ::VirtualProtect(slot, sizeof *slot, old, &old);
                ++patched;
                break;
            }
        }
    }
    return patched;
}

bool InstallStepTimers() {
    real.findFirst = &::FindFirstFileExW;
    real.findNext = &::FindNextFileW;
    real.findClose = &::FindClose;
    real.attributes = &::GetFileAttributesW;
    real.attributesEx = &::GetFileAttributesExW;
    real.createFile = &::CreateFileW;
    real.readFile = &::ReadFile;
    real.writeFile = &::WriteFile;
    real.closeHandle = &::CloseHandle;
    real.moveFile = &::MoveFileExW;
    real.coCreate = &::CoCreateInstance;
    real.classObject = &::CoGetClassObject;
    const std::vector<std::pair<ULONG_PTR, ULONG_PTR>> timers = {
        Redirect(real.findFirst, &TimedFindFirst),     Redirect(real.findNext, &TimedFindNext),
        Redirect(real.findClose, &TimedFindClose),       Redirect(real.attributes, &TimedAttributes),
        Redirect(real.attributesEx, &TimedAttributesEx), Redirect(real.createFile, &TimedCreateFile),
        Redirect(real.readFile, &TimedRead),           Redirect(real.writeFile, &TimedWrite),
        Redirect(real.closeHandle, &TimedClose),       Redirect(real.moveFile, &TimedMove),
        Redirect(real.coCreate, &TimedCoCreate),  Redirect(real.classObject, &TimedClassObject),
    };
    return RedirectImports(timers) == static_cast<int>(timers.size());
}

void StartSteps() {
    times = StepTimes{};
    openFiles.clear();
    lookupStart = -1;
    recording = true;
}

StepTimes StopSteps() {
    EndLookup(NowMs());
    recording = false;
    return times;
}

void EnterArchive() { insideArchive = true; }

void LeaveArchive(bool lookupAnswered) {
    insideArchive = false;
    if (recording && lookupAnswered) lookupStart = NowMs();
}

}  // namespace kelvo::bench
