/*
 * Builds the import page and passes what happens on it between the operator and the service. A
 * click on the start/stop button goes to the service; in the other direction showServiceState,
 * appendActivity and showListedNames write the service's state, its outcomes and the waiting names
 * into the controls. These three need the handles from create, and appendActivity also the text
 * bound set there.
 */
#include "app/ImportPage.h"

#include <commctrl.h>

#include "app/ActivityView.h"
#include "app/WindowTexts.h"
#include "app/resource.h"
#include "import/ImportService.h"
#include "support/Log.h"

namespace kelvo {

void ImportPage::create(HWND window, const theme::Palette* palette) {
    startStopButton_ = AddPushButton(window, kCaptionStart, IDC_START_STOP);
    statusBar_ = AddControl(window, WC_STATICW, L"", SS_OWNERDRAW, IDC_STATUS_BAR);
    activityView_ = CreateActivityView(window, IDC_ACTIVITY_VIEW, 0, 0, 0, 0);
    // Built once, since the note in it carries the log's path and is the same for each appended
    // line.
    activityBound_ = ProgramActivityViewBound(LogFilePath());
    settingsButton_ = AddPushButton(window, kCaptionSettings, IDC_OPEN_SETTINGS);
    failedButton_ = AddPushButton(window, kCaptionFailedDocuments, IDC_OPEN_FAILED);
    // Never shown: it belongs to no page.
    pendingList_ = AddControl(window, WC_LISTBOXW, L"", LBS_NOINTEGRALHEIGHT, IDC_PENDING_LIST);
    controls_ = {startStopButton_, statusBar_, activityView_, settingsButton_, failedButton_};
    theme::FlatBorder(activityView_, palette);
}

std::vector<ControlPlace> ImportPage::places() const {
    // The pending list spans x from -400 to -200, so it lies wholly left of the client area.
    return {
        {IDC_START_STOP, Box(kMargin, 41, kFullWidth, 31)},
        // The status bar, 60 x 5, centred under the button.
        {IDC_STATUS_BAR, Box((kClientWidth - 60) / 2, 76, 60, 5)},
        {IDC_ACTIVITY_VIEW, Box(kMargin, 86, kFullWidth, 419)},
        // "Einstellungen" and "Fehlerhafte Dateien …" side by side.
        {IDC_OPEN_SETTINGS, Box(kMargin, kBottomButtonTop, kHalfWidth, kBottomButtonHeight)},
        {IDC_OPEN_FAILED, Box(kMargin + kFullWidth - kHalfWidth, kBottomButtonTop, kHalfWidth, kBottomButtonHeight)},
        // The pending list, outside the visible area.
        {IDC_PENDING_LIST, Box(-400, kHeaderHeight, 200, 100)},
    };
}

std::vector<HWND> ImportPage::pushButtons() const { return {startStopButton_, settingsButton_, failedButton_}; }

Page::Command ImportPage::onCommand(int id, UINT code) {
    // The button's other notifications count as handled too, without starting or stopping
    // anything.
    if (id != IDC_START_STOP) return Command::NotMine;
    if (code == BN_CLICKED) service_.startOrStop();
    return Command::Done;
}

void ImportPage::showServiceState(bool running) {
    ::SetWindowTextW(startStopButton_, running ? kCaptionStop : kCaptionStart);
    ::InvalidateRect(statusBar_, nullptr, FALSE);
}

void ImportPage::appendActivity(const std::wstring& line) { AppendActivityLine(activityView_, line, activityBound_); }

void ImportPage::showListedNames(const std::vector<std::wstring>& names) {
    ::SendMessageW(pendingList_, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(pendingList_, LB_RESETCONTENT, 0, 0);
    // The list box has no LBS_SORT style, so the names keep the order in which they are given.
    // Drawing is off meanwhile, which spares a repaint per name.
    for (const std::wstring& name : names)
        ::SendMessageW(pendingList_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    ::SendMessageW(pendingList_, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(pendingList_, nullptr, TRUE);
}

}  // namespace kelvo
