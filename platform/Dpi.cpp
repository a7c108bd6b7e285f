/*
 * Turns sizes given at 96 DPI into pixels and answers DPI questions with or without the
 * per-monitor functions. Each function that wants one of those looks it up in user32 on its first
 * call and keeps the pointer in a static; where it is null, the system DPI or the older call steps
 * in. PlaceWindowForClient works in two passes, first with a computed frame, then with the client
 * area it measures.
 */
#include "platform/Dpi.h"

#include "platform/ScopedWin.h"

namespace kelvo {

namespace {

template <class Fn>
Fn User32Function(const char* name) {
    const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(user32, name))) : nullptr;
}

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

}  // namespace

RECT Scale(const RECT& rect, UINT dpi) {
    return RECT{Scale(rect.left, dpi), Scale(rect.top, dpi), Scale(rect.right, dpi), Scale(rect.bottom, dpi)};
}

UINT SystemDpi() {
    const ScopedWindowDc screen;
    const int dpi = screen ? ::GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
    return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}

UINT WindowDpi(HWND hwnd) {
    static const auto getDpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
    const UINT dpi = getDpiForWindow && hwnd ? getDpiForWindow(hwnd) : 0;
    return dpi ? dpi : SystemDpi();
}

int SystemMetricForDpi(int index, UINT dpi) {
    static const auto getSystemMetricsForDpi = User32Function<GetSystemMetricsForDpiFn>("GetSystemMetricsForDpi");
    if (getSystemMetricsForDpi) return getSystemMetricsForDpi(index, dpi);
    // GetSystemMetrics answers at the system DPI, so the value is rescaled from there: 17 pixels
    // at 96 become 26 at 144 (25.5, which MulDiv rounds up).
    return ::MulDiv(::GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(SystemDpi()));
}

void PlaceWindowForClient(HWND hwnd, int x, int y, int width, int height, UINT dpi) {
    static const auto adjustForDpi = User32Function<AdjustWindowRectExForDpiFn>("AdjustWindowRectExForDpi");
    const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    // The client area wanted, placed at the origin. Adjusting pushes left and top below zero, so
    // the outer size is the difference of the edges.
    RECT frame{0, 0, width, height};
    if (!adjustForDpi || !adjustForDpi(&frame, style, FALSE, exStyle, dpi))
        ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    ::SetWindowPos(hwnd, nullptr, x, y, frame.right - frame.left, frame.bottom - frame.top, flags);
    // The frame drawn may differ from the one computed (a title bar not yet at
    // the new DPI, say): the client area is what counts.
    RECT client{};
    ::GetClientRect(hwnd, &client);
    // A client rectangle starts at 0,0, so right and bottom are its size. One 4 pixels too low
    // gives dy = 4, and the window grows by that.
    const int dx = width - client.right;
    const int dy = height - client.bottom;
    if (dx || dy) {
        RECT window{};
        ::GetWindowRect(hwnd, &window);
        ::SetWindowPos(hwnd, nullptr, 0, 0, window.right - window.left + dx, window.bottom - window.top + dy,
                       flags | SWP_NOMOVE);
    }
}

}  // namespace kelvo
