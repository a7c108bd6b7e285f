// The activity view: a multi-line edit control on the import page that
// receives a line for every outcome, and into which the operator may type.
// It holds the newest lines only: past a bound, the oldest lines leave it in
// one large piece, and a note at its top says where the failures among them
// are kept (the log keeps every failure; the view was never their record).
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace kelvo {

// The activity view's styles, besides WS_CHILD: vertical scroll bar, wrapped
// lines, not read-only.
inline constexpr DWORD kActivityViewStyle = WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                                            ES_WANTRETURN | ES_NOHIDESEL;

// How much text the view holds. Every append costs Wine's edit control time
// and memory in proportion to the whole text, so the text is kept small: once
// it passes maxChars, the oldest lines go at once, down to about keepChars,
// and note takes their place as the view's first line. A trim is rare (every
// maxChars - keepChars characters) and costs about one append on a full view.
// maxChars 0: the view grows without end.
struct ActivityViewBound {
    size_t maxChars = 0;
    size_t keepChars = 0;
    std::wstring note;
};

// The program's bound: up to 40,000 characters (the lines of the last 250 to
// 500 documents, a morning of a busy practice), trimmed to 20,000. Measured
// under Wine: a line costs about the same up to there (1.1 times the first
// lines' cost), 1.4 times with 120,000 and over 3 times with 240,000. The note
// names the log.
inline constexpr size_t kActivityViewMaxChars = 40000;
inline constexpr size_t kActivityViewKeepChars = 20000;
ActivityViewBound ProgramActivityViewBound(const std::wstring& logPath);

// Creates the activity view as a (hidden) child of parent, able to hold far more
// than an edit control's default 30,000 characters. Null when it cannot be created.
HWND CreateActivityView(HWND parent, int id, int x, int y, int width, int height);

// Adds line at the end of the view, on a line of its own (after text the
// operator typed, too), with the caret after it and the view scrolled to it;
// then trims the oldest lines when the text has passed the bound.
void AppendActivityLine(HWND edit, const std::wstring& line, const ActivityViewBound& bound);

}  // namespace kelvo
