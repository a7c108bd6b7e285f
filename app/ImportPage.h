// The import page: the service's start/stop button with the status bar of its
// state below, the activity view, and the buttons to the settings page and to
// the failed documents. The
// list of the documents waiting in the watch folder lies outside the visible
// area.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "app/ActivityView.h"
#include "app/Controls.h"
#include "app/Theme.h"

namespace kelvo {

class ImportPage {
public:
    // The page's controls in window, hidden; the layout places them.
    void create(HWND window, const theme::Palette* palette);
    const PageControls& controls() const { return controls_; }

    HWND startStopButton() const { return startStopButton_; }
    HWND settingsButton() const { return settingsButton_; }
    HWND failedButton() const { return failedButton_; }

    // "Dienst stoppen" while running, "Dienst starten" while stopped; the bar
    // below it is drawn again (green or red, from the service's own state).
    void showServiceState(bool running);
    void appendActivity(const std::wstring& line);
    void showPending(const std::vector<std::wstring>& names);

private:
    HWND startStopButton_ = nullptr;
    HWND statusBar_ = nullptr;
    HWND activityView_ = nullptr;
    ActivityViewBound activityBound_;
    HWND settingsButton_ = nullptr;
    HWND failedButton_ = nullptr;
    HWND pendingList_ = nullptr;
    PageControls controls_;
};

}  // namespace kelvo
