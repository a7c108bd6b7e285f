#include "app/WindowLayout.h"

#include "app/Controls.h"
#include "app/WindowTexts.h"
#include "app/resource.h"
#include "platform/Dpi.h"

namespace kelvo {

namespace {

// The client area at 96 DPI: the header band, then the page shown.
constexpr int kHeaderHeight = 33;
constexpr int kMargin = 15;
constexpr int kFullWidth = 414;
constexpr int kHalfWidth = 204;  // two buttons in a row, 6 apart
constexpr int kBottomButtonTop = 508;
constexpr int kBottomButtonHeight = 27;
constexpr int kBaseFontPoints = 8;     // Tahoma 8
constexpr int kHeaderFontPixels = 21;  // Segoe UI, character height at 96 DPI

// A rectangle at 96 DPI from its position and size.
constexpr RECT Box(int x, int y, int width, int height) { return RECT{x, y, x + width, y + height}; }

// Every control's place at 96 DPI.
struct Place {
    int id;
    RECT at96;
};
constexpr Place kPlaces[] = {
    {IDC_HEADER_BAND, Box(0, 0, kClientWidth, kHeaderHeight)},
    // The import page.
    {IDC_START_STOP, Box(kMargin, 41, kFullWidth, 31)},
    // The status bar, 60 x 5, centred under the button.
    {IDC_STATUS_BAR, Box((kClientWidth - 60) / 2, 76, 60, 5)},
    {IDC_ACTIVITY_VIEW, Box(kMargin, 86, kFullWidth, 419)},
    // "Einstellungen" and "Fehlerhafte Dateien …" side by side.
    {IDC_OPEN_SETTINGS, Box(kMargin, kBottomButtonTop, kHalfWidth, kBottomButtonHeight)},
    {IDC_OPEN_FAILED, Box(kMargin + kFullWidth - kHalfWidth, kBottomButtonTop, kHalfWidth, kBottomButtonHeight)},
    // The pending list, outside the visible area.
    {IDC_PENDING_LIST, Box(-400, kHeaderHeight, 200, 100)},
    // The settings page.
    {IDC_SETTINGS_TITLE, Box(kMargin, 41, kFullWidth, 31)},
    {IDC_WATCH_FOLDER_LABEL, Box(kMargin, 86, kFullWidth, 16)},
    // The folder field: 314 x 24 with its browse button at the right end.
    {IDC_WATCH_FOLDER, Box(kMargin, 104, 314 - 26, 24)},
    {IDC_BROWSE_WATCH_FOLDER, Box(kMargin + 314 - 24, 104, 24, 24)},
    {IDC_START_WITH_WINDOWS, Box(kMargin, 144, kFullWidth, 20)},
    {IDC_AUTO_START_SERVICE, Box(kMargin, 170, kFullWidth, 20)},
    {IDC_START_IN_TRAY, Box(kMargin, 196, kFullWidth, 20)},
    // The site check: a patient number for its trial lookup beside its
    // button, its lines below them.
    {IDC_SITE_CHECK_LABEL, Box(kMargin, 236, kFullWidth, 16)},
    {IDC_SITE_CHECK_PATIENT, Box(kMargin, 254, kHalfWidth, 24)},
    {IDC_RUN_SITE_CHECK, Box(kMargin + kFullWidth - kHalfWidth, 254, kHalfWidth, 24)},
    {IDC_SITE_CHECK_RESULT, Box(kMargin, 286, kFullWidth, 214)},
    {IDC_SETTINGS_OK, Box(kMargin, kBottomButtonTop, kFullWidth, kBottomButtonHeight)},
    // The failed documents page: the list, the selected document's reason in
    // full, the list's two buttons, "Zurück".
    {IDC_FAILED_TITLE, Box(kMargin, 41, kFullWidth, 31)},
    {IDC_FAILED_LIST, Box(kMargin, 86, kFullWidth, 290)},
    {IDC_FAILED_DETAIL, Box(kMargin, 382, kFullWidth, 86)},
    {IDC_SEND_BACK, Box(kMargin, 474, kHalfWidth, kBottomButtonHeight)},
    {IDC_OPEN_FAILURE_FOLDER, Box(kMargin + kFullWidth - kHalfWidth, 474, kHalfWidth, kBottomButtonHeight)},
    {IDC_FAILED_BACK, Box(kMargin, kBottomButtonTop, kFullWidth, kBottomButtonHeight)},
};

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
    RECT work{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int x = work.left + ((work.right - work.left) - width) / 2;
    const int y = work.top + ((work.bottom - work.top) - height) / 2;
    return Box(x, y > 0 ? y : 0, width, height);
}

WindowLayout::WindowLayout(HINSTANCE instance) : instance_(instance), palette_(theme::PaletteFor(false)) {}

void WindowLayout::applyDpi(HWND window, UINT dpi) {
    dpi_ = dpi ? dpi : kBaseDpi;

    // Fonts: the new ones go to the controls before the old ones are deleted.
    const int baseHeight = -::MulDiv(kBaseFontPoints, static_cast<int>(dpi_), 72);
    ScopedGdiObject font(MakeFont(L"Tahoma", baseHeight, FW_NORMAL));
    for (HWND control = ::GetWindow(window, GW_CHILD); control; control = ::GetWindow(control, GW_HWNDNEXT))
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    font_ = std::move(font);
    boldFont_.reset(MakeFont(L"Tahoma", baseHeight, FW_BOLD));
    headerFont_.reset(MakeFont(L"Segoe UI", -Scale(kHeaderFontPixels, dpi_), FW_SEMIBOLD));

    for (const Place& place : kPlaces) {
        const RECT rc = Scale(place.at96, dpi_);
        ::SetWindowPos(::GetDlgItem(window, place.id), nullptr, rc.left, rc.top, rc.right - rc.left,
                       rc.bottom - rc.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // The icons of the title bar and the task switcher.
    const auto load = [this](int sizeMetric) {
        const int size = SystemMetricForDpi(sizeMetric, dpi_);
        return static_cast<HICON>(
            ::LoadImageW(instance_, MAKEINTRESOURCEW(IDI_APPICON), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    };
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
    const POINT at = suggested ? POINT{suggested->left, suggested->top} : POINT{frame.left, frame.top};
    PlaceWindowForClient(window, at.x, at.y, Scale(kClientWidth, dpi_), Scale(kClientHeight, dpi_), dpi_);
    ::InvalidateRect(window, nullptr, TRUE);
}

void WindowLayout::applyPalette(HWND window, bool highContrast, const std::vector<HWND>& pushButtons) {
    palette_ = theme::PaletteFor(highContrast);
    windowBrush_.reset(::CreateSolidBrush(palette_.window));
    editBrush_.reset(::CreateSolidBrush(palette_.editBack));
    for (HWND button : pushButtons)
        ::SendMessageW(button, BM_SETSTYLE, highContrast ? BS_PUSHBUTTON : BS_OWNERDRAW, FALSE);
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

HBRUSH WindowLayout::colourControl(HDC dc, bool field) const {
    ::SetTextColor(dc, field ? palette_.editText : palette_.text);
    ::SetBkColor(dc, field ? palette_.editBack : palette_.window);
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
    case IDC_SETTINGS_TITLE:
    case IDC_FAILED_TITLE:
        theme::PaintBand(item.hDC, item.rcItem, palette_.band, palette_.bandText,
                         static_cast<HFONT>(boldFont_.get()), ControlText(item.hwndItem));
        break;
    case IDC_STATUS_BAR:
        theme::PaintStatusBar(item.hDC, item.rcItem, serviceRunning, palette_, dpi_);
        break;
    }
}

}  // namespace kelvo
