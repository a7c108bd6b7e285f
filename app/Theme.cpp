#include "app/Theme.h"

#include <commctrl.h>

#include <iterator>

#include "platform/ScopedWin.h"

namespace kelvo::theme {

namespace {

constexpr wchar_t kHotProp[] = L"KelvoHot";

COLORREF Blend(COLORREF from, COLORREF to, int step, int steps) {
    auto mix = [step, steps](int a, int b) { return a + (b - a) * step / (steps > 0 ? steps : 1); };
    return RGB(mix(GetRValue(from), GetRValue(to)), mix(GetGValue(from), GetGValue(to)),
               mix(GetBValue(from), GetBValue(to)));
}

void Fill(HDC dc, const RECT& rc, COLORREF color) {
    ScopedGdiObject brush(::CreateSolidBrush(color));
    ::FillRect(dc, &rc, static_cast<HBRUSH>(brush.get()));
}

LRESULT CALLBACK HotSubclass(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    switch (msg) {
    case WM_MOUSEMOVE:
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
    case WM_NCDESTROY:
        ::RemovePropW(hwnd, kHotProp);
        ::RemoveWindowSubclass(hwnd, HotSubclass, 1);
        break;
    }
    return ::DefSubclassProc(hwnd, msg, wp, lp);
}

LRESULT CALLBACK BorderSubclass(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    if (msg == WM_NCDESTROY) ::RemoveWindowSubclass(hwnd, BorderSubclass, 2);
    const LRESULT result = ::DefSubclassProc(hwnd, msg, wp, lp);
    if (msg == WM_NCPAINT) {
        // Over the system's black line: the outer pixel row of the window.
        if (const HDC dc = ::GetWindowDC(hwnd)) {
            RECT rc;
            ::GetWindowRect(hwnd, &rc);
            ::OffsetRect(&rc, -rc.left, -rc.top);
            ScopedGdiObject brush(::CreateSolidBrush(kFrame));
            ::FrameRect(dc, &rc, static_cast<HBRUSH>(brush.get()));
            ::ReleaseDC(hwnd, dc);
        }
    }
    return result;
}

}  // namespace

void PaintHeader(HDC dc, const RECT& rc, HFONT font, const std::wstring& text) {
    Fill(dc, rc, kHeader);
    const HGDIOBJ oldFont = ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);

    RECT textRect = rc;
    textRect.left += 12;
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    textRect.top = rc.top + (rc.bottom - rc.top - extent.cy) / 2;
    textRect.bottom = textRect.top + extent.cy;

    RECT shadow = textRect;
    ::OffsetRect(&shadow, 2, 2);
    ::SetTextColor(dc, kShadow);
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &shadow, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);

    // The gradient: the text drawn once per pixel row, clipped to that row.
    const int rows = textRect.bottom - textRect.top;
    const int saved = ::SaveDC(dc);
    for (int row = 0; row < rows; ++row) {
        const int y = textRect.top + row;
        ::SelectClipRgn(dc, nullptr);
        ::IntersectClipRect(dc, textRect.left, y, rc.right, y + 1);
        ::SetTextColor(dc, Blend(kHeaderTextTop, kSkyBlue, row, rows - 1));
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
                    DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    }
    ::RestoreDC(dc, saved);
    ::SelectObject(dc, oldFont);
}

void PaintBand(HDC dc, const RECT& rc, COLORREF back, COLORREF textColor, HFONT font, const std::wstring& text) {
    Fill(dc, rc, back);
    const HGDIOBJ oldFont = ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, textColor);
    RECT r = rc;
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc, oldFont);
}

void PaintButton(const DRAWITEMSTRUCT& item, HFONT font, bool hot) {
    const HDC dc = item.hDC;
    const RECT rc = item.rcItem;
    const bool down = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    Fill(dc, rc, down ? kButtonDown : (hot && !disabled) ? kButtonHot : kButton);

    ScopedGdiObject pen(::CreatePen(PS_SOLID, 1, kFrame));
    const HGDIOBJ oldPen = ::SelectObject(dc, pen.get());
    const HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(dc, rc.left, rc.top, rc.right, rc.bottom);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);

    wchar_t caption[128] = {};
    ::GetWindowTextW(item.hwndItem, caption, static_cast<int>(std::size(caption)));
    const HGDIOBJ oldFont = ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, disabled ? kDisabledText : kButtonText);
    RECT textRect = rc;
    if (down) ::OffsetRect(&textRect, 1, 1);
    ::DrawTextW(dc, caption, -1, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ::SelectObject(dc, oldFont);

    const bool hideFocus = (item.itemState & ODS_NOFOCUSRECT) ||
                           (::SendMessageW(item.hwndItem, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS);
    if ((item.itemState & ODS_FOCUS) && !hideFocus) {
        RECT focus = rc;
        ::InflateRect(&focus, -3, -3);
        ::SetTextColor(dc, kButtonText);
        ::SetBkColor(dc, kButton);
        ::DrawFocusRect(dc, &focus);
    }
}

void TrackHot(HWND button) { ::SetWindowSubclass(button, HotSubclass, 1, 0); }

bool IsHot(HWND button) { return ::GetPropW(button, kHotProp) != nullptr; }

void FlatBorder(HWND control) { ::SetWindowSubclass(control, BorderSubclass, 2, 0); }

}  // namespace kelvo::theme
