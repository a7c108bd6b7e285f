/*
 * Builds and releases the objects the import tests run on, and plants the file-system states they
 * need. useProgramFolder makes the exchange and ends in restart, which makes the journal and then
 * the service on top of both; TearDown releases them in reverse order. Blocked folders are kept
 * outside the fixture, as open handles in a map that BlockFolder, UnblockFolder and TearDown
 * share.
 */
#include "tests/import/CycleFixture.h"

#include <map>

#include "import/DocumentClaim.h"
#include "platform/Text.h"

#include "support/Log.h"

namespace kelvo::test {

namespace {
// The files standing in for blocked folders, held open for writing: the pass
// takes such a file for a document still being written and leaves it alone.
std::map<std::wstring, ScopedFile>& BlockingFiles() {
    static std::map<std::wstring, ScopedFile> files;
    return files;
}
}  // namespace

// The folder must be empty, or RemoveDirectoryW fails. A failed ASSERT leaves only this function,
// so the calling test still runs on.
void BlockFolder(const std::wstring& folder) {
    ASSERT_TRUE(::RemoveDirectoryW(folder.c_str())) << ToUtf8(folder);
    WriteBytes(folder, "kein Ordner");
    // Sharing only reads keeps others from writing, moving or deleting the file while the handle
    // is open.
    ScopedFile held(::CreateFileW(folder.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held) << ToUtf8(folder);
    BlockingFiles()[folder] = std::move(held);
}

void UnblockFolder(const std::wstring& folder) {
    // Closes the handle first: it does not share deletion, so DeleteFileW would fail while it is
    // open.
    BlockingFiles().erase(folder);
    ASSERT_TRUE(::DeleteFileW(folder.c_str())) << ToUtf8(folder);
    MakeDir(folder);
}

void CycleFixture::useProgramFolder(const std::wstring& folder, const std::vector<std::string>& registerLines) {
    program = folder + L"\\";
    MakeDir(folder);
    MakeDir(program + L"Temp");
    ::SetEnvironmentVariableW(L"KELVO_SIM_HOME", folder.c_str());
    SetLogFilePath(logPath());
    setRegister(registerLines);
    // The old service was built on *exchange, so it goes before the exchange is replaced.
    service.reset();
    exchange = std::make_unique<ArchiveExchange>(program, ResultFolderOf(program));
    restart();
}

void MakeSharedFolderAsTheProgramDoes(const std::wstring& watch) {
    const std::wstring folder = SharedFolder(watch);
    MakeDir(folder);
    ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
}

DocumentStamp StampOf(const std::wstring& path) {
    DocumentStamp stamp;
    stamp.path = path;
    FileFacts facts;
    if (ReadFileFacts(path, facts)) {
        stamp.size = facts.size;
        stamp.lastWrite = facts.lastWrite;
    }
    return stamp;
}

DocumentRecord Recorded(HandoffState state, const DocumentStamp& stamp, int lookups) {
    DocumentRecord record;
    record.state = state;
    record.stamp = stamp;
    record.lookups = lookups;
    return record;
}

void LeaveClaimRecord(const std::wstring& watch, const std::wstring& name, const DocumentRecord& record) {
    MakeSharedFolderAsTheProgramDoes(watch);
    WriteBytes(JoinPath(SharedFolder(watch), DocumentKey(name) + kClaimSuffix),
               record.state == HandoffState::None ? "" : FormatRecordLine(record) + "\r\n");
}

std::wstring ClaimFiles(const std::wstring& watch) {
    // The added separator ends the last name too: "a.claim|b.txt|" yields names at 0 to 7 and 8 to
    // 13, then the search from 14 finds nothing.
    const std::wstring names = ListFileNames(SharedFolder(watch)) + L"|";
    std::wstring claims;
    for (size_t start = 0, end; (end = names.find(L'|', start)) != std::wstring::npos; start = end + 1) {
        const std::wstring name = names.substr(start, end - start);
        const size_t suffix = std::char_traits<wchar_t>::length(kClaimSuffix);
        // The size check comes first so that the subtraction cannot wrap; it also drops the empty
        // name an empty listing yields.
        if (name.size() > suffix && name.compare(name.size() - suffix, suffix, kClaimSuffix) == 0)
            claims += (claims.empty() ? L"" : L"|") + name;
    }
    return claims;
}

void CycleFixture::restart() {
    // Destroyed before the journal it was given is replaced.
    service.reset();
    journal = std::make_unique<HandoffJournal>(journalPath());
    service = std::make_unique<ImportService>(feedback, controls, *exchange, *journal);
    service->setWatchFolder(watch);
    service->prepareSortingFolders();
}

void CycleFixture::TearDown() {
    // Closes handles a test left open, so that the files can be deleted with the temporary folder.
    BlockingFiles().clear();
    // The hooks may capture a test's locals by reference, and those are gone by now.
    feedback.onActivity = nullptr;
    feedback.onAsk = nullptr;
    service.reset();
    journal.reset();
    exchange.reset();
    SetLogFilePath(L"");
    ::SetEnvironmentVariableW(L"KELVO_SIM_HOME", nullptr);
}

void CycleFixture::setRegister(const std::vector<std::string>& lines) { WriteRegister(program, lines); }

void CycleFixture::setSimulation(const std::vector<std::string>& lines) { WriteSimulation(program, lines); }

void CycleFixture::answerLookupsWith(const std::string& resultDocument, std::vector<std::string> otherSwitches) {
    WriteBytes(program + L"ErgebnisVorlage.XML", resultDocument);
    // Joins the caller's switches so that one write carries them all; a later setSimulation
    // without this switch ends the fixed answer.
    otherSwitches.push_back("ErgebnisVorlage=1");
    WriteSimulation(program, otherSwitches);
}

std::vector<std::wstring> CycleFixture::logMessages() const { return LogMessages(logPath()); }

}  // namespace kelvo::test
