// The main window's child controls: made where the layout will place them,
// read and set as a dialog would.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace kelvo {

// The controls a page shows together; only one page is shown at a time.
using PageControls = std::vector<HWND>;

// A child control of window with id, hidden unless style says WS_VISIBLE; the
// layout gives it its place and font.
HWND AddControl(HWND window, const wchar_t* windowClass, const wchar_t* text, DWORD style, int id);
// A push button the window draws itself (flat, hot while the mouse is over it).
HWND AddPushButton(HWND window, const wchar_t* caption, int id);

std::wstring ControlText(HWND control);

bool IsChecked(HWND checkBox);
void SetChecked(HWND checkBox, bool on);

// As in dialogs: a text field taking the focus has its text selected.
void FocusControl(HWND control);

}  // namespace kelvo
