// The settings page: the watch folder (typed, or chosen in the folder dialog),
// the three start-up options, and OK. It has no cancel: it is left only through
// OK. The folder field is never reloaded from the settings file; the check
// boxes are, each time the page opens.
#pragma once

#include <windows.h>

#include <string>

#include "app/Page.h"
#include "app/Theme.h"

namespace kelvo {

class ImportService;
class OperatorFeedback;

class SettingsPage final : public Page {
public:
    // The settings are those of the program in programFolder.
    SettingsPage(const std::wstring& programFolder, ImportService& service, OperatorFeedback& feedback)
        : programFolder_(programFolder), service_(service), feedback_(feedback) {}

    void create(HWND window, const theme::Palette* palette) override;
    std::vector<ControlPlace> places() const override;
    std::vector<HWND> pushButtons() const override;
    int openedBy() const override;
    // Before the page is shown: the check boxes from the settings file; the
    // folder in the field is remembered as the one the page opened with. The
    // focus goes to the folder field.
    HWND open() override;
    // "...", "Systemprüfung", and OK, which closes the page once it has saved.
    Command onCommand(int id, UINT code) override;
    // Enter saves, as OK does.
    int defaultButton() const override;

    // The watch folder as the field holds it.
    std::wstring watchFolderText() const;
    void showWatchFolder(const std::wstring& folder);

private:
    // The site check of this program (with a trial lookup when a patient
    // number is typed); its lines go into the page's result field.
    void runSiteCheck();

    // The folder dialog, opened on the folder in the field; a folder chosen
    // there goes into the field. From now on a newly chosen folder must exist
    // and be empty.
    void browse(HWND owner);
    // OK: stores the settings and hands the service the watch folder now in
    // effect, unless a refusal applies or the settings cannot be stored; each
    // is shown in a message box. True when the page may close.
    bool save(const std::wstring& programFolder, ImportService& service, OperatorFeedback& feedback);

    const std::wstring& programFolder_;
    ImportService& service_;
    OperatorFeedback& feedback_;
    HWND window_ = nullptr;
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

    std::wstring folderWhenPageOpened_;
    bool folderDialogUsed_ = false;
};

}  // namespace kelvo
