// Pieces the drivers of the real program (soak, several instances) share.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/fault/Invariant.h"

namespace kelvo::soak {

// A small deterministic generator (xorshift), so that a seed repeats a run.
class Random {
public:
    explicit Random(uint64_t seed) : x_(0x9E3779B97F4A7C15ull ^ (seed * 0x100000001B3ull)) {}
    uint64_t next() {
        x_ ^= x_ << 13;
        x_ ^= x_ >> 7;
        x_ ^= x_ << 17;
        return x_;
    }
    // Uniform in [lo, hi].
    size_t between(size_t lo, size_t hi) { return lo + static_cast<size_t>(next() % (hi - lo + 1)); }

private:
    uint64_t x_;
};

// Files directly in a folder (folders not counted); 0 when it cannot be listed.
size_t FilesIn(const std::wstring& folder);

// The names of the folders directly in a folder; none when it cannot be listed.
std::vector<std::wstring> FoldersIn(const std::wstring& folder);

// Documents directly in the two sorting folders of a watch folder.
size_t SortedFiles(const std::wstring& watchFolder);

// A document's content of its own: the header line, then noise, 1,000 to 6,000 bytes in all.
std::string DocumentContent(Random& random, const std::string& header);

// Every document's outcome in the checker's report against the one it should
// have: imported when valid, failed otherwise. Prints the first ten that differ
// and the first ten violations.
struct OutcomeTally {
    size_t imported = 0, failed = 0, wrong = 0, violations = 0;
    bool ok() const { return wrong == 0 && violations == 0; }
    // "<i> imported, <f> failed" and, when not ok, how many differ.
    std::string describe() const;
};
struct ExpectedOutcome {
    std::wstring name;
    bool valid;
};
OutcomeTally TallyOutcomes(const test::InvariantChecker::Report& report, const std::vector<ExpectedOutcome>& docs);

// The verdicts of a run, each printed as it is reached ("holds " or "BROKEN").
class Verdicts {
public:
    void operator()(bool ok, const std::string& what);
    void fail() { allHold_ = false; }
    // Prints "<driver>: everything holds" or "<driver>: BROKEN"; the exit code, 0 or 1.
    int finish(const char* driver) const;

private:
    bool allHold_ = true;
};

// Runs a driver; a failure it throws ends it with its text and exit code 2.
int RunGuarded(const char* driver, const std::function<int()>& run);

}  // namespace kelvo::soak
