// probe_driver: how long the real KELVOimport.exe keeps a caller waiting while
// it files a batch. A benchmark, not a test: it prints figures and judges
// nothing.
//
// A program folder as a practice would set it up (the program, the stand-in
// archive, Temp, an INI with the watch folder and automatic start) with the
// stand-in sleeping --delay ms in every handoff (Verzoegerung) and --docs
// documents waiting in the watch folder before the program starts, so that its
// first tick takes them in one pass. From outside, the driver sends WM_NULL to
// the main window (SendMessageTimeout) every --interval ms until the watch
// folder is empty, and prints:
//  - the longest wait for an answer, and the longest time between two answers;
//  - the time per document (from the first document leaving the watch folder
//    to the last, over the documents after the first);
//  - the longest wait less the time per document, against 100 ms: a window
//    that answers between every two documents keeps a caller waiting for one
//    document at most.
//
// usage: probe_driver [--docs 300] [--delay 50] [--interval 50]
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/Clock.h"
#include "bench/ProgramStart.h"
#include "tests/TestSupport.h"
#include "tests/app/ui/AppDriver.h"
#include "tests/soak/DriverSupport.h"

namespace kelvo::bench {
namespace {

using soak::FilesIn;
using ui::ProgramFolder;
using ui::RunningApp;

struct Options {
    size_t docs = 300;
    int delayMs = 50;
    DWORD intervalMs = 50;
};

Options ParseOptions(int argc, wchar_t** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == L"--docs" && hasValue)
            o.docs = std::wcstoul(argv[++i], nullptr, 10);
        else if (arg == L"--delay" && hasValue)
            o.delayMs = static_cast<int>(std::wcstol(argv[++i], nullptr, 10));
        else if (arg == L"--interval" && hasValue)
            o.intervalMs = std::wcstoul(argv[++i], nullptr, 10);
        else
            throw std::runtime_error("usage: probe_driver [--docs 300] [--delay 50] [--interval 50]");
    }
    if (o.docs < 2) throw std::runtime_error("--docs: at least 2");
    return o;
}

int Run(const Options& o) {
    ProgramFolder folder;
    const std::wstring watch = PrepareAutomaticStart(folder);
    test::WriteBytes(folder / L"Simulation.ini", "[Simulation]\r\nVerzoegerung=" + std::to_string(o.delayMs) + "\r\n");
    for (size_t i = 0; i < o.docs; ++i)
        test::WriteBytes(watch + L"\\12345-Scan-" + std::to_wstring(100000 + i) + L".pdf",
                         "Scan " + std::to_string(i) + "\n");

    RunningApp app(folder.exe(), folder.path());
    if (!app.waitShown(30000)) throw std::runtime_error("the program's window did not appear");
    const HWND window = app.mainWindow();

    // The batch's pace, watched beside the calls (a window that does not answer
    // would hide it from them): when the first document left the watch folder,
    // and when the last did.
    double firstFiled = 0, lastFiled = 0;
    std::atomic<bool> stop{false};
    std::thread watcher([&] {
        while (!stop) {
            const size_t left = FilesIn(watch);
            if (left < o.docs && firstFiled == 0) firstFiled = NowMs();
            if (left == 0) break;
            ::Sleep(5);
        }
        lastFiled = NowMs();
    });
    double longestWait = 0, longestBetween = 0, lastAnswer = 0;
    std::vector<double> waits;
    size_t calls = 0, unanswered = 0;
    const double deadline = NowMs() + (o.delayMs + 2000.0) * static_cast<double>(o.docs) + 60000.0;
    while (FilesIn(watch) != 0) {
        if (NowMs() > deadline) {
            stop = true;
            watcher.join();
            throw std::runtime_error("the batch did not end");
        }
        DWORD_PTR ignored = 0;
        const double asked = NowMs();
        const bool answered = ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 120000, &ignored) != 0;
        const double answer = NowMs();
        ++calls;
        if (!answered) ++unanswered;
        longestWait = std::max(longestWait, answer - asked);
        waits.push_back(answer - asked);
        if (lastAnswer != 0) longestBetween = std::max(longestBetween, answer - lastAnswer);
        lastAnswer = answer;
        ::Sleep(o.intervalMs);
    }
    watcher.join();
    app.close();

    std::sort(waits.begin(), waits.end());
    const auto percentile = [&waits](double p) {
        return waits.empty() ? 0.0 : waits[static_cast<size_t>(p * static_cast<double>(waits.size() - 1))];
    };
    const double batchMs = lastFiled - firstFiled;
    const double perDocument = batchMs / static_cast<double>(o.docs - 1);
    std::printf("probe: %zu documents, the archive sleeping %d ms in each handoff; WM_NULL every %lu ms\n", o.docs,
                o.delayMs, static_cast<unsigned long>(o.intervalMs));
    std::printf("  batch, first document filed to last:    %9.0f ms\n", batchMs);
    std::printf("  time per document:                      %9.1f ms\n", perDocument);
    std::printf("  longest wait for an answer:             %9.1f ms\n", longestWait);
    std::printf("  wait for an answer, median / 90 %% / 99 %%: %.1f / %.1f / %.1f ms\n", percentile(0.5),
                percentile(0.9), percentile(0.99));
    std::printf("  longest time between two answers:       %9.1f ms\n", longestBetween);
    std::printf("  longest wait less time per document:    %9.1f ms (%s 100 ms)\n", longestWait - perDocument,
                longestWait - perDocument <= 100.0 ? "within" : "beyond");
    std::printf("  calls: %zu, unanswered after 120 s: %zu\n", calls, unanswered);
    return 0;
}

}  // namespace
}  // namespace kelvo::bench

int wmain(int argc, wchar_t** argv) {
    return kelvo::soak::RunGuarded("probe_driver",
                                   [&] { return kelvo::bench::Run(kelvo::bench::ParseOptions(argc, argv)); });
}
