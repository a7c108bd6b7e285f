// soak_driver: the real KELVOimport.exe under a long load, watched from outside.
//
// A program folder as a practice would set it up (KELVOimport.exe, the stand-in
// KelvoEdaUtils.dll with a register of a few hundred patients, Temp, an INI with
// the watch folder and automatic start) gets thousands of documents in bursts,
// each burst dropped while the program is still working through the earlier
// ones: mostly valid documents, some of unknown patients, some without a
// patient number and a few the archive refuses (Fehler_<Nr> switches). At
// checkpoints (after the first burst, then every --docs/--checkpoints documents)
// the driver lets the watch folder drain and samples the program's private
// memory, working set, handle count and the length of its activity view. At the
// end the program is closed as the operator would close it, and:
//  - the invariant checker of the fault tests holds, every document has its
//    expected outcome (valid ones imported, all others failed), none is left;
//  - the activity view holds exactly the lines of every document, and the log
//    exactly its records;
//  - the message boxes were exactly the expected ones;
//  - handles: for every kind of object, the count at the end is that of the
//    first checkpoint, give or take kHandleSlack (none with --keep-view) (plus
//    what Wine's MCI keeps per sound opened, with --sound);
//  - private memory grew by no more than kMemorySlack (kKeptViewMemorySlack
//    with --keep-view) from the second checkpoint (the first after a full share
//    of documents, see below) to the end (plus what Wine's MCI keeps per sound
//    opened, with --sound);
//  - with --keep-view, documents per second between the last two checkpoints
//    at least kKeptViewRate times those between the first two.
//
// The activity view: at every checkpoint the driver takes the view's text (for
// the check at the end) and clears it, as an operator may: under Wine its edit
// control keeps layout data of every line it holds (about 57 bytes per
// character with the window on screen), which would hide whatever else grows.
// Wine's heap keeps what it once committed, so memory rises during the first
// full share of documents to what a view of that size needs, and must stay
// there from then on. With --keep-view the view is left as the program keeps
// it, for the whole run: the program trims it to its bound, so the time per
// document and the memory must stay as they were once the view is full, and
// the view holds the note once at its top, then only lines of the documents.
// Prints the curve and the verdicts; exit code 0 when everything holds.
//
// The sound: by default the program runs without it, as in a practice without
// error.mp3: the file is absent and Wine's MCI driver for MPEG (mciqtz32) is
// switched off (WINEDLLOVERRIDES, set by run-soak.sh), so every attempt to
// open the sound fails at once. Every archive refusal then shows the sound system's error in a message
// box (the driver confirms it) instead of its two activity lines. With --sound,
// error.mp3 is there and plays (into ALSA's null device, see run-soak.sh) at
// every alert. Under Wine 8 every MCI open of an MPEG file keeps registry keys
// and an event open for good (mciqtz32/quartz; a failed open keeps a thread
// and an event), which would hide a leak of the program's own: --sound first
// measures that cost in the driver's own process, opening error.mp3 the way
// the program does, and allows it for every sound the program opened.
//
// Filing by month: under Wine, as on a NAS, every move into a folder reads the
// whole folder, so a success folder that collects every document of the run
// makes the last share slower than the first by what the folder's size costs
// (the import bench's "success folder" figures), whatever the program itself
// does. With --by-month the program files as a practice with "Monatsordner=1"
// does, and at every checkpoint the driver puts the month folder aside as if
// the month had ended (one rename; the program makes the next one itself), so
// that the documents per second show the program's own cost over the run.
// At every checkpoint the driver also times the lookup of a new name in the
// folder the program files into (the "lookup ms" column), and filed into one
// folder it says how much of the last share's slowdown that lookup's growth is.
//
// usage: soak_driver [--docs 20000] [--seed 1] [--checkpoints 8] [--sound] [--keep-view] [--by-month]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/ActivityView.h"
#include "app/MciDevice.h"
#include "app/resource.h"
#include "bench/Clock.h"
#include "import/SortingFolders.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"
#include "support/Settings.h"
#include "tests/TestSupport.h"
#include "tests/fault/Invariant.h"
#include "tests/soak/DriverSupport.h"
#include "tests/soak/ProcessSample.h"
#include "tests/support/OpenHandles.h"
#include "tests/app/ui/AppDriver.h"

namespace kelvo::soak {
namespace {

using test::InvariantChecker;
using test::Outcome;
using test::ProcessHandleTypes;
using ui::ProgramFolder;
using ui::RunningApp;
using ui::WaitFor;

// The bounds the verdicts apply.
constexpr size_t kHandleSlack = 8;
constexpr double kMemorySlack = 32.0 * 1024 * 1024;
// With the view kept: the program's own bound keeps it small, so the run ends
// as it went after its first full share.
constexpr double kKeptViewMemorySlack = 2.0 * 1024 * 1024;
constexpr double kKeptViewRate = 0.9;

// The register: patients 10001 .. 10300. Three of them the archive refuses.
constexpr int kFirstPatient = 10001;
constexpr int kPatients = 300;
const std::map<int, int> kRefused = {{10007, 31}, {10100, 32}, {10250, 33}};

const std::wstring kNoPatient =
    L" kann nicht importiert werden, weil kein passender Patient gefunden wurde. Bitte überprüfen Sie, ob der "
    L"Dateiname das korrekte Format hat und eine bereits existierende Patientennummer aus Ordavix enthält.";
const std::wstring kServiceStarted = L"Der Dienst der KELVO Import App wurde gestartet am ";

struct Options {
    size_t docs = 20000;
    uint64_t seed = 1;
    int checkpoints = 8;
    bool sound = false;
    bool keepView = false;
    bool byMonth = false;
    size_t maxWaiting = 1000;  // no new burst while more than this many wait
    size_t minBurst = 50, maxBurst = 500;
    DWORD minPauseMs = 1000, maxPauseMs = 8000;
};

enum class Kind { Valid, Unknown, NoNumber, Refused };

struct Doc {
    std::wstring name;
    Kind kind;
    int error = 0;  // the archive's refusal number
};

struct Checkpoint {
    double seconds = 0;
    size_t sorted = 0;  // documents in the two sorting folders
    double lookupMs = 0;  // a new name looked up in the folder the program files into
    ProcessSample process;
    std::map<int, size_t> handleTypes;
    size_t viewChars = 0;
};

double MiB(double bytes) { return bytes / (1024.0 * 1024.0); }

// What the move of a document into a folder costs for the lookup of its new
// name, which under Wine (as on a NAS's Samba under case-insensitive lookup)
// reads the whole folder: the median of 21 lookups of names no document has,
// made from this process while the program is idle.
double NewNameLookupMs(const std::wstring& folder) {
    std::vector<double> ms;
    for (int i = 0; i < 21; ++i) {
        const std::wstring name = JoinPath(folder, L"~soak lookup " + std::to_wstring(i) + L".pdf");
        const double start = bench::NowMs();
        ::GetFileAttributesW(name.c_str());
        ms.push_back(bench::NowMs() - start);
    }
    return bench::Median(ms);
}

// What one open of the error sound keeps in a process under Wine: handles by
// object type and private bytes, measured in this process with the program's
// own sound device class, opened and played as the program's alerts do.
struct SoundCost {
    std::map<int, double> handlesPerOpen;
    double bytesPerOpen = 0;
};

SoundCost MeasureSoundCost(const std::wstring& mp3) {
    constexpr int kWarmUp = 3, kOpens = 20;
    MciDevice device;
    const auto openAndPlay = [&device, &mp3] {
        try {
            device.open(mp3);  // closes the one opened before, as openErrorSound does
            device.play();
        } catch (...) {
        }
        ::Sleep(50);
    };
    for (int i = 0; i < kWarmUp; ++i) openAndPlay();
    const DWORD self = ::GetCurrentProcessId();
    const std::map<int, size_t> before = ProcessHandleTypes(self);
    const ProcessSample memBefore = SampleProcess(::GetCurrentProcess(), self);
    for (int i = 0; i < kOpens; ++i) openAndPlay();
    const std::map<int, size_t> after = ProcessHandleTypes(self);
    const ProcessSample memAfter = SampleProcess(::GetCurrentProcess(), self);
    SoundCost cost;
    for (const auto& [type, count] : after) {
        const auto it = before.find(type);
        const size_t was = it == before.end() ? 0 : it->second;
        if (count > was) cost.handlesPerOpen[type] = static_cast<double>(count - was) / kOpens;
    }
    cost.bytesPerOpen = std::max(
        0.0, (static_cast<double>(memAfter.privateBytes) - static_cast<double>(memBefore.privateBytes)) / kOpens);
    return cost;
}

class Soak {
public:
    explicit Soak(const Options& options) : options_(options), random_(options.seed), folder_(Parts(options)) {}

    int run();

private:
    static ProgramFolder::Parts Parts(const Options& options) {
        ProgramFolder::Parts parts;
        parts.sound = options.sound;
        return parts;
    }

    void prepare();
    Doc makeDoc(Kind kind);
    Kind randomKind();
    void drop(const Doc& doc);
    void pause(DWORD ms);
    void confirmBoxes();
    bool waitSorted();
    // Documents in the two sorting folders (with --by-month also in the month
    // folders, the ones put aside included).
    size_t sortedCount() const;
    // Puts the month folders aside under names of their own (--by-month).
    bool putMonthsAside();
    // Where the program filed the last share's documents: the month folder not
    // put aside yet (--by-month), or "erfolgreich importiert".
    std::wstring filingFolder() const;
    Checkpoint checkpoint();
    size_t viewChars();
    std::wstring viewText();
    // Takes the view's text into taken_ and clears the view.
    bool takeView();
    void printCheckpoint(size_t index, const Checkpoint& c, const Checkpoint* previous) const;

    // The lines each document leaves in the activity view, and in the log.
    std::vector<std::wstring> activityLines(const Doc& doc) const;
    std::vector<std::wstring> logLines(const Doc& doc) const;

    bool verifyOutcomes();
    bool verifyActivity(const std::wstring& text);
    bool verifyLog();
    bool verifyBoxes();
    bool verifyHandles();
    bool verifyMemory();
    bool verifyRate();
    // Sound opens after the first checkpoint: one per alert and one per refusal.
    size_t soundOpensAfterFirst() const;

    Options options_;
    Random random_;
    ProgramFolder folder_;
    std::wstring watch_;
    std::unique_ptr<InvariantChecker> checker_;
    std::unique_ptr<RunningApp> app_;
    std::vector<Doc> docs_;
    std::vector<std::wstring> boxes_;
    std::vector<Checkpoint> checkpoints_;
    std::wstring taken_;  // the view's text up to its last clearing
    size_t largestView_ = 0;
    SoundCost soundCost_;
    ULONGLONG started_ = 0;
    size_t firstBurst_ = 0;
    unsigned serial_ = 0;
    size_t putAside_ = 0;  // documents in the month folders put aside, counted once as they go aside
    unsigned monthsPutAside_ = 0;
    Verdicts verdict_;
};

void Soak::prepare() {
    const std::wstring program = folder_.path() + L"\\";
    std::vector<std::string> reg;
    for (int p = 0; p < kPatients; ++p) {
        const int number = kFirstPatient + p;
        reg.push_back(std::to_string(number) + ";Muster" + std::to_string(p) + ";Erika;01.02.1960");
    }
    test::WriteRegister(program, reg);
    std::vector<std::string> switches;
    for (const auto& [patient, error] : kRefused)
        switches.push_back("Fehler_" + std::to_string(patient) + "=" + std::to_string(error));
    test::WriteSimulation(program, switches);
    watch_ = folder_.makeWatchFolder(L"Eingang");
    folder_.setSetting(kKeyAutoService, L"True");
    folder_.setSetting(kKeyMoveToTray, L"False");
    if (options_.byMonth) folder_.setSetting(kKeyMonthFolders, L"1");
    checker_ = std::make_unique<InvariantChecker>(watch_, folder_.path());
}

Kind Soak::randomKind() {
    wchar_t only[32] = {};
    if (::GetEnvironmentVariableW(L"SOAK_KIND", only, 32)) {
        if (std::wstring(only) == L"unknown") return random_.between(0, 3) == 0 ? Kind::Unknown : Kind::Valid;
        if (std::wstring(only) == L"refused") return random_.between(0, 3) == 0 ? Kind::Refused : Kind::Valid;
    }
    const size_t r = random_.between(0, 99);
    if (r < 88) return Kind::Valid;
    if (r < 93) return Kind::Unknown;
    if (r < 97) return Kind::NoNumber;
    return Kind::Refused;
}

Doc Soak::makeDoc(Kind kind) {
    Doc doc;
    doc.kind = kind;
    const std::wstring serial = std::to_wstring(++serial_);
    switch (kind) {
    case Kind::Valid: {
        int patient = 0;
        do {
            patient = kFirstPatient + static_cast<int>(random_.between(0, kPatients - 1));
        } while (kRefused.count(patient));
        doc.name = std::to_wstring(patient) + L"-Befund " + serial + L".pdf";
        break;
    }
    case Kind::Unknown:
        doc.name = std::to_wstring(90000 + serial_ % 10000) + L"-Brief " + serial + L".pdf";
        break;
    case Kind::NoNumber:
        doc.name = L"Scan " + serial + L".pdf";
        break;
    case Kind::Refused: {
        auto it = kRefused.begin();
        std::advance(it, static_cast<long>(random_.between(0, kRefused.size() - 1)));
        doc.name = std::to_wstring(it->first) + L"-Labor " + serial + L".pdf";
        doc.error = it->second;
        break;
    }
    }
    return doc;
}

void Soak::drop(const Doc& doc) {
    // Content of its own: a header naming the document, then noise.
    checker_->drop(doc.name,
                   DocumentContent(random_, "%PDF-1.4 soak " + std::to_string(options_.seed) + "/" + ToUtf8(doc.name)));
    docs_.push_back(doc);
}

void Soak::confirmBoxes() {
    for (const HWND box : app_->visibleWindows(L"#32770")) {
        // A box can be visible a moment before its text is.
        std::wstring text;
        WaitFor([&] { return !(text = ui::MessageBoxText(box)).empty(); }, 5000);
        boxes_.push_back(text);
        ui::ConfirmMessageBox(box);
        WaitFor([box] { return !::IsWindow(box) || !::IsWindowVisible(box); }, 5000);
    }
}

void Soak::pause(DWORD ms) {
    const ULONGLONG until = ::GetTickCount64() + ms;
    do {
        confirmBoxes();
        ::Sleep(50);
    } while (::GetTickCount64() < until);
}

constexpr wchar_t kPutAsidePrefix[] = L"vorbei ";

// The month folders the program files into, not yet put aside.
std::vector<std::wstring> MonthFolderNames(const std::wstring& success) {
    std::vector<std::wstring> names = FoldersIn(success);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::wstring& name) { return name.rfind(kPutAsidePrefix, 0) == 0; }),
                names.end());
    return names;
}

size_t Soak::sortedCount() const {
    const std::wstring success = SuccessFolder(watch_);
    size_t n = SortedFiles(watch_) + putAside_;
    if (options_.byMonth)
        for (const std::wstring& month : MonthFolderNames(success)) n += FilesIn(JoinPath(success, month));
    return n;
}

bool Soak::putMonthsAside() {
    const std::wstring success = SuccessFolder(watch_);
    for (const std::wstring& month : MonthFolderNames(success)) {
        const std::wstring folder = JoinPath(success, month);
        const size_t files = FilesIn(folder);
        const std::wstring aside = JoinPath(success,
                                            kPutAsidePrefix + std::to_wstring(++monthsPutAside_) + L" " + month);
        if (!::MoveFileW(folder.c_str(), aside.c_str())) {
            std::printf("cannot put the month folder %s aside (error %lu)\n", ToUtf8(month).c_str(), ::GetLastError());
            return false;
        }
        putAside_ += files;
    }
    return true;
}

std::wstring Soak::filingFolder() const {
    const std::wstring success = SuccessFolder(watch_);
    const std::vector<std::wstring> months = options_.byMonth ? MonthFolderNames(success) : std::vector<std::wstring>{};
    return months.empty() ? success : JoinPath(success, months.front());
}

// Until every document dropped so far lies in a sorting folder and the program
// is back in its message loop.
bool Soak::waitSorted() {
    // Generous: the program takes some tens of milliseconds per document.
    const DWORD timeout = 120000 + static_cast<DWORD>(FilesIn(watch_)) * 500;
    const bool drained = WaitFor(
        [&] {
            confirmBoxes();
            return FilesIn(watch_) == 0 && sortedCount() >= docs_.size();
        },
        timeout);
    bool settled = false;
    WaitFor(
        [&] {
            confirmBoxes();
            return settled = app_->settle(1000);
        },
        120000);
    if (!drained)
        std::printf("  (still waiting after %lu s: %zu in the watch folder, %zu sorted of %zu)\n", timeout / 1000,
                    FilesIn(watch_), sortedCount(), docs_.size());
    return drained && settled;
}

// The whole text of the activity view; it runs to megabytes, so the program gets
// more time to hand it over than ui::WindowText gives.
std::wstring Soak::viewText() {
    const size_t length = viewChars();
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    if (!::SendMessageTimeoutW(app_->control(IDC_ACTIVITY_VIEW), WM_GETTEXT, length + 1,
                               reinterpret_cast<LPARAM>(&text[0]), SMTO_NORMAL, 120000, &got))
        return {};
    text.resize(std::min<size_t>(got, length));
    return text;
}

bool Soak::takeView() {
    const size_t length = viewChars();
    const std::wstring text = viewText();
    if (text.size() != length) return false;
    if (!::SendMessageTimeoutW(app_->control(IDC_ACTIVITY_VIEW), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""),
                               SMTO_NORMAL, 120000, nullptr))
        return false;
    taken_ += text;
    return true;
}

size_t Soak::viewChars() {
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(app_->control(IDC_ACTIVITY_VIEW), WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 30000, &length))
        return 0;
    return length;
}

Checkpoint Soak::checkpoint() {
    Checkpoint c;
    c.seconds = static_cast<double>(::GetTickCount64() - started_) / 1000.0;
    c.sorted = sortedCount();
    c.lookupMs = NewNameLookupMs(filingFolder());
    c.viewChars = viewChars();
    largestView_ = std::max(largestView_, c.viewChars);
    c.process = SampleProcess(app_->process(), app_->pid());
    c.handleTypes = ProcessHandleTypes(app_->pid());
    return c;
}

void Soak::printCheckpoint(size_t index, const Checkpoint& c, const Checkpoint* previous) const {
    char rate[32] = "";
    if (previous && c.seconds > previous->seconds)
        std::snprintf(rate, sizeof rate, "%.1f",
                      static_cast<double>(c.sorted - previous->sorted) / (c.seconds - previous->seconds));
    std::printf("%5zu %9.0f %10zu %11.1f %11.1f %8zu %12zu %10s %10.2f\n", index, c.seconds, c.sorted,
                MiB(static_cast<double>(c.process.privateBytes)), MiB(static_cast<double>(c.process.workingSet)),
                c.process.handles, c.viewChars, rate, c.lookupMs);
    std::fflush(stdout);
}

std::vector<std::wstring> Soak::activityLines(const Doc& doc) const {
    const std::wstring path = L"Datei " + watch_ + L"\\" + doc.name;
    switch (doc.kind) {
    case Kind::Valid:
        return {path + L" wurde importiert.", L" "};
    case Kind::Unknown:
    case Kind::NoNumber:
        return {path + kNoPatient, L" "};
    case Kind::Refused: {
        const std::wstring n = std::to_wstring(doc.error);
        std::vector<std::wstring> lines;
        // Without the sound the handoff shows the sound system's failure in a
        // message box instead of its own lines.
        if (options_.sound) lines = {path + L" wurde nicht importiert.", L"EDA Fehler Nummer " + n, L" "};
        lines.push_back(path + L" kann nicht importiert werden.EDA Fehler Nummer:" + n);
        lines.push_back(L" ");
        return lines;
    }
    }
    return {};
}

std::vector<std::wstring> Soak::logLines(const Doc& doc) const {
    std::vector<std::wstring> lines;
    if (doc.kind == Kind::Valid) return lines;  // a successful import is not logged
    for (const std::wstring& line : activityLines(doc))
        if (line != L" ") lines.push_back(line);
    return lines;
}

bool Soak::verifyOutcomes() {
    std::vector<ExpectedOutcome> expected;
    for (const Doc& doc : docs_) expected.push_back({doc.name, doc.kind == Kind::Valid});
    const OutcomeTally tally = TallyOutcomes(checker_->check(), expected);
    verdict_(tally.ok(),
             "invariant: " + tally.describe() + ", as expected for all " + std::to_string(docs_.size()) + " documents");
    return tally.ok();
}

// A view the program trimmed holds its note once, as the first line, and after
// it only lines of the documents (the newest ones); the log holds the failures
// among the lines that left (verifyLog). Otherwise it holds every line.
bool Soak::verifyActivity(const std::wstring& text) {
    const std::wstring note = ProgramActivityViewBound(folder_ / L"KELVOimport.log").note + L"\r\n";
    const bool trimmed = options_.keepView && text.compare(0, note.size(), note) == 0;
    std::unordered_map<std::wstring, long> expected;
    long blanks = 0;
    for (const Doc& doc : docs_)
        for (const std::wstring& line : activityLines(doc)) {
            if (line == L" ")
                ++blanks;
            else
                ++expected[line];
        }
    ++blanks;  // after the service start line
    size_t unexpected = 0, starts = 0;
    for (const std::wstring& line : test::SplitCrLfLines(trimmed ? text.substr(note.size()) : text)) {
        if (line == L" ") {
            --blanks;
        } else if (line.rfind(kServiceStarted, 0) == 0) {
            ++starts;
        } else {
            auto it = expected.find(line);
            if (it != expected.end() && it->second > 0) {
                --it->second;
            } else if (++unexpected <= 5) {
                std::printf("  unexpected activity line: %s\n", ToUtf8(line).c_str());
            }
        }
    }
    size_t missing = 0;
    for (const auto& [line, count] : expected)
        if (count > 0 && (missing += static_cast<size_t>(count)) <= 5 && !trimmed)
            std::printf("  missing activity line: %s\n", ToUtf8(line).c_str());
    const bool ends = text.size() >= 2 && text.compare(text.size() - 2, 2, L"\r\n") == 0;
    if (trimmed) {
        // The missing lines are the oldest ones, which left with the trims.
        const bool ok = unexpected == 0 && blanks >= 0 && starts <= 1 && ends && text.size() <= kActivityViewMaxChars &&
                        text.find(note, 1) == std::wstring::npos;
        verdict_(
            ok,
            "activity view, trimmed by the program: the note once at its top, then only the documents' "
            "lines, each on its own line (" +
                std::to_string(text.size()) + " characters, at most " + std::to_string(kActivityViewMaxChars) + "; " +
                std::to_string(missing) + " older lines left it)" +
                (ok ? ""
                    : "; " + std::to_string(unexpected) + " unexpected, blank lines off by " + std::to_string(blanks)));
        return ok;
    }
    const bool ok = unexpected == 0 && missing == 0 && blanks == 0 && starts == 1 && ends;
    verdict_(ok, "activity view: every document's lines, each on its own line (" + std::to_string(text.size()) +
                     " characters)" +
                     (ok ? ""
                         : "; " + std::to_string(missing) + " missing, " + std::to_string(unexpected) +
                               " unexpected, blank lines off by " + std::to_string(blanks)));
    return ok;
}

bool Soak::verifyLog() {
    std::unordered_map<std::wstring, long> expected;
    for (const Doc& doc : docs_)
        for (const std::wstring& line : logLines(doc)) ++expected[line];
    size_t unexpected = 0, starts = 0, records = 0;
    for (const std::wstring& message : test::LogMessages(folder_ / L"KELVOimport.log")) {
        ++records;
        if (message.rfind(kServiceStarted, 0) == 0) {
            ++starts;
            continue;
        }
        auto it = expected.find(message);
        if (it != expected.end() && it->second > 0)
            --it->second;
        else if (++unexpected <= 5)
            std::printf("  unexpected log record: %s\n", ToUtf8(message).c_str());
    }
    size_t missing = 0;
    for (const auto& [line, count] : expected)
        if (count > 0) missing += static_cast<size_t>(count);
    const bool ok = unexpected == 0 && missing == 0 && starts == 1;
    verdict_(
        ok, "log: the records of every failure (" + std::to_string(records) + " records)" +
                (ok ? "" : "; " + std::to_string(missing) + " missing, " + std::to_string(unexpected) + " unexpected"));
    return ok;
}

bool Soak::verifyBoxes() {
    // Without the sound file, one box per archive refusal, with the sound system's text.
    size_t expected = 0;
    if (!options_.sound)
        for (const Doc& doc : docs_) expected += doc.kind == Kind::Refused;
    std::map<std::wstring, size_t> texts;
    for (const std::wstring& text : boxes_) ++texts[text];
    for (const auto& [text, count] : texts) std::printf("  message box %zux: %s\n", count, ToUtf8(text).c_str());
    const bool ok = boxes_.size() == expected && (expected == 0 || texts.size() == 1);
    verdict_(ok, "message boxes: " + std::to_string(boxes_.size()) + ", expected " + std::to_string(expected));
    return ok;
}

size_t Soak::soundOpensAfterFirst() const {
    size_t opens = 0;
    for (size_t i = firstBurst_; i < docs_.size(); ++i) opens += docs_[i].kind != Kind::Valid;
    return opens;
}

bool Soak::verifyHandles() {
    const Checkpoint& first = checkpoints_.front();
    const Checkpoint& last = checkpoints_.back();
    const double opens = options_.sound ? static_cast<double>(soundOpensAfterFirst()) : 0.0;
    const size_t slack = options_.keepView ? 0 : kHandleSlack;
    std::map<int, size_t> types;
    for (const auto& entry : first.handleTypes) types[entry.first] = 0;
    for (const auto& entry : last.handleTypes) types[entry.first] = 0;
    bool ok = true;
    std::string wine;
    for (const auto& entry : types) {
        const int type = entry.first;
        const auto was = first.handleTypes.find(type), now = last.handleTypes.find(type);
        const size_t before = was == first.handleTypes.end() ? 0 : was->second;
        const size_t after = now == last.handleTypes.end() ? 0 : now->second;
        const auto cost = soundCost_.handlesPerOpen.find(type);
        const double mci = cost == soundCost_.handlesPerOpen.end() ? 0.0 : cost->second * opens;
        const double allowed = static_cast<double>(before) + 1.05 * mci + static_cast<double>(slack);
        if (mci > 0) wine += " " + std::to_string(type) + ":" + std::to_string(static_cast<long>(mci));
        if (after != before || mci > 0)
            std::printf("  object type %2d: %zu -> %zu handles (Wine's MCI: %.0f, allowed up to %.0f)\n", type, before,
                        after, mci, allowed);
        ok = ok && static_cast<double>(after) <= allowed;
    }
    verdict_(ok, "handles: " + std::to_string(first.process.handles) + " after the first burst, " +
                     std::to_string(last.process.handles) +
                     " at the end (allowed per object type: " + std::to_string(slack) + " more" +
                     (wine.empty() ? std::string() : ", plus what Wine's MCI keeps per sound opened, by type" + wine) +
                     ")");
    return ok;
}

bool Soak::verifyMemory() {
    const Checkpoint& last = checkpoints_.back();
    // The memory of a view of a full share, from the second checkpoint on.
    const Checkpoint& first = checkpoints_.size() >= 3 ? checkpoints_[1] : checkpoints_.front();
    const double grown = static_cast<double>(last.process.privateBytes) -
                         static_cast<double>(first.process.privateBytes);
    char text[512];
    const double mci = options_.sound ? 1.25 * soundCost_.bytesPerOpen * static_cast<double>(soundOpensAfterFirst())
                                      : 0.0;
    const double allowed = (options_.keepView ? kKeptViewMemorySlack : kMemorySlack) + mci;
    std::snprintf(
        text, sizeof text,
        "memory: private %.1f MB after the first burst, %.1f MB at checkpoint %zu -> %.1f MB at the end "
        "(+%.1f MB), the activity view %s (at most %zu characters); allowed +%.0f MB%s",
        MiB(static_cast<double>(checkpoints_.front().process.privateBytes)),
        MiB(static_cast<double>(first.process.privateBytes)), checkpoints_.size() >= 3 ? size_t{1} : size_t{0},
        MiB(static_cast<double>(last.process.privateBytes)), MiB(grown),
        options_.keepView ? "kept as the program keeps it" : "cleared at every checkpoint", largestView_, MiB(allowed),
        mci > 0 ? (" (with " + std::to_string(static_cast<long>(MiB(mci) + 0.5)) + " MB for Wine's MCI)").c_str() : "");
    const bool ok = grown <= allowed;
    verdict_(ok, text);
    return ok;
}

// With the view kept, the program files as fast at the end as at the start:
// documents per second between the last two checkpoints against the first two.
bool Soak::verifyRate() {
    if (!options_.keepView) return true;
    if (checkpoints_.size() < 3) {
        verdict_(false, "documents per second: at least 3 checkpoints needed (--checkpoints)");
        return false;
    }
    const auto rate = [this](size_t i) {
        const Checkpoint &a = checkpoints_[i - 1], &b = checkpoints_[i];
        return b.seconds > a.seconds ? static_cast<double>(b.sorted - a.sorted) / (b.seconds - a.seconds) : 0.0;
    };
    const double firstRate = rate(1), lastRate = rate(checkpoints_.size() - 1);
    const bool ok = firstRate > 0 && lastRate >= kKeptViewRate * firstRate;
    char text[256];
    std::snprintf(text, sizeof text,
                  "documents per second: %.1f to checkpoint 1, %.1f to the last (%.2f times; at least %.1f)", firstRate,
                  lastRate, firstRate > 0 ? lastRate / firstRate : 0.0, kKeptViewRate);
    verdict_(ok, text);
    if (!options_.byMonth && firstRate > 0 && lastRate > 0) {
        // Filed into one folder, each share's documents met a lookup that grew from
        // its value at the checkpoint before to the one at its end.
        const auto lookup = [this](size_t i) { return (checkpoints_[i - 1].lookupMs + checkpoints_[i].lookupMs) / 2; };
        const size_t last = checkpoints_.size() - 1;
        const double more = 1000.0 / lastRate - 1000.0 / firstRate, grown = lookup(last) - lookup(1);
        std::printf("        the lookup of a new name in \"%s\": %.2f ms at checkpoint 1, %.2f ms at the end; of the "
                    "%.1f ms a document the last share took more than the first, %.1f ms is that lookup's growth "
                    "(without it %.2f times)\n",
                    ToUtf8(kSuccessFolderName).c_str(), checkpoints_[1].lookupMs, checkpoints_[last].lookupMs, more, grown,
                    (1000.0 / firstRate) / (1000.0 / lastRate - grown));
    }
    return ok;
}

int Soak::run() {
    prepare();
    std::printf("KELVOimport soak: %zu documents in bursts of %zu-%zu, %s, %s, seed %llu\n", options_.docs,
                options_.minBurst, options_.maxBurst,
                options_.sound ? "with the error sound" : "without the error sound",
                options_.byMonth ? "filed by month, each month put aside at a checkpoint" : "filed in one folder",
                static_cast<unsigned long long>(options_.seed));
    std::printf("program folder: %s\n\n", ToUtf8(folder_.path()).c_str());

    if (options_.sound) {
        soundCost_ = MeasureSoundCost(folder_ / L"error.mp3");
        std::printf("Wine's MCI keeps per sound opened: %.0f KB private memory; handles by object type:",
                    soundCost_.bytesPerOpen / 1024.0);
        for (const auto& [type, count] : soundCost_.handlesPerOpen) std::printf(" %d:%.1f", type, count);
        std::printf("\n\n");
    } else {
        // The program inherits the DLL overrides: without the MCI driver for MPEG
        // opening the sound fails at once.
        wchar_t overrides[1024] = {};
        ::GetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides, 1024);
        if (std::wstring(overrides).find(L"mciqtz32=d") == std::wstring::npos) {
            std::printf("without --sound, WINEDLLOVERRIDES must switch mciqtz32 off (run-soak.sh does)\n");
            return 2;
        }
    }

    started_ = ::GetTickCount64();
    app_ = std::make_unique<RunningApp>(folder_.exe(), folder_.path());
    for (const std::wstring& text : app_->confirmMessagesUntilShown()) boxes_.push_back(text);
    if (!WaitFor([this] { return ui::WindowText(app_->control(IDC_START_STOP)) == L"Dienst stoppen"; }, 30000)) {
        std::printf("the import service did not start\n");
        return 1;
    }

    std::printf("%5s %9s %10s %11s %11s %8s %12s %10s %10s\n", "", "seconds", "sorted", "private MB", "working MB",
                "handles", "view chars", "docs/s", "lookup ms");
    // The first burst holds every kind of document, so that what they open
    // (the error sound, the archive's refusal) is open at the first checkpoint too.
    const std::vector<Kind> first = {Kind::Valid,   Kind::Unknown, Kind::Valid,    Kind::NoNumber, Kind::Valid,
                                     Kind::Refused, Kind::Valid,   Kind::Valid,    Kind::Unknown,  Kind::Valid,
                                     Kind::Valid,   Kind::Refused, Kind::NoNumber, Kind::Valid,    Kind::Valid};
    for (Kind kind : first) drop(makeDoc(kind));
    firstBurst_ = docs_.size();
    const size_t step = std::max<size_t>(1, options_.docs / static_cast<size_t>(std::max(1, options_.checkpoints)));
    for (size_t next = 0;;) {
        if (!waitSorted()) verdict_.fail();
        checkpoints_.push_back(checkpoint());
        printCheckpoint(checkpoints_.size() - 1, checkpoints_.back(),
                        checkpoints_.size() > 1 ? &checkpoints_[checkpoints_.size() - 2] : nullptr);
        if (docs_.size() >= options_.docs) break;
        if (!options_.keepView && !takeView()) {
            std::printf("cannot take and clear the activity view\n");
            return 1;
        }
        if (options_.byMonth && !putMonthsAside()) return 1;
        next = std::min(options_.docs, std::max(next, docs_.size()) + step);
        // Bursts, each dropped while the program works through the earlier ones.
        // Every share gets the same bursts and pauses: where the program keeps
        // up with them, a share's documents per second are those of its bursts,
        // so shares of other bursts would not compare the program with itself.
        Random schedule(options_.seed);
        while (docs_.size() < next) {
            while (FilesIn(watch_) > options_.maxWaiting) pause(500);
            const size_t burst = std::min(schedule.between(options_.minBurst, options_.maxBurst), next - docs_.size());
            for (size_t i = 0; i < burst; ++i) {
                drop(makeDoc(randomKind()));
                if (i % 50 == 49) confirmBoxes();
            }
            pause(static_cast<DWORD>(schedule.between(options_.minPauseMs, options_.maxPauseMs)));
        }
    }
    const double seconds = static_cast<double>(::GetTickCount64() - started_) / 1000.0;
    const std::wstring activity = taken_ + viewText();

    // Closed as the operator closes it: the program ends at once, with exit code 0.
    ::PostMessageW(app_->mainWindow(0), WM_CLOSE, 0, 0);
    const bool ended = app_->waitExit(60000);
    const DWORD exitCode = app_->exitCode();

    std::printf("\n%zu documents through the program in %.0f s (%.1f per second)\n\n", docs_.size(), seconds,
                static_cast<double>(docs_.size()) / seconds);
    verdict_(ended && exitCode == 0, "closed: the program ended with exit code " + std::to_string(exitCode));
    verifyOutcomes();
    verifyActivity(activity);
    verifyLog();
    verifyBoxes();
    verifyHandles();
    verifyMemory();
    verifyRate();
    return verdict_.finish("soak");
}

int Run(int argc, wchar_t** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::wstring key = argv[i];
        const bool hasValue = i + 1 < argc;
        if (key == L"--docs" && hasValue)
            options.docs = std::wcstoul(argv[++i], nullptr, 10);
        else if (key == L"--seed" && hasValue)
            options.seed = std::wcstoull(argv[++i], nullptr, 10);
        else if (key == L"--checkpoints" && hasValue)
            options.checkpoints = std::wcstol(argv[++i], nullptr, 10);
        else if (key == L"--sound")
            options.sound = true;
        else if (key == L"--keep-view")
            options.keepView = true;
        else if (key == L"--by-month")
            options.byMonth = true;
        else {
            std::fprintf(stderr,
                         "usage: soak_driver [--docs 20000] [--seed 1] [--checkpoints 8] [--sound] [--keep-view] "
                         "[--by-month]\n");
            return 2;
        }
    }
    if (options.docs < 100 || options.checkpoints < 1) {
        std::fprintf(stderr, "--docs: at least 100; --checkpoints: at least 1\n");
        return 2;
    }
    return RunGuarded("soak", [&] { return Soak(options).run(); });
}

}  // namespace
}  // namespace kelvo::soak

int wmain(int argc, wchar_t** argv) { return kelvo::soak::Run(argc, argv); }
