/*
 * Fills and clears benchmark folders by handing shell scripts to the native /bin/sh under Wine.
 * Bulk creation and removal translate the Windows folder into a Unix path, build a quoted script
 * and give it to RunShell, which blocks until the script's exit status arrives in a file. The
 * failed documents are made with ordinary file calls instead, because each also needs its stored
 * reason.
 */
#include "bench/NativeFiles.h"

#include <windows.h>

#include <cstdlib>
#include <string>

#include "import/FailedDocuments.h"
#include "import/SortingFolders.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "tests/TestSupport.h"

namespace kelvo::bench {
namespace {

// Quoted for the shell: '...' with every ' written as '\''.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

// The export is looked up at run time because plain Windows has none of that name; callers treat
// the empty result as failure.
std::string UnixPathOf(const std::wstring& path) {
    using Fn = char*(CDECL*)(LPCWSTR);
    const auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!fn) return {};
    char* unix = fn(path.c_str());
    if (!unix) return {};
    // Copied first, because the buffer belongs to the process heap and is given back there next.
    std::string out = unix;
    ::HeapFree(::GetProcessHeap(), 0, unix);
    return out;
}

bool RunShell(const std::wstring& scratch, const std::string& script) {
    // Wine hands back no process handle of a native program to wait on: the
    // script writes its exit status into a marker file, which is awaited.
    static unsigned counter = 0;
    // Process id and counter keep the files of several runs in one scratch folder apart.
    const std::wstring name = L"native-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
    const std::wstring scriptFile = scratch + L"\\" + name + L".sh";
    const std::wstring marker = scratch + L"\\" + name + L".done";
    const std::string folder = UnixPathOf(scratch);
    if (folder.empty()) return false;
    // The script runs in a subshell, so an exit inside it still lets the status be written. The
    // status goes to a .tmp file that is then renamed, so the marker never appears half written.
    test::WriteBytes(scriptFile, "cd " + Quoted(folder) + " || exit 1\n(\n" + script + "\n)\necho $? >" +
                                     Quoted(UnixPathOf(marker)) + ".tmp\nmv " + Quoted(UnixPathOf(marker)) + ".tmp " +
                                     Quoted(UnixPathOf(marker)) + "\n");
    std::wstring line = L"/bin/sh " + FromUtf8(UnixPathOf(scriptFile));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // Z: is the Unix root under Wine.
    if (!::CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    if (pi.hThread) ::CloseHandle(pi.hThread);
    if (pi.hProcess) ::CloseHandle(pi.hProcess);
    // However long it takes under load: a script that never ends is a broken machine.
    for (;;) {
        if (test::Exists(marker)) break;
        ::Sleep(20);
    }
    const int status = std::atoi(test::ReadBytes(marker).c_str());
    ::DeleteFileW(marker.c_str());
    ::DeleteFileW(scriptFile.c_str());
    return status == 0;
}

bool MakeEmptyDocuments(const std::wstring& scratch, const std::wstring& folder, size_t from, size_t to) {
    if (to <= from) return true;
    const std::string target = UnixPathOf(folder);
    if (target.empty()) return false;
    // The names go through a pipe, not the command line, whose length is limited. For i = 50 the
    // name is "10001-frueher 50.pdf".
    return RunShell(scratch, "cd " + Quoted(target) + " && awk -v a=" + std::to_string(from) +
                                 " -v b=" + std::to_string(to) +
                                 " 'BEGIN { for (i = a; i < b; i++) printf \"%d-frueher %d.pdf\\n\", 10001 + i % 50, "
                                 "i }' | xargs -d '\\n' touch");
}

bool RemoveTreeNatively(const std::wstring& scratch, const std::wstring& folder) {
    const std::string target = UnixPathOf(folder);
    if (target.empty()) return false;
    // rm -rf also ends with 0 for a folder that was not there, so that counts as removed.
    return RunShell(scratch, "rm -rf " + Quoted(target)) && !test::Exists(folder);
}

std::wstring FailedDocumentName(size_t i) {
    // i = 905 gives "99105-Unbekannt 905.pdf"; the number at the end keeps names distinct when the
    // first part repeats after 900.
    return L"99" + std::to_wstring(100 + i % 900) + L"-Unbekannt " + std::to_wstring(i) + L".pdf";
}

void MakeFailedDocuments(const std::wstring& watch, size_t from, size_t to) {
    const std::wstring failure = FailureFolder(watch);
    test::MakeDir(failure);
    for (size_t i = from; i < to; ++i) {
        const std::wstring name = FailedDocumentName(i);
        test::WriteBytes(JoinPath(failure, name), "Dokument " + std::to_string(i));
        KeepFailureReason(watch, name, FailureReason::NoPatient, 0,
                          L"Datei " + JoinPath(watch, name) +
                              L" kann nicht importiert werden, weil kein passender Patient gefunden wurde.");
    }
}

}  // namespace kelvo::bench
