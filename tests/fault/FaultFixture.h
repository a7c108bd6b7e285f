// The fault tests: the real import cycle with every dropped document watched by
// the one invariant checker, and another process to hold files open.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ScopedWin.h"
#include "tests/TestSupport.h"
#include "tests/fault/Invariant.h"
#include "tests/import/CycleFixture.h"

namespace kelvo::test {

// A helper program started by a test: it signals the event readyName() once it
// is set, and waits for goName() to be set before it goes on or ends.
class HelperProcess {
public:
    HelperProcess();
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    const std::wstring& readyName() const { return readyName_; }
    const std::wstring& goName() const { return goName_; }
    // Starts the program beside the test program; true once it is ready (false
    // when it ended first).
    bool start(const std::wstring& program, const std::wstring& arguments);
    // Lets it go on.
    void go();
    // Lets it go on and waits for its end; its exit code.
    DWORD finish();

private:
    std::wstring readyName_, goName_;
    ScopedHandle ready_, go_, process_;
    bool finished_ = false;
    DWORD exitCode_ = STILL_ACTIVE;
};

// Another process holding a file open (tests/fault/holdfile.cpp). The
// constructor returns once the file is open (and the `first` bytes are
// written); release() lets it write `rest`, close and end.
class HoldFile {
public:
    struct Options {
        std::wstring access = L"r";          // r, w, rw, -
        std::wstring share = L"r";           // letters r, w, d, or -
        std::wstring disposition = L"open";  // open, create, append
        std::string first;                   // written before signalling
        std::string rest;                    // written on release
    };
    HoldFile(const std::wstring& path, const Options& options);
    HoldFile(const HoldFile&) = delete;
    HoldFile& operator=(const HoldFile&) = delete;

    bool holding() const { return holding_; }
    // Lets the helper finish; its exit code (0 = fine).
    DWORD release();

private:
    TempDir data_;
    HelperProcess helper_;
    bool holding_ = false;
};

// Another session of the program on the same program folder (a second user of
// a terminal server; tests/fault/othersession.cpp).
class OtherSession {
public:
    // Holds the program folder's exchange with the archive library until finish().
    static OtherSession HoldingTheExchange(const std::wstring& programFolder);
    // Adds `count` accepted records "<prefix><n>.pdf" to the journal once go() is called.
    static OtherSession WritingTheJournal(const std::wstring& journal, const std::wstring& prefix, int count);

    bool ready() const { return ready_; }
    void go() { helper_->go(); }
    DWORD finish() { return helper_->finish(); }

private:
    OtherSession() : helper_(std::make_unique<HelperProcess>()) {}
    std::unique_ptr<HelperProcess> helper_;
    bool ready_ = false;
};

// The fault tests' fixture: the cycle of CycleFixture, every dropped document
// watched by the one invariant checker.
class FaultFixture : public CycleFixture {
protected:
    void SetUp() override;

    // Drops a tracked document with content of its own (size bytes, at least
    // enough for its unique header).
    std::wstring drop(const std::wstring& name, size_t size = 2000);
    // Content no other document of this run has.
    std::string uniqueContent(const std::wstring& name, size_t size);

    int logCount(const std::wstring& part) const;
    int activityCount(const std::wstring& part) const;

    // Uses another watch folder (prepared outside, a mount say) from now on.
    void useWatchFolder(const std::wstring& folder);
    // Uses another program folder (the stand-in's home, with its Archiv) from now on.
    void useProgramFolder(const std::wstring& folder);

    void start();  // startOrStop with an existing watch folder
    void ticks(int n) {
        for (int i = 0; i < n; ++i) tick();
    }

    InvariantChecker::Report report() const { return docs->check(); }
    Outcome outcome(const std::wstring& name) const { return docs->check().outcome(name); }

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
