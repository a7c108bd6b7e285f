// othersession: another session of the program on the same program folder (a
// second user of a terminal server), for the fault tests.
//
//   othersession turn <program folder> <ready-event> <release-event>
//     takes the program folder's exchange with the archive library, signals
//     <ready-event> and holds it until <release-event> is set.
//   othersession journal <journal file> <path prefix> <count> <ready-event> <start-event>
//     signals <ready-event>, waits for <start-event>, then adds <count> accepted
//     records "<path prefix><n>.pdf" to the journal one by one, as the program does.
//
// Ends with 0 when done, 1 on bad arguments, 2 when the exchange was not had,
// 3 when a journal write failed, 4 when never released or started (it gives up
// after two minutes, so no test can leave it behind).
#include <windows.h>

#include <string>

#include "import/ArchiveExchange.h"
#include "import/HandoffJournal.h"
#include "platform/ScopedWin.h"

using kelvo::ScopedHandle;

namespace {

constexpr DWORD kPatienceMs = 120000;

HANDLE OpenEvent(const wchar_t* name, DWORD access) { return ::OpenEventW(access, FALSE, name); }

int HoldTurn(const std::wstring& programFolder, const wchar_t* readyName, const wchar_t* releaseName) {
    ScopedHandle ready(OpenEvent(readyName, EVENT_MODIFY_STATE));
    ScopedHandle release(OpenEvent(releaseName, SYNCHRONIZE));
    if (!ready || !release) return 1;
    kelvo::FolderMutex turns(programFolder, kelvo::kExchangeLockPurpose);
    kelvo::FolderMutex::Hold turn;
    if (!turns.take(kPatienceMs, turn)) return 2;
    ::SetEvent(ready.get());
    return ::WaitForSingleObject(release.get(), kPatienceMs) == WAIT_OBJECT_0 ? 0 : 4;
}

int WriteJournal(const std::wstring& file, const std::wstring& prefix, int count, const wchar_t* readyName,
                 const wchar_t* startName) {
    ScopedHandle ready(OpenEvent(readyName, EVENT_MODIFY_STATE));
    ScopedHandle start(OpenEvent(startName, SYNCHRONIZE));
    if (!ready || !start || count <= 0) return 1;
    kelvo::HandoffJournal journal(file);
    journal.load();
    ::SetEvent(ready.get());
    if (::WaitForSingleObject(start.get(), kPatienceMs) != WAIT_OBJECT_0) return 4;
    for (int n = 0; n < count; ++n) {
        kelvo::DocumentStamp stamp;
        stamp.path = prefix + std::to_wstring(n) + L".pdf";
        stamp.size = n;
        if (journal.add(stamp) != ERROR_SUCCESS) return 3;
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 1;
    const std::wstring mode = argv[1];
    if (mode == L"turn" && argc == 5) return HoldTurn(argv[2], argv[3], argv[4]);
    if (mode == L"journal" && argc == 7) return WriteJournal(argv[2], argv[3], _wtoi(argv[4]), argv[5], argv[6]);
    return 1;
}
