/*
 * Lists the documents that failed to import and lets the operator return selected ones to the
 * watch folder. refresh loads them into shown_ and fills one list row per entry; from then on a
 * row number is an index into shown_, on which the detail text and the sending back rely.
 * Selection changes reach showSelectedDetail through onNotify, button clicks reach
 * sendBackSelected or openFailureFolder through onCommand. create has to run before open and these
 * handlers, which work on its window handles. Sending back selected documents ends with a fresh
 * listing.
 */
#include "app/FailedPage.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cwchar>

#include "app/WindowTexts.h"
#include "app/resource.h"
#include "import/ImportService.h"
#include "import/OperatorFeedback.h"
#include "import/SortingFolders.h"
#include "platform/Dpi.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "support/LocaleFormat.h"

namespace kelvo {

namespace {

// The columns at 96 DPI; the reason takes the rest of the row.
constexpr int kFileColumnWidth = 150;
constexpr int kDateColumnWidth = 96;

void AddColumn(HWND list, int index, const wchar_t* caption) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_SUBITEM;
    column.pszText = const_cast<wchar_t*>(caption);
    column.iSubItem = index;
    ListView_InsertColumn(list, index, &column);
}

void SetCell(HWND list, int row, int column, const std::wstring& text) {
    ListView_SetItemText(list, row, column, const_cast<wchar_t*>(text.c_str()));
}

// Each name is preceded by a line break, not followed by one: "a" and "b" give "\r\na\r\nb". After
// an introduction that itself ends in a line break this leaves one blank line above the names.
std::wstring Lines(const std::vector<std::wstring>& names) {
    std::wstring text;
    for (const std::wstring& name : names) text += L"\r\n" + name;
    return text;
}

// Reported as the program reports what it does with documents: the activity
// view and the log.
void Report(OperatorFeedback& feedback, const std::wstring& line) {
    // By now the document is already back in the watch folder. An exception leaving here would end
    // the loop in sendBackSelected, skipping the remaining documents and the refresh of the list.
    try {
        feedback.report({line});
    } catch (...) {
        TraceSwallowed(L"Protokoll: " + line);
    }
}

// Yes only when the operator says the archive was checked; No is the default.
bool ArchiveCheckedFor(HWND owner, const FailedDocument& document) {
    const std::wstring what = document.reason == FailureReason::HandoffCutShort
                                  ? L"Die Übergabe von " + document.name + L" wurde unterbrochen"
                                  : L"Für " + document.name + L" ist kein Grund bekannt";
    const std::wstring question = what +
                                  L"; das Archiv hat das Dokument vielleicht schon. Haben Sie im Archiv geprüft, "
                                  L"dass es dort fehlt? Nur dann wird es erneut importiert.";
    return ::MessageBoxW(owner, question.c_str(), kAppTitle,
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_SETFOREGROUND) == IDYES;
}

}  // namespace

std::wstring FailureTimeText(const FILETIME& utc) {
    const SYSTEMTIME t = LocalTimeOf(utc);
    wchar_t text[32] = {};
    // A four-digit year makes 16 characters, so the 32 leave ample room for the terminating null.
    std::swprintf(text, 32, L"%02u.%02u.%04u %02u:%02u", t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute);
    return text;
}

// The order of creation matters: a new child goes to the bottom of the z-order, which dialog-style
// Tab navigation follows, so Tab goes from the list to the reason and then to the buttons.
void FailedPage::create(HWND window, const theme::Palette* palette) {
    window_ = window;
    title_ = AddControl(window, WC_STATICW, kFailedTitle, SS_OWNERDRAW, IDC_FAILED_TITLE);
    list_ = AddControl(window, WC_LISTVIEWW, L"",
                       WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER, IDC_FAILED_LIST);
    ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
    AddColumn(list_, 0, kColumnFile);
    AddColumn(list_, 1, kColumnDate);
    AddColumn(list_, 2, kColumnReason);
    detail_ = AddControl(window, WC_EDITW, L"",
                         WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY,
                         IDC_FAILED_DETAIL);
    sendBackButton_ = AddPushButton(window, kCaptionSendBack, IDC_SEND_BACK);
    openFolderButton_ = AddPushButton(window, kCaptionOpenFolder, IDC_OPEN_FAILURE_FOLDER);
    backButton_ = AddPushButton(window, kCaptionBack, IDC_FAILED_BACK);
    controls_ = {title_, list_, detail_, sendBackButton_, openFolderButton_, backButton_};
    theme::FlatBorder(list_, palette);
    theme::FlatBorder(detail_, palette);
}

// The list, the selected document's reason in full, the list's two buttons,
// "Zurück".
std::vector<ControlPlace> FailedPage::places() const {
    // The rows are stacked with gaps of 6: the list ends at 86 + 290 = 376 and the reason starts
    // at 382, ends at 468, and the two buttons start at 474. The second button is placed from the
    // right edge, so it lines up with the list.
    return {
        {IDC_FAILED_TITLE, Box(kMargin, 41, kFullWidth, 31)},
        {IDC_FAILED_LIST, Box(kMargin, 86, kFullWidth, 290)},
        {IDC_FAILED_DETAIL, Box(kMargin, 382, kFullWidth, 86)},
        {IDC_SEND_BACK, Box(kMargin, 474, kHalfWidth, kBottomButtonHeight)},
        {IDC_OPEN_FAILURE_FOLDER, Box(kMargin + kFullWidth - kHalfWidth, 474, kHalfWidth, kBottomButtonHeight)},
        {IDC_FAILED_BACK, Box(kMargin, kBottomButtonTop, kFullWidth, kBottomButtonHeight)},
    };
}

std::vector<HWND> FailedPage::pushButtons() const { return {sendBackButton_, openFolderButton_, backButton_}; }

bool FailedPage::drawnAsField(HWND control) const { return control == detail_; }

int FailedPage::openedBy() const { return IDC_OPEN_FAILED; }

HWND FailedPage::open() {
    refresh(service_.watchFolder());
    return list_;
}

// Other notifications of the three buttons are answered with Done and have no effect; only an id
// that is not among them gives NotMine. The watch folder is asked of the service at the click, not
// remembered from open.
Page::Command FailedPage::onCommand(int id, UINT code) {
    const bool clicked = code == BN_CLICKED;
    switch (id) {
    case IDC_SEND_BACK:
        if (clicked) sendBackSelected(window_, service_.watchFolder(), feedback_);
        return Command::Done;
    case IDC_OPEN_FAILURE_FOLDER:
        if (clicked) openFailureFolder(window_, service_.watchFolder(), feedback_);
        return Command::Done;
    case IDC_FAILED_BACK:
        return clicked ? Command::Close : Command::Done;
    }
    return Command::NotMine;
}

void FailedPage::onNotify(const NMHDR& header) {
    // The control sends this for focus and state changes too, and separately for the row losing
    // the selection and the row gaining it. That does no harm, as showSelectedDetail reads the
    // current state from the list.
    if (header.idFrom == IDC_FAILED_LIST && header.code == LVN_ITEMCHANGED) showSelectedDetail();
}

void FailedPage::applyDpi(UINT dpi) {
    dpi_ = dpi;
    // The two fixed columns come first: fitReasonColumn reads their widths back from the list to
    // find what is left.
    ListView_SetColumnWidth(list_, 0, Scale(kFileColumnWidth, dpi_));
    ListView_SetColumnWidth(list_, 1, Scale(kDateColumnWidth, dpi_));
    fitReasonColumn();
}

void FailedPage::fitReasonColumn() {
    RECT client{};
    ::GetClientRect(list_, &client);
    // The scroll bar's width is held back even while none is shown, so that one appearing later
    // does not push the columns past the edge. At 96 DPI, a client width of 400 and a scroll bar
    // of 17 leave 400 - 150 - 96 - 17 = 137.
    const int rest = client.right - ListView_GetColumnWidth(list_, 0) - ListView_GetColumnWidth(list_, 1) -
                     SystemMetricForDpi(SM_CXVSCROLL, dpi_);
    // Cut at the list's edge: the whole reason stands below the list.
    ListView_SetColumnWidth(list_, 2, rest);
}

void FailedPage::applyPalette(const theme::Palette& palette) {
    ListView_SetBkColor(list_, palette.editBack);
    ListView_SetTextBkColor(list_, palette.editBack);
    ListView_SetTextColor(list_, palette.editText);
    ::InvalidateRect(list_, nullptr, TRUE);
}

void FailedPage::refresh(const std::wstring& watchFolder) {
    // Replaced before the rows are touched, because changes to the list can call
    // showSelectedDetail at once, which looks up shown_. Without a watch folder the list is simply
    // empty.
    shown_ = watchFolder.empty() ? std::vector<FailedDocument>{} : ListFailedDocuments(watchFolder);
    ::SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
    ListView_DeleteAllItems(list_);
    for (size_t i = 0; i < shown_.size(); ++i) {
        const FailedDocument& document = shown_[i];
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<wchar_t*>(document.name.c_str());
        const int row = ListView_InsertItem(list_, &item);
        SetCell(list_, row, 1, FailureTimeText(document.failedAt));
        SetCell(list_, row, 2, ReasonText(document));
    }
    // Focused but not selected: the first document's reason appears below, yet "Erneut
    // importieren" sends nothing until the operator has picked a row.
    if (!shown_.empty()) ListView_SetItemState(list_, 0, LVIS_FOCUSED, LVIS_FOCUSED);
    fitReasonColumn();
    ::SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(list_, nullptr, TRUE);
    // Needed for an empty list as well: no row gets the focus then, and the reason of a document
    // no longer listed would stay on view.
    showSelectedDetail();
}

void FailedPage::showSelectedDetail() {
    int row = ListView_GetNextItem(list_, -1, LVNI_SELECTED);
    if (row < 0) row = ListView_GetNextItem(list_, -1, LVNI_FOCUSED);
    const std::wstring text = row >= 0 && static_cast<size_t>(row) < shown_.size()
                                  ? FailureDetailText(shown_[static_cast<size_t>(row)])
                                  : std::wstring();
    // Setting the same text again would scroll the field back to its top and redraw it, and
    // repeated notifications for one row are common.
    if (ControlText(detail_) != text) ::SetWindowTextW(detail_, text.c_str());
}

std::wstring FailureDetailText(const FailedDocument& document) {
    std::wstring text = ReasonText(document);
    if (!document.workstation.empty()) text += L"\r\n" + std::wstring(kDetailWorkstation) + document.workstation;
    if (!document.report.empty()) text += L"\r\n" + std::wstring(kDetailReport) + document.report;
    return text;
}

void FailedPage::sendBackSelected(HWND owner, const std::wstring& watchFolder, OperatorFeedback& feedback) {
    // Copies, taken before the first question: the message box runs its own message loop, and
    // refresh replaces shown_ at the end.
    std::vector<FailedDocument> selected;
    for (int row = ListView_GetNextItem(list_, -1, LVNI_SELECTED); row >= 0;
         row = ListView_GetNextItem(list_, row, LVNI_SELECTED))
        if (static_cast<size_t>(row) < shown_.size()) selected.push_back(shown_[static_cast<size_t>(row)]);
    if (selected.empty()) {
        feedback.ask(kNothingSelectedMessage);
        return;
    }
    std::vector<std::wstring> nameTaken;
    std::vector<std::wstring> changed;
    std::vector<std::wstring> failed;
    for (const FailedDocument& document : selected) {
        // A document the operator does not confirm is passed over silently: it is not sent back
        // and does not appear in the closing message.
        if (ArchiveMayHoldIt(document) && !ArchiveCheckedFor(owner, document)) continue;
        DWORD error = ERROR_SUCCESS;
        switch (SendBack(watchFolder, document, error)) {
        case SendBackResult::Sent:
            Report(feedback, L"Datei " + JoinPath(FailureFolder(watchFolder), document.name) +
                                 L" wurde zum erneuten Import in das Überwachungsverzeichnis zurückgelegt.");
            break;
        case SendBackResult::NameTaken:
            nameTaken.push_back(document.name);
            break;
        case SendBackResult::Changed:
            changed.push_back(document.name);
            break;
        case SendBackResult::Failed:
            failed.push_back(document.name + L": " + SystemErrorText(error));
            break;
        }
    }
    // Before the message, which tells the operator that the list is already reloaded. It also runs
    // when every document went back.
    refresh(watchFolder);
    std::vector<std::wstring> paragraphs;
    if (!nameTaken.empty())
        paragraphs.push_back(
            L"Diese Dateien wurden nicht erneut importiert, weil im Überwachungsverzeichnis eine Datei "
            L"gleichen Namens wartet:\r\n" +
            Lines(nameTaken) +
            L"\r\n\r\nBitte warten Sie, bis diese importiert ist, oder benennen Sie eine der beiden Dateien um.");
    if (!changed.empty())
        paragraphs.push_back(
            L"Diese Dateien wurden nicht erneut importiert, weil sie sich geändert haben, seit die Liste angezeigt "
            L"wurde (eine andere Datei gleichen Namens oder eine neue Fassung):\r\n" +
            Lines(changed) +
            L"\r\n\r\nDie Liste ist neu geladen. Bitte prüfen Sie die Dateien und wählen Sie sie "
            L"erneut aus.");
    if (!failed.empty())
        paragraphs.push_back(L"Diese Dateien konnten nicht in das Überwachungsverzeichnis zurückgelegt werden:\r\n" +
                             Lines(failed));
    std::wstring message;
    // The separator goes only between paragraphs: two of them are parted by one blank line, a
    // single one stands alone, and with none the message stays empty and no question is shown.
    for (const std::wstring& paragraph : paragraphs) message += (message.empty() ? L"" : L"\r\n\r\n") + paragraph;
    if (!message.empty()) feedback.ask(message);
}

void FailedPage::openFailureFolder(HWND owner, const std::wstring& watchFolder, OperatorFeedback& feedback) {
    const std::wstring folder = FailureFolder(watchFolder);
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(owner, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success by a value above 32; the result is no real handle and needs no
    // closing.
    if (result > 32) return;
    // Read before any other call can overwrite it. If it is 0, the path error stands in, so that
    // the message does not give success as its reason.
    const DWORD error = ::GetLastError();
    feedback.ask(L"Der Ordner " + folder + L" kann nicht geöffnet werden: " +
                 SystemErrorText(error ? error : ERROR_PATH_NOT_FOUND));
}

}  // namespace kelvo
