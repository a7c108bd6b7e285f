// The activity view: a multi-line edit control on the import page that
// receives a line for every outcome. It is never cleared or trimmed, and the
// operator may type into it.
#pragma once

#include <windows.h>

#include <string>

namespace kelvo {

// The activity view's styles, besides WS_CHILD: vertical scroll bar, wrapped
// lines, not read-only.
inline constexpr DWORD kActivityViewStyle =
    WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_NOHIDESEL;

// Creates the activity view as a (hidden) child of parent, able to hold far more
// than an edit control's default 30,000 characters. Null when it cannot be created.
HWND CreateActivityView(HWND parent, int id, int x, int y, int width, int height);

// Adds line at the end of the view, on a line of its own (after text the
// operator typed, too), with the caret after it and the view scrolled to it.
void AppendActivityLine(HWND edit, const std::wstring& line);

}  // namespace kelvo
