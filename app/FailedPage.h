// The failed documents page: the documents in "fehlerhafte Dateien" with the
// date and the reason of their failure (this workstation's or another's on the
// same watch folder), several at a time sent back into the watch folder to be
// imported again, the failure folder opened in Explorer, and the way back to
// the import page.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "app/Controls.h"
#include "app/Theme.h"
#include "import/FailedDocuments.h"

namespace kelvo {

class OperatorFeedback;

class FailedPage {
public:
    // The page's controls in window, hidden; the layout places them.
    void create(HWND window, const theme::Palette* palette);
    const PageControls& controls() const { return controls_; }

    HWND list() const { return list_; }
    HWND detail() const { return detail_; }
    HWND sendBackButton() const { return sendBackButton_; }
    HWND openFolderButton() const { return openFolderButton_; }
    HWND backButton() const { return backButton_; }

    // The columns' widths at dpi (after the layout has placed the list).
    void applyDpi(UINT dpi);
    void applyPalette(const theme::Palette& palette);

    // The failed documents of the watch folder, listed afresh, newest first.
    void refresh(const std::wstring& watchFolder);
    // The first selected document's reason in full below the list, or the
    // focused one's while none is selected (the list's selection changed).
    void showSelectedDetail();
    // "Erneut importieren": each selected document back into the watch folder,
    // if it is still the one listed; one the archive may hold already only once
    // the operator says (asked over owner) that the archive was checked. Those
    // that cannot go are named in one message. The list is refreshed.
    void sendBackSelected(HWND owner, const std::wstring& watchFolder, OperatorFeedback& feedback);
    // "Ordner öffnen": the failure folder in Explorer.
    void openFailureFolder(HWND owner, const std::wstring& watchFolder, OperatorFeedback& feedback);

private:
    void fitReasonColumn();

    HWND title_ = nullptr;
    HWND list_ = nullptr;
    HWND detail_ = nullptr;
    HWND sendBackButton_ = nullptr;
    HWND openFolderButton_ = nullptr;
    HWND backButton_ = nullptr;
    PageControls controls_;
    UINT dpi_ = 96;
    // The documents as listed, one per row in the same order.
    std::vector<FailedDocument> shown_;
};

// "16.12.2026 10:42": the date and time of a failure in local time.
std::wstring FailureTimeText(const FILETIME& utc);

// What the page says of one document below the list: its reason, and where
// known the workstation that failed it and the report as the log has it, a line each.
std::wstring FailureDetailText(const FailedDocument& document);

}  // namespace kelvo
