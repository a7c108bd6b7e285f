// The look of the main window: a slate-grey palette, flat buttons and the
// painted bands (header, settings title, status bar).
#pragma once

#include <windows.h>

#include <string>

namespace kelvo::theme {

inline constexpr COLORREF kWindow = RGB(58, 66, 77);        // page background
inline constexpr COLORREF kText = RGB(233, 237, 241);
inline constexpr COLORREF kEditBack = RGB(38, 44, 52);
inline constexpr COLORREF kFrame = RGB(112, 128, 144);      // slate grey: control outlines
inline constexpr COLORREF kButton = RGB(84, 96, 110);
inline constexpr COLORREF kButtonHot = RGB(100, 114, 130);
inline constexpr COLORREF kButtonDown = RGB(66, 75, 87);
inline constexpr COLORREF kButtonText = RGB(255, 255, 255);
inline constexpr COLORREF kDisabledText = RGB(150, 160, 170);
inline constexpr COLORREF kTitleBand = RGB(112, 128, 144);  // settings page title bar
inline constexpr COLORREF kHeader = RGB(20, 100, 190);      // pnlToolbar
inline constexpr COLORREF kHeaderTextTop = RGB(255, 255, 255);
inline constexpr COLORREF kSkyBlue = RGB(135, 206, 235);
inline constexpr COLORREF kShadow = RGB(8, 40, 84);

// The header band: background and the title with a shadow, its colour running
// from white at the top towards sky blue at the bottom.
void PaintHeader(HDC dc, const RECT& rc, HFONT font, const std::wstring& text);

// A plain band with centred text.
void PaintBand(HDC dc, const RECT& rc, COLORREF back, COLORREF textColor, HFONT font, const std::wstring& text);

// A flat owner-drawn push button (WM_DRAWITEM); hot while the mouse is over it.
void PaintButton(const DRAWITEMSTRUCT& item, HFONT font, bool hot);

// Makes an owner-drawn button track the mouse for its hot state.
void TrackHot(HWND button);
bool IsHot(HWND button);

// Paints the one-pixel border (WS_BORDER) of a control in the frame colour.
void FlatBorder(HWND control);

}  // namespace kelvo::theme
