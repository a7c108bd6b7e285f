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
    XMLPfad = program + L"\\Temp";  // the doubled separator, as start-up builds it
    SetLogFilePath(logPath());
    setRegister({"12345;Muster;Erika;01.02.1960", "777;Schmidt;Hans;03.04.1970"});
    exchange = std::make_unique<ArchiveExchange>(program, feedback);
    service = std::make_unique<ImportService>(feedback, controls, *exchange);
    service->setWatchFolder(watch);
    service->prepareSortingFolders();
}

void ImportFixture::TearDown() {
    service.reset();
    exchange.reset();
    SetLogFilePath(L"");
    ::SetEnvironmentVariableW(L"KELVO_SIM_HOME", nullptr);
}

void ImportFixture::setRegister(const std::vector<std::string>& lines) {
    std::string text = "# Nummer;Nachname;Vorname;Geburtsdatum\r\n";
    for (const auto& l : lines) text += l + "\r\n";
    WriteBytes(program + L"Patienten.txt", text);
}

void ImportFixture::setSimulation(const std::vector<std::string>& lines) {
    std::string text = "[Simulation]\r\n";
    for (const auto& l : lines) text += l + "\r\n";
    WriteBytes(program + L"Simulation.ini", text);
}

std::wstring ImportFixture::drop(const std::wstring& name, const std::string& content) {
    const std::wstring path = watchFile(name);
    WriteBytes(path, content);
    return path;
}

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

}  // namespace

std::vector<std::wstring> ImportFixture::logMessages() const {
    std::vector<std::wstring> out;
    if (!Exists(logPath())) return out;
    const std::vector<std::string> lines = Lines(ReadBytes(logPath()));
    for (size_t i = 4; i < lines.size(); ++i) {
        const std::wstring line = FromAnsi(lines[i]);
        const size_t sep = line.find(L": ");
        out.push_back(sep == std::wstring::npos ? line : line.substr(sep + 2));
    }
    return out;
}

std::vector<std::string> ImportFixture::archiveIndex() const {
    const std::wstring index = program + L"Archiv\\index.csv";
    if (!Exists(index)) return {};
    std::vector<std::string> lines = Lines(ReadBytes(index));
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
}

void ImportFixture::startService() {
    service->Button4Click();
    ASSERT_TRUE(service->running());
    tick();
}

}  // namespace kelvo::test
