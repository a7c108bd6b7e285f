// The failed documents page: the documents in "fehlerhafte Dateien" with the
// date and the reason of their failure (this workstation's or another's on the
// same watch folder), several at a time sent back into the watch folder to be
// imported again, the failure folder opened in Explorer, and the way back to
// the import page.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "app/Page.h"
#include "app/Theme.h"
#include "import/FailedDocuments.h"

namespace kelvo {

class ImportService;
class OperatorFeedback;

class FailedPage final : public Page {
public:
    // The failed documents of the service's watch folder.
    FailedPage(const ImportService& service, OperatorFeedback& feedback) : service_(service), feedback_(feedback) {}

    void create(HWND window, const theme::Palette* palette) override;
    std::vector<ControlPlace> places() const override;
    std::vector<HWND> pushButtons() const override;
    // The columns' widths at dpi (after the layout has placed the list).
    void applyDpi(UINT dpi) override;
    void applyPalette(const theme::Palette& palette) override;
    // The read-only reason is a field like the activity view.
    bool drawnAsField(HWND control) const override;
    int openedBy() const override;
    // The documents listed afresh; the focus on the list.
    HWND open() override;
    // "Erneut importieren", "Ordner öffnen", and "Zurück", which closes the page.
    Command onCommand(int id, UINT code) override;
    // The list's selection moved.
    void onNotify(const NMHDR& header) override;

private:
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
    void fitReasonColumn();

    const ImportService& service_;
    OperatorFeedback& feedback_;
    HWND window_ = nullptr;
    HWND title_ = nullptr;
    HWND list_ = nullptr;
    HWND detail_ = nullptr;
    HWND sendBackButton_ = nullptr;
    HWND openFolderButton_ = nullptr;
    HWND backButton_ = nullptr;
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
