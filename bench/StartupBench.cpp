// startup_bench: how long the real KELVOimport.exe takes from its start until
// its window answers, on its first day and after a year of practice. A
// benchmark, not a test: it prints figures and a ratio and judges nothing.
//
// Two program folders as a practice sets them up (the program, the stand-in
// archive, Temp, an INI with the watch folder and automatic start):
//   first start   the watch folder empty, no sorting folders, no journal, no
//                 log (a program folder made afresh for every start);
//   after a year  --filed documents in "erfolgreich importiert" (empty files
//                 made by `touch`, see NativeFiles.h), --reasons failed
//                 documents in "fehlerhafte Dateien" with their reasons in its
//                 ".KELVOimport", and a journal of --journal-kb KB of records
//                 of documents that have left the watch folder (written again
//                 before every start: the program drops them at its first
//                 pass).
// Each start: CreateProcess, then the main window looked for every millisecond
// and asked with SendMessageTimeout(WM_NULL) until it answers; the time from
// CreateProcess to that answer. The window answers once start-up has run (it
// runs inside the window's creation). Then the window is asked on, one
// question after another, for --watch-s seconds, through the service's first
// pass (which takes up the journal an earlier run left): the longest it kept
// a question waiting. Then the program is closed as the operator closes it.
// --runs starts of each kind, alternating; the medians and the ratio of the
// first answers are printed (the goal: after a year at most twice the first
// start).
//
// usage: startup_bench [--runs 5] [--filed 100000] [--reasons 1000] [--journal-kb 4000] [--limit 600] [--watch-s 8]
//   --limit: seconds to wait for one start's answer before giving up on it
//   --watch-s: seconds the window is asked on after its first answer, through
//              the first pass (the service's timer runs 5 s)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/WindowTexts.h"
#include "bench/Clock.h"
#include "bench/NativeFiles.h"
#include "bench/ProgramStart.h"
#include "import/HandoffJournal.h"
#include "import/SortingFolders.h"
#include "platform/Text.h"
#include "tests/TestSupport.h"
#include "tests/app/ui/AppDriver.h"

namespace kelvo::bench {
namespace {

using ui::ProgramFolder;
using ui::RunningApp;

struct Options {
    int runs = 5;
    size_t filed = 100000;
    size_t reasons = 1000;
    size_t journalKb = 4000;
    DWORD limitS = 600;
    DWORD watchMs = 8000;
};

Options ParseOptions(int argc, wchar_t** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (i + 1 >= argc) throw std::runtime_error("an option without its value");
        const wchar_t* value = argv[++i];
        if (arg == L"--runs")
            o.runs = static_cast<int>(std::wcstol(value, nullptr, 10));
        else if (arg == L"--filed")
            o.filed = std::wcstoul(value, nullptr, 10);
        else if (arg == L"--reasons")
            o.reasons = std::wcstoul(value, nullptr, 10);
        else if (arg == L"--journal-kb")
            o.journalKb = std::wcstoul(value, nullptr, 10);
        else if (arg == L"--limit")
            o.limitS = std::wcstoul(value, nullptr, 10);
        else if (arg == L"--watch-s")
            o.watchMs = 1000 * std::wcstoul(value, nullptr, 10);
        else
            throw std::runtime_error(
                "usage: startup_bench [--runs 5] [--filed 100000] [--reasons 1000] "
                "[--journal-kb 4000] [--limit 600] [--watch-s 8]");
    }
    if (o.runs < 1 || o.journalKb * 1024 > HandoffJournal::kMaxBytes)
        throw std::runtime_error("--runs at least 1, --journal-kb at most 4096");
    return o;
}

// A year's history in the watch folder's sorting folders.
void MakeHistory(const std::wstring& scratch, const std::wstring& watch, const Options& o) {
    const std::wstring success = SuccessFolder(watch);
    test::MakeDir(success);
    if (!MakeEmptyDocuments(scratch, success, 0, o.filed)) throw std::runtime_error("cannot make the history");
    MakeFailedDocuments(watch, 0, o.reasons);
}

// Records of documents that have left the watch folder, up to `bytes` of journal.
std::string DepartedJournal(const std::wstring& watch, size_t bytes) {
    std::string text;
    for (size_t i = 0;; ++i) {
        DocumentRecord record;
        record.state = i % 10 == 0 ? HandoffState::Handoff : HandoffState::Accepted;
        record.stamp.path = JoinPath(watch, L"12345-Befund vom Vorjahr " + std::to_wstring(i) + L".pdf");
        record.stamp.size = 100000 + static_cast<int64_t>(i);
        record.stamp.lastWrite = FILETIME{static_cast<DWORD>(i), 0x01DB0000u};
        const std::string line = FormatRecordLine(record) + "\r\n";
        if (text.size() + line.size() > bytes) return text;
        text += line;
    }
}

struct WindowSearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK MatchMainWindow(HWND hwnd, LPARAM lp) {
    auto& s = *reinterpret_cast<WindowSearch*>(lp);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(hwnd, &owner);
    wchar_t cls[32] = {};
    ::GetClassNameW(hwnd, cls, 32);
    if (owner != s.pid || std::wcscmp(cls, kMainWindowClass) != 0) return TRUE;
    s.found = hwnd;
    return FALSE;
}

// The main window (class kMainWindowClass) of the process, if it exists yet.
HWND MainWindowOf(DWORD pid) {
    WindowSearch search{pid, nullptr};
    ::EnumWindows(MatchMainWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

struct Start {
    double answeredMs = -1;     // from CreateProcess to the first answer; negative: none within the limit
    double longestWaitMs = -1;  // the longest the window kept a WM_NULL waiting afterwards
};

// How long the window takes to answer WM_NULL now, in milliseconds; negative
// when it did not within the limit.
double AnswerTime(HWND window, DWORD limitMs) {
    const double asked = NowMs();
    DWORD_PTR ignored = 0;
    if (!::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, limitMs, &ignored)) return -1;
    return NowMs() - asked;
}

// One start: from CreateProcess until the window answered, then the window
// asked without pause for watchMs more (the first pass, 5 s after the service
// started, takes up what an earlier run left), the longest wait for an answer.
Start TimeStart(const ProgramFolder& folder, DWORD limitS, DWORD watchMs) {
    Start result;
    const double start = NowMs();
    RunningApp app(folder.exe(), folder.path());
    const double limit = start + 1000.0 * limitS;
    HWND window = nullptr;
    while (NowMs() < limit && !app.waitExit(0)) {
        if (!window) window = MainWindowOf(app.pid());
        if (window && AnswerTime(window, 1000) >= 0) {
            result.answeredMs = NowMs() - start;
            break;
        }
        if (!window) ::Sleep(1);
    }
    if (result.answeredMs >= 0) {
        const double watchUntil = NowMs() + watchMs;
        result.longestWaitMs = 0;
        while (NowMs() < watchUntil) {
            const double waited = AnswerTime(window, 1000 * limitS);
            if (waited < 0) {
                result.longestWaitMs = -1;
                break;
            }
            result.longestWaitMs = std::max(result.longestWaitMs, waited);
            ::Sleep(1);
        }
    }
    // Start-up shows nothing when everything is in place: a message box would
    // answer for the window and make the figure meaningless.
    if (!app.visibleWindows(L"#32770").empty()) {
        std::fprintf(stderr, "a message box appeared at start-up\n");
        result = Start{};
    }
    app.close();
    return result;
}

std::vector<double> AnswerTimes(const std::vector<Start>& starts) {
    std::vector<double> ms;
    for (const Start& s : starts) ms.push_back(s.answeredMs);
    return ms;
}

std::vector<double> LongestWaits(const std::vector<Start>& starts) {
    std::vector<double> ms;
    for (const Start& s : starts) ms.push_back(s.longestWaitMs);
    return ms;
}

std::string Figures(const std::vector<double>& ms) {
    std::string out;
    for (const double m : ms) {
        char text[32];
        if (m < 0)
            std::snprintf(text, sizeof text, " (none)");
        else
            std::snprintf(text, sizeof text, " %.0f", m);
        out += text;
    }
    return out;
}

int Run(const Options& o) {
    test::TempDir scratch;
    ProgramFolder year;
    const std::wstring watch = PrepareAutomaticStart(year);
    const double madeFrom = NowMs();
    MakeHistory(scratch.path(), watch, o);
    const std::string journal = DepartedJournal(watch, o.journalKb * 1024);
    std::printf(
        "startup: from CreateProcess to the window's first answer to WM_NULL, %d starts of each, "
        "alternating\n",
        o.runs);
    std::printf(
        "  after a year: %zu documents in \"%s\", %zu failed with their reasons, a journal of %zu bytes "
        "(%zu records of documents that have left); made in %.0f s\n",
        o.filed, ToUtf8(kSuccessFolderName).c_str(), o.reasons, journal.size(),
        static_cast<size_t>(std::count(journal.begin(), journal.end(), '\n')), (NowMs() - madeFrom) / 1000.0);

    std::vector<Start> first, later;
    bool complete = true;
    for (int run = 0; run < o.runs; ++run) {
        {
            ProgramFolder fresh;
            PrepareAutomaticStart(fresh);
            first.push_back(TimeStart(fresh, o.limitS, o.watchMs));
        }
        test::WriteBytes(year / L"KELVOimport.pending", journal);
        later.push_back(TimeStart(year, o.limitS, o.watchMs));
        const bool dropped = journal.empty() || !test::Exists(year / L"KELVOimport.pending");
        std::printf(
            "  start %d: first start %.0f ms (then waits up to %.0f ms), after a year %.0f ms (then up to "
            "%.0f ms)%s\n",
            run + 1, first.back().answeredMs, first.back().longestWaitMs, later.back().answeredMs,
            later.back().longestWaitMs, dropped ? "" : " (the journal's records were not all dropped)");
        std::fflush(stdout);
        complete = complete && first.back().longestWaitMs >= 0 && later.back().longestWaitMs >= 0;
    }
    RemoveTreeNatively(scratch.path(), watch);

    const std::vector<double> firstMs = AnswerTimes(first), laterMs = AnswerTimes(later);
    std::printf("  first start, ms:  %s; median %.0f\n", Figures(firstMs).c_str(), Median(firstMs));
    std::printf("  after a year, ms: %s; median %.0f\n", Figures(laterMs).c_str(), Median(laterMs));
    std::printf("  the longest wait for an answer in the %.0f s after it, first start, ms:  %s; median %.0f\n",
                o.watchMs / 1000.0, Figures(LongestWaits(first)).c_str(), Median(LongestWaits(first)));
    std::printf("  the same after a year, ms: %s; median %.0f\n", Figures(LongestWaits(later)).c_str(),
                Median(LongestWaits(later)));
    if (!complete) {
        std::printf("  after a year against the first start: no ratio (a start did not answer within %lu s)\n",
                    static_cast<unsigned long>(o.limitS));
        return 1;
    }
    std::printf("  after a year against the first start (medians): %.2fx (goal: at most 2.00)\n",
                Median(laterMs) / Median(firstMs));
    return 0;
}

}  // namespace
}  // namespace kelvo::bench

int wmain(int argc, wchar_t** argv) {
    try {
        return kelvo::bench::Run(kelvo::bench::ParseOptions(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "startup_bench: %s\n", e.what());
        return 2;
    }
}
