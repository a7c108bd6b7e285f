// The real import cycle (ImportService + ArchiveExchange + the stand-in archive
// DLL) on a program folder and a watch folder in a fresh temporary folder, the
// operator and the window's controls replaced by test doubles. The import tests
// and the fault tests build their fixtures on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "import/ArchiveExchange.h"
#include "import/HandoffJournal.h"
#include "import/ImportService.h"
#include "platform/ScopedWin.h"
#include "tests/TestSupport.h"
#include "tests/import/Doubles.h"

namespace kelvo::test {

// The hidden folder of a watch folder's claims, made as the program makes it.
void MakeSharedFolderAsTheProgramDoes(const std::wstring& watch);
// The claim files in it ("<key>.claim|..."), empty when none is left.
std::wstring ClaimFiles(const std::wstring& watch);

// A document's stamp as the program reads it (size and last write; only the
// path when the file cannot be read).
DocumentStamp StampOf(const std::wstring& path);
// A record of how far a document's road went.
DocumentRecord Recorded(HandoffState state, const DocumentStamp& stamp, int lookups = 0);
// What a process that ended on the way leaves in a document's claim file.
// (None: a claim file that holds nothing, left before the lookup began.)
void LeaveClaimRecord(const std::wstring& watch, const std::wstring& name, const DocumentRecord& record);

// A sorting folder that cannot be made again: a file stands in its place (the
// pass makes a missing sorting folder anew), so nothing can be moved into it.
void BlockFolder(const std::wstring& folder);
// The folder again, empty.
void UnblockFolder(const std::wstring& folder);

class CycleFixture : public ::testing::Test {
protected:
    void TearDown() override;

    // Works on the program folder `folder` from now on (created with its Temp):
    // the stand-in's home with this patient register, the log, the journal; a new
    // exchange, and a new journal and service as after a program start.
    void useProgramFolder(const std::wstring& folder, const std::vector<std::string>& registerLines);
    // The program ends and starts again: a new journal and service, which read
    // what the last run left in the journal file, on the watch folder.
    void restart();

    // Register lines "Nummer;Nachname;Vorname;Geburtsdatum", UTF-8.
    void setRegister(const std::vector<std::string>& lines);
    // Lines of the stand-in's Simulation.ini section [Simulation].
    void setSimulation(const std::vector<std::string>& lines);
    // The stand-in answers every lookup with this result document (ErgebnisVorlage);
    // further switches as in setSimulation.
    void answerLookupsWith(const std::string& resultDocument, std::vector<std::string> otherSwitches = {});

    std::wstring watchFile(const std::wstring& name) const { return watch + L"\\" + name; }
    std::wstring successFile(const std::wstring& name) const { return watch + L"\\erfolgreich importiert\\" + name; }
    std::wstring failureFile(const std::wstring& name) const { return watch + L"\\fehlerhafte Dateien\\" + name; }
    std::wstring logPath() const { return program + L"KELVOimport.log"; }
    std::wstring journalPath() const { return program + L"KELVOimport.pending"; }
    // The log without its four header lines, each record without its time stamp.
    std::vector<std::wstring> logMessages() const;

    void tick() { service->runPass(); }

    ScopedCoInit com;
    TempDir root;
    std::wstring program;  // with trailing separator
    std::wstring watch;    // without
    HookedFeedback feedback;
    FakeControls controls;
    std::unique_ptr<ArchiveExchange> exchange;
    std::unique_ptr<HandoffJournal> journal;
    std::unique_ptr<ImportService> service;
};

}  // namespace kelvo::test
