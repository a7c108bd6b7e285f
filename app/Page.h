// A page of the main window: the controls it shows together below the header
// band, where each of them stands, how they look, and what its buttons do. The
// frame (MainWindow) makes, places, colours, shows and hides every page alike
// and hands every command and notification to its pages; one page is shown at
// a time. A new page is a class of this kind and an entry in the frame's list.
#pragma once

#include <windows.h>

#include <vector>

#include "app/Controls.h"
#include "app/Theme.h"

namespace kelvo {

// The window's client area at 96 DPI; it grows with the display's scaling.
inline constexpr int kClientWidth = 445;
inline constexpr int kClientHeight = 540;

// The grid the pages stand on, at 96 DPI: the header band on top, a margin on
// either side, controls of the full or of half the width, a row of buttons at
// the bottom.
inline constexpr int kHeaderHeight = 33;
inline constexpr int kMargin = 15;
inline constexpr int kFullWidth = 414;
inline constexpr int kHalfWidth = 204;  // two buttons in a row, 6 apart
inline constexpr int kBottomButtonTop = 508;
inline constexpr int kBottomButtonHeight = 27;

// A rectangle at 96 DPI from its position and size.
constexpr RECT Box(int x, int y, int width, int height) { return RECT{x, y, x + width, y + height}; }

// A control's place at 96 DPI.
struct ControlPlace {
    int id;
    RECT at96;
};

class Page {
public:
    // What became of a command.
    enum class Command {
        NotMine,  // no control of this page
        Done,     // the page has handled it and stays
        Close,    // handled; the page is left for the first page
    };

    Page() = default;
    virtual ~Page() = default;
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    // The page's controls in window, hidden; the layout places them.
    virtual void create(HWND window, const theme::Palette* palette) = 0;
    // Where each of its controls stands, those it never shows included.
    virtual std::vector<ControlPlace> places() const = 0;
    // The controls shown together while the page is shown.
    const PageControls& controls() const { return controls_; }
    // Its push buttons: drawn by the window, by the system with high contrast.
    virtual std::vector<HWND> pushButtons() const = 0;

    // After the layout has placed the controls at dpi.
    virtual void applyDpi(UINT /*dpi*/) {}
    virtual void applyPalette(const theme::Palette& /*palette*/) {}
    // Whether a read-only control of the page has a field's colours.
    virtual bool drawnAsField(HWND /*control*/) const { return false; }

    // The button of the first page that opens this one; 0 for the first page.
    virtual int openedBy() const { return 0; }
    // Before the page is shown: its content afresh. The control that gets the
    // focus once it is shown.
    virtual HWND open() { return nullptr; }
    // A command of a control (a button's click; code is the notification).
    virtual Command onCommand(int id, UINT code) = 0;
    virtual void onNotify(const NMHDR& /*header*/) {}
    // The button that Enter presses when no push button has the focus; 0 for none.
    virtual int defaultButton() const { return 0; }

protected:
    PageControls controls_;
};

}  // namespace kelvo
