// The pictures of the tray icon, drawn from the program's own icon (read
// from KELVOimport.exe beside the tests folder) at the sizes of 96, 144 and 192 DPI.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "app/StateIcons.h"
#include "app/resource.h"
#include "platform/Paths.h"
#include "platform/ScopedWin.h"
#include "tests/TestSupport.h"

namespace kelvo::test {
namespace {

// Icons are compared by drawing them on a plain background and reading the pixels back, since an
// icon handle says nothing about its looks. The fixture opens the built program as a resource
// file; each test makes StateIcons from it at one size, and Draw turns the icons into pixel lists
// that are compared point by point or counted by colour. The grey of the background has three
// equal channels, so transparent places pass the test for grey and match none of the colour tests.
constexpr COLORREF kBackground = RGB(128, 128, 128);

// An icon as the system draws it, on a mid-grey background; rows from the top.
struct Drawn {
    int size = 0;
    std::vector<COLORREF> pixels;
    // Rows lie one after another: at size 16, x 3 and y 2 give index 2 * 16 + 3 = 35. The range is
    // not checked.
    COLORREF at(int x, int y) const { return pixels[static_cast<size_t>(y) * size + x]; }
};

Drawn Draw(HICON icon, int size) {
    Drawn drawn;
    drawn.size = size;
    const ScopedWindowDc screen;
    const ScopedMemoryDc memory(::CreateCompatibleDC(screen.get()));
    const HDC dc = memory.get();
    // Made to suit the screen, not the memory context: a fresh memory context holds a monochrome
    // bitmap, and one made to suit it would lose the colours.
    ScopedGdiObject bitmap(::CreateCompatibleBitmap(screen.get(), size, size));
    // Declared after the bitmap and so undone before it, because GDI does not delete a bitmap that
    // is still selected.
    const ScopedSelect selected(dc, bitmap.get());
    ScopedGdiObject back(::CreateSolidBrush(kBackground));
    const RECT rc{0, 0, size, size};
    ::FillRect(dc, &rc, static_cast<HBRUSH>(back.get()));
    ::DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    // Row by row from the top, the order on which at() relies.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) drawn.pixels.push_back(::GetPixel(dc, x, y));
    return drawn;
}

// The size of an icon's picture.
SIZE IconSize(HICON icon) {
    ICONINFO info{};
    if (!::GetIconInfo(icon, &info)) return SIZE{0, 0};
    // GetIconInfo creates copies of both bitmaps, which the caller must delete.
    ScopedGdiObject color(info.hbmColor);
    ScopedGdiObject mask(info.hbmMask);
    BITMAP bm{};
    ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
    return SIZE{bm.bmWidth, bm.bmHeight};
}

// Red needs green below 90 and amber needs it above 130, so no pixel counts as both.
bool IsRed(COLORREF c) { return GetRValue(c) > 150 && GetGValue(c) < 90 && GetBValue(c) < 90; }
bool IsAmber(COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) > 130 && GetGValue(c) < 210 && GetBValue(c) < 80; }
bool IsWhite(COLORREF c) { return GetRValue(c) > 230 && GetGValue(c) > 230 && GetBValue(c) > 230; }

class TrayPictures : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        std::wstring tests = TestProgramFolder();  // <build>\tests\ .
        // Without its closing backslash the path ends in "tests", and cutting off that last part
        // leaves the build folder.
        tests.pop_back();
        const std::wstring exe = ExtractFilePath(tests) + L"KELVOimport.exe";
        // Opened as data, so no code of the program runs and its machine need not be that of the
        // tests.
        program_.reset(
            ::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
        ASSERT_TRUE(program_) << "no KELVOimport.exe beside the tests folder";
    }
    ScopedModule program_;
};

TEST_P(TrayPictures, RunningIsTheProgramIconStoppedIsGreyFailedCarriesARedMark) {
    const int size = GetParam();
    const HINSTANCE instance = program_.get();
    StateIcons icons(instance, IDI_APPICON, size);
    for (TrayState state : {TrayState::Running, TrayState::Stopped, TrayState::Failed}) {
        ASSERT_TRUE(icons.icon(state));
        const SIZE picture = IconSize(icons.icon(state));
        EXPECT_EQ(picture.cx, size);
        EXPECT_EQ(picture.cy, size);
    }

    // Loaded without LR_SHARED, so the icon belongs to the test and has to be destroyed.
    ScopedIcon program(static_cast<HICON>(
        ::LoadImageW(instance, MAKEINTRESOURCEW(IDI_APPICON), IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
    const Drawn original = Draw(program.get(), size);
    const Drawn running = Draw(icons.icon(TrayState::Running), size);
    const Drawn stopped = Draw(icons.icon(TrayState::Stopped), size);
    const Drawn failed = Draw(icons.icon(TrayState::Failed), size);

    EXPECT_EQ(running.pixels, original.pixels);

    // Stopped: the same shape, in grey.
    int coloured = 0, changed = 0;
    for (size_t i = 0; i < original.pixels.size(); ++i) {
        const COLORREF o = original.pixels[i], s = stopped.pixels[i];
        coloured += GetRValue(o) != GetGValue(o) || GetGValue(o) != GetBValue(o);
        EXPECT_TRUE(GetRValue(s) == GetGValue(s) && GetGValue(s) == GetBValue(s)) << "pixel " << i;
        // A pixel that still shows the background was transparent and must stay so; this is how
        // the shape is compared.
        if (o == kBackground) {
            EXPECT_EQ(s, kBackground) << "pixel " << i;
        }
        changed += o != s;
    }
    // Guards the test itself: if the program icon were grey already, the grey of the stopped one
    // would prove nothing. At size 16 more than 64 of the 256 pixels must be coloured.
    EXPECT_GT(coloured, size * size / 4) << "the program icon is in colour";
    EXPECT_GT(changed, size * size / 4);

    // Failed: the program icon, with a red mark holding white in the lower right.
    int red = 0, white = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The top and left quarters must be untouched, at size 16 the first four rows and
            // columns. The mark may lie in what remains.
            if (x < size / 4 || y < size / 4) {
                EXPECT_EQ(failed.at(x, y), running.at(x, y)) << x << "," << y;
                continue;
            }
            red += IsRed(failed.at(x, y));
            // White that the running icon already has at this place does not count as part of the
            // mark.
            white += IsWhite(failed.at(x, y)) && !IsWhite(running.at(x, y));
        }
    }
    // At size 16 this asks for more than 16 red pixels, at size 32 for more than 64.
    EXPECT_GT(red, size * size / 16);
    EXPECT_GT(white, 0);
    EXPECT_NE(failed.pixels, running.pixels);
}

// The warning (documents waiting too long, the library not answering): the
// running or the stopped picture with an amber triangle in the lower right,
// nothing of the failure's red.
TEST_P(TrayPictures, WarningCarriesAnAmberTriangleOverTheRunningOrTheStoppedPicture) {
    const int size = GetParam();
    StateIcons icons(program_.get(), IDI_APPICON, size);
    struct Case {
        TrayState warning;
        TrayState under;
    };
    // Each warning is compared with the picture it is laid over, so a warning on the wrong base
    // fails in the untouched quarters.
    for (const Case& c :
         {Case{TrayState::RunningWarning, TrayState::Running}, Case{TrayState::StoppedWarning, TrayState::Stopped}}) {
        ASSERT_TRUE(icons.icon(c.warning));
        const SIZE picture = IconSize(icons.icon(c.warning));
        EXPECT_EQ(picture.cx, size);
        EXPECT_EQ(picture.cy, size);
        const Drawn warned = Draw(icons.icon(c.warning), size);
        const Drawn under = Draw(icons.icon(c.under), size);
        int amber = 0, dark = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const COLORREF w = warned.at(x, y);
                if (x < size / 4 || y < size / 4) {
                    EXPECT_EQ(w, under.at(x, y)) << x << "," << y;
                    continue;
                }
                // Holds for the picture underneath as well: a program icon with red in this area
                // would fail here without any mark.
                EXPECT_FALSE(IsRed(w)) << x << "," << y;
                amber += IsAmber(w);
                dark += GetRValue(w) < 60 && GetGValue(w) < 60 && GetBValue(w) < 60;
            }
        }
        EXPECT_GT(amber, size * size / 16);
        EXPECT_GT(dark, 0) << "the rim and the \"!\"";
    }
}

// The small icon at 96, 144 and 192 DPI.
INSTANTIATE_TEST_SUITE_P(Sizes, TrayPictures, ::testing::Values(16, 24, 32), CaseIndexName());

}  // namespace
}  // namespace kelvo::test
