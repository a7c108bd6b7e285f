// holdfile: another program holding a file open, for the fault tests.
//
//   holdfile <path> <access> <share> <disposition> <ready-event> <release-event> [<first> [<rest>]]
//
// access: r, w, rw or - (none); share: any of r, w, d, or - (none);
// disposition: open, create (always) or append (open, write at the end).
// Opens <path>, writes the bytes of the file <first> (when given and not "-"),
// signals <ready-event> and holds the file until <release-event> is set; then
// writes the bytes of <rest> (when given), closes the file and ends with 0.
// Ends with 2 when the file cannot be opened, 3 on a write failure, 4 when it is
// never released (it gives up after two minutes, so no test can leave it behind).
#include <windows.h>

#include <string>

#include "platform/ScopedWin.h"

using kelvo::ScopedFile;
using kelvo::ScopedHandle;

namespace {

bool ReadAll(const wchar_t* path, std::string& bytes) {
    ScopedFile file(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return false;
    char chunk[65536];
    DWORD got = 0;
    while (::ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr) && got) bytes.append(chunk, got);
    return true;
}

bool WriteFrom(HANDLE file, const wchar_t* source) {
    if (std::wstring(source) == L"-") return true;
    std::string bytes;
    if (!ReadAll(source, bytes)) return false;
    DWORD written = 0;
    return bytes.empty() || (::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                             written == bytes.size());
}

DWORD Flags(const std::wstring& text, const wchar_t* letters, const DWORD* values) {
    DWORD flags = 0;
    for (size_t i = 0; letters[i]; ++i)
        if (text.find(letters[i]) != std::wstring::npos) flags |= values[i];
    return flags;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 7) return 1;
    const std::wstring access = argv[2], share = argv[3], disposition = argv[4];
    static const DWORD kAccess[] = {GENERIC_READ, GENERIC_WRITE};
    static const DWORD kShare[] = {FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_DELETE};
    const DWORD create = disposition == L"create" ? CREATE_ALWAYS : OPEN_EXISTING;

    ScopedHandle ready(::OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[5]));
    ScopedHandle release(::OpenEventW(SYNCHRONIZE, FALSE, argv[6]));
    if (!ready || !release) return 1;

    ScopedFile file(::CreateFileW(argv[1], Flags(access, L"rw", kAccess), Flags(share, L"rwd", kShare), nullptr, create,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return 2;
    if (disposition == L"append") ::SetFilePointer(file.get(), 0, nullptr, FILE_END);
    if (argc > 7 && !WriteFrom(file.get(), argv[7])) return 3;
    ::FlushFileBuffers(file.get());

    ::SetEvent(ready.get());
    if (::WaitForSingleObject(release.get(), 120000) != WAIT_OBJECT_0) return 4;
    if (argc > 8 && !WriteFrom(file.get(), argv[8])) return 3;
    return 0;
}
