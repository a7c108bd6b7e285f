// The activity view's append on a real edit control, created as the main window
// creates it (the themed common controls of KELVOimport.exe's manifest): each
// line lands on a line of its own, whatever the operator typed or another
// program put there; the caret ends at the end; the end stays in view; past its
// bound the oldest lines give way to one note at the top.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/ActivityView.h"
#include "platform/Paths.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"
#include "tests/TestSupport.h"

namespace kelvo::test {
namespace {

constexpr wchar_t kFrameClass[] = L"KelvoActivityViewTest";

// KELVOimport.exe beside the test folder: its manifest selects the themed
// common controls the program runs with.
std::wstring ProgramBesideTests() {
    std::wstring tests = TestProgramFolder();  // <build>\tests\ .
    tests.pop_back();
    return ExtractFilePath(tests) + L"KELVOimport.exe";
}

class ActivityViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(controls_.active()) << "no manifest in KELVOimport.exe beside the tests folder";
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&icc);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kFrameClass;
        ::RegisterClassExW(&wc);
        // Hidden, like the window behind the tray icon; the view shown on its page.
        frame_ = ::CreateWindowExW(0, kFrameClass, L"", WS_OVERLAPPED | WS_CAPTION, 0, 0, 460, 580, nullptr, nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(frame_, nullptr);
        view_ = CreateActivityView(frame_, 1003, 15, 86, 414, 419);
        ASSERT_NE(view_, nullptr);
        ::ShowWindow(view_, SW_SHOW);
    }
    void TearDown() override {
        if (frame_) ::DestroyWindow(frame_);
    }

    std::wstring text() const {
        const int len = ::GetWindowTextLengthW(view_);
        std::wstring out(static_cast<size_t>(len) + 1, L'\0');
        out.resize(static_cast<size_t>(::GetWindowTextW(view_, &out[0], len + 1)));
        return out;
    }
    // Keys typed by the operator, as the edit control receives them.
    void type(const std::wstring& keys) const {
        for (wchar_t c : keys) ::SendMessageW(view_, WM_CHAR, c, 1);
    }
    bool caretAtEnd() const {
        DWORD start = 0, end = 0;
        ::SendMessageW(view_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        const DWORD len = static_cast<DWORD>(::GetWindowTextLengthW(view_));
        return start == len && end == len;
    }
    void append(const std::wstring& line) const { AppendActivityLine(view_, line, bound_); }
    bool modified() const { return ::SendMessageW(view_, EM_GETMODIFY, 0, 0) != 0; }
    LRESULT firstVisibleLine() const { return ::SendMessageW(view_, EM_GETFIRSTVISIBLELINE, 0, 0); }
    // Whether the last line (where the caret stands) is inside the format
    // rectangle, measured through the lines themselves.
    bool lastLineInView() const {
        const LRESULT first = firstVisibleLine();
        const LRESULT lines = ::SendMessageW(view_, EM_GETLINECOUNT, 0, 0);
        const auto top = [this](LRESULT line) {
            return static_cast<short>(
                HIWORD(::SendMessageW(view_, EM_POSFROMCHAR, ::SendMessageW(view_, EM_LINEINDEX, line, 0), 0)));
        };
        // Two neighbouring lines that hold text (the last, empty line has no position).
        const LRESULT probe = first + 1 < lines - 1 ? first : first - 1;
        if (probe < 0) return true;  // fewer than three lines: all in view
        const int lineHeight = top(probe + 1) - top(probe);
        if (lineHeight <= 0) return false;
        RECT format{};
        ::SendMessageW(view_, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
        return first <= lines - 1 && lines - 1 < first + (format.bottom - format.top) / lineHeight;
    }

    const std::wstring program_ = ProgramBesideTests();
    ScopedActivationContext controls_{program_.c_str(), 1};
    HWND frame_ = nullptr;
    HWND view_ = nullptr;
    ActivityViewBound bound_ = ProgramActivityViewBound(L"C:\\KELVO\\Import\\KELVOimport.log");
};

TEST_F(ActivityViewTest, LinesFollowEachOtherEachOnItsOwnLine) {
    append(L"Datei C:\\Scans\\12345-Befund.pdf wurde importiert.");
    append(L" ");
    append(L"Datei C:\\Scans\\4711-Labor.pdf wurde importiert.");
    EXPECT_EQ(ToUtf8(text()), ToUtf8(L"Datei C:\\Scans\\12345-Befund.pdf wurde importiert.\r\n \r\n"
                                     L"Datei C:\\Scans\\4711-Labor.pdf wurde importiert.\r\n"));
    EXPECT_TRUE(caretAtEnd());
}

// What the operator does between two lines, and the text that results. The
// view holds "erste" before; "zweite" and "dritte" are added afterwards.
struct OperatorCase {
    const char* what;
    std::wstring keys;      // typed at the end
    std::wstring expected;  // the whole text afterwards
};

void PrintTo(const OperatorCase& c, std::ostream* os) { *os << c.what; }

class OperatorTyping : public ActivityViewTest, public ::testing::WithParamInterface<OperatorCase> {};

TEST_P(OperatorTyping, NextLinesStillStartOnLinesOfTheirOwn) {
    append(L"erste");
    type(GetParam().keys);
    append(L"zweite");
    append(L"dritte");
    EXPECT_EQ(ToUtf8(text()), ToUtf8(GetParam().expected)) << GetParam().what;
    EXPECT_TRUE(caretAtEnd());
}

INSTANTIATE_TEST_SUITE_P(
    ActivityView, OperatorTyping,
    ::testing::Values(OperatorCase{"a note", L"Notiz", L"erste\r\nNotiz\r\nzweite\r\ndritte\r\n"},
                      OperatorCase{"a note ended by Enter", L"Notiz\r", L"erste\r\nNotiz\r\nzweite\r\ndritte\r\n"},
                      OperatorCase{"Enter alone", L"\r", L"erste\r\n\r\nzweite\r\ndritte\r\n"},
                      OperatorCase{"typed and taken back", L"x\b", L"erste\r\nzweite\r\ndritte\r\n"},
                      OperatorCase{"the last line break deleted", L"\b", L"erste\r\nzweite\r\ndritte\r\n"},
                      // The same length as before: only the modification flag tells.
                      OperatorCase{"the line break replaced by two letters", L"\bab",
                                   L"ersteab\r\nzweite\r\ndritte\r\n"}),
    CaseIndexName());

// Text another program puts into the view (WM_SETTEXT) clears the modification
// flag; a line after it still starts on a line of its own, whatever its length.
TEST_F(ActivityViewTest, TextSetFromOutsideIsFollowedOnANewLine) {
    append(L"erste");  // "erste\r\n": 7 characters
    // The first has the length the text had: only the caret, put at the start by
    // WM_SETTEXT, tells that it changed.
    for (const std::wstring& outside :
         {std::wstring(L"fremdes"), std::wstring(L"fremder Text"), std::wstring(L"fremd\r\n")}) {
        ::SendMessageW(view_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(outside.c_str()));
        append(L"zeile");
        const std::wstring expected = outside +
                                      (outside.size() >= 2 && outside.substr(outside.size() - 2) == L"\r\n" ? L""
                                                                                                            : L"\r\n") +
                                      L"zeile\r\n";
        EXPECT_EQ(ToUtf8(text()), ToUtf8(expected)) << ToUtf8(outside);
        EXPECT_TRUE(caretAtEnd());
    }
}

// The operator clicked into earlier text or selected some: the line still goes
// to the end, the earlier text stays as it was, the caret returns to the end.
TEST_F(ActivityViewTest, CaretElsewhereOrSelectionLeavesEarlierTextAlone) {
    append(L"erste");
    append(L"zweite");
    for (const std::pair<int, int>& selection : {std::make_pair(0, 0), std::make_pair(2, 9), std::make_pair(7, 7)}) {
        ::SendMessageW(view_, EM_SETSEL, selection.first, selection.second);
        append(L"neu");
        EXPECT_TRUE(caretAtEnd());
    }
    EXPECT_EQ(ToUtf8(text()), "erste\r\nzweite\r\nneu\r\nneu\r\nneu\r\n");
}

// More lines than the view shows: the last one is in view after each line,
// also after the operator scrolled back to the top.
TEST_F(ActivityViewTest, EndStaysInViewAlsoAfterScrollingBack) {
    for (int i = 0; i < 120; ++i) {
        append(L"Datei C:\\Scans\\" + std::to_wstring(i) + L"-Befund.pdf wurde importiert.");
        ASSERT_TRUE(lastLineInView()) << "after line " << i;
    }
    EXPECT_GT(firstVisibleLine(), 0);

    ::SendMessageW(view_, WM_VSCROLL, SB_TOP, 0);
    ASSERT_EQ(firstVisibleLine(), 0);
    append(L" ");
    EXPECT_TRUE(lastLineInView());

    // Scrolled back with the caret moved away too.
    ::SendMessageW(view_, EM_SETSEL, 0, 0);
    ::SendMessageW(view_, WM_VSCROLL, SB_TOP, 0);
    append(L"letzte");
    EXPECT_TRUE(lastLineInView());
    EXPECT_TRUE(caretAtEnd());
}

// A line too long for the view's width wraps; the next one still starts on a
// line of its own and the end stays in view.
TEST_F(ActivityViewTest, WrappedLinesKeepLinesApart) {
    const std::wstring longLine =
        L"Datei C:\\Scans\\99999-Unbekannt.pdf kann nicht importiert werden, weil kein passender Patient gefunden "
        L"wurde. Bitte überprüfen Sie, ob der Dateiname das korrekte Format hat und eine bereits existierende "
        L"Patientennummer aus Ordavix enthält.";
    for (int i = 0; i < 40; ++i) {
        append(longLine);
        append(L" ");
    }
    std::wstring expected;
    for (int i = 0; i < 40; ++i) expected += longLine + L"\r\n \r\n";
    EXPECT_EQ(text(), expected);
    EXPECT_GT(::SendMessageW(view_, EM_GETLINECOUNT, 0, 0), 81);  // wrapped
    EXPECT_TRUE(lastLineInView());
}

// A small bound, so that a few hundred lines pass it several times.
constexpr size_t kSmallMax = 2000, kSmallKeep = 1000;
const std::wstring kNote = L"Ältere Einträge wurden aus der Anzeige entfernt.";

std::wstring Numbered(int i) { return L"Datei C:\\Scans\\" + std::to_wstring(10000 + i) + L"-Befund.pdf"; }

// How often a needle occurs in a text.
size_t Occurrences(const std::wstring& text, const std::wstring& needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::wstring::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

// Past the bound the oldest lines go in one piece: after every line the view
// holds no more than the bound, the note once as its first line, then the
// newest lines whole and in order, the last one just added; the caret at the
// end, the end in view, the modification flag clear. Trims are rare: one for
// every (max - keep) characters or so, not one per line.
TEST_F(ActivityViewTest, PastTheBoundTheOldestLinesGiveWayToOneNote) {
    bound_ = {kSmallMax, kSmallKeep, kNote};
    const int total = 400;
    size_t added = 0, trims = 0, longest = 0;
    for (int i = 0; i < total; ++i) {
        const size_t before = text().size();
        append(Numbered(i));
        added += Numbered(i).size() + 2;
        longest = std::max(longest, Numbered(i).size() + 2);
        const std::wstring now = text();
        if (now.size() < before) ++trims;
        ASSERT_LE(now.size(), kSmallMax) << "after line " << i;
        if (trims == 0) continue;
        ASSERT_EQ(now.compare(0, kNote.size() + 2, kNote + L"\r\n"), 0) << "after line " << i;
        ASSERT_EQ(Occurrences(now, kNote), 1u) << "after line " << i;
        // The newest lines, whole, each the one after the one before it.
        const std::vector<std::wstring> lines = SplitCrLfLines(now.substr(kNote.size() + 2));
        ASSERT_FALSE(lines.empty());
        const int first = i + 1 - static_cast<int>(lines.size());
        for (size_t k = 0; k < lines.size(); ++k)
            ASSERT_EQ(ToUtf8(lines[k]), ToUtf8(Numbered(first + static_cast<int>(k)))) << "after line " << i;
        // About keep characters stay after a trim, never far fewer.
        ASSERT_GE(now.size(), kSmallKeep - longest) << "after line " << i;
        ASSERT_TRUE(caretAtEnd()) << "after line " << i;
        ASSERT_FALSE(modified()) << "after line " << i;
    }
    EXPECT_TRUE(lastLineInView());
    EXPECT_GE(trims, 2u);
    EXPECT_LE(trims, added / (kSmallMax - kSmallKeep - longest - kNote.size() - 2) + 1);
}

// The operator types into the newest lines just before a line passes the
// bound: the trim takes only the oldest lines, the typing stays as it was, the
// next lines start on lines of their own as on an untrimmed view.
class TrimmedOperatorTyping : public ActivityViewTest, public ::testing::WithParamInterface<OperatorCase> {};

TEST_P(TrimmedOperatorTyping, TypingStaysAndNextLinesStartOnLinesOfTheirOwn) {
    bound_ = {kSmallMax, kSmallKeep, kNote};
    // Filled to 12 characters below the bound, so that "zweite" passes it.
    int filler = 0;
    while (text().size() + Numbered(filler).size() + 2 + 12 + 50 < kSmallMax) append(Numbered(filler++));
    const std::wstring pad(kSmallMax - 12 - text().size() - 2, L'x');
    append(pad);
    ASSERT_EQ(text().size(), kSmallMax - 12);
    append(L"erste");
    type(GetParam().keys);
    const size_t beforeTrim = text().size();
    append(L"zweite");
    ASSERT_LT(text().size(), beforeTrim) << "the bound was not passed: the fixture is wrong";
    append(L"dritte");
    const std::wstring now = text();
    const std::wstring& tail = GetParam().expected;
    ASSERT_EQ(now.compare(0, kNote.size() + 2, kNote + L"\r\n"), 0);
    ASSERT_GE(now.size(), kNote.size() + 2 + tail.size());
    EXPECT_EQ(ToUtf8(now.substr(now.size() - tail.size())), ToUtf8(tail)) << GetParam().what;
    // Between the note and "erste": the newest filler lines, whole and in order, and the pad.
    std::vector<std::wstring> lines = SplitCrLfLines(
        now.substr(kNote.size() + 2, now.size() - tail.size() - kNote.size() - 2));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), pad);
    lines.pop_back();
    for (size_t k = 0; k < lines.size(); ++k)
        EXPECT_EQ(ToUtf8(lines[k]), ToUtf8(Numbered(filler - static_cast<int>(lines.size()) + static_cast<int>(k))));
    EXPECT_TRUE(caretAtEnd());
    EXPECT_EQ(Occurrences(now, kNote), 1u);
}

INSTANTIATE_TEST_SUITE_P(ActivityView, TrimmedOperatorTyping,
                         ::testing::Values(OperatorCase{"a note", L"Notiz", L"erste\r\nNotiz\r\nzweite\r\ndritte\r\n"},
                                           OperatorCase{"nothing typed", L"", L"erste\r\nzweite\r\ndritte\r\n"},
                                           OperatorCase{"the last line break deleted", L"\b",
                                                        L"erste\r\nzweite\r\ndritte\r\n"},
                                           OperatorCase{"the line break replaced by two letters", L"\bab",
                                                        L"ersteab\r\nzweite\r\ndritte\r\n"}),
                         CaseIndexName());

// The operator clears the view (selects all and deletes it): nothing is left
// to speak of, so the note goes with the rest, and comes back with the next trim.
TEST_F(ActivityViewTest, AfterTheOperatorClearsTheViewTheNoteComesBackWithTheNextTrim) {
    bound_ = {kSmallMax, kSmallKeep, kNote};
    int i = 0;
    while (Occurrences(text(), kNote) == 0) {
        ASSERT_LT(i, 1000) << "never trimmed";
        append(Numbered(i++));
    }
    ::SendMessageW(view_, EM_SETSEL, 0, -1);
    type(L"\b");
    ASSERT_EQ(text(), L"");
    append(Numbered(i++));
    EXPECT_EQ(ToUtf8(text()), ToUtf8(Numbered(i - 1) + L"\r\n"));
    while (Occurrences(text(), kNote) == 0) {
        ASSERT_LT(i, 1000);
        append(Numbered(i++));
    }
    EXPECT_EQ(text().compare(0, kNote.size() + 2, kNote + L"\r\n"), 0);
    EXPECT_EQ(Occurrences(text(), kNote), 1u);
}

// The program's own bound: the text stops at kActivityViewMaxChars and the
// note names the log file.
TEST_F(ActivityViewTest, TheProgramsBoundHoldsWithLongLines) {
    const std::wstring longLine =
        L"Datei C:\\Scans\\99999-Unbekannt.pdf kann nicht importiert werden, weil kein passender Patient gefunden "
        L"wurde. Bitte überprüfen Sie, ob der Dateiname das korrekte Format hat und eine bereits existierende "
        L"Patientennummer aus Ordavix enthält.";
    size_t added = 0;
    while (added < kActivityViewMaxChars + kActivityViewMaxChars / 4) {
        append(longLine);
        append(L" ");
        added += longLine.size() + 5;
        ASSERT_LE(text().size(), kActivityViewMaxChars);
    }
    const std::wstring now = text();
    EXPECT_EQ(ToUtf8(now.substr(0, now.find(L"\r\n"))),
              ToUtf8(L"Ältere Einträge wurden aus der Anzeige entfernt; alle Fehlermeldungen stehen in der "
                     L"Protokolldatei C:\\KELVO\\Import\\KELVOimport.log."));
    EXPECT_GE(now.size(), kActivityViewKeepChars - longLine.size());
    EXPECT_EQ(ToUtf8(now.substr(now.size() - longLine.size() - 5)), ToUtf8(longLine + L"\r\n \r\n"));
    EXPECT_TRUE(lastLineInView());
}

}  // namespace
}  // namespace kelvo::test
