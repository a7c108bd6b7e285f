// The window's warnings: documents that wait in the watch folder longer than
// the settings allow (looked for every 30 seconds, whether the service runs or
// not, never while a document is on its road), and a call into the archive
// library that does not return. Either shows the tray icon's warning; the waiting documents also
// bring one notification and one line in the activity view and the log.
#include "app/MainWindow.h"

#include "app/resource.h"
#include "platform/Errors.h"
#include "support/Settings.h"

namespace kelvo {

void MainWindow::startWarnings() {
    // The watch's thread must not wait for the window's, which the hanging
    // call holds: it shows the warning itself and leaves a message for later.
    hangWatch_ = std::make_unique<LibraryHangWatch>([this] {
        tray_->showWarningFromAnyThread();
        ::PostMessageW(hwnd_, WM_LIBRARY_HANGING, 0, 0);
    });
    hangWatch_->setLimitMinutes(ReadWaitingWarningMinutes());
    hangWatch_->start();
    if (!::SetTimer(hwnd_, IDT_WAITING_CHECK, kWaitingCheckInterval, nullptr))
        TraceFailedCall(L"Zeitgeber für wartende Dokumente", ::GetLastError());
    // A running service takes what waits at its first tick; a stopped one
    // leaves it waiting, which the operator learns at once.
    if (!service_.running()) checkWaitingDocuments();
}

void MainWindow::checkWaitingDocuments() {
    // A tick that arrives while a document is on its road (a message of it
    // open) leaves the folder to it. A pass parked between two documents is
    // not: a window the operator has open there (the folder browser, a
    // message) may stay open for hours while the other documents wait.
    if (service_.documentOnRoad()) return;
    const unsigned minutes = ReadWaitingWarningMinutes();
    if (hangWatch_) hangWatch_->setLimitMinutes(minutes);
    if (waitingAlarm_.check(service_.watchFolder(), minutes) == WaitingAlarm::Change::Raised) {
        const std::wstring& text = waitingAlarm_.text();
        tray_->notify(text);
        try {
            report({text});
        } catch (...) {
            TraceSwallowed(L"Protokoll: wartende Dokumente");
        }
    }
    showWarning();
}

void MainWindow::onLibraryHanging() { showWarning(); }

void MainWindow::showWarning() { tray_->setWarning(waitingAlarm_.raised() || (hangWatch_ && hangWatch_->hanging())); }

}  // namespace kelvo
