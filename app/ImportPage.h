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
#include "app/Page.h"
#include "app/Theme.h"

namespace kelvo {

class ImportService;

// The first page, shown at start.
class ImportPage final : public Page {
public:
    explicit ImportPage(ImportService& service) : service_(service) {}

    void create(HWND window, const theme::Palette* palette) override;
    std::vector<ControlPlace> places() const override;
    std::vector<HWND> pushButtons() const override;
    // "Dienst starten" / "Dienst stoppen"; the buttons that open the other
    // pages are theirs to answer.
    Command onCommand(int id, UINT code) override;

    HWND startStopButton() const { return startStopButton_; }

    // "Dienst stoppen" while running, "Dienst starten" while stopped; the bar
    // below it is drawn again (green or red, from the service's own state).
    void showServiceState(bool running);
    void appendActivity(const std::wstring& line);
    void showListedNames(const std::vector<std::wstring>& names);

private:
    ImportService& service_;
    HWND startStopButton_ = nullptr;
    HWND statusBar_ = nullptr;
    HWND activityView_ = nullptr;
    ActivityViewBound activityBound_;
    HWND settingsButton_ = nullptr;
    HWND failedButton_ = nullptr;
    HWND pendingList_ = nullptr;
};

}  // namespace kelvo
