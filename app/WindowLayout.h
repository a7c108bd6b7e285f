// How the main window stands and looks at the DPI of the monitor it is on: its
// size, the place of every control, the fonts, the window's icons, and the
// palette with its brushes (the slate palette, or the system's colours with
// high contrast).
#pragma once

#include <windows.h>

#include <vector>

#include "app/Page.h"
#include "app/Theme.h"
#include "platform/ScopedWin.h"

namespace kelvo {

inline constexpr DWORD kMainWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
inline constexpr DWORD kMainWindowExStyle = WS_EX_APPWINDOW;

// The window at creation: sized for the system DPI (the primary display's),
// centred on the screen's work area. Once created, it is laid out for the DPI
// of the monitor it is on.
RECT InitialWindowRect();

class WindowLayout {
public:
    explicit WindowLayout(HINSTANCE instance);
    WindowLayout(const WindowLayout&) = delete;
    WindowLayout& operator=(const WindowLayout&) = delete;

    UINT dpi() const { return dpi_; }
    // Lives as long as the layout: controls keep a pointer to it.
    const theme::Palette& palette() const { return palette_; }

    // Fonts, the header band's and the pages' controls' places and the
    // window's icons at dpi (0 counts as 96).
    void applyDpi(HWND window, UINT dpi, const std::vector<ControlPlace>& pagePlaces);
    // The window sized for its client area at the DPI, its top-left corner at
    // the suggested place, or where it stands.
    void fitWindow(HWND window, const RECT* suggested);
    // With high contrast the system draws the push buttons.
    void applyPalette(HWND window, bool highContrast, const std::vector<HWND>& pushButtons);

    // WM_CTLCOLOR*: the colours of a label, check box or button, or of a text
    // field or list; the brush for its background.
    HBRUSH colourControl(HDC dc, bool field) const;
    void eraseBackground(HWND window, HDC dc) const;
    // WM_DRAWITEM: the push buttons, the header band, the status bar of the
    // service state and, any other drawn label, a page's title.
    void drawItem(const DRAWITEMSTRUCT& item, bool serviceRunning) const;

private:
    HINSTANCE instance_;
    UINT dpi_ = 96;
    theme::Palette palette_;
    ScopedGdiObject font_;        // Tahoma 8
    ScopedGdiObject boldFont_;    // Tahoma 8 bold
    ScopedGdiObject headerFont_;  // Segoe UI, 21 px at 96 DPI
    ScopedGdiObject windowBrush_;
    ScopedGdiObject editBrush_;
    ScopedIcon bigIcon_;  // the window's icons at its DPI
    ScopedIcon smallIcon_;
};

}  // namespace kelvo
