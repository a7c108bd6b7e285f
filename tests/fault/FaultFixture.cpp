#include "tests/fault/FaultFixture.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/Text.h"
#include "support/Log.h"

namespace kelvo::test {
namespace {

std::wstring Quoted(const std::wstring& arg) { return L"\"" + arg + L"\""; }

}  // namespace

// --- another process holding a file -------------------------------------------

HoldFile::HoldFile(const std::wstring& path, const Options& options) {
    static unsigned counter = 0;
    const std::wstring base = L"Local\\kelvo-hold-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++counter);
    ready_.reset(::CreateEventW(nullptr, TRUE, FALSE, (base + L"-ready").c_str()));
    release_.reset(::CreateEventW(nullptr, TRUE, FALSE, (base + L"-release").c_str()));
    if (!ready_ || !release_) throw std::runtime_error("cannot create events");

    std::wstring first = L"-", rest = L"-";
    if (!options.first.empty()) WriteBytes(first = data_ / L"first", options.first);
    if (!options.rest.empty()) WriteBytes(rest = data_ / L"rest", options.rest);
    std::wstring commandLine = Quoted(TestProgramFolder() + L"holdfile.exe") + L" " + Quoted(path) + L" " +
                               options.access + L" " + options.share + L" " + options.disposition + L" " + base +
                               L"-ready " + base + L"-release " + Quoted(first) + L" " + Quoted(rest);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        throw std::runtime_error("cannot start holdfile.exe");
    ::CloseHandle(pi.hThread);
    process_.reset(pi.hProcess);
    HANDLE waits[] = {ready_.get(), process_.get()};
    holding_ = ::WaitForMultipleObjects(2, waits, FALSE, 30000) == WAIT_OBJECT_0;
}

HoldFile::~HoldFile() { release(); }

DWORD HoldFile::release() {
    if (released_) return exitCode_;
    released_ = true;
    holding_ = false;
    ::SetEvent(release_.get());
    ::WaitForSingleObject(process_.get(), 30000);
    ::GetExitCodeProcess(process_.get(), &exitCode_);
    return exitCode_;
}

// --- Unix side (mounts) ---------------------------------------------------------

DWORD RunUnixScript(const std::string& script, const std::string& args) {
    // Wine starts a native program but hands back no process handle to wait on:
    // the script reports its exit status into a marker file, which we wait for.
    static unsigned counter = 0;
    const std::string marker = script + ".done-" + std::to_string(::GetCurrentProcessId()) + "-" +
                               std::to_string(++counter);
    std::wstring line = L"/bin/sh " + FromUtf8(script + " " + args + " " + marker);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // Z: is the Unix root under Wine.
    if (!::CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return ::GetLastError() | 0x80000000u;
    if (pi.hThread) ::CloseHandle(pi.hThread);
    if (pi.hProcess) ::CloseHandle(pi.hProcess);
    const std::wstring done = L"Z:" + FromUtf8(marker);
    std::wstring windowsDone = done;
    for (wchar_t& c : windowsDone)
        if (c == L'/') c = L'\\';
    for (int waited = 0; waited < 30000; waited += 10) {
        if (Exists(windowsDone)) {
            const std::string status = ReadBytes(windowsDone);
            ::DeleteFileW(windowsDone.c_str());
            return static_cast<DWORD>(std::atoi(status.c_str()));
        }
        ::Sleep(10);
    }
    return WAIT_TIMEOUT | 0x80000000u;
}

::testing::AssertionResult HoldsInvariant(const InvariantChecker& checker) {
    const InvariantChecker::Report report = checker.check();
    if (report.violations.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the invariant is broken:\n" << report.describe();
}

// --- the fixture ----------------------------------------------------------------

void FaultFixture::SetUp() {
    watch = root / L"Scans";
    MakeDir(watch);
    useProgramFolder(root / L"Programm");
}

void FaultFixture::useProgramFolder(const std::wstring& folder) {
    // Numbers that are prefixes of each other, and one with characters that need escaping.
    CycleFixture::useProgramFolder(folder, {"12345;Muster;Erika;01.02.1960", "777;Schmidt;Hans;03.04.1970",
                                            "1234;Kurz;Karl;05.06.1980", "A&B'1;Sonder;Zeichen;07.08.1990"});
    useWatchFolder(watch);
}

void FaultFixture::useWatchFolder(const std::wstring& folder) {
    watch = folder;
    service->setWatchFolder(watch);
    service->prepareSortingFolders();
    docs = std::make_unique<InvariantChecker>(watch, program);
    docs->acceptPresent();
}

std::string FaultFixture::uniqueContent(const std::wstring& name, size_t size) {
    std::string content = "%PDF-1.4 %KELVO-Test " + std::to_string(::GetCurrentProcessId()) + "-" +
                          std::to_string(++serial_) + " " + ToUtf8(name) + "\n";
    uint32_t x = 2463534242u ^ serial_;
    while (content.size() < size) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        content += static_cast<char>('a' + x % 26);
    }
    content.resize(size);  // a short document keeps the start of its header
    return content;
}

std::wstring FaultFixture::drop(const std::wstring& name, size_t size) {
    const std::string content = uniqueContent(name, size);
    contentOf[name] = content;
    return docs->drop(name, content);
}

int FaultFixture::logCount(const std::wstring& part) const {
    int n = 0;
    for (const auto& line : logMessages()) n += line.find(part) != std::wstring::npos;
    return n;
}

int FaultFixture::activityCount(const std::wstring& part) const {
    int n = 0;
    for (const auto& line : feedback.activity()) n += line.find(part) != std::wstring::npos;
    return n;
}

void FaultFixture::start() {
    service->Button4Click();
    ASSERT_TRUE(service->running());
}

}  // namespace kelvo::test
