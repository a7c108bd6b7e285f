// The activity view's append on a real edit control, created as the main window
// creates it (the themed common controls of KELVOimport.exe's manifest): each
// line lands on a line of its own, whatever the operator typed or another
// program put there; the caret ends at the end; the end stays in view.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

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
};

TEST_F(ActivityViewTest, LinesFollowEachOtherEachOnItsOwnLine) {
    AppendActivityLine(view_, L"Datei C:\\Scans\\12345-Befund.pdf wurde importiert.");
    AppendActivityLine(view_, L" ");
    AppendActivityLine(view_, L"Datei C:\\Scans\\4711-Labor.pdf wurde importiert.");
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
    AppendActivityLine(view_, L"erste");
    type(GetParam().keys);
    AppendActivityLine(view_, L"zweite");
    AppendActivityLine(view_, L"dritte");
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
    AppendActivityLine(view_, L"erste");  // "erste\r\n": 7 characters
    // The first has the length the text had: only the caret, put at the start by
    // WM_SETTEXT, tells that it changed.
    for (const std::wstring& outside : {std::wstring(L"fremdes"), std::wstring(L"fremder Text"),
                                        std::wstring(L"fremd\r\n")}) {
        ::SendMessageW(view_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(outside.c_str()));
        AppendActivityLine(view_, L"zeile");
        const std::wstring expected =
            outside + (outside.size() >= 2 && outside.substr(outside.size() - 2) == L"\r\n" ? L"" : L"\r\n") +
            L"zeile\r\n";
        EXPECT_EQ(ToUtf8(text()), ToUtf8(expected)) << ToUtf8(outside);
        EXPECT_TRUE(caretAtEnd());
    }
}

// The operator clicked into earlier text or selected some: the line still goes
// to the end, the earlier text stays as it was, the caret returns to the end.
TEST_F(ActivityViewTest, CaretElsewhereOrSelectionLeavesEarlierTextAlone) {
    AppendActivityLine(view_, L"erste");
    AppendActivityLine(view_, L"zweite");
    for (const std::pair<int, int>& selection : {std::make_pair(0, 0), std::make_pair(2, 9), std::make_pair(7, 7)}) {
        ::SendMessageW(view_, EM_SETSEL, selection.first, selection.second);
        AppendActivityLine(view_, L"neu");
        EXPECT_TRUE(caretAtEnd());
    }
    EXPECT_EQ(ToUtf8(text()), "erste\r\nzweite\r\nneu\r\nneu\r\nneu\r\n");
}

// More lines than the view shows: the last one is in view after each line,
// also after the operator scrolled back to the top.
TEST_F(ActivityViewTest, EndStaysInViewAlsoAfterScrollingBack) {
    for (int i = 0; i < 120; ++i) {
        AppendActivityLine(view_, L"Datei C:\\Scans\\" + std::to_wstring(i) + L"-Befund.pdf wurde importiert.");
        ASSERT_TRUE(lastLineInView()) << "after line " << i;
    }
    EXPECT_GT(firstVisibleLine(), 0);

    ::SendMessageW(view_, WM_VSCROLL, SB_TOP, 0);
    ASSERT_EQ(firstVisibleLine(), 0);
    AppendActivityLine(view_, L" ");
    EXPECT_TRUE(lastLineInView());

    // Scrolled back with the caret moved away too.
    ::SendMessageW(view_, EM_SETSEL, 0, 0);
    ::SendMessageW(view_, WM_VSCROLL, SB_TOP, 0);
    AppendActivityLine(view_, L"letzte");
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
        AppendActivityLine(view_, longLine);
        AppendActivityLine(view_, L" ");
    }
    std::wstring expected;
    for (int i = 0; i < 40; ++i) expected += longLine + L"\r\n \r\n";
    EXPECT_EQ(text(), expected);
    EXPECT_GT(::SendMessageW(view_, EM_GETLINECOUNT, 0, 0), 81);  // wrapped
    EXPECT_TRUE(lastLineInView());
}

}  // namespace
}  // namespace kelvo::test
