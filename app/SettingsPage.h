// The settings page: the watch folder (typed, or chosen in the folder dialog),
// the three start-up options, and OK. It has no cancel: it is left only through
// OK. The folder field is never reloaded from the settings file; the check
// boxes are, each time the page opens.
#pragma once

#include <windows.h>

#include <string>

#include "app/Controls.h"
#include "app/Theme.h"

namespace kelvo {

class ImportService;
class OperatorFeedback;

class SettingsPage {
public:
    // The page's controls in window, hidden; the layout places them.
    void create(HWND window, const theme::Palette* palette);
    const PageControls& controls() const { return controls_; }

    HWND watchFolderField() const { return watchFolderField_; }
    HWND browseButton() const { return browseButton_; }
    HWND okButton() const { return okButton_; }
    HWND siteCheckButton() const { return siteCheckButton_; }

    // The site check of this program (with a trial lookup when a patient
    // number is typed); its lines go into the page's result field.
    void runSiteCheck();

    // The watch folder as the field holds it.
    std::wstring watchFolderText() const;
    void showWatchFolder(const std::wstring& folder);

    // Before the page is shown: the check boxes from the settings file; the
    // folder in the field is remembered as the one the page opened with.
    void open();
    // The folder dialog, opened on the folder in the field; a folder chosen
    // there goes into the field. From now on a newly chosen folder must exist
    // and be empty.
    void browse(HWND owner);
    // OK: stores the settings and hands the service the watch folder now in
    // effect, unless a refusal applies or the settings cannot be stored; each
    // is shown in a message box. True when the page may close.
    bool save(const std::wstring& programFolder, ImportService& service, OperatorFeedback& feedback);

private:
    HWND settingsTitle_ = nullptr;
    HWND watchFolderLabel_ = nullptr;
    HWND watchFolderField_ = nullptr;
    HWND browseButton_ = nullptr;
    HWND startWithWindowsBox_ = nullptr;
    HWND autoStartServiceBox_ = nullptr;
    HWND startInTrayBox_ = nullptr;
    HWND okButton_ = nullptr;
    HWND siteCheckLabel_ = nullptr;
    HWND siteCheckPatient_ = nullptr;
    HWND siteCheckButton_ = nullptr;
    HWND siteCheckResult_ = nullptr;
    PageControls controls_;

    std::wstring folderWhenPageOpened_;
    bool folderDialogUsed_ = false;
};

}  // namespace kelvo
