/*
 * Turns sizes, places and fonts given for 96 DPI into those of the current DPI, and paints the
 * window's background and its owner-drawn controls. applyDpi stores the DPI that fitWindow and
 * drawItem then work with, so after a DPI change it has to run first. applyPalette makes the
 * brushes that colourControl and eraseBackground use. The constructor creates neither fonts nor
 * brushes, so both apply calls belong before the first painting.
 */
#include "app/WindowLayout.h"

#include "app/Controls.h"
#include "app/WindowTexts.h"
#include "app/resource.h"
#include "platform/Dpi.h"

namespace kelvo {

namespace {

// A point is 1/72 inch: applyDpi gets 11 pixels from it at 96 DPI (10.67 rounded) and 16 at 144.
constexpr int kBaseFontPoints = 8;     // Tahoma 8
constexpr int kHeaderFontPixels = 21;  // Segoe UI, character height at 96 DPI

// Above every page.
constexpr ControlPlace kHeaderBandPlace{IDC_HEADER_BAND, Box(0, 0, kClientWidth, kHeaderHeight)};

// A negative height asks for the character height, a positive one would mean the whole cell with
// its internal leading.
HFONT MakeFont(const wchar_t* face, int height, int weight) {
    return ::CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, face);
}

}  // namespace

RECT InitialWindowRect() {
    const UINT dpi = SystemDpi();
    RECT frame{0, 0, Scale(kClientWidth, dpi), Scale(kClientHeight, dpi)};
    ::AdjustWindowRectEx(&frame, kMainWindowStyle, FALSE, kMainWindowExStyle);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // The whole screen stands in if the work area cannot be read, since the failed call leaves
    // this value in place.
    RECT work{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int x = work.left + ((work.right - work.left) - width) / 2;
    const int y = work.top + ((work.bottom - work.top) - height) / 2;
    // A window taller than the work area would start above the screen and hide its title bar: with
    // 1040 for 1100 pixels, y would be -30 and becomes 0.
    return Box(x, y > 0 ? y : 0, width, height);
}

WindowLayout::WindowLayout(HINSTANCE instance) : instance_(instance), palette_(theme::PaletteFor(false)) {}

void WindowLayout::applyDpi(HWND window, UINT dpi, const std::vector<ControlPlace>& pagePlaces) {
    dpi_ = dpi ? dpi : kBaseDpi;

    // Fonts: the new ones go to the controls before the old ones are deleted.
    const int baseHeight = -::MulDiv(kBaseFontPoints, static_cast<int>(dpi_), 72);
    // WM_SETFONT passes only the handle, so the old font in font_ must outlive the loop.
    ScopedGdiObject font(MakeFont(L"Tahoma", baseHeight, FW_NORMAL));
    for (HWND control = ::GetWindow(window, GW_CHILD); control; control = ::GetWindow(control, GW_HWNDNEXT))
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    font_ = std::move(font);
    // No control is sent these two, only drawItem uses them, so they can be replaced at once.
    boldFont_.reset(MakeFont(L"Tahoma", baseHeight, FW_BOLD));
    headerFont_.reset(MakeFont(L"Segoe UI", -Scale(kHeaderFontPixels, dpi_), FW_SEMIBOLD));

    // Scales from the 96 DPI place each time, so rounding does not add up over several DPI
    // changes.
    const auto placeControl = [&](const ControlPlace& place) {
        const RECT rc = Scale(place.at96, dpi_);
        ::SetWindowPos(::GetDlgItem(window, place.id), nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    };
    placeControl(kHeaderBandPlace);
    for (const ControlPlace& place : pagePlaces) placeControl(place);

    // The icons of the title bar and the task switcher.
    const auto load = [this](int sizeMetric) {
        const int size = SystemMetricForDpi(sizeMetric, dpi_);
        return static_cast<HICON>(
            ::LoadImageW(instance_, MAKEINTRESOURCEW(IDI_APPICON), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    };
    // The window does not copy its icons either: the old pair is released only after the new one
    // is set.
    ScopedIcon small(load(SM_CXSMICON));
    ScopedIcon big(load(SM_CXICON));
    ::SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
    ::SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
    smallIcon_ = std::move(small);
    bigIcon_ = std::move(big);
}

void WindowLayout::fitWindow(HWND window, const RECT* suggested) {
    RECT frame{};
    ::GetWindowRect(window, &frame);
    // Only the corner of the suggested rectangle counts, its size is ignored.
    const POINT at = suggested ? POINT{suggested->left, suggested->top} : POINT{frame.left, frame.top};
    PlaceWindowForClient(window, at.x, at.y, Scale(kClientWidth, dpi_), Scale(kClientHeight, dpi_), dpi_);
    ::InvalidateRect(window, nullptr, TRUE);
}

void WindowLayout::applyPalette(HWND window, bool highContrast, const std::vector<HWND>& pushButtons) {
    palette_ = theme::PaletteFor(highContrast);
    windowBrush_.reset(::CreateSolidBrush(palette_.window));
    editBrush_.reset(::CreateSolidBrush(palette_.editBack));
    // FALSE puts off the repainting to the one RedrawWindow below. Buttons switched to
    // BS_PUSHBUTTON no longer ask drawItem to paint them.
    for (HWND button : pushButtons)
        ::SendMessageW(button, BM_SETSTYLE, highContrast ? BS_PUSHBUTTON : BS_OWNERDRAW, FALSE);
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

HBRUSH WindowLayout::colourControl(HDC dc, bool field) const {
    ::SetTextColor(dc, field ? palette_.editText : palette_.text);
    ::SetBkColor(dc, field ? palette_.editBack : palette_.window);
    // The brush stays owned by the layout and is valid until the next applyPalette; the caller
    // must not delete it.
    return static_cast<HBRUSH>(field ? editBrush_.get() : windowBrush_.get());
}

void WindowLayout::eraseBackground(HWND window, HDC dc) const {
    RECT rc;
    ::GetClientRect(window, &rc);
    ::FillRect(dc, &rc, static_cast<HBRUSH>(windowBrush_.get()));
}

void WindowLayout::drawItem(const DRAWITEMSTRUCT& item, bool serviceRunning) const {
    if (item.CtlType == ODT_BUTTON) {
        theme::PaintButton(item, static_cast<HFONT>(font_.get()), theme::IsHot(item.hwndItem), palette_);
        return;
    }
    if (item.CtlType != ODT_STATIC) return;
    switch (item.CtlID) {
    case IDC_HEADER_BAND:
        theme::PaintHeader(item.hDC, item.rcItem, static_cast<HFONT>(headerFont_.get()), kAppTitle, palette_, dpi_);
        break;
    case IDC_STATUS_BAR:
        theme::PaintStatusBar(item.hDC, item.rcItem, serviceRunning, palette_, dpi_);
        break;
    default:
        // A page's title.
        theme::PaintBand(item.hDC, item.rcItem, palette_.band, palette_.bandText, static_cast<HFONT>(boldFont_.get()),
                         ControlText(item.hwndItem));
        break;
    }
}

}  // namespace kelvo
