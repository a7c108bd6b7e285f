/*
 * Builds a watch folder and a program folder with two registered patients for each test, and gives
 * the tests steps to drop documents, run the service and read the archive's index.
 */
#include "tests/import/ImportFixture.h"

namespace kelvo::test {

void ImportFixture::SetUp() {
    watch = root / L"Scans";
    MakeDir(watch);
    useProgramFolder(root / L"Programm", {"12345;Muster;Erika;01.02.1960", "777;Schmidt;Hans;03.04.1970"});
}

std::wstring ImportFixture::drop(const std::wstring& name, const std::string& content) {
    const std::wstring path = watchFile(name);
    WriteBytes(path, content);
    return path;
}

std::vector<std::string> ImportFixture::archiveIndex() const {
    const std::wstring index = program + L"Archiv\\index.csv";
    if (!Exists(index)) return {};
    std::vector<std::string> lines = SplitCrLfLines(ReadBytes(index));
    // The first line is not an entry; without it the size is the number of imported documents.
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
}

void ImportFixture::startService() {
    // This call toggles, so the service must be stopped beforehand.
    service->startOrStop();
    ASSERT_TRUE(service->running());
    tick();
}

}  // namespace kelvo::test
