#include "app/ActivityView.h"

#include <commctrl.h>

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

}  // namespace

HWND CreateActivityView(HWND parent, int id, int x, int y, int width, int height) {
    const HWND edit = ::CreateWindowExW(0, WC_EDITW, L"", WS_CHILD | kActivityViewStyle, x, y, width, height, parent,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                        reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(parent, GWLP_HINSTANCE)),
                                        nullptr);
    // The view is never trimmed: let it hold far more than the default 30,000 characters.
    if (edit) ::SendMessageW(edit, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
    return edit;
}

// Every message that goes through the lines of the text costs time in
// proportion to the text under Wine's edit control, and the view only grows:
// what can be known without them is not asked of them.
void AppendActivityLine(HWND edit, const std::wstring& line) {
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
    ::SendMessageW(edit, EM_SETMODIFY, FALSE, 0);
    if (!LastLineInView(edit)) ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

}  // namespace kelvo
