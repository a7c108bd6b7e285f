/*
 * Runs the outside parties of the fault tests, helper processes and shell scripts, and prepares
 * documents the invariant checker can follow. A helper gets two event names on its command line,
 * sets the first when ready and waits for the second, so the test decides when it goes on.
 * HoldFile and OtherSession build the arguments and leave starting and ending to HelperProcess.
 * The fixture ties service and checker to one watch folder, which has to happen before drop(), as
 * that goes through the current checker.
 */
#include "tests/fault/FaultFixture.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/Text.h"
#include "support/Log.h"

namespace kelvo::test {
namespace {

// One argument of a command line. Backslashes before the closing quote are
// doubled, or the last one would escape it (a folder with its trailing separator).
std::wstring Quoted(const std::wstring& arg) {
    const size_t trailing = arg.size() - (arg.find_last_not_of(L'\\') + 1);
    return L"\"" + arg + std::wstring(trailing, L'\\') + L"\"";
}

}  // namespace

// --- helper programs ----------------------------------------------------------

HelperProcess::HelperProcess() {
    static unsigned counter = 0;
    const std::wstring base = L"Local\\kelvo-helper-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++counter);
    readyName_ = base + L"-ready";
    goName_ = base + L"-go";
    // Manual-reset events stay set, so a signal given before the other side waits is not lost and
    // go() may be repeated.
    ready_.reset(::CreateEventW(nullptr, TRUE, FALSE, readyName_.c_str()));
    go_.reset(::CreateEventW(nullptr, TRUE, FALSE, goName_.c_str()));
    if (!ready_ || !go_) throw std::runtime_error("cannot create events");
}

HelperProcess::~HelperProcess() { finish(); }

bool HelperProcess::start(const std::wstring& program, const std::wstring& arguments) {
    std::wstring commandLine = Quoted(TestProgramFolder() + program) + L" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        throw std::runtime_error("cannot start a helper program");
    ::CloseHandle(pi.hThread);
    process_.reset(pi.hProcess);
    HANDLE waits[] = {ready_.get(), process_.get()};
    // When both are signalled the lower index wins, so a helper that reported ready and has
    // already ended still counts as ready. A timeout gives false, just like an early end.
    return ::WaitForMultipleObjects(2, waits, FALSE, kEventWaitMs) == WAIT_OBJECT_0;
}

void HelperProcess::go() { ::SetEvent(go_.get()); }

DWORD HelperProcess::finish() {
    // The destructor comes here too, so a second call returns the stored code. Without a started
    // process, or with one still running after the wait, the code is STILL_ACTIVE.
    if (finished_ || !process_) return exitCode_;
    finished_ = true;
    go();
    ::WaitForSingleObject(process_.get(), kEventWaitMs);
    ::GetExitCodeProcess(process_.get(), &exitCode_);
    return exitCode_;
}

// --- another process holding a file -------------------------------------------

HoldFile::HoldFile(const std::wstring& path, const Options& options) {
    // A dash fills the place of a file that is not needed. The files lie in data_, which is
    // declared before helper_ and so destroyed after it, once the helper has been waited for.
    std::wstring first = L"-", rest = L"-";
    if (!options.first.empty()) WriteBytes(first = data_ / L"first", options.first);
    if (!options.rest.empty()) WriteBytes(rest = data_ / L"rest", options.rest);
    holding_ = helper_.start(L"holdfile.exe", Quoted(path) + L" " + options.access + L" " + options.share + L" " +
                                                  options.disposition + L" " + helper_.readyName() + L" " +
                                                  helper_.goName() + L" " + Quoted(first) + L" " + Quoted(rest));
}

DWORD HoldFile::release() {
    holding_ = false;
    return helper_.finish();
}

// --- another session on the same program folder --------------------------------

OtherSession OtherSession::HoldingTheExchange(const std::wstring& programFolder) {
    OtherSession session;
    session.ready_ = session.helper_->start(
        L"othersession.exe",
        L"turn " + Quoted(programFolder) + L" " + session.helper_->readyName() + L" " + session.helper_->goName());
    return session;
}

OtherSession OtherSession::WritingTheJournal(const std::wstring& journal, const std::wstring& prefix, int count) {
    OtherSession session;
    session.ready_ = session.helper_->start(
        L"othersession.exe", L"journal " + Quoted(journal) + L" " + Quoted(prefix) + L" " + std::to_wstring(count) +
                                 L" " + session.helper_->readyName() + L" " + session.helper_->goName());
    return session;
}

// --- Unix side (mounts) ---------------------------------------------------------

DWORD RunUnixScript(const std::string& script, const std::string& args) {
    // Wine starts a native program but hands back no process handle to wait on:
    // the script reports its exit status into a marker file, which we wait for.
    static unsigned counter = 0;
    // A marker of its own for each run keeps an earlier run's status from being taken for this
    // one's.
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
    const std::wstring windowsDone = DosPath(marker);
    for (int waited = 0; waited < 30000; waited += 10) {
        if (Exists(windowsDone)) {
            const std::string status = ReadBytes(windowsDone);
            ::DeleteFileW(windowsDone.c_str());
            return static_cast<DWORD>(std::atoi(status.c_str()));
        }
        ::Sleep(10);
    }
    // The high bit keeps failures here apart from the script's own status: WAIT_TIMEOUT is 0x102,
    // so the caller sees 0x80000102, while a shell status lies between 0 and 255.
    return WAIT_TIMEOUT | 0x80000000u;
}

::testing::AssertionResult HoldsInvariant(const InvariantChecker& checker) {
    const InvariantChecker::Report report = checker.check();
    if (report.violations.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the invariant is broken:\n" << report.describe();
}

// --- the fixture ----------------------------------------------------------------

void FaultFixture::SetUp() {
    // The watch folder must be set first, since useProgramFolder() ends by passing it to
    // useWatchFolder().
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
    // A new checker replaces the old one, and with it the tracking of documents dropped so far. It
    // is built from both folders, so changing either one leads here.
    docs = std::make_unique<InvariantChecker>(watch, program);
    docs->acceptPresent();
}

// A size below the header's length cuts off what makes the content unique: 10 bytes leave just
// "%PDF-1.4 %", the same for every document.
std::string FaultFixture::uniqueContent(const std::wstring& name, size_t size) {
    std::string content = "%PDF-1.4 %KELVO-Test " + std::to_string(::GetCurrentProcessId()) + "-" +
                          std::to_string(++serial_) + " " + ToUtf8(name) + "\n";
    // Xorshift never leaves zero, so the seed must not be zero; it would be only if the serial
    // number equalled the constant.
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

int FaultFixture::logCount(const std::wstring& part) const { return CountContaining(logMessages(), part); }

int FaultFixture::activityCount(const std::wstring& part) const { return CountContaining(feedback.activity(), part); }

void FaultFixture::start() {
    service->startOrStop();
    // The assertion leaves this function alone: after a failure the test body goes on.
    ASSERT_TRUE(service->running());
}

}  // namespace kelvo::test
