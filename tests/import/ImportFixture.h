// A program folder, a watch folder and the stand-in archive, all in a fresh
// temporary folder, with the import service wired to test doubles.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "import/ArchiveExchange.h"
#include "import/ImportCycle.h"
#include "platform/ScopedWin.h"
#include "tests/TestSupport.h"
#include "tests/import/Doubles.h"

namespace kelvo::test {

class ImportFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Register lines "Nummer;Nachname;Vorname;Geburtsdatum", UTF-8.
    void setRegister(const std::vector<std::string>& lines);
    // Lines of the stand-in's Simulation.ini section [Simulation].
    void setSimulation(const std::vector<std::string>& lines);
    // A document in the watch folder.
    std::wstring drop(const std::wstring& name, const std::string& content = "PDF-Inhalt");

    std::wstring watchFile(const std::wstring& name) const { return watch + L"\\" + name; }
    std::wstring successFile(const std::wstring& name) const { return watch + L"\\erfolgreich importiert\\" + name; }
    std::wstring failureFile(const std::wstring& name) const { return watch + L"\\fehlerhafte Dateien\\" + name; }
    std::wstring logPath() const { return program + L"KELVOimport.log"; }
    std::wstring journalPath() const { return program + L"KELVOimport.pending"; }
    // The log without its four header lines, each record without its time stamp.
    std::vector<std::wstring> logMessages() const;
    // Records of the stand-in archive's index (without its header line).
    std::vector<std::string> archiveIndex() const;

    // Starts the service (as a click on Button4 would) and runs one tick.
    void startService();
    // The program ends and starts again: a new journal and service, which read
    // what the last run left in the journal file.
    void restart();
    void tick() { service->sendtoextdok2(); }

    ScopedCoInit com;
    TempDir root;
    std::wstring program;  // with trailing separator
    std::wstring watch;    // without
    RecordingFeedback feedback;
    FakeControls controls;
    std::unique_ptr<ArchiveExchange> exchange;
    std::unique_ptr<PendingJournal> journal;
    std::unique_ptr<ImportService> service;
};

}  // namespace kelvo::test
