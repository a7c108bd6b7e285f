#include "app/ActivityView.h"

#include <commctrl.h>

#include <algorithm>

namespace kelvo {

namespace {

// Whether the text is as the last append left it, ending with its line break:
// the append clears the modification flag, which the operator's typing,
// pasting or undoing sets again; text set from outside (WM_SETTEXT clears the
// flag) puts the caret back to the start.
bool UnchangedSinceAppended(HWND edit, bool caretAtEnd) {
    return caretAtEnd && !::SendMessageW(edit, EM_GETMODIFY, 0, 0);
}

// Whether the text ends with a line break: its last line is empty.
bool EndsWithLineBreak(HWND edit) {
    const LRESULT lines = ::SendMessageW(edit, EM_GETLINECOUNT, 0, 0);
    const LRESULT lastStart = ::SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(lines - 1), 0);
    return lastStart < 0 || ::SendMessageW(edit, EM_LINELENGTH, static_cast<WPARAM>(lastStart), 0) == 0;
}

// Whether the last line, where the caret stands after an append, is in view.
// The vertical scroll bar tells without going through the lines; when it
// cannot tell, the answer is no.
bool LastLineInView(HWND edit) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_PAGE | SIF_POS;
    if (!::GetScrollInfo(edit, SB_VERT, &info) || info.nPage == 0) return false;
    const LRESULT lines = ::SendMessageW(edit, EM_GETLINECOUNT, 0, 0);
    return info.nPos <= lines - 1 && lines - 1 < info.nPos + static_cast<LRESULT>(info.nPage);
}

// The whole text of the view.
std::wstring ViewText(HWND edit) {
    const int len = ::GetWindowTextLengthW(edit);
    std::wstring text(static_cast<size_t>(len) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(edit, &text[0], len + 1)));
    return text;
}

// Where the oldest lines end: the start of the first line that begins at or
// after `from`, but never past `newest` (where the line just added begins), so
// that the newest line and whatever the operator typed after `from` stay.
size_t TrimPoint(const std::wstring& text, size_t from, size_t newest) {
    const size_t lineBreak = text.find(L"\r\n", from < 2 ? 0 : from - 2);
    return lineBreak == std::wstring::npos ? newest : std::min(lineBreak + 2, newest);
}

// The oldest lines give way to the note, as the view's first line. The note of
// an earlier trim is among them, so the view says it once, at its top, where
// the lines it speaks of were.
void TrimOldest(HWND edit, const ActivityViewBound& bound, size_t newest) {
    const std::wstring text = ViewText(edit);
    if (text.size() <= bound.maxChars) return;
    const size_t cut = TrimPoint(text, text.size() - bound.keepChars, newest);
    const std::wstring note = bound.note + L"\r\n";
    if (cut <= note.size() && text.compare(0, note.size(), note) == 0) return;
    ::SendMessageW(edit, EM_SETSEL, 0, static_cast<LPARAM>(cut));
    ::SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(note.c_str()));
    const LPARAM end = ::GetWindowTextLengthW(edit);
    ::SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(end), end);
}

}  // namespace

ActivityViewBound ProgramActivityViewBound(const std::wstring& logPath) {
    return {kActivityViewMaxChars, kActivityViewKeepChars,
            L"Ältere Einträge wurden aus der Anzeige entfernt; alle Fehlermeldungen stehen in der Protokolldatei " +
                logPath + L"."};
}

HWND CreateActivityView(HWND parent, int id, int x, int y, int width, int height) {
    const HWND edit = ::CreateWindowExW(0, WC_EDITW, L"", WS_CHILD | kActivityViewStyle, x, y, width, height, parent,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                        reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(parent, GWLP_HINSTANCE)),
                                        nullptr);
    // Let it hold far more than the default 30,000 characters: the bound is the append's.
    if (edit) ::SendMessageW(edit, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
    return edit;
}

// Every message that goes through the lines of the text costs time in
// proportion to the text under Wine's edit control: what can be known without
// them is not asked of them.
void AppendActivityLine(HWND edit, const std::wstring& line, const ActivityViewBound& bound) {
    const int len = ::GetWindowTextLengthW(edit);
    // The caret normally stands at the end already, after the previous line.
    DWORD start = 0, end = 0;
    ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const bool caretAtEnd = start == static_cast<DWORD>(len) && end == static_cast<DWORD>(len);
    std::wstring text = line + L"\r\n";
    // Keep the new line on a line of its own after text the operator typed.
    if (len > 0 && !UnchangedSinceAppended(edit, caretAtEnd) && !EndsWithLineBreak(edit)) text = L"\r\n" + text;
    if (!caretAtEnd) ::SendMessageW(edit, EM_SETSEL, len, len);
    ::SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    if (bound.maxChars > 0 && static_cast<size_t>(len) + text.size() > bound.maxChars)
        TrimOldest(edit, bound, static_cast<size_t>(len));
    // Cleared after the trim too: the flag stays the operator's alone.
    ::SendMessageW(edit, EM_SETMODIFY, FALSE, 0);
    if (!LastLineInView(edit)) ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

}  // namespace kelvo
