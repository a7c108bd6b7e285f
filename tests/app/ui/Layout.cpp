/*
 * Measures the program's main window from outside, through window handles, and reports differences
 * as test expectations. One check scales a table of 96 DPI places and compares it with the client
 * area and the controls of all pages, shown or hidden. The other takes one page, which must be on
 * screen by then, and tests its controls for visibility, bounds, overlap and caption size. Both
 * read positions through the same settling reader, so a window still being rearranged is given
 * time to come to rest. The calling process should be DPI aware before either check, or the system
 * may hand it scaled coordinates.
 */
#include "tests/app/ui/Layout.h"

#include <gtest/gtest.h>

#include <string>

#include "app/resource.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"

namespace kelvo::ui {

namespace {

// Where the controls lie at 96 DPI, in client coordinates: left, top, right, bottom.
struct Place {
    int id;
    RECT at96;
};
// Controls of different pages may share a place, as the start button and both page titles do, so
// overlaps are tested page by page and never over this table.
const Place kPlaces[] = {
    {IDC_HEADER_BAND, {0, 0, 445, 33}},
    {IDC_START_STOP, {15, 41, 429, 72}},
    {IDC_STATUS_BAR, {192, 76, 252, 81}},
    {IDC_ACTIVITY_VIEW, {15, 86, 429, 505}},
    {IDC_OPEN_SETTINGS, {15, 508, 219, 535}},
    {IDC_OPEN_FAILED, {225, 508, 429, 535}},
    {IDC_SETTINGS_TITLE, {15, 41, 429, 72}},
    {IDC_WATCH_FOLDER_LABEL, {15, 86, 429, 102}},
    {IDC_WATCH_FOLDER, {15, 104, 303, 128}},
    {IDC_BROWSE_WATCH_FOLDER, {305, 104, 329, 128}},
    {IDC_START_WITH_WINDOWS, {15, 144, 429, 164}},
    {IDC_AUTO_START_SERVICE, {15, 170, 429, 190}},
    {IDC_START_IN_TRAY, {15, 196, 429, 216}},
    {IDC_SITE_CHECK_LABEL, {15, 236, 429, 252}},
    {IDC_SITE_CHECK_PATIENT, {15, 254, 219, 278}},
    {IDC_RUN_SITE_CHECK, {225, 254, 429, 278}},
    {IDC_SITE_CHECK_RESULT, {15, 286, 429, 500}},
    {IDC_SETTINGS_OK, {15, 508, 429, 535}},
    {IDC_FAILED_TITLE, {15, 41, 429, 72}},
    {IDC_FAILED_LIST, {15, 86, 429, 376}},
    {IDC_FAILED_DETAIL, {15, 382, 429, 468}},
    {IDC_SEND_BACK, {15, 474, 219, 501}},
    {IDC_OPEN_FAILURE_FOLDER, {225, 474, 429, 501}},
    {IDC_FAILED_BACK, {15, 508, 429, 535}},
};

// If the call fails the name stays empty and matches no class compared below.
std::wstring ClassOf(HWND hwnd) {
    wchar_t name[64] = {};
    ::GetClassNameW(hwnd, name, 64);
    return name;
}

}  // namespace

// These lists are filled during start-up, so a static initialiser in another source file may still
// find them empty.
const std::vector<int> kImportPage{IDC_START_STOP, IDC_STATUS_BAR, IDC_ACTIVITY_VIEW, IDC_OPEN_SETTINGS,
                                   IDC_OPEN_FAILED};
const std::vector<int> kSettingsPage{IDC_SETTINGS_TITLE,      IDC_WATCH_FOLDER_LABEL, IDC_WATCH_FOLDER,
                                     IDC_BROWSE_WATCH_FOLDER, IDC_START_WITH_WINDOWS, IDC_AUTO_START_SERVICE,
                                     IDC_START_IN_TRAY,       IDC_SITE_CHECK_LABEL,   IDC_SITE_CHECK_PATIENT,
                                     IDC_RUN_SITE_CHECK,      IDC_SITE_CHECK_RESULT,  IDC_SETTINGS_OK};
const std::vector<int> kFailedPage{IDC_FAILED_TITLE, IDC_FAILED_LIST,         IDC_FAILED_DETAIL,
                                   IDC_SEND_BACK,    IDC_OPEN_FAILURE_FOLDER, IDC_FAILED_BACK};

RECT ClientRectOf(HWND control) {
    // Screen positions, taken apart: the window manager may move the window in
    // between. Two readings that agree were taken while it stood still.
    auto read = [control] {
        RECT rc{};
        ::GetWindowRect(control, &rc);
        ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&rc), 2);
        return rc;
    };
    RECT rc = read();
    // Gives up after 100 unequal pairs, about two seconds, and returns the last reading; the
    // caller's comparison then decides.
    for (int i = 0; i < 100; ++i) {
        const RECT again = read();
        if (::EqualRect(&rc, &again)) break;
        rc = again;
        ::Sleep(20);
    }
    return rc;
}

// MulDiv rounds to the nearest whole number: 15 at 120 DPI is 18.75 and gives 19.
int AtDpi(int length, UINT dpi) { return ::MulDiv(length, static_cast<int>(dpi), 96); }

void ExpectLaidOutFor(RunningApp& app, UINT dpi) {
    RECT client{};
    ::GetClientRect(app.mainWindow(), &client);
    EXPECT_EQ(Width(client), AtDpi(445, dpi)) << "at " << dpi << " DPI";
    EXPECT_EQ(Height(client), AtDpi(540, dpi)) << "at " << dpi << " DPI";
    for (const Place& place : kPlaces) {
        const RECT rc = ClientRectOf(app.control(place.id));
        // Each edge is scaled by itself, not the width. At 120 DPI, 15 and 429 become 19 and 536,
        // a width of 517, while the width 414 scaled alone would give 518.
        const RECT want{AtDpi(place.at96.left, dpi), AtDpi(place.at96.top, dpi), AtDpi(place.at96.right, dpi),
                        AtDpi(place.at96.bottom, dpi)};
        EXPECT_TRUE(::EqualRect(&rc, &want))
            << "control " << place.id << " at " << dpi << " DPI: " << rc.left << "," << rc.top << "," << rc.right << ","
            << rc.bottom << " instead of " << want.left << "," << want.top << "," << want.right << "," << want.bottom;
    }
}

void ExpectPageFits(RunningApp& app, const std::vector<int>& page, UINT dpi) {
    RECT client{};
    ::GetClientRect(app.mainWindow(), &client);
    // The header band belongs to every page.
    std::vector<int> ids = page;
    ids.push_back(IDC_HEADER_BAND);

    // The window's font at dpi: Tahoma 8 (bold on the settings title), as the
    // program asks for it.
    const ScopedMemoryDc memory(::CreateCompatibleDC(nullptr));
    const HDC dc = memory.get();
    // Negative asks CreateFontW for the character height without internal leading. Eight points
    // are 8/72 inch: -11 at 96 DPI, -16 at 144.
    const int height = -::MulDiv(8, static_cast<int>(dpi), 72);
    for (size_t i = 0; i < ids.size(); ++i) {
        const HWND control = app.control(ids[i]);
        // Ends only this function; the caller's test goes on, with the remaining controls
        // unchecked.
        ASSERT_TRUE(control);
        EXPECT_TRUE(::IsWindowVisible(control)) << "control " << ids[i];
        const RECT rc = ClientRectOf(control);
        RECT inside{};
        EXPECT_TRUE(::IntersectRect(&inside, &rc, &client) && ::EqualRect(&inside, &rc))
            << "control " << ids[i] << " leaves the client area at " << dpi << " DPI";
        // Starting at i + 1 tests each pair once. Edges that merely meet pass, since right and
        // bottom lie just outside a rectangle.
        for (size_t j = i + 1; j < ids.size(); ++j) {
            const RECT other = ClientRectOf(app.control(ids[j]));
            RECT both{};
            EXPECT_FALSE(::IntersectRect(&both, &rc, &other))
                << "controls " << ids[i] << " and " << ids[j] << " overlap at " << dpi << " DPI";
        }

        // The caption in the window's font fits the control, with room for a
        // check box's box; a text field's line fits its height (its text
        // scrolls sideways).
        const std::wstring text = WindowText(control);
        if (text.empty() || ids[i] == IDC_HEADER_BAND) continue;
        const bool field = ClassOf(control) == L"Edit";
        ScopedGdiObject font(::CreateFontW(
            height, 0, 0, 0, ids[i] == IDC_SETTINGS_TITLE || ids[i] == IDC_FAILED_TITLE ? FW_BOLD : FW_NORMAL, FALSE,
            FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
            DEFAULT_PITCH | FF_SWISS, L"Tahoma"));
        SIZE extent{};
        {
            // GDI will not delete a font still selected into a device context, so the selection
            // has a narrower scope than the font.
            const ScopedSelect selected(dc, font.get());
            ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        }
        // The low style bits mean a button type only for the Button class; other classes use them
        // for their own styles, hence the second condition.
        const bool checkBox = (::GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX &&
                              ClassOf(control) == L"Button";
        // A check box 414 wide at 96 DPI leaves 395 for its caption.
        const int room = Width(rc) - (checkBox ? AtDpi(13 + 6, dpi) : 0);
        if (!field) {
            EXPECT_LE(extent.cx, room) << "\"" << ToUtf8(text) << "\" is cut off at " << dpi << " DPI";
        }
        // The 2 pixels taken off a field's height are not scaled with the DPI.
        EXPECT_LE(extent.cy, Height(rc) - (field ? 2 : 0))
            << "\"" << ToUtf8(text) << "\" is cut off at " << dpi << " DPI";
    }
}

// The function is looked up at run time because older Windows lacks it and a direct import would
// keep the test program from loading there. Without it, or when the awareness was already set, the
// process keeps what it has and nothing is reported.
void BecomeDpiAware() {
    using Fn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    const auto setAwareness = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    if (setAwareness) setAwareness(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

}  // namespace kelvo::ui
