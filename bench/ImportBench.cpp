// import_bench: what one pass of the import cycle costs per document, where
// that cost goes, how many file-system calls it takes, and whether it grows
// with the number of documents.
//
// For each N, in fresh folders:
//   baseline  the same N files copied and deleted with plain CopyFileW/DeleteFileW,
//             the least file work a pass must do;
//   cycle     one pass of the real import cycle (ImportService + ArchiveExchange +
//             the stand-in DLL) over N documents in the watch folder.
// The time spent inside the archive's two functions during that pass is measured
// too: this program's import table entries for GetPatient and WriteExtDokPatient
// are pointed at wrappers that time the call and pass it on. The rest of the pass
// is the cycle's own work. Then the smallest batch runs once more into the
// folders of the largest, to show what the documents filed before cost.
// Afterwards the invariant checker of the fault tests confirms that every
// document was imported exactly once ("holds").
//
// The tables, per pass, all per document:
//   - baseline, cycle, archive (the two calls), own (cycle - archive), their
//     ratios, and the first and last tenth of the pass;
//   - own work per step (PassProfile.h): the time in the system calls of each
//     step of the pass: listing (the watch folder's), claim (the document's
//     claim file made or opened, its records written, released), stamp (the
//     document's attributes), doc open (is it still being written?), lock (the
//     exchange lock), lookup (from GetPatient's answer on: the result document
//     read and parsed; of it "object", the XML document class, and "file", the
//     result document's file calls), handoff (the handoff document written),
//     move (with its own attribute reads), records (the journal and its lock),
//     tidying (the shared folder's, before and after the documents), log; then
//     profiler (the wrappers' own bookkeeping), other (what no step took: text,
//     lists, the activity lines, the claim's key; CPU) and own;
//   - file-system calls per document by kind: open (CreateFileW of an existing
//     file), create (CreateFileW that made a file, CreateDirectoryW), read,
//     write (WriteFile, SetEndOfFile), flush, rename (MoveFileExW), delete
//     (DeleteFileW, a delete by handle, RemoveDirectoryW), attrs (attribute
//     reads by path or handle, sizes), listing (FindFirst/FindNext/FindClose),
//     close (of files), misc (attributes set, file pointer, copies), their
//     total, and lock (waits and releases of the named mutexes, not the file
//     system's, so not in the total). The counts do not depend on the machine's
//     load: they are what a server share multiplies. For the largest N the same
//     calls by step and kind.
// With --flush-records, each N runs once more in fresh folders with a
// FlushFileBuffers after every write into a claim file (the benchmark adds it;
// the program does not flush its claims), against the baseline of the plain
// pass: the last table shows own work without and with, the difference, and
// the time inside the added flushes.
// Last, one line "ratio <pass>|<own ms/doc>|<baseline ms/doc>|<own/baseline>|
// <file-system calls/doc>" per plain pass for bench/run-bench.sh; nothing here
// is a test.
//
// With --history 0,10000,100000 it measures instead the pass's own work per
// document with that many documents already filed (empty files, made by a Unix
// shell: see NativeFiles.h), once as specified, directly in "erfolgreich
// importiert", once filed by month ("Monatsordner=1"), and prints the own work
// at the largest history against none.
//
// usage: import_bench [--sizes 100,1000,5000] [--kb 100] [--dir <folder>] [--flush-records]
//        import_bench --history 0,10000,100000 [--history-docs 200] [--history-passes 3] [--kb 100]
//                     [--dir <folder>]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "import/ArchiveExchange.h"
#include "import/DocumentClaim.h"
#include "import/FailedDocuments.h"
#include "import/ImportService.h"
#include "import/MonthFolder.h"
#include "import/SortingFolders.h"
#include "bench/Clock.h"
#include "bench/NativeFiles.h"
#include "bench/PassProfile.h"
#include "platform/ArchiveLibrary.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"
#include "support/Log.h"
#include "tests/TestSupport.h"
#include "tests/fault/Invariant.h"

namespace kelvo::bench {
namespace {

using test::InvariantChecker;
using test::MakeDir;
using test::RemoveTree;
using test::WriteBytes;

// --- time inside the archive library ------------------------------------------------

using GetPatientFn = int32_t(__cdecl*)(const char*, wchar_t*);
using WriteExtDokPatientFn = int32_t(__cdecl*)(const char*);
GetPatientFn realGetPatient = nullptr;
WriteExtDokPatientFn realWriteExtDokPatient = nullptr;
std::vector<double> getPatientMs, writeExtDokMs;  // one per call

int32_t __cdecl TimedGetPatient(const char* patid, wchar_t* filenamex) {
    EnterArchive();
    const double start = NowMs();
    const int32_t result = realGetPatient(patid, filenamex);
    getPatientMs.push_back(NowMs() - start);
    LeaveArchive(result == 0);
    return result;
}

int32_t __cdecl TimedWriteExtDokPatient(const char* name) {
    EnterArchive();
    const double start = NowMs();
    const int32_t result = realWriteExtDokPatient(name);
    writeExtDokMs.push_back(NowMs() - start);
    LeaveArchive(false);
    return result;
}

// Points this program's import table entries for the two functions at the wrappers.
bool TimeArchiveCalls() {
    return HookImports({Hook("GetPatient", &TimedGetPatient, realGetPatient),
                        Hook("WriteExtDokPatient", &TimedWriteExtDokPatient, realWriteExtDokPatient)})
        .empty();
}

double Sum(const std::vector<double>& v, size_t from, size_t to) {
    double s = 0;
    for (size_t i = from; i < to && i < v.size(); ++i) s += v[i];
    return s;
}

// --- the operator and the timer ----------------------------------------------------

// Silent, but it notes the moment each document was reported imported.
class Stopwatch : public OperatorFeedback {
public:
    std::vector<double> imported;
    size_t messages = 0;
    void appendActivity(const std::wstring& line) override {
        static const std::wstring kDone = L" wurde importiert.";
        if (line.size() > kDone.size() && line.compare(line.size() - kDone.size(), kDone.size(), kDone) == 0)
            imported.push_back(NowMs());
    }
    void ask(const std::wstring& text) override {
        ++messages;
        std::fprintf(stderr, "message: %s\n", ToUtf8(text).c_str());
    }
    void alert(AlertWindow, AlertSound) override {}
    void noteFailure() override {}
};

class NoTimer : public ServiceControls {
public:
    bool on = false;
    void setTimerEnabled(bool enabled) override { on = enabled; }
    bool timerEnabled() const override { return on; }
    void showServiceState(bool) override {}
};

// --- documents and folders ------------------------------------------------------------

constexpr int kPatients = 50;

std::wstring PatientNumber(size_t i) { return std::to_wstring(10001 + i % kPatients); }

// A program folder for the stand-in: register and Temp; it adds its Archiv.
// Cycle points the stand-in at it.
void PrepareHome(const std::wstring& home) {
    RemoveTree(home);
    MakeDir(home);
    MakeDir(home + L"\\Temp");
    std::string reg = "# Nummer;Nachname;Vorname;Geburtsdatum\r\n";
    for (int p = 0; p < kPatients; ++p)
        reg += ToUtf8(PatientNumber(p)) + ";Muster" + std::to_string(p) + ";Erika;01.02.1960\r\n";
    WriteBytes(home + L"\\Patienten.txt", reg);
}

struct Doc {
    std::wstring name;
    std::string content;
};

// N documents of `size` bytes, spread over the patients, each with content of its own.
std::vector<Doc> MakeDocs(size_t n, size_t size, uint64_t seed, const std::wstring& label) {
    std::vector<Doc> docs(n);
    uint64_t x = 0x9E3779B97F4A7C15ull ^ (seed * 0x100000001B3ull);
    for (size_t i = 0; i < n; ++i) {
        docs[i].name = PatientNumber(i) + L"-" + label + L" " + std::to_wstring(i) + L".pdf";
        std::string& c = docs[i].content;
        c = "%PDF-1.4 benchmark " + std::to_string(seed) + "/" + std::to_string(i) + "\n";
        c.resize(std::max<size_t>(size, c.size()));
        for (size_t k = 64; k + 8 <= c.size(); k += 8) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            std::memcpy(&c[k], &x, 8);
        }
    }
    return docs;
}

// --- measurements -----------------------------------------------------------------------

struct Row {
    size_t n = 0;
    std::string label;
    double baseline = 0;            // ms per document
    double cycle = 0, archive = 0;  // ms per document: whole pass, inside the two calls
    double getPatient = 0, writeExtDok = 0;
    double firstTenth = 0, lastTenth = 0;  // cycle ms per document
    double archiveFirst = 0, archiveLast = 0;
    PassProfile profile;  // per document
    bool holds = false;
    std::string note;
    double own() const { return cycle - archive; }
};

// Copies and deletes every document; `filed` files already lie in the target folder.
double Baseline(const std::wstring& base, const std::vector<Doc>& docs, size_t filed) {
    const std::wstring from = base + L"\\Quelle", to = base + L"\\Ziel";
    RemoveTree(from);
    RemoveTree(to);
    MakeDir(from);
    MakeDir(to);
    for (size_t i = 0; i < filed; ++i)
        WriteBytes(to + L"\\" + PatientNumber(i) + L"-frueher " + std::to_wstring(i) + L".pdf", "x");
    for (const Doc& d : docs) WriteBytes(from + L"\\" + d.name, d.content);
    const double start = NowMs();
    for (const Doc& d : docs) {
        const std::wstring source = from + L"\\" + d.name;
        if (!::CopyFileW(source.c_str(), (to + L"\\" + d.name).c_str(), FALSE) || !::DeleteFileW(source.c_str()))
            std::fprintf(stderr, "baseline: file operation failed (%lu)\n", ::GetLastError());
    }
    const double ms = NowMs() - start;
    RemoveTree(from);
    RemoveTree(to);
    return ms / static_cast<double>(docs.size());
}

// The journal beside the program, as the program keeps it.
std::wstring JournalOf(const std::wstring& home) { return home + L"\\KELVOimport.pending"; }

// One pass of the real cycle over the documents, dropped into `watch`.
// The month the history passes file in, by month: mid-December 2026.
SYSTEMTIME FilingDay() {
    SYSTEMTIME day{};
    day.wYear = 2026;
    day.wMonth = 12;
    day.wDay = 15;
    day.wHour = 10;
    return day;
}

void Cycle(const std::wstring& home, const std::wstring& watch, const std::vector<Doc>& docs, Row& row,
           InvariantChecker& checker, bool byMonth = false) {
    ::SetEnvironmentVariableW(L"KELVO_SIM_HOME", home.c_str());
    Stopwatch feedback;
    NoTimer controls;
    ArchiveExchange exchange(home + L"\\", ResultFolderOf(home + L"\\"));
    exchange.prepareParser();  // as the program does at start-up
    HandoffJournal journal(JournalOf(home));
    ImportService service(feedback, controls, exchange, journal);
    service.setWatchFolder(watch);
    if (byMonth) service.fileByMonth(true, FilingDay);
    service.prepareSortingFolders();
    for (const Doc& d : docs) checker.drop(d.name, d.content);
    service.startOrStop();

    getPatientMs.clear();
    writeExtDokMs.clear();
    StartSteps(PassFolders{watch, home + L"\\", JournalOf(home)});
    const double start = NowMs();
    service.runPass();
    const double end = NowMs();
    row.profile = StopSteps();
    const double n = static_cast<double>(docs.size());
    row.cycle = (end - start) / n;
    row.profile /= n;
    row.getPatient = Sum(getPatientMs, 0, getPatientMs.size()) / n;
    row.writeExtDok = Sum(writeExtDokMs, 0, writeExtDokMs.size()) / n;
    row.archive = row.getPatient + row.writeExtDok;

    // Cost per document at the start and at the end of the pass.
    const auto& t = feedback.imported;
    const size_t tenth = std::max<size_t>(1, t.size() / 10);
    if (t.size() > 2 * tenth) {
        row.firstTenth = (t[tenth] - t[0]) / static_cast<double>(tenth);
        row.lastTenth = (t.back() - t[t.size() - 1 - tenth]) / static_cast<double>(tenth);
        const size_t calls = std::min(getPatientMs.size(), writeExtDokMs.size());
        const size_t ct = std::max<size_t>(1, calls / 10);
        row.archiveFirst = (Sum(getPatientMs, 0, ct) + Sum(writeExtDokMs, 0, ct)) / static_cast<double>(ct);
        row.archiveLast = (Sum(getPatientMs, calls - ct, calls) + Sum(writeExtDokMs, calls - ct, calls)) /
                          static_cast<double>(ct);
    }
    if (t.size() != docs.size()) row.note += " only " + std::to_string(t.size()) + " reported imported;";
    if (feedback.messages) row.note += " " + std::to_string(feedback.messages) + " message boxes;";
}

bool AllImported(const InvariantChecker& checker, std::string& why) {
    const InvariantChecker::Report report = checker.check();
    size_t imported = 0;
    for (const auto& entry : report.outcomes) imported += entry.second == test::Outcome::Imported;
    if (report.violations.empty() && imported == report.outcomes.size()) return true;
    why = report.violations.empty() ? "not every document imported" : report.violations.front();
    return false;
}

void PrintHeader() {
    std::printf("%-22s %9s %9s %9s %9s %9s %8s %8s %8s %9s %9s  %s\n", "", "baseline", "cycle", "docs/s", "archive",
                "own", "cyc/base", "own/base", "archive", "first10%", "last10%", "invariant");
    std::printf("%-22s %9s %9s %9s %9s %9s %8s %8s %8s %9s %9s\n", "", "ms/doc", "ms/doc", "", "ms/doc", "ms/doc", "",
                "", "share", "ms/doc", "ms/doc");
}

void PrintRow(const Row& r) {
    const double own = r.own();
    std::printf("%-22s %9.3f %9.3f %9.0f %9.3f %9.3f %8.1f %8.1f %7.0f%% %9.3f %9.3f  %s%s\n", r.label.c_str(),
                r.baseline, r.cycle, 1000.0 / r.cycle, r.archive, own, r.cycle / r.baseline, own / r.baseline,
                100.0 * r.archive / r.cycle, r.firstTenth, r.lastTenth, r.holds ? "holds" : "BROKEN", r.note.c_str());
    std::fflush(stdout);
}

// A program folder and a watch folder of their own for one pass, made afresh.
struct Folders {
    std::wstring home, watch;
    Folders(const std::wstring& base, const std::wstring& name)
        : home(base + L"\\Programm-" + name), watch(base + L"\\Scans-" + name) {
        PrepareHome(home);
        RemoveTree(watch);
        MakeDir(watch);
    }
    void remove() const {
        RemoveTree(home);
        RemoveTree(watch);
    }
};

void Judge(Row& row, const InvariantChecker& checker) {
    std::string why;
    row.holds = AllImported(checker, why);
    if (!row.holds) row.note += " " + why;
}

// The pass of N documents once more, with every claim record flushed to disk,
// in folders of its own; measured against the plain pass's baseline.
Row FlushedPass(const std::wstring& base, const Row& plain, size_t kb) {
    Row row;
    row.n = plain.n;
    row.label = plain.label + " flushed";
    row.baseline = plain.baseline;
    const std::vector<Doc> docs = MakeDocs(row.n, kb * 1024, 2000000 + row.n, L"Befund");
    const Folders folders(base, std::to_wstring(row.n) + L"-flush");
    InvariantChecker checker(folders.watch, folders.home);
    SetRecordFlush(true);
    Cycle(folders.home, folders.watch, docs, row, checker);
    SetRecordFlush(false);
    Judge(row, checker);
    folders.remove();
    return row;
}

// Where the own work of each pass went, per document: the steps' system calls
// (the lookup as a whole), the wrappers' bookkeeping, and the rest (CPU).
void PrintSteps(const std::vector<Row>& rows) {
    std::printf(
        "\nown work per step, ms/doc (lookup: from GetPatient's answer on; of it, creating the XML "
        "document object and the result document's file calls)\n%-22s",
        "");
    for (int s = 0; s < kStepCount; ++s) std::printf(" %9s", kStepNames[s]);
    std::printf(" %9s %9s %9s |", "profiler", "other", "own");
    for (int s = kStepCount; s < kStepAndPartCount; ++s) std::printf(" %9s", kStepNames[s]);
    std::printf("\n");
    for (const Row& r : rows) {
        double rest = r.own() - r.profile.profilerMs;
        std::printf("%-22s", r.label.c_str());
        for (int s = 0; s < kStepCount; ++s) {
            std::printf(" %9.3f", r.profile.ms[s]);
            rest -= r.profile.ms[s];
        }
        std::printf(" %9.3f %9.3f %9.3f |", r.profile.profilerMs, rest, r.own());
        for (int s = kStepCount; s < kStepAndPartCount; ++s) std::printf(" %9.3f", r.profile.ms[s]);
        std::printf("\n");
    }
}

// How much of the own work the exchange with the archive needs whatever the
// program records: the document opened (is it complete?), the result document
// read, the handoff document written, the move. The rest is what several
// workstations and crashes cost (claim, lock) and the program's own CPU.
void PrintExchangeFloor(const std::vector<Row>& rows) {
    std::printf(
        "\nown work the exchange itself needs (doc open + lookup + handoff + move), ms/doc, against the "
        "baseline; and the rest of the own work\n");
    for (const Row& r : rows) {
        const double floor = r.profile.ms[kDocumentOpen] + r.profile.ms[kLookup] + r.profile.ms[kHandoffWrite] +
                             r.profile.ms[kMove];
        std::printf("%-22s exchange %6.3f = %4.2f x baseline %6.3f; rest %6.3f (claim %6.3f, lock %6.3f)\n",
                    r.label.c_str(), floor, floor / r.baseline, r.baseline, r.own() - floor, r.profile.ms[kClaim],
                    r.profile.ms[kLock]);
    }
}

// The file-system calls of each pass per document, by kind.
void PrintCalls(const std::vector<Row>& rows) {
    std::printf(
        "\nfile-system calls per document (all calls of the pass / N; total without lock, which is no "
        "file-system call)\n%-22s",
        "");
    for (int k = 0; k < kKindCount; ++k)
        if (k != kLockCall) std::printf(" %7s", kKindNames[k]);
    std::printf(" %7s | %7s\n", "total", kKindNames[kLockCall]);
    for (const Row& r : rows) {
        std::printf("%-22s", r.label.c_str());
        for (int k = 0; k < kKindCount; ++k)
            if (k != kLockCall) std::printf(" %7.2f", r.profile.callsOfKind(k));
        std::printf(" %7.2f | %7.2f\n", r.profile.fileSystemCalls(), r.profile.callsOfKind(kLockCall));
    }
    for (const Row& r : rows)
        if (r.profile.unplacedCalls() > 0)
            std::printf("%s: %.2f calls per document on paths no step knows, the first: %s\n", r.label.c_str(),
                        r.profile.unplacedCalls(), ToUtf8(r.profile.firstUnplaced).c_str());
}

// The same calls of one pass by step and kind, per document, and the time
// inside them (blank: none).
void PrintCallsByStep(const Row& r) {
    using Table = double[kStepCount + 1][kKindCount];
    const auto print = [&r](const char* what, const char* format, const Table& table) {
        std::printf("\n%s, %s\n%-22s", what, r.label.c_str(), "");
        for (int k = 0; k < kKindCount; ++k) std::printf(" %7s", kKindNames[k]);
        std::printf(" %7s\n", "total");
        for (int s = 0; s <= kStepCount; ++s) {
            if (s == kStepCount && r.profile.unplacedCalls() == 0) break;
            std::printf("%-22s", s < kStepCount ? kStepNames[s] : "(no step)");
            double total = 0;
            for (int k = 0; k < kKindCount; ++k) {
                if (table[s][k] != 0)
                    std::printf(format, table[s][k]);
                else
                    std::printf(" %7s", "");
                if (k != kLockCall) total += table[s][k];
            }
            std::printf(format, total);
            std::printf("\n");
        }
    };
    print("file-system calls per document by step and kind (total without lock)", " %7.2f", r.profile.calls);
    print("ms per document inside those calls", " %7.3f", r.profile.callMs);
}

// What flushing every claim record to disk would add: each plain pass against
// its flushed twin.
void PrintFlushCost(const std::vector<Row>& plain, const std::vector<Row>& flushed) {
    std::printf(
        "\nclaim records flushed to disk after every write (--flush-records), ms/doc; \"in flushes\": the "
        "time inside the added FlushFileBuffers\n%-22s %9s %9s %9s %9s %9s %9s %10s  %s\n",
        "", "own", "flushed", "extra", "claim", "flushed", "flushes", "in flushes", "invariant");
    for (size_t i = 0; i < flushed.size() && i < plain.size(); ++i) {
        const Row& p = plain[i];
        const Row& f = flushed[i];
        std::printf("%-22s %9.3f %9.3f %9.3f %9.3f %9.3f %9.2f %10.3f  %s\n", p.label.c_str(), p.own(), f.own(),
                    f.own() - p.own(), p.profile.ms[kClaim], f.profile.ms[kClaim], f.profile.addedFlushes,
                    f.profile.addedFlushMs, p.holds && f.holds ? "holds" : "BROKEN");
    }
}

// One line per plain pass for bench/run-bench.sh: label, own work and baseline in
// ms/doc, their ratio, file-system calls per document.
void PrintRatios(const std::vector<Row>& rows) {
    std::printf("\n");
    for (const Row& r : rows)
        std::printf("ratio %s|%.3f|%.3f|%.2f|%.2f\n", r.label.c_str(), r.own(), r.baseline, r.own() / r.baseline,
                    r.profile.fileSystemCalls());
}

// --- a success folder that has collected years of documents ---------------------------

// A busy practice files about 300 documents a working day: 6,250 a month.
constexpr size_t kDocumentsPerMonth = 6250;

// Filed by month, history document i lies in a month before the filing day's,
// the newest first: "2026-11" holds 0 to 6,249, "2026-10" the next 6,250, ...
std::wstring HistoryMonth(size_t i) {
    int year = FilingDay().wYear;
    int month = FilingDay().wMonth - 1 - static_cast<int>(i / kDocumentsPerMonth);
    while (month < 1) {
        month += 12;
        --year;
    }
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    return MonthFolderName(t);
}

// History documents [from, to) as empty files: directly in the success folder,
// or in the month folders of HistoryMonth. The first one's path in `first`.
bool FillHistory(const std::wstring& scratch, const std::wstring& success, bool byMonth, size_t from, size_t to,
                 std::wstring& first) {
    for (size_t i = from; i < to;) {
        const size_t end = byMonth ? std::min(to, (i / kDocumentsPerMonth + 1) * kDocumentsPerMonth) : to;
        const std::wstring folder = byMonth ? success + L"\\" + HistoryMonth(i) : success;
        MakeDir(folder);
        if (!MakeEmptyDocuments(scratch, folder, i, end)) return false;
        if (first.empty()) first = folder + L"\\" + PatientNumber(i) + L"-frueher " + std::to_wstring(i) + L".pdf";
        i = end;
    }
    return true;
}

// The documents of pass `serial`, filed by month this month, moved natively
// into last month's folder.
bool MoveFiledToLastMonth(const std::wstring& scratch, const std::wstring& success, unsigned serial) {
    const std::wstring lastMonth = success + L"\\" + HistoryMonth(0);
    MakeDir(lastMonth);
    const std::string from = UnixPathOf(success + L"\\" + MonthFolderName(FilingDay()));
    return RunShell(scratch, "cd '" + from + "' && mv -- *'-Befund " + std::to_string(serial) + "m '*.pdf '" +
                                 UnixPathOf(lastMonth) + "/'");
}

struct HistoryRow {
    Row row;           // the fastest of the row's passes
    size_t filed = 0;  // documents filed before
    bool byMonth = false;
    bool monthFull = false;  // this month's folder holds a busy month's documents too
};

void PrintHistoryRow(const HistoryRow& h, double ownAtZero) {
    const Row& r = h.row;
    std::printf("%-44s %9.3f %9.3f %9.3f %9.3f %7.2f %7.2f %8.2f  %s%s\n", r.label.c_str(), r.own(),
                r.profile.ms[kMove], r.archive, r.cycle, r.profile.fileSystemCalls(), r.profile.callsOfKind(kCreate),
                ownAtZero > 0 ? r.own() / ownAtZero : 1.0, r.holds ? "holds" : "BROKEN", r.note.c_str());
    std::fflush(stdout);
}

// The pass's own work per document with `filed` documents already in
// "erfolgreich importiert": filed into it as specified, and by month
// ("Monatsordner=1"), where the history lies in the months before (6,250 a
// month) and, last, also a busy month's 6,250 in this month's folder. The
// history is made once per layout and grows from row to row; each row runs
// `passes` passes of `docs` documents and keeps the fastest (the machine's
// load moves single passes a great deal).
bool RunHistory(const std::wstring& base, const std::vector<size_t>& filedSizes, size_t docs, int passes, size_t kb) {
    std::printf(
        "\nown work per document with documents already filed (empty files made by `touch` through Wine's "
        "start of Unix programs), passes of %zu documents of %zu KB, the fastest of %d\n",
        docs, kb, passes);
    std::printf("%-44s %9s %9s %9s %9s %7s %7s %8s  %s\n", "", "own", "move", "archive", "cycle", "calls", "create",
                "own/own0", "invariant");
    bool holds = true;
    std::vector<HistoryRow> shown;
    for (const bool byMonth : {false, true}) {
        const Folders folders(base, byMonth ? L"monatlich" : L"flach");
        const std::wstring success = SuccessFolder(folders.watch);
        MakeDir(success);
        InvariantChecker checker(folders.watch, folders.home);
        std::wstring firstHistory;
        size_t made = 0;
        double ownAtZero = 0;
        unsigned serial = 0;
        const auto measure = [&](const std::string& label, size_t filed, bool monthFull) {
            HistoryRow h;
            h.filed = filed;
            h.byMonth = byMonth;
            h.monthFull = monthFull;
            bool rowHolds = true;
            for (int pass = 0; pass < passes; ++pass) {
                Row row;
                row.n = docs;
                row.label = label;
                ++serial;
                const std::vector<Doc> batch = MakeDocs(docs, kb * 1024, 3000000 + 1000 * serial + (byMonth ? 500 : 0),
                                                        L"Befund " + std::to_wstring(serial) + (byMonth ? L"m" : L"f"));
                Cycle(folders.home, folders.watch, batch, row, checker, byMonth);
                Judge(row, checker);
                // What the pass filed goes on to last month, as if filed then:
                // every pass starts with this month's folder as the row says.
                if (byMonth && !MoveFiledToLastMonth(base, success, serial)) row.note += " (not moved on)";
                rowHolds = rowHolds && row.holds;
                if (pass == 0 || row.own() < h.row.own()) h.row = row;
            }
            h.row.holds = rowHolds;
            holds = holds && rowHolds;
            if (filed == 0 && ownAtZero == 0) ownAtZero = h.row.own();
            PrintHistoryRow(h, ownAtZero);
            shown.push_back(h);
        };
        for (const size_t filed : filedSizes) {
            if (!FillHistory(base, success, byMonth, made, filed, firstHistory)) {
                std::fprintf(stderr, "cannot make the history of %zu documents\n", filed);
                return false;
            }
            made = std::max(made, filed);
            // Every history file is empty: one content, allowed in the success folder.
            if (!firstHistory.empty()) checker.allowForeign(firstHistory);
            measure(std::string(byMonth ? "by month, " : "in the folder itself, ") + std::to_string(filed) + " filed",
                    filed, false);
        }
        if (byMonth && made > 0) {
            // The end of a busy month: this month's folder holds a month's documents too.
            const std::wstring thisMonth = success + L"\\" + MonthFolderName(FilingDay());
            MakeDir(thisMonth);
            if (!MakeEmptyDocuments(base, thisMonth, made, made + kDocumentsPerMonth)) return false;
            measure(
                "by month, " + std::to_string(made) + " filed + " + std::to_string(kDocumentsPerMonth) + " this month",
                made, true);
        }
        if (!RemoveTreeNatively(base, folders.home) || !RemoveTreeNatively(base, folders.watch))
            std::fprintf(stderr, "could not remove the history's folders\n");
    }

    // Own work at the largest history against none, per layout.
    const auto ratio = [&shown](bool byMonth, bool monthFull) {
        double zero = 0, large = 0;
        for (const HistoryRow& h : shown) {
            if (h.byMonth != byMonth) continue;
            if (h.filed == 0 && zero == 0) zero = h.row.own();
            if (h.monthFull == monthFull) large = h.row.own();
        }
        return zero > 0 ? large / zero : 0.0;
    };
    std::vector<Row> steps;
    for (const HistoryRow& h : shown) steps.push_back(h.row);
    PrintSteps(steps);
    std::printf(
        "\nown work per document, %zu filed against none: in \"erfolgreich importiert\" itself %.2fx; "
        "by month %.2fx (goal: at most 1.20); by month, with a busy month's documents in this month's "
        "folder too, %.2fx\n",
        filedSizes.back(), ratio(false, false), ratio(true, false), ratio(true, true));
    return holds;
}

// --- a failure folder that has collected years of failed documents ------------------

// Failed documents [from, to) with their reasons: in the reasons' folder, or,
// `besideClaims`, where versions before kept them (the program still reads and
// tidies them there).
bool FillFailedHistory(const std::wstring& watch, bool besideClaims, size_t from, size_t to) {
    MakeFailedDocuments(watch, from, to);
    for (size_t i = from; besideClaims && i < to; ++i) {
        const std::wstring reason = DocumentKey(FailedDocumentName(i)) + kReasonSuffix;
        if (!::MoveFileW(JoinPath(ReasonsFolder(watch), reason).c_str(), JoinPath(SharedFolder(watch), reason).c_str()))
            return false;
    }
    return true;
}

// The pass's own work per document with `failed` documents and their reasons
// already in the failure folder: the reasons as this version keeps them, in a
// folder of their own, and as versions before kept them, beside the claims that
// every document makes. Each row runs `passes` passes of `docs` documents and
// keeps the fastest.
bool RunFailedHistory(const std::wstring& base, const std::vector<size_t>& failedSizes, size_t docs, int passes,
                      size_t kb) {
    std::printf(
        "\nown work per document with failed documents and their reasons kept, passes of %zu documents of "
        "%zu KB, the fastest of %d\n",
        docs, kb, passes);
    std::printf("%-44s %9s %9s %9s %7s %8s  %s\n", "", "own", "claim", "tidying", "calls", "own/own0", "invariant");
    bool holds = true;
    std::string summary;
    std::vector<Row> steps;
    unsigned serial = 0;
    for (const bool besideClaims : {false, true}) {
        const Folders folders(base, besideClaims ? L"daneben" : L"gruende");
        InvariantChecker checker(folders.watch, folders.home);
        size_t made = 0;
        double ownAtZero = 0, ownAtLargest = 0;
        for (const size_t failed : failedSizes) {
            if (!FillFailedHistory(folders.watch, besideClaims, made, failed)) {
                std::fprintf(stderr, "cannot make the failure folder's history of %zu documents\n", failed);
                return false;
            }
            made = std::max(made, failed);
            checker.acceptPresent();
            Row best;
            bool rowHolds = true;
            for (int pass = 0; pass < passes; ++pass) {
                Row row;
                row.n = docs;
                row.label = (besideClaims ? "beside, " : "own folder, ") + std::to_string(failed);
                ++serial;
                const std::vector<Doc> batch = MakeDocs(docs, kb * 1024, 5000000 + 1000 * serial,
                                                        L"Befund " + std::to_wstring(serial) + L"g");
                Cycle(folders.home, folders.watch, batch, row, checker);
                Judge(row, checker);
                rowHolds = rowHolds && row.holds;
                if (pass == 0 || row.own() < best.own()) best = row;
            }
            holds = holds && rowHolds;
            steps.push_back(best);
            if (failed == 0) ownAtZero = best.own();
            ownAtLargest = best.own();
            const std::string label = std::string(besideClaims ? "reasons beside the claims, "
                                                               : "reasons in their folder, ") +
                                      std::to_string(failed) + " failed";
            std::printf("%-44s %9.3f %9.3f %9.3f %7.2f %8.2f  %s%s\n", label.c_str(), best.own(),
                        best.profile.ms[kClaim], best.profile.ms[kTidying], best.profile.fileSystemCalls(),
                        ownAtZero > 0 ? best.own() / ownAtZero : 1.0, rowHolds ? "holds" : "BROKEN", best.note.c_str());
            std::fflush(stdout);
        }
        char text[160];
        std::snprintf(text, sizeof text, "%s %.2fx", besideClaims ? "; beside the claims" : "in their folder",
                      ownAtZero > 0 ? ownAtLargest / ownAtZero : 0.0);
        summary += text;
        if (!RemoveTreeNatively(base, folders.home) || !RemoveTreeNatively(base, folders.watch))
            std::fprintf(stderr, "could not remove the failure history's folders\n");
    }
    PrintSteps(steps);
    std::printf("\nown work per document, %zu failed against none: reasons %s\n", failedSizes.back(), summary.c_str());
    return holds;
}

std::vector<size_t> ParseSizes(const char* text) {
    std::vector<size_t> sizes;
    for (const char* p = text; *p;) {
        sizes.push_back(std::strtoul(p, nullptr, 10));
        const char* comma = std::strchr(p, ',');
        if (!comma) break;
        p = comma + 1;
    }
    return sizes;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: import_bench [--sizes 100,1000,5000] [--kb 100] [--dir <folder>] [--flush-records]\n"
                 "       import_bench --history 0,10000,100000 [--history-docs 200] [--history-passes 3] [--kb 100] "
                 "[--dir <folder>]\n"
                 "       import_bench --failed-history 0,1000,5000 [--history-docs 200] [--history-passes 3] "
                 "[--kb 100] [--dir <folder>]\n");
    return 2;
}

int Run(int argc, char** argv) {
    std::vector<size_t> sizes = {100, 1000, 5000};
    size_t kb = 100;
    std::wstring dir;
    bool flushRecords = false;
    std::vector<size_t> history;        // documents filed before, per row
    std::vector<size_t> failedHistory;  // documents failed before, per row
    size_t historyDocs = 200;
    int historyPasses = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        if (key == "--flush-records") {
            flushRecords = true;
            continue;
        }
        if (i + 1 >= argc) return Usage();
        const char* value = argv[++i];
        if (key == "--sizes")
            sizes = ParseSizes(value);
        else if (key == "--kb")
            kb = std::strtoul(value, nullptr, 10);
        else if (key == "--dir")
            dir = FromAnsi(value);
        else if (key == "--history")
            history = ParseSizes(value);
        else if (key == "--failed-history")
            failedHistory = ParseSizes(value);
        else if (key == "--history-docs")
            historyDocs = std::strtoul(value, nullptr, 10);
        else if (key == "--history-passes")
            historyPasses = std::atoi(value);
        else
            return Usage();
    }
    std::sort(sizes.begin(), sizes.end());
    std::sort(history.begin(), history.end());
    if (sizes.empty() || sizes.front() < 10 || historyDocs < 10 || historyPasses < 1) return Usage();
    std::sort(failedHistory.begin(), failedHistory.end());
    for (std::vector<size_t>* rows : {&history, &failedHistory})
        if (!rows->empty() && rows->front() != 0) rows->insert(rows->begin(), 0);
    if (!TimeArchiveCalls()) {
        std::fprintf(stderr, "cannot time the archive calls (import table entry not found)\n");
        return 2;
    }
    const std::vector<std::string> notImported = InstallStepTimers();

    ScopedCoInit com;
    test::TempDir temp;
    const std::wstring base = dir.empty() ? temp.path() : dir + L"\\kelvo-bench";
    MakeDir(base);
    SetLogFilePath(base + L"\\KELVOimport.log");

    if (!history.empty() || !failedHistory.empty()) {
        std::printf("KELVOimport: the import cycle's own work with years of documents filed, stand-in archive\n");
        std::printf("folder: %s\n", ToUtf8(base).c_str());
        const bool holds = !history.empty() ? RunHistory(base, history, historyDocs, historyPasses, kb)
                                            : RunFailedHistory(base, failedHistory, historyDocs, historyPasses, kb);
        ::SetEnvironmentVariableW(L"KELVO_SIM_HOME", nullptr);
        SetLogFilePath(L"");
        if (!dir.empty()) RemoveTree(base);
        return holds ? 0 : 1;
    }
    std::printf("KELVOimport: one pass of the import cycle over N documents of %zu KB, stand-in archive\n", kb);
    std::printf("folder: %s\n", ToUtf8(base).c_str());
    if (!notImported.empty()) {
        std::printf("not imported by this program, so never called:");
        for (const std::string& name : notImported) std::printf(" %s", name.c_str());
        std::printf("\n");
    }
    std::printf("\n");
    PrintHeader();

    std::vector<Row> rows;     // the plain passes, in order
    std::vector<Row> flushed;  // their flushed twins
    std::vector<Row> shown;    // every pass, as printed
    std::unique_ptr<Folders> folders;
    std::unique_ptr<InvariantChecker> checker;
    for (size_t n : sizes) {
        if (folders) folders->remove();
        Row row;
        row.n = n;
        row.label = "N=" + std::to_string(n);
        const std::vector<Doc> docs = MakeDocs(n, kb * 1024, n, L"Befund");
        row.baseline = Baseline(base, docs, 0);
        folders = std::make_unique<Folders>(base, std::to_wstring(n));
        checker = std::make_unique<InvariantChecker>(folders->watch, folders->home);
        Cycle(folders->home, folders->watch, docs, row, *checker);
        Judge(row, *checker);
        PrintRow(row);
        rows.push_back(row);
        shown.push_back(row);
        if (flushRecords) {
            flushed.push_back(FlushedPass(base, row, kb));
            PrintRow(flushed.back());
            shown.push_back(flushed.back());
        }
    }

    // The smallest batch once more, into the folders of the largest pass: its
    // documents lie in the success folder, the archive's folders and its index.
    Row later;
    later.n = sizes.front();
    later.label = "N=" + std::to_string(later.n) + " after " + std::to_string(sizes.back());
    const std::vector<Doc> more = MakeDocs(later.n, kb * 1024, 1000000 + later.n, L"Nachtrag");
    later.baseline = Baseline(base, more, sizes.back());
    Cycle(folders->home, folders->watch, more, later, *checker);
    Judge(later, *checker);
    PrintRow(later);
    rows.push_back(later);
    shown.push_back(later);
    PrintSteps(shown);
    PrintExchangeFloor(shown);
    PrintCalls(shown);
    const Row& small = rows.front();
    const Row& large = rows[rows.size() - 2];
    PrintCallsByStep(large);
    if (flushRecords) PrintFlushCost(rows, flushed);

    std::printf(
        "\nper-document cost, N=%zu against N=%zu: cycle %.2fx, its own work %.2fx, archive calls %.2fx, "
        "baseline %.2fx\n",
        large.n, small.n, large.cycle / small.cycle, large.own() / small.own(), large.archive / small.archive,
        large.baseline / small.baseline);
    if (large.firstTenth > 0 && large.archiveFirst > 0)
        std::printf("within the N=%zu pass, last tenth against first tenth: cycle %.2fx, archive calls %.2fx\n",
                    large.n, large.lastTenth / large.firstTenth, large.archiveLast / large.archiveFirst);
    std::printf(
        "N=%zu after %zu filed, against the first N=%zu: cycle %.2fx, its own work %.2fx, archive calls "
        "%.2fx, baseline %.2fx\n",
        later.n, sizes.back(), small.n, later.cycle / small.cycle, later.own() / small.own(),
        later.archive / small.archive, later.baseline / small.baseline);

    ::SetEnvironmentVariableW(L"KELVO_SIM_HOME", nullptr);
    SetLogFilePath(L"");
    folders->remove();
    if (!dir.empty()) RemoveTree(base);
    PrintRatios(rows);
    bool holds = true;
    for (const Row& r : shown) holds = holds && r.holds;
    return holds ? 0 : 1;
}

}  // namespace
}  // namespace kelvo::bench

int main(int argc, char** argv) { return kelvo::bench::Run(argc, argv); }
