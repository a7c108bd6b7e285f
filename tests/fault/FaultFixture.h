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

    void start();  // Button4Click with an existing watch folder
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
