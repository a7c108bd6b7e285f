// How the import service and start-up reach the operator. The main window
// implements it; the tests implement it with a recording double.
#pragma once

#include <initializer_list>
#include <string>

namespace kelvo {

class OperatorFeedback {
public:
    virtual ~OperatorFeedback() = default;

    // Adds a line at the end of the activity view.
    virtual void appendActivity(const std::wstring& line) = 0;
    // A modal message box with an OK button, titled "KELVO Import App".
    virtual void ShowMessage(const std::wstring& text) = 0;
    // Only when the window is minimised: hide the tray icon; with full, show the
    // window; set it to normal state; with full, bring the application to the front.
    virtual void restoreFromTray(bool full) = 0;
    // Opens the error sound (closing it first when open). Throws AppError on failure.
    virtual void openErrorSound() = 0;
    // Starts playing the error sound without waiting. Throws AppError on failure.
    virtual void playErrorSound() = 0;
    // Hides the window, marks it minimised and shows the tray icon.
    virtual void moveToTray() = 0;
    // A failure was reported (a document that failed or could not be sorted):
    // the operator's attention is wanted until the window is next shown.
    virtual void noteFailure() = 0;
    // Appends a line to the program's log. Throws AppError when it cannot be written.
    virtual void writeLog(const std::wstring& line);

    // How the service and the exchange report what happened: the lines in the
    // activity view, a blank line after them, then the same lines in the log.
    void report(std::initializer_list<std::wstring> lines);
};

// The service timer (a pass every 5000 ms) and the service state shown on the
// import page (the start/stop button's caption, the state lamp's colour).
// Implemented by the main window.
class ServiceControls {
public:
    virtual ~ServiceControls() = default;

    virtual void setTimerEnabled(bool on) = 0;
    virtual bool timerEnabled() const = 0;
    // "Dienst stoppen" and green while running, "Dienst starten" and red while stopped.
    virtual void showServiceState(bool running) = 0;
    // Between two documents of a pass: the window handles what has come in
    // meanwhile (a click, a repaint, the tray menu, the end of the session), so
    // that it answers within one document's time. False when the pass is to end
    // here (the program is being closed, or the session ends).
    virtual bool betweenDocuments() { return true; }
};

}  // namespace kelvo
