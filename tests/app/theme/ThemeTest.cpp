// The window's colours as the window chooses them, fed with the high-contrast
// setting (Wine cannot switch high contrast on: SPI_SETHIGHCONTRAST fails with
// error 1439), and the status bar as it is painted for each state.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>

#include "app/Theme.h"
#include "platform/ScopedWin.h"
#include "tests/TestSupport.h"

namespace kelvo::test {
namespace {

using theme::Palette;

// One colour of the palette and the colour expected for it with the setting.
struct ColourCase {
    const char* name;
    COLORREF Palette::*field;
    COLORREF slate;    // without high contrast: the slate palette as it always was
    int systemColour;  // with high contrast: this system colour
};

const ColourCase kColours[] = {
    {"window", &Palette::window, RGB(58, 66, 77), COLOR_BTNFACE},
    {"text", &Palette::text, RGB(233, 237, 241), COLOR_BTNTEXT},
    {"editBack", &Palette::editBack, RGB(38, 44, 52), COLOR_WINDOW},
    {"editText", &Palette::editText, RGB(233, 237, 241), COLOR_WINDOWTEXT},
    {"band", &Palette::band, RGB(112, 128, 144), COLOR_HIGHLIGHT},
    {"bandText", &Palette::bandText, RGB(255, 255, 255), COLOR_HIGHLIGHTTEXT},
    {"header", &Palette::header, RGB(20, 100, 190), COLOR_HIGHLIGHT},
    {"headerTextTop", &Palette::headerTextTop, RGB(255, 255, 255), COLOR_HIGHLIGHTTEXT},
    {"headerTextBottom", &Palette::headerTextBottom, RGB(135, 206, 235), COLOR_HIGHLIGHTTEXT},
};

class PaletteColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(PaletteColour, SlateWithoutHighContrastSystemColourWithIt) {
    const ColourCase& c = GetParam();
    EXPECT_EQ(theme::PaletteFor(false).*c.field, c.slate) << c.name;
    EXPECT_EQ(theme::PaletteFor(true).*c.field, ::GetSysColor(c.systemColour)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Colours, PaletteColour, ::testing::ValuesIn(kColours), CaseIndexName());

TEST(Palette, HighContrastLeavesButtonsAndBordersToTheSystemAndDropsTheShadow) {
    const Palette slate = theme::PaletteFor(false);
    EXPECT_FALSE(slate.highContrast);
    EXPECT_TRUE(slate.headerShadow);
    const Palette system = theme::PaletteFor(true);
    EXPECT_TRUE(system.highContrast);
    EXPECT_FALSE(system.headerShadow);
}

TEST(Palette, TheSettingIsReadFromTheSystem) {
    HIGHCONTRASTW setting{};
    setting.cbSize = sizeof setting;
    ASSERT_TRUE(::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof setting, &setting, 0));
    EXPECT_EQ(theme::HighContrastOn(), (setting.dwFlags & HCF_HIGHCONTRASTON) != 0);
}

// ---------------------------------------------------------------------------
// The status bar, painted into a bitmap of its size at a DPI.

struct BarCase {
    bool running;
    bool highContrast;
    UINT dpi;
    bool hollow;  // only outlined: the middle shows the page background
};

class StatusBar : public ::testing::TestWithParam<BarCase> {};

TEST_P(StatusBar, RedOrGreenAndWithHighContrastStoppedIsOnlyOutlined) {
    const BarCase& c = GetParam();
    const int width = ::MulDiv(60, static_cast<int>(c.dpi), 96);
    const int height = ::MulDiv(5, static_cast<int>(c.dpi), 96);
    const Palette palette = theme::PaletteFor(c.highContrast);

    const ScopedWindowDc screen;
    const ScopedMemoryDc memory(::CreateCompatibleDC(screen.get()));
    const HDC dc = memory.get();
    ScopedGdiObject bitmap(::CreateCompatibleBitmap(screen.get(), width, height));
    const ScopedSelect selected(dc, bitmap.get());
    const RECT rc{0, 0, width, height};
    theme::PaintStatusBar(dc, rc, c.running, palette, c.dpi);

    const COLORREF state = c.running ? RGB(0, 128, 0) : RGB(255, 0, 0);
    const int line = std::max(1, ::MulDiv(1, static_cast<int>(c.dpi), 96));  // the outline's width
    EXPECT_EQ(::GetPixel(dc, 0, 0), state);
    EXPECT_EQ(::GetPixel(dc, width - 1, height - 1), state);
    EXPECT_EQ(::GetPixel(dc, line - 1, height / 2), state);
    EXPECT_EQ(::GetPixel(dc, width / 2, height / 2), c.hollow ? palette.window : state);
    EXPECT_EQ(::GetPixel(dc, line, height / 2), c.hollow ? palette.window : state);
}

INSTANTIATE_TEST_SUITE_P(States, StatusBar,
                         ::testing::Values(BarCase{false, false, 96, false}, BarCase{true, false, 96, false},
                                           BarCase{false, true, 96, true}, BarCase{true, true, 96, false},
                                           BarCase{false, true, 192, true}, BarCase{true, true, 192, false},
                                           BarCase{false, true, 144, true}),
                         CaseIndexName());

}  // namespace
}  // namespace kelvo::test
