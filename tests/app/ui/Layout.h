// The main window's layout as the operator sees it, checked from outside at a
// DPI: every control where its place at 96 DPI scales to, each page inside the
// client area without overlaps, every caption fitting its control.
#pragma once

#include <windows.h>

#include <vector>

#include "tests/app/ui/AppDriver.h"

namespace kelvo::ui {

// A control's rectangle in its parent's client coordinates.
RECT ClientRectOf(HWND control);
inline int Width(const RECT& rc) { return rc.right - rc.left; }
inline int Height(const RECT& rc) { return rc.bottom - rc.top; }

// The controls of each page, by id.
extern const std::vector<int> kImportPage;
extern const std::vector<int> kSettingsPage;
extern const std::vector<int> kFailedPage;

// A length given at 96 DPI, at dpi, as the system scales it.
int AtDpi(int length, UINT dpi);

// The client area and every control as laid out at dpi (96 DPI: the client area
// 445 x 540, the controls where they always were).
void ExpectLaidOutFor(RunningApp& app, UINT dpi);

// The page's controls (shown now) lie inside the client area, none overlaps
// another, and each caption fits its control in the window's font at dpi.
void ExpectPageFits(RunningApp& app, const std::vector<int>& page, UINT dpi);

// Makes the calling process aware of per-monitor DPI, as KELVOimport.exe is, so
// that it sees the program's windows in real pixels.
void BecomeDpiAware();

}  // namespace kelvo::ui
