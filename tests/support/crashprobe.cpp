// A program that crashes as told, with the program's crash trace installed, so
// that a test can see how a process of it ends and what its log says:
//   crashprobe <log file> main|thread <exception code, hex> [call]
// main: the main thread raises the exception; thread: a thread of its own does,
// while the main thread waits for it. call: during a library call (GetPatient
// for C:\Scans\4711-Befund.pdf) made by the main thread.
#include <windows.h>

#include <cwchar>
#include <memory>
#include <string>

#include "support/LibraryCallWatch.h"
#include "support/Log.h"

namespace {

DWORD gCode = 0;

void Crash() {
    if (gCode == EXCEPTION_ACCESS_VIOLATION) {
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    }
    ::RaiseException(gCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

DWORD WINAPI CrashingThread(void*) {
    Crash();
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) return 2;
    kelvo::SetLogFilePath(argv[1]);
    kelvo::InstallLibraryCrashTrace();
    gCode = static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 16));
    std::unique_ptr<kelvo::LibraryCallScope> call;
    if (argc > 4 && std::wstring(argv[4]) == L"call")
        call = std::make_unique<kelvo::LibraryCallScope>(L"GetPatient", L"C:\\Scans\\4711-Befund.pdf");
    if (std::wstring(argv[2]) == L"thread") {
        const HANDLE thread = ::CreateThread(nullptr, 0, &CrashingThread, nullptr, 0, nullptr);
        if (thread) ::WaitForSingleObject(thread, INFINITE);
        return 3;  // not reached: the thread's crash ends the process
    }
    Crash();
    return 3;
}
