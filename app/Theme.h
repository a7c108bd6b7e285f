// The look of the main window: a slate-grey palette with flat buttons and the
// painted bands (header, settings title, status bar); with the system's high
// contrast on, the system's colours and the standard drawing of controls.
#pragma once

#include <windows.h>

#include <string>

namespace kelvo::theme {

// The slate-grey palette.
inline constexpr COLORREF kWindow = RGB(58, 66, 77);  // page background
inline constexpr COLORREF kText = RGB(233, 237, 241);
inline constexpr COLORREF kEditBack = RGB(38, 44, 52);
inline constexpr COLORREF kFrame = RGB(112, 128, 144);  // slate grey: control outlines
inline constexpr COLORREF kButton = RGB(84, 96, 110);
inline constexpr COLORREF kButtonHot = RGB(100, 114, 130);
inline constexpr COLORREF kButtonDown = RGB(66, 75, 87);
inline constexpr COLORREF kButtonText = RGB(255, 255, 255);
inline constexpr COLORREF kDisabledText = RGB(150, 160, 170);
inline constexpr COLORREF kTitleBand = RGB(112, 128, 144);  // settings page title bar
inline constexpr COLORREF kHeader = RGB(20, 100, 190);      // the header band
inline constexpr COLORREF kHeaderTextTop = RGB(255, 255, 255);
inline constexpr COLORREF kSkyBlue = RGB(135, 206, 235);
inline constexpr COLORREF kShadow = RGB(8, 40, 84);

// The service state in the status bar: red stopped, green running.
inline constexpr COLORREF kStopped = RGB(255, 0, 0);
inline constexpr COLORREF kRunning = RGB(0, 128, 0);

// The colours the window paints with, and who draws the push buttons.
struct Palette {
    // The system's high-contrast colours: the system draws the push buttons and
    // the borders of the controls.
    bool highContrast;
    COLORREF window;  // page background, labels, check boxes
    COLORREF text;
    COLORREF editBack;  // text fields
    COLORREF editText;
    COLORREF frame;  // outline of buttons and text fields
    COLORREF button, buttonHot, buttonDown, buttonText, disabledText;
    COLORREF band, bandText;  // the settings page's title bar
    COLORREF header;          // the header band, its title running from top to bottom colour
    COLORREF headerTextTop, headerTextBottom;
    bool headerShadow;
    COLORREF shadow;
};

// Whether the system's high-contrast setting is on.
bool HighContrastOn();

// The window's colours: the slate palette, or with high contrast the system's.
Palette PaletteFor(bool highContrast);

// The header band: background and the title, with a shadow when the palette has one.
void PaintHeader(HDC dc, const RECT& rc, HFONT font, const std::wstring& text, const Palette& palette, UINT dpi);

// A plain band with centred text.
void PaintBand(HDC dc, const RECT& rc, COLORREF back, COLORREF textColor, HFONT font, const std::wstring& text);

// A flat owner-drawn push button (WM_DRAWITEM); hot while the mouse is over it.
void PaintButton(const DRAWITEMSTRUCT& item, HFONT font, bool hot, const Palette& palette);

// The status bar of the service state: filled red while stopped, filled green
// while running. With high contrast the stopped bar is only outlined, on the
// page background, so that the state does not hang on telling red from green.
void PaintStatusBar(HDC dc, const RECT& rc, bool running, const Palette& palette, UINT dpi);

// Makes an owner-drawn button track the mouse for its hot state.
void TrackHot(HWND button);
bool IsHot(HWND button);

// Paints the one-pixel border (WS_BORDER) of a control in the palette's frame
// colour, unless high contrast leaves the borders to the system. The palette must outlive the control.
void FlatBorder(HWND control, const Palette* palette);

}  // namespace kelvo::theme
