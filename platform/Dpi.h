// Display scaling. Sizes are given at 96 DPI (100 %) and scaled to the DPI a
// window is shown at. The per-monitor functions of newer systems are looked up
// at run time; without them the system DPI applies to every window.
#pragma once

#include <windows.h>

namespace kelvo {

inline constexpr UINT kBaseDpi = 96;

// A length or coordinate given at 96 DPI, at dpi.
inline int Scale(int length, UINT dpi) { return ::MulDiv(length, static_cast<int>(dpi), static_cast<int>(kBaseDpi)); }

// A rectangle given at 96 DPI, at dpi; its edges are scaled, so rectangles that
// meet at 96 DPI still meet.
RECT Scale(const RECT& rect, UINT dpi);

// The system DPI: that of the primary display when the user logged on.
UINT SystemDpi();

// The DPI of the monitor a window is on (the system DPI for windows of programs
// that are not aware of per-monitor DPI).
UINT WindowDpi(HWND hwnd);

// GetSystemMetrics for a DPI.
int SystemMetricForDpi(int index, UINT dpi);

// Moves and sizes a top-level window so that its client area is width x height
// at dpi, its top-left corner at (x, y).
void PlaceWindowForClient(HWND hwnd, int x, int y, int width, int height, UINT dpi);

}  // namespace kelvo
