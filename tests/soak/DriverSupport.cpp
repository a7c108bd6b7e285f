/*
 * Lists folders, makes document contents, and turns a checker's report into counts, printed lines
 * and an exit code. TallyOutcomes compares each document with its expected outcome; the result can
 * go to a Verdicts object, which remembers a failed check until finish turns it into 0 or 1.
 * RunGuarded wraps the whole run and maps a thrown std::exception to 2.
 */
#include "tests/soak/DriverSupport.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "import/SortingFolders.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"

namespace kelvo::soak {

size_t FilesIn(const std::wstring& folder) {
    size_t n = 0;
    WIN32_FIND_DATAW fd;
    // Leaves out the short names and fetches in larger blocks, which helps in folders of thousands
    // of files.
    ScopedFind find(::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                                       FIND_FIRST_EX_LARGE_FETCH));
    if (!find) return 0;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++n;
    } while (::FindNextFileW(find.get(), &fd));
    return n;
}

std::vector<std::wstring> FoldersIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    ScopedFind find(::FindFirstFileW((folder + L"\\*").c_str(), &fd));
    if (!find) return names;
    do {
        const std::wstring name = fd.cFileName;
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..") names.push_back(name);
    } while (::FindNextFileW(find.get(), &fd));
    return names;
}

size_t SortedFiles(const std::wstring& watchFolder) {
    // Two listings one after the other, not one snapshot; a sorting folder that does not exist
    // adds 0.
    return FilesIn(SuccessFolder(watchFolder)) + FilesIn(FailureFolder(watchFolder));
}

std::string DocumentContent(Random& random, const std::string& header) {
    std::string content = header + "\n";
    content.resize(random.between(1000, 6000));
    // Noise begins at byte 64, behind a short header, and goes in whole steps of 8. With 1,003
    // bytes the last step starts at 992, and bytes 1,000 to 1,002 stay zero from the resize.
    for (size_t k = 64; k + 8 <= content.size(); k += 8) {
        const uint64_t x = random.next();
        std::memcpy(&content[k], &x, 8);
    }
    return content;
}

std::string OutcomeTally::describe() const {
    std::string text = std::to_string(imported) + " imported, " + std::to_string(failed) + " failed";
    if (!ok()) text += "; " + std::to_string(wrong) + " not as expected, " + std::to_string(violations) + " violations";
    return text;
}

OutcomeTally TallyOutcomes(const test::InvariantChecker::Report& report, const std::vector<ExpectedOutcome>& docs) {
    using test::Outcome;
    OutcomeTally tally;
    for (const ExpectedOutcome& doc : docs) {
        const Outcome outcome = report.outcome(doc.name);
        const Outcome expected = doc.valid ? Outcome::Imported : Outcome::Failed;
        tally.imported += outcome == Outcome::Imported;
        tally.failed += outcome == Outcome::Failed;
        // The count goes up on every mismatch, also after the printing stops at ten.
        if (outcome != expected && ++tally.wrong <= 10)
            std::printf("  %s: %s, expected %s\n", ToUtf8(doc.name).c_str(), test::OutcomeName(outcome),
                        test::OutcomeName(expected));
    }
    tally.violations = report.violations.size();
    for (size_t i = 0; i < report.violations.size() && i < 10; ++i) std::printf("  %s\n", report.violations[i].c_str());
    return tally;
}

void Verdicts::operator()(bool ok, const std::string& what) {
    std::printf("%s  %s\n", ok ? "holds " : "BROKEN", what.c_str());
    // One broken verdict stays: a later one that holds cannot set it back.
    allHold_ = allHold_ && ok;
}

int Verdicts::finish(const char* driver) const {
    std::printf("\n%s: %s\n", driver, allHold_ ? "everything holds" : "BROKEN");
    return allHold_ ? 0 : 1;
}

int RunGuarded(const char* driver, const std::function<int()>& run) {
    try {
        return run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", driver, e.what());
        return 2;
    }
}

}  // namespace kelvo::soak
