/*
 * Draws the flat look with plain GDI in colours that the caller mostly takes from a Palette, which
 * PaletteFor fills once for the slate or the system's colours. Painters keep nothing between
 * calls: each fills its background first, then draws text transparently over it and selects the
 * caller's font back. Two window subclasses supply what painting alone cannot. One keeps a
 * button's hot state as a window property, set and removed by mouse messages and read through
 * IsHot; the other redraws a control's border after the system has drawn it.
 */
#include "app/Theme.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>

#include "platform/Dpi.h"
#include "platform/ScopedWin.h"

namespace kelvo::theme {

namespace {

constexpr wchar_t kHotProp[] = L"KelvoHot";

// The colour at step of steps on the way between two colours, each channel on its own in whole
// numbers. A channel going from 255 to 135 gives at step 10 of 19: 255 + (-120 * 10) / 19 = 192.
// With steps 0, as for a text one row high, the divisor becomes 1 and step 0 yields the first
// colour.
COLORREF Blend(COLORREF from, COLORREF to, int step, int steps) {
    auto mix = [step, steps](int a, int b) { return a + (b - a) * step / (steps > 0 ? steps : 1); };
    return RGB(mix(GetRValue(from), GetRValue(to)), mix(GetGValue(from), GetGValue(to)),
               mix(GetBValue(from), GetBValue(to)));
}

void Fill(HDC dc, const RECT& rc, COLORREF color) {
    ScopedGdiObject brush(::CreateSolidBrush(color));
    ::FillRect(dc, &rc, static_cast<HBRUSH>(brush.get()));
}

// The property is both the hot flag and the sign that leave tracking is armed.
LRESULT CALLBACK HotSubclass(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    switch (msg) {
    case WM_MOUSEMOVE:
        // Only the first move after entering gets here, so further moves neither repaint nor arm
        // again. TrackMouseEvent reports one leave and then ends, which is why WM_MOUSELEAVE
        // removes the property: the next move arms it anew.
        if (!::GetPropW(hwnd, kHotProp)) {
            ::SetPropW(hwnd, kHotProp, reinterpret_cast<HANDLE>(1));
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
            ::TrackMouseEvent(&track);
            ::InvalidateRect(hwnd, nullptr, FALSE);
        }
        break;
    case WM_MOUSELEAVE:
        ::RemovePropW(hwnd, kHotProp);
        ::InvalidateRect(hwnd, nullptr, FALSE);
        break;
    // The window's last message: property and subclass must be gone before the window is, and
    // DefSubclassProc below still passes the message on.
    case WM_NCDESTROY:
        ::RemovePropW(hwnd, kHotProp);
        ::RemoveWindowSubclass(hwnd, HotSubclass, 1);
        break;
    }
    return ::DefSubclassProc(hwnd, msg, wp, lp);
}

LRESULT CALLBACK BorderSubclass(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    if (msg == WM_NCDESTROY) ::RemoveWindowSubclass(hwnd, BorderSubclass, 2);
    // The default drawing runs first, otherwise the system's border would cover ours.
    const LRESULT result = ::DefSubclassProc(hwnd, msg, wp, lp);
    const auto* palette = reinterpret_cast<const Palette*>(data);
    if (msg == WM_NCPAINT && !palette->highContrast) {
        // Over the system's black line: the outer pixel row of the window.
        const ScopedWindowDc dc(hwnd, true);
        if (dc) {
            // A window DC has its origin at the window's upper left corner, so the screen
            // rectangle is moved to 0,0.
            RECT rc;
            ::GetWindowRect(hwnd, &rc);
            ::OffsetRect(&rc, -rc.left, -rc.top);
            ScopedGdiObject brush(::CreateSolidBrush(palette->frame));
            ::FrameRect(dc.get(), &rc, static_cast<HBRUSH>(brush.get()));
        }
    }
    return result;
}

}  // namespace

bool HighContrastOn() {
    HIGHCONTRASTW setting{};
    // The call needs the structure's size filled in; if it fails, high contrast counts as off.
    setting.cbSize = sizeof setting;
    return ::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof setting, &setting, 0) &&
           (setting.dwFlags & HCF_HIGHCONTRASTON);
}

Palette PaletteFor(bool highContrast) {
    Palette p{};
    p.highContrast = highContrast;
    if (!highContrast) {
        p.window = kWindow;
        p.text = kText;
        p.editBack = kEditBack;
        p.editText = kText;
        p.frame = kFrame;
        p.button = kButton;
        p.buttonHot = kButtonHot;
        p.buttonDown = kButtonDown;
        p.buttonText = kButtonText;
        p.disabledText = kDisabledText;
        p.band = kTitleBand;
        p.bandText = kButtonText;
        p.header = kHeader;
        p.headerTextTop = kHeaderTextTop;
        p.headerTextBottom = kSkyBlue;
        p.headerShadow = true;
        p.shadow = kShadow;
        return p;
    }
    // The system's colours in pairs made to be read together: button face and
    // text for the page, window and window text for the text fields, highlight
    // and highlight text for the bands.
    p.window = ::GetSysColor(COLOR_BTNFACE);
    p.text = ::GetSysColor(COLOR_BTNTEXT);
    p.editBack = ::GetSysColor(COLOR_WINDOW);
    p.editText = ::GetSysColor(COLOR_WINDOWTEXT);
    p.frame = ::GetSysColor(COLOR_WINDOWFRAME);
    // One colour for all three states: in high contrast a button's fill does not change under the
    // mouse or when pressed.
    p.button = p.buttonHot = p.buttonDown = p.window;
    p.buttonText = p.text;
    p.disabledText = ::GetSysColor(COLOR_GRAYTEXT);
    p.band = p.header = ::GetSysColor(COLOR_HIGHLIGHT);
    p.bandText = p.headerTextTop = p.headerTextBottom = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
    p.headerShadow = false;
    // Not drawn while headerShadow is false, but it leaves no field at a stray value.
    p.shadow = p.header;
    return p;
}

void PaintHeader(HDC dc, const RECT& rc, HFONT font, const std::wstring& text, const Palette& palette, UINT dpi) {
    Fill(dc, rc, palette.header);
    const HGDIOBJ oldFont = ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);

    RECT textRect = rc;
    textRect.left += Scale(12, dpi);
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    // Centres the text's height in the band: a band from 0 to 60 with text 20 high gives top 20
    // and bottom 40.
    textRect.top = rc.top + (rc.bottom - rc.top - extent.cy) / 2;
    textRect.bottom = textRect.top + extent.cy;
    const UINT format = DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX;

    if (palette.headerShadow) {
        RECT shadow = textRect;
        ::OffsetRect(&shadow, Scale(2, dpi), Scale(2, dpi));
        ::SetTextColor(dc, palette.shadow);
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &shadow, format);
    }

    // The gradient: the text drawn once per pixel row, clipped to that row.
    const int rows = textRect.bottom - textRect.top;
    // Saves the clip region that the loop replaces. Each row clears the clip before setting its
    // own, because IntersectClipRect can only narrow: the second row cut with the first would be
    // empty. Dividing by rows - 1 lets the last row reach the bottom colour exactly.
    const int saved = ::SaveDC(dc);
    for (int row = 0; row < rows; ++row) {
        const int y = textRect.top + row;
        ::SelectClipRgn(dc, nullptr);
        ::IntersectClipRect(dc, textRect.left, y, rc.right, y + 1);
        ::SetTextColor(dc, Blend(palette.headerTextTop, palette.headerTextBottom, row, rows - 1));
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect, format);
    }
    ::RestoreDC(dc, saved);
    ::SelectObject(dc, oldFont);
}

void PaintBand(HDC dc, const RECT& rc, COLORREF back, COLORREF textColor, HFONT font, const std::wstring& text) {
    Fill(dc, rc, back);
    const HGDIOBJ oldFont = ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, textColor);
    // DrawTextW centres vertically only together with DT_SINGLELINE.
    RECT r = rc;
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc, oldFont);
}

void PaintButton(const DRAWITEMSTRUCT& item, HFONT font, bool hot, const Palette& palette) {
    const HDC dc = item.hDC;
    const RECT rc = item.rcItem;
    const bool down = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    // Pressed wins over hot, and a disabled button never shows as hot.
    Fill(dc, rc, down ? palette.buttonDown : (hot && !disabled) ? palette.buttonHot : palette.button);

    ScopedGdiObject pen(::CreatePen(PS_SOLID, 1, palette.frame));
    const HGDIOBJ oldPen = ::SelectObject(dc, pen.get());
    // With the hollow brush Rectangle draws the outline alone and leaves the fill just painted.
    // The old pen goes back in before ours is released, since a GDI object must not be deleted
    // while selected.
    const HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(dc, rc.left, rc.top, rc.right, rc.bottom);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);

    // Holds 127 characters and the terminator; a longer caption is cut. Without DT_NOPREFIX an
    // ampersand in it marks the access key.
    wchar_t caption[128] = {};
    ::GetWindowTextW(item.hwndItem, caption, static_cast<int>(std::size(caption)));
    const HGDIOBJ oldFont = ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, disabled ? palette.disabledText : palette.buttonText);
    RECT textRect = rc;
    // The caption moves one pixel right and down while pressed; the outline stays.
    if (down) ::OffsetRect(&textRect, 1, 1);
    ::DrawTextW(dc, caption, -1, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ::SelectObject(dc, oldFont);

    // Windows hides focus marks until the keyboard is used; either the item state or the button's
    // UI state can say so.
    const bool hideFocus = (item.itemState & ODS_NOFOCUSRECT) ||
                           (::SendMessageW(item.hwndItem, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS);
    if ((item.itemState & ODS_FOCUS) && !hideFocus) {
        RECT focus = rc;
        ::InflateRect(&focus, -3, -3);
        ::SetTextColor(dc, palette.buttonText);
        ::SetBkColor(dc, palette.button);
        ::DrawFocusRect(dc, &focus);
    }
}

void PaintStatusBar(HDC dc, const RECT& rc, bool running, const Palette& palette, UINT dpi) {
    const COLORREF color = running ? kRunning : kStopped;
    if (running || !palette.highContrast) {
        Fill(dc, rc, color);
        return;
    }
    Fill(dc, rc, palette.window);
    // At least one pixel, so that the outline cannot vanish by rounding.
    const int line = std::max(1, Scale(1, dpi));
    const RECT edges[] = {{rc.left, rc.top, rc.right, rc.top + line},
                          {rc.left, rc.bottom - line, rc.right, rc.bottom},
                          {rc.left, rc.top, rc.left + line, rc.bottom},
                          {rc.right - line, rc.top, rc.right, rc.bottom}};
    for (const RECT& edge : edges) Fill(dc, edge, color);
}

// Calling it again for the same button does not stack a second subclass: procedure and id identify
// it.
void TrackHot(HWND button) { ::SetWindowSubclass(button, HotSubclass, 1, 0); }

bool IsHot(HWND button) { return ::GetPropW(button, kHotProp) != nullptr; }

void FlatBorder(HWND control, const Palette* palette) {
    ::SetWindowSubclass(control, BorderSubclass, 2, reinterpret_cast<DWORD_PTR>(palette));
}

}  // namespace kelvo::theme
