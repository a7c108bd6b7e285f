// activity_bench: what adding a line to the activity view costs, and whether
// that cost grows with the lines the view has received. After months of
// running the view has received a great many lines; it keeps the newest ones
// (ActivityViewBound), or, with --unbounded, all of them as it once did.
//
// A hidden top-level window gets the activity view exactly as the main window
// creates it (CreateActivityView, Tahoma 8, the themed common controls of the
// program's own manifest), and AppendActivityLine adds the lines of the import
// cycle: "Datei C:\Scans\<n>-Befund.pdf wurde importiert." and " ", by turns.
// Printed: the mean time per line over the first and the last 1,000 lines and
// their ratio (and once more with both under the same load: 1,000 lines on a
// fresh view and 1,000 more on the full one, by turns), the mean per block along the way, how often the view was
// trimmed and the longest append (a trim's), the private memory along the way
// and at the end, and what each message of an append costs on an empty view
// and on the full one. Nothing here is a test.
//
// usage: activity_bench [--lines 100000] [--shown] [--unbounded | --max-chars n --keep-chars n]
//   --shown       the window is on screen and repainted after every line
//   --unbounded   the view keeps every line (as before it was bounded)
//   --max-chars, --keep-chars  another bound than the program's
#include <windows.h>

#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ActivityView.h"
#include "platform/Dpi.h"
#include "bench/Clock.h"
#include "platform/Paths.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"

namespace kelvo::bench {
namespace {

constexpr int kBlock = 1000;
constexpr wchar_t kWindowClass[] = L"KelvoActivityBench";

double NowUs() { return 1000.0 * NowMs(); }

// Private memory of this process in MB: its commit charge, which Wine reports
// as the page-file usage (PrivateUsage stays 0 there).
double PrivateMb() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                sizeof counters))
        return 0;
    return static_cast<double>(counters.PagefileUsage) / (1024.0 * 1024.0);
}

// The line the import cycle adds for document n, and the blank line after it.
std::wstring LineFor(int i) {
    if (i % 2) return L" ";
    if (::GetEnvironmentVariableW(L"ACT_LONG", nullptr, 0) && i % 16 == 0)
        return L"Datei C:\\users\\root\\Temp\\kelvotest-256-1-10241301\\Eingang\\90123-Brief 123.pdf kann nicht "
               L"importiert werden, weil kein passender Patient gefunden wurde. Bitte überprüfen Sie, ob der Dateiname "
               L"das korrekte Format hat und eine bereits existierende Patientennummer aus Ordavix enthält.";
    return L"Datei C:\\Scans\\" + std::to_wstring(10000 + i / 2) + L"-Befund.pdf wurde importiert.";
}

int TextLength(HWND edit) { return ::GetWindowTextLengthW(edit); }

// KELVOimport.exe, built beside the bench folder: its manifest selects the
// themed common controls the view is created with.
std::wstring ProgramBesideBench() {
    std::wstring bench = ExtractFilePath(ModuleFileName());  // <build>\bench\ .
    bench.pop_back();
    return ExtractFilePath(bench) + L"KELVOimport.exe";
}

HFONT Tahoma8() {
    const int dpi = static_cast<int>(kelvo::SystemDpi());
    return ::CreateFontW(-::MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS,
                         L"Tahoma");
}

// A window like the main window's import page: the view at its place and size.
class BenchWindow {
public:
    BenchWindow(HFONT font, bool shown) {
        frame_ = ::CreateWindowExW(0, kWindowClass, L"activity_bench", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0, 0,
                                   460, 580, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        view_ = CreateActivityView(frame_, 1003, 15, 86, 414, 419);
        ::SendMessageW(view_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        ::ShowWindow(view_, SW_SHOW);  // shown on its page, as in the program
        if (shown) {
            ::ShowWindow(frame_, SW_SHOWNORMAL);
            ::UpdateWindow(frame_);
        }
    }
    ~BenchWindow() {
        if (frame_) ::DestroyWindow(frame_);
    }
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;
    HWND frame() const { return frame_; }
    HWND view() const { return view_; }

private:
    HWND frame_ = nullptr;
    HWND view_ = nullptr;
};

void Pump() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

double Mean(const std::vector<double>& v, size_t from, size_t to) {
    double s = 0;
    for (size_t i = from; i < to; ++i) s += v[i];
    return to > from ? s / static_cast<double>(to - from) : 0;
}

// What each message an append may send costs on this view, timed one by one
// over `count` more lines. AppendActivityLine sends the last-line query,
// EM_SETSEL and EM_SCROLLCARET only when its quick checks (selection,
// modification flag, scroll bar) say they are needed.
struct Steps {
    double length = 0, checks = 0, lastLine = 0, select = 0, replace = 0, scroll = 0;
};

Steps TimeSteps(HWND view, int first, int count) {
    Steps s;
    for (int i = first; i < first + count; ++i) {
        double t = NowUs();
        const int len = TextLength(view);
        s.length += NowUs() - t;
        t = NowUs();
        DWORD start = 0, end = 0;
        ::SendMessageW(view, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        ::SendMessageW(view, EM_GETMODIFY, 0, 0);
        ::SendMessageW(view, EM_SETMODIFY, FALSE, 0);
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_PAGE | SIF_POS;
        ::GetScrollInfo(view, SB_VERT, &info);
        ::SendMessageW(view, EM_GETLINECOUNT, 0, 0);
        s.checks += NowUs() - t;
        t = NowUs();
        const LRESULT lines = ::SendMessageW(view, EM_GETLINECOUNT, 0, 0);
        const LRESULT lastStart = ::SendMessageW(view, EM_LINEINDEX, static_cast<WPARAM>(lines - 1), 0);
        ::SendMessageW(view, EM_LINELENGTH, static_cast<WPARAM>(lastStart), 0);
        s.lastLine += NowUs() - t;
        t = NowUs();
        ::SendMessageW(view, EM_SETSEL, len, len);
        s.select += NowUs() - t;
        const std::wstring text = LineFor(i) + L"\r\n";
        t = NowUs();
        ::SendMessageW(view, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
        s.replace += NowUs() - t;
        t = NowUs();
        ::SendMessageW(view, EM_SCROLLCARET, 0, 0);
        s.scroll += NowUs() - t;
    }
    for (double* v : {&s.length, &s.checks, &s.lastLine, &s.select, &s.replace, &s.scroll}) *v /= count;
    return s;
}

struct Paired {
    double first = 0, more = 0;  // mean us per line
};

Paired FirstAgainstMore(HFONT font, HWND view, int total, const ActivityViewBound& bound) {
    constexpr int kTurn = 50;
    BenchWindow fresh(font, false);
    Paired p;
    for (int done = 0; done < kBlock; done += kTurn) {
        // Which goes first changes every turn, so that neither always follows the other.
        for (int side = 0; side < 2; ++side) {
            const bool freshSide = (side == 0) == ((done / kTurn) % 2 == 0);
            for (int i = done; i < done + kTurn; ++i) {
                const std::wstring line = LineFor(freshSide ? i : total + i);
                const double t = NowUs();
                AppendActivityLine(freshSide ? fresh.view() : view, line, bound);
                (freshSide ? p.first : p.more) += NowUs() - t;
            }
        }
    }
    p.first /= kBlock;
    p.more /= kBlock;
    return p;
}

void PrintSteps(const char* label, const Steps& s) {
    std::printf("  %-22s %9.1f %9.1f %10.1f %10.1f %11.1f %12.1f\n", label, s.length, s.checks, s.lastLine, s.select,
                s.replace, s.scroll);
}

// The appends did what they are for: the text is every line on a line of its
// own, in order; the caret stands at the end; the last line is in view. An
// empty string when all holds, otherwise what does not.
// A trimmed view holds the note, then the newest lines from a line's start on.
std::string CheckResult(HWND view, int total, const ActivityViewBound& bound) {
    std::wstring expected;
    for (int i = 0; i < total; ++i) expected += LineFor(i) + L"\r\n";
    const int len = TextLength(view);
    std::wstring text(static_cast<size_t>(len) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(view, &text[0], len + 1)));
    const std::wstring note = bound.note + L"\r\n";
    if (bound.maxChars > 0 && expected.size() > bound.maxChars) {
        if (text.size() > bound.maxChars) return "the text is longer than its bound";
        if (text.compare(0, note.size(), note) != 0) return "the note is not the first line";
        const std::wstring kept = text.substr(note.size());
        const size_t at = expected.size() - kept.size();
        if (kept.size() > expected.size() || expected.compare(at, std::wstring::npos, kept) != 0 ||
            (at > 0 && expected.compare(at - 2, 2, L"\r\n") != 0))
            return "the text after the note is not the newest lines, each on its own line";
    } else if (text != expected) {
        return "the text is not the lines appended, each on its own line";
    }
    DWORD start = 0, end = 0;
    ::SendMessageW(view, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    if (start != static_cast<DWORD>(len) || end != static_cast<DWORD>(len)) return "the caret is not at the end";
    // Lines in view: the format rectangle's height over the height of a line.
    const LRESULT first = ::SendMessageW(view, EM_GETFIRSTVISIBLELINE, 0, 0);
    const LRESULT lines = ::SendMessageW(view, EM_GETLINECOUNT, 0, 0);
    const auto top = [view](LRESULT line) {
        return static_cast<short>(
            HIWORD(::SendMessageW(view, EM_POSFROMCHAR, ::SendMessageW(view, EM_LINEINDEX, line, 0), 0)));
    };
    // Two neighbouring lines that hold text (the last, empty line has no position).
    const LRESULT probe = first + 1 < lines - 1 ? first : first - 1;
    const int lineHeight = probe < 0 ? 1 : top(probe + 1) - top(probe);
    RECT format{};
    ::SendMessageW(view, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    if (lineHeight <= 0 || lines - 1 < first || lines - 1 >= first + (format.bottom - format.top) / lineHeight)
        return "the last line is not in view";
    return {};
}

int Run(int argc, wchar_t** argv) {
    int total = 100000;
    bool shown = false;
    ActivityViewBound bound = ProgramActivityViewBound(L"C:\\KELVO\\Import\\KELVOimport.log");
    for (int i = 1; i < argc; ++i) {
        const std::wstring key = argv[i];
        const bool hasValue = i + 1 < argc;
        if (key == L"--lines" && hasValue)
            total = static_cast<int>(std::wcstol(argv[++i], nullptr, 10));
        else if (key == L"--shown")
            shown = true;
        else if (key == L"--unbounded")
            bound.maxChars = 0;
        else if (key == L"--max-chars" && hasValue)
            bound.maxChars = std::wcstoul(argv[++i], nullptr, 10);
        else if (key == L"--keep-chars" && hasValue)
            bound.keepChars = std::wcstoul(argv[++i], nullptr, 10);
        else {
            std::fprintf(stderr,
                         "usage: activity_bench [--lines 100000] [--shown] [--unbounded | --max-chars n "
                         "--keep-chars n]\n");
            return 2;
        }
    }
    if (bound.maxChars > 0 && bound.keepChars + 1000 > bound.maxChars) {
        std::fprintf(stderr, "--keep-chars: at least 1,000 below --max-chars\n");
        return 2;
    }
    if (total < 2 * kBlock) {
        std::fprintf(stderr, "--lines: at least %d\n", 2 * kBlock);
        return 2;
    }

    const std::wstring program = ProgramBesideBench();
    ScopedActivationContext controls(program.c_str(), 1);
    if (!controls.active()) {
        std::fprintf(stderr, "cannot use the manifest of %s (build KELVOimport first)\n", ToUtf8(program).c_str());
        return 2;
    }
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&icc);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kWindowClass;
    ::RegisterClassExW(&wc);
    ScopedGdiObject font(Tahoma8());

    std::printf("KELVOimport: %d lines appended to the activity view (%s window, themed common controls)\n", total,
                shown ? "shown, repainted after every line" : "hidden");
    if (bound.maxChars > 0)
        std::printf("the view keeps up to %zu characters; past them it is trimmed to about %zu\n\n", bound.maxChars,
                    bound.keepChars);
    else
        std::printf("the view keeps every line (unbounded)\n\n");

    const double memBefore = PrivateMb();
    BenchWindow window(static_cast<HFONT>(font.get()), shown);
    std::vector<double> perLine(static_cast<size_t>(total));
    std::printf("%10s %12s %14s %12s\n", "lines", "characters", "us/line", "private MB");
    std::printf("%10s %12s %14s\n", "", "", "(last 1,000)");
    const int report = std::max(kBlock, total / 10);
    int trims = 0;
    double peakMb = 0;
    const double start = NowUs();
    for (int i = 0; i < total; ++i) {
        const std::wstring line = LineFor(i);
        const int before = TextLength(window.view());
        const double t = NowUs();
        AppendActivityLine(window.view(), line, bound);
        if (shown) ::UpdateWindow(window.frame());
        perLine[static_cast<size_t>(i)] = NowUs() - t;
        if (TextLength(window.view()) < before) ++trims;
        if (shown) Pump();
        if ((i + 1) % kBlock == 0) peakMb = std::max(peakMb, PrivateMb());
        if ((i + 1) % report == 0 || i + 1 == kBlock)
            std::printf("%10d %12d %14.1f %12.1f\n", i + 1, TextLength(window.view()),
                        Mean(perLine, static_cast<size_t>(i + 1 - kBlock), static_cast<size_t>(i + 1)), PrivateMb());
        std::fflush(stdout);
    }
    const double seconds = (NowUs() - start) / 1e6;
    const int chars = TextLength(window.view());
    const double memAfter = PrivateMb();
    const std::string wrong = CheckResult(window.view(), total, bound);

    const double first = Mean(perLine, 0, kBlock);
    const double last = Mean(perLine, perLine.size() - kBlock, perLine.size());
    std::printf("\nmean time per line: first 1,000 lines %.1f us, last 1,000 lines %.1f us, ratio %.2f\n", first, last,
                last / first);
    // The load of a shared machine moves from minute to minute: the same
    // comparison once more, with both under the same load. The first 1,000
    // lines of a fresh view and 1,000 more on this one, by turns in blocks of 50.
    const Paired paired = FirstAgainstMore(static_cast<HFONT>(font.get()), window.view(), total, bound);
    std::printf(
        "by turns, the same load: first 1,000 lines of a fresh view %.1f us, 1,000 more on this view %.1f us, "
        "ratio %.2f\n",
        paired.first, paired.more, paired.more / paired.first);
    std::printf("all %d lines: %.1f s, %.1f us per line on average; the longest append %.1f us; %d trims\n", total,
                seconds, 1e6 * seconds / total, *std::max_element(perLine.begin(), perLine.end()), trims);
    std::printf(
        "text: %d characters at the end; private memory %.1f MB before the view, %.1f MB at the end, "
        "%.1f MB at most (sampled every 1,000 lines)\n",
        chars, memBefore, memAfter, std::max(peakMb, memAfter));

    // Where the time goes: each message of an append, on a fresh view and on this one.
    const int probe = 200;
    BenchWindow fresh(static_cast<HFONT>(font.get()), false);
    const Steps empty = TimeSteps(fresh.view(), 0, probe);
    const Steps full = TimeSteps(window.view(), total + kBlock, probe);
    std::printf("\nus per message, mean over %d more lines:\n", probe);
    std::printf("  %-22s %9s %9s %10s %10s %11s %12s\n", "", "length", "checks", "last line*", "EM_SETSEL*",
                "REPLACESEL", "SCROLLCARET*");
    PrintSteps("empty view", empty);
    PrintSteps(("view of " + std::to_string(total) + " lines").c_str(), full);
    std::printf("  (* sent by an append only when its quick checks call for it)\n");
    std::printf("\nresult: %s\n", wrong.empty() ? "every line on a line of its own, caret at the end, last line in view"
                                                : ("WRONG, " + wrong).c_str());
    return wrong.empty() ? 0 : 1;
}

}  // namespace
}  // namespace kelvo::bench

int wmain(int argc, wchar_t** argv) { return kelvo::bench::Run(argc, argv); }
