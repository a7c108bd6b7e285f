// multi_driver: several real KELVOimport.exe, each in a program folder of its
// own with its own stand-in archive, all watching one folder and all stand-ins
// filing into one simulated archive (their Simulation.ini names one Ablage), so
// that a document handed over twice is seen in the store.
//
// Two ways to feed them:
//  - bursts (--docs n): the instances run, and documents arrive in bursts of
//    50 to 300 while they work on the earlier ones: mostly valid documents,
//    some of unknown patients, some without a number, a few the archive refuses.
//    With --kill, half-way through, one instance is killed and started again.
//    The kill comes while the driver holds the shared archive's store lock
//    (the lock file every stand-in takes to store a document), so that every
//    instance that hands a document over waits inside the archive library with
//    nothing stored. The killed one's claim passes to another instance with
//    the record of its handoff under way: that document is never handed over
//    again, it goes to the failure folder with a report that asks for the
//    archive to be checked (the program cannot know how far the library got).
//  - all at once (--preloaded n): n documents lie in the watch folder before
//    every instance is started at the same moment, each starting its service.
//
// At the end, once every document is sorted, the instances are closed as the
// operator closes them, and the driver judges: the invariant checker of the
// fault tests (every document exactly once where it belongs; the store holds
// each accepted document once, under its patient), every document's expected
// outcome, no mark left behind. It prints the time from the first document to
// the last one sorted, and how many documents each instance imported.
//
// usage: multi_driver [--instances 3] [--docs 2000 | --preloaded 500] [--kill] [--seed 1]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <set>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/resource.h"
#include "import/DocumentClaim.h"
#include "platform/Paths.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"
#include "support/Settings.h"
#include "tests/TestSupport.h"
#include "tests/fault/Invariant.h"
#include "tests/import/CycleFixture.h"
#include "tests/soak/DriverSupport.h"
#include "tests/app/ui/AppDriver.h"

namespace kelvo::soak {
namespace {

using test::InvariantChecker;
using test::Outcome;
using ui::ProgramFolder;
using ui::RunningApp;
using ui::WaitFor;

// The register: patients 10001 .. 10300. Three of them the archive refuses.
constexpr int kFirstPatient = 10001;
constexpr int kPatients = 300;
const std::map<int, int> kRefused = {{10007, 31}, {10100, 32}, {10250, 33}};

struct Options {
    int instances = 3;
    size_t docs = 0;       // dropped in bursts while the instances run
    size_t preloaded = 0;  // in the watch folder before they start
    bool kill = false;
    uint64_t seed = 1;
    size_t minBurst = 50, maxBurst = 300;
    DWORD minPauseMs = 1000, maxPauseMs = 4000;
    size_t maxWaiting = 600;  // no new burst while more than this many wait
};

enum class Kind { Valid, Unknown, NoNumber, Refused };

struct Doc {
    std::wstring name;
    Kind kind;
};

class Multi {
public:
    explicit Multi(const Options& options) : options_(options), random_(options.seed) {}
    int run();

private:
    void prepare();
    void startAll();
    bool serviceRunning(RunningApp& app);
    Doc makeDoc();
    void drop();
    void confirmBoxes();
    void pause(DWORD ms);
    bool waitSorted();
    void killOneWhileTheArchiveWaits();
    void verify();

    Options options_;
    Random random_;
    test::TempDir base_;
    std::wstring watch_, storeHome_;
    std::vector<std::unique_ptr<ProgramFolder>> folders_;
    std::vector<std::unique_ptr<RunningApp>> apps_;
    std::unique_ptr<InvariantChecker> checker_;
    std::vector<Doc> docs_;
    size_t boxes_ = 0;
    unsigned serial_ = 0;
    Verdicts verdict_;
};

void Multi::prepare() {
    watch_ = base_ / L"Eingang";
    storeHome_ = base_ / L"Archivablage";
    test::MakeDir(watch_);
    test::MakeDir(storeHome_);
    std::vector<std::string> reg;
    for (int p = 0; p < kPatients; ++p)
        reg.push_back(std::to_string(kFirstPatient + p) + ";Muster" + std::to_string(p) + ";Erika;01.02.1960");
    std::vector<std::string> switches = {"Ablage=" + ToUtf8(storeHome_)};
    for (const auto& [patient, error] : kRefused)
        switches.push_back("Fehler_" + std::to_string(patient) + "=" + std::to_string(error));
    for (int i = 0; i < options_.instances; ++i) {
        ProgramFolder::Parts parts;
        parts.sound = false;  // no error.mp3: a practice without the sound
        auto folder = std::make_unique<ProgramFolder>(parts);
        test::WriteRegister(folder->path() + L"\\", reg);
        test::WriteSimulation(folder->path() + L"\\", switches);
        folder->setSetting(kKeyWatchFolder, watch_);
        folder->setSetting(kKeyAutoService, L"True");
        folder->setSetting(kKeyMoveToTray, L"False");
        folders_.push_back(std::move(folder));
    }
    checker_ = std::make_unique<InvariantChecker>(watch_, storeHome_);
}

bool Multi::serviceRunning(RunningApp& app) { return ui::WindowText(app.control(IDC_START_STOP)) == L"Dienst stoppen"; }

void Multi::startAll() {
    // Started one right after the other: each starts its service at start-up.
    for (const auto& folder : folders_) apps_.push_back(std::make_unique<RunningApp>(folder->exe(), folder->path()));
    for (size_t i = 0; i < apps_.size(); ++i) {
        const bool up = WaitFor([&] {
            confirmBoxes();
            return serviceRunning(*apps_[i]);
        });
        if (!up) throw std::runtime_error("instance " + std::to_string(i + 1) + " did not start its service");
    }
}

Doc Multi::makeDoc() {
    Doc doc;
    const std::wstring serial = std::to_wstring(++serial_);
    const size_t r = random_.between(0, 99);
    if (r < 85) {
        int patient = 0;
        do {
            patient = kFirstPatient + static_cast<int>(random_.between(0, kPatients - 1));
        } while (kRefused.count(patient));
        doc = {std::to_wstring(patient) + L"-Befund " + serial + L".pdf", Kind::Valid};
    } else if (r < 91) {
        doc = {std::to_wstring(90000 + serial_ % 10000) + L"-Brief " + serial + L".pdf", Kind::Unknown};
    } else if (r < 95) {
        doc = {L"Scan " + serial + L".pdf", Kind::NoNumber};
    } else {
        auto it = kRefused.begin();
        std::advance(it, static_cast<long>(random_.between(0, kRefused.size() - 1)));
        doc = {std::to_wstring(it->first) + L"-Labor " + serial + L".pdf", Kind::Refused};
    }
    return doc;
}

void Multi::drop() {
    const Doc doc = makeDoc();
    checker_->drop(
        doc.name, DocumentContent(random_, "%PDF-1.4 multi " + std::to_string(options_.seed) + "/" + ToUtf8(doc.name)));
    docs_.push_back(doc);
}

// Message boxes of any instance (the sound system's failure at an archive
// refusal, without error.mp3) are confirmed as an operator would.
void Multi::confirmBoxes() {
    for (const auto& app : apps_) {
        if (!app || app->waitExit(0)) continue;
        for (const HWND box : app->visibleWindows(L"#32770")) {
            ui::ConfirmMessageBox(box);
            WaitFor([box] { return !::IsWindow(box) || !::IsWindowVisible(box); });
            ++boxes_;
        }
    }
}

void Multi::pause(DWORD ms) {
    const ULONGLONG until = ::GetTickCount64() + ms;
    do {
        confirmBoxes();
        ::Sleep(50);
    } while (::GetTickCount64() < until);
}

bool Multi::waitSorted() {
    const DWORD timeout = 120000 + static_cast<DWORD>(docs_.size()) * 500;
    const bool drained = WaitFor(
        [&] {
            confirmBoxes();
            return FilesIn(watch_) == 0 && SortedFiles(watch_) >= docs_.size();
        },
        timeout);
    if (!drained)
        std::printf("  (still waiting after %lu s: %zu in the watch folder, %zu sorted of %zu)\n", timeout / 1000,
                    FilesIn(watch_), SortedFiles(watch_), docs_.size());
    return drained;
}

void Multi::killOneWhileTheArchiveWaits() {
    const std::wstring lockPath = storeHome_ + L"\\Archiv\\index.lock";
    ScopedFile lock;
    // The same lock file, taken the way the stand-ins take it.
    WaitFor([&] {
        lock.reset(::CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        return lock.valid();
    });
    if (!lock) throw std::runtime_error("cannot take the archive's store lock");
    // Long enough for every instance to finish what it did after its last
    // store and to come to its next handoff, where it waits.
    pause(2000);
    const size_t victim = apps_.size() - 1;
    const size_t sortedBefore = SortedFiles(watch_);
    ::TerminateProcess(apps_[victim]->process(), 9);
    apps_[victim]->waitExit();
    lock.reset();
    std::printf("instance %zu killed while the archive waited (%zu of %zu documents sorted); started again\n",
                victim + 1, sortedBefore, docs_.size());
    std::fflush(stdout);
    pause(1000);
    apps_[victim] = std::make_unique<RunningApp>(folders_[victim]->exe(), folders_[victim]->path());
    if (!WaitFor([&] {
            confirmBoxes();
            return serviceRunning(*apps_[victim]);
        }))
        throw std::runtime_error("the restarted instance did not start its service");
}

void Multi::verify() {
    const InvariantChecker::Report report = checker_->check();
    // A document whose handoff the kill cut short is failed, with its report in
    // the log of the instance that found it, and handed over never again.
    std::set<std::wstring> cutShort;
    for (const auto& folder : folders_) {
        for (const std::wstring& line : test::SplitCrLfLines(folder->log())) {
            const size_t at = line.find(L" wird nicht erneut an das Archiv übergeben");
            const size_t start = line.find(L": Datei ");
            if (at != std::wstring::npos && start != std::wstring::npos && start < at)
                cutShort.insert(ExtractFileName(line.substr(start + 8, at - start - 8)));
        }
    }
    verdict_(cutShort.size() <= (options_.kill ? 1u : 0u),
             "documents whose handoff was cut short: " + std::to_string(cutShort.size()));
    std::vector<ExpectedOutcome> expected;
    for (const Doc& doc : docs_) expected.push_back({doc.name, doc.kind == Kind::Valid && !cutShort.count(doc.name)});
    const OutcomeTally tally = TallyOutcomes(report, expected);
    size_t duplicates = 0;
    for (const std::string& violation : report.violations)
        if (violation.find("stored more than once") != std::string::npos) ++duplicates;
    verdict_(tally.ok(), "invariant: " + tally.describe() + " of " + std::to_string(docs_.size()) +
                             " documents, each exactly once where it belongs");
    verdict_(duplicates == 0, "duplicates in the archive store: " + std::to_string(duplicates));

    // Nothing left behind for the other instances: no claim, no record (only the
    // reasons of the failed documents, which stay with them).
    const std::wstring left = test::ClaimFiles(watch_);
    verdict_(left.empty(), "claims left in " + ToUtf8(kSharedFolderName) + ": [" + ToUtf8(left) + "]");
}

int Multi::run() {
    prepare();
    const bool preloaded = options_.preloaded > 0;
    std::printf("KELVOimport, %d instance%s on one watch folder: %zu documents %s%s, seed %llu\n", options_.instances,
                options_.instances == 1 ? "" : "s", preloaded ? options_.preloaded : options_.docs,
                preloaded ? "already there when all start at the same moment" : "in bursts",
                options_.kill ? ", one instance killed and started again half-way" : "",
                static_cast<unsigned long long>(options_.seed));
    std::fflush(stdout);

    ULONGLONG started = 0;
    if (preloaded) {
        for (size_t i = 0; i < options_.preloaded; ++i) drop();
        started = ::GetTickCount64();
        startAll();
    } else {
        startAll();
        started = ::GetTickCount64();
        bool killed = false;
        while (docs_.size() < options_.docs) {
            while (FilesIn(watch_) > options_.maxWaiting) pause(500);
            const size_t burst = std::min(random_.between(options_.minBurst, options_.maxBurst),
                                          options_.docs - docs_.size());
            for (size_t i = 0; i < burst; ++i) {
                drop();
                if (i % 50 == 49) confirmBoxes();
            }
            pause(static_cast<DWORD>(random_.between(options_.minPauseMs, options_.maxPauseMs)));
            if (options_.kill && !killed && docs_.size() >= options_.docs / 2) {
                killOneWhileTheArchiveWaits();
                killed = true;
            }
        }
    }
    const bool drained = waitSorted();
    const double seconds = static_cast<double>(::GetTickCount64() - started) / 1000.0;

    std::string shares;
    for (size_t i = 0; i < apps_.size(); ++i) {
        size_t n = 0;
        const std::wstring text = apps_[i]->activity();
        for (size_t at = text.find(L" wurde importiert."); at != std::wstring::npos;
             at = text.find(L" wurde importiert.", at + 1))
            ++n;
        shares += (shares.empty() ? "" : ", ") + std::to_string(n);
    }
    size_t closedCleanly = 0;
    for (const auto& app : apps_) {
        ::PostMessageW(app->mainWindow(0), WM_CLOSE, 0, 0);
        closedCleanly += app->waitExit() && app->exitCode() == 0;
    }

    std::printf(
        "\n%zu documents sorted by %d instances in %.1f s (%.1f per second); imported per instance "
        "(since its last start): %s; %zu message boxes confirmed\n\n",
        docs_.size(), options_.instances, seconds, static_cast<double>(docs_.size()) / seconds, shares.c_str(), boxes_);
    verdict_(drained, "every document left the watch folder");
    verdict_(closedCleanly == apps_.size(), "closed: " + std::to_string(closedCleanly) + " of " +
                                                std::to_string(apps_.size()) + " instances ended with exit code 0");
    verify();
    return verdict_.finish("multi");
}

int Run(int argc, wchar_t** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::wstring key = argv[i];
        const bool hasValue = i + 1 < argc;
        if (key == L"--instances" && hasValue)
            options.instances = std::wcstol(argv[++i], nullptr, 10);
        else if (key == L"--docs" && hasValue)
            options.docs = std::wcstoul(argv[++i], nullptr, 10);
        else if (key == L"--preloaded" && hasValue)
            options.preloaded = std::wcstoul(argv[++i], nullptr, 10);
        else if (key == L"--seed" && hasValue)
            options.seed = std::wcstoull(argv[++i], nullptr, 10);
        else if (key == L"--kill")
            options.kill = true;
        else {
            std::fprintf(stderr,
                         "usage: multi_driver [--instances 3] [--docs 2000 | --preloaded 500] [--kill] [--seed 1]\n");
            return 2;
        }
    }
    if (options.instances < 1 || (options.docs == 0) == (options.preloaded == 0) ||
        (options.kill && (options.preloaded > 0 || options.instances < 2))) {
        std::fprintf(stderr, "one of --docs and --preloaded; --kill with --docs and at least 2 instances\n");
        return 2;
    }
    return RunGuarded("multi", [&] { return Multi(options).run(); });
}

}  // namespace
}  // namespace kelvo::soak

int wmain(int argc, wchar_t** argv) { return kelvo::soak::Run(argc, argv); }
