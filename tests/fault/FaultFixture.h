// The real import cycle (ImportService + ArchiveExchange + the stand-in archive
// DLL) in a fresh temporary folder, the operator replaced by the recording
// double, and every dropped document watched by the one invariant checker.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "import/ArchiveExchange.h"
#include "import/ImportCycle.h"
#include "platform/ScopedWin.h"
#include "tests/TestSupport.h"
#include "tests/fault/Invariant.h"
#include "tests/import/Doubles.h"

namespace kelvo::test {

// The recording double with a hook on every activity line, so that a test can
// act in the middle of a pass (between two entries, after a handoff...).
class HookedFeedback : public RecordingFeedback {
public:
    std::function<void(const std::wstring&)> onActivity;
    void appendActivity(const std::wstring& line) override {
        RecordingFeedback::appendActivity(line);
        if (onActivity) onActivity(line);
    }
};

// Another process holding a file open (tests/fault/holdfile.cpp), started with
// CreateProcessW. The constructor returns once the file is open (and the
// `first` bytes are written); release() lets it write `rest`, close and end.
class HoldFile {
public:
    struct Options {
        std::wstring access = L"r";  // r, w, rw, -
        std::wstring share = L"r";   // letters r, w, d, or -
        std::wstring disposition = L"open";  // open, create, append
        std::string first;           // written before signalling
        std::string rest;            // written on release
    };
    HoldFile(const std::wstring& path, const Options& options);
    ~HoldFile();
    HoldFile(const HoldFile&) = delete;
    HoldFile& operator=(const HoldFile&) = delete;

    bool holding() const { return holding_; }
    // Lets the helper finish; its exit code (0 = fine).
    DWORD release();

private:
    ScopedHandle ready_, release_, process_;
    TempDir data_;
    bool holding_ = false;
    bool released_ = false;
    DWORD exitCode_ = STILL_ACTIVE;
};

class FaultFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Register lines "Nummer;Nachname;Vorname;Geburtsdatum", UTF-8.
    void setRegister(const std::vector<std::string>& lines);
    // Lines of the stand-in's Simulation.ini section [Simulation].
    void setSimulation(const std::vector<std::string>& lines);

    // Drops a tracked document with content of its own (size bytes, at least
    // enough for its unique header).
    std::wstring drop(const std::wstring& name, size_t size = 2000);
    // Content no other document of this run has.
    std::string uniqueContent(const std::wstring& name, size_t size);

    std::wstring watchFile(const std::wstring& name) const { return watch + L"\\" + name; }
    std::wstring successFile(const std::wstring& name) const { return watch + L"\\erfolgreich importiert\\" + name; }
    std::wstring failureFile(const std::wstring& name) const { return watch + L"\\fehlerhafte Dateien\\" + name; }
    std::wstring logPath() const { return program + L"KELVOimport.log"; }
    // Log records without their time stamps (the four header lines left out).
    std::vector<std::wstring> logMessages() const;
    int logCount(const std::wstring& part) const;
    int activityCount(const std::wstring& part) const;

    // Uses another watch folder (prepared outside, a mount say) from now on.
    void useWatchFolder(const std::wstring& folder);
    // Uses another program folder (the stand-in's home, with its Archiv) from now on.
    void useProgramFolder(const std::wstring& folder);

    void start();  // Button4Click with an existing watch folder
    void tick() { service->sendtoextdok2(); }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) tick();
    }

    InvariantChecker::Report report() const { return docs->check(); }
    Outcome outcome(const std::wstring& name) const { return docs->check().outcome(name); }

    ScopedCoInit com;
    TempDir root;
    std::wstring program;  // with trailing separator
    std::wstring watch;    // without
    HookedFeedback feedback;
    FakeControls controls;
    std::unique_ptr<ArchiveExchange> exchange;
    std::unique_ptr<PendingJournal> journal;
    std::unique_ptr<ImportService> service;
    std::unique_ptr<InvariantChecker> docs;
    std::map<std::wstring, std::string> contentOf;  // dropped content by name

private:
    unsigned serial_ = 0;
};

// For gtest: ASSERT_TRUE(HoldsInvariant(checker)) prints every violation.
::testing::AssertionResult HoldsInvariant(const InvariantChecker& checker);

// Runs a Unix shell script ("/bin/sh <script> <args> <marker>"; Wine starts native
// programs) and waits until it has written its exit status into the file <marker>.
DWORD RunUnixScript(const std::string& script, const std::string& args);

}  // namespace kelvo::test
