#include "tests/import/ImportFixture.h"

#include "platform/Text.h"
#include "support/Log.h"

namespace kelvo::test {

void ImportFixture::SetUp() {
    program = root / L"Programm" + L"\\";
    watch = root / L"Scans";
    MakeDir(root / L"Programm");
    MakeDir(program + L"Temp");
    MakeDir(watch);
    ::SetEnvironmentVariableW(L"KELVO_SIM_HOME", (root / L"Programm").c_str());
    SetLogFilePath(logPath());
    setRegister({"12345;Muster;Erika;01.02.1960", "777;Schmidt;Hans;03.04.1970"});
    exchange = std::make_unique<ArchiveExchange>(program, ResultFolderOf(program), feedback);
    restart();
}

void ImportFixture::TearDown() {
    service.reset();
    journal.reset();
    exchange.reset();
    SetLogFilePath(L"");
    ::SetEnvironmentVariableW(L"KELVO_SIM_HOME", nullptr);
}

void ImportFixture::setRegister(const std::vector<std::string>& lines) {
    WriteRegister(program, lines);
}

void ImportFixture::setSimulation(const std::vector<std::string>& lines) {
    WriteSimulation(program, lines);
}

std::wstring ImportFixture::drop(const std::wstring& name, const std::string& content) {
    const std::wstring path = watchFile(name);
    WriteBytes(path, content);
    return path;
}

std::vector<std::wstring> ImportFixture::logMessages() const {
    return LogMessages(logPath());
}

std::vector<std::string> ImportFixture::archiveIndex() const {
    const std::wstring index = program + L"Archiv\\index.csv";
    if (!Exists(index)) return {};
    std::vector<std::string> lines = SplitCrLfLines(ReadBytes(index));
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
}

void ImportFixture::restart() {
    service.reset();
    journal = std::make_unique<PendingJournal>(journalPath());
    service = std::make_unique<ImportService>(feedback, controls, *exchange, *journal);
    service->setWatchFolder(watch);
    service->prepareSortingFolders();
}

void ImportFixture::startService() {
    service->Button4Click();
    ASSERT_TRUE(service->running());
    tick();
}

}  // namespace kelvo::test
