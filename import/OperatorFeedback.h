// How the import service and start-up reach the operator. The main window
// implements it; the tests implement it with a recording double.
#pragma once

#include <initializer_list>
#include <string>

namespace kelvo {

// Whether an alert brings the window back in front of the operator.
enum class AlertWindow {
    // Out of the notification area: shown, in its normal state, in front.
    BroughtBack,
    // Out of the notification area (its icon goes) but not shown: a message
    // box follows, which stands on its own.
    NotShown,
};

// Whether an alert's error sound is heard.
enum class AlertSound {
    Played,
    // Opened (closing it first when open) but not played.
    NotPlayed,
};

class OperatorFeedback {
public:
    virtual ~OperatorFeedback() = default;

    // Adds a line at the end of the activity view.
    virtual void appendActivity(const std::wstring& line) = 0;
    // Appends a line to the program's log. Throws AppError when it cannot be written.
    virtual void writeLog(const std::wstring& line);
    // Puts a text before the operator in a modal message box with an OK button,
    // titled "KELVO Import App"; returns once it is closed.
    virtual void ask(const std::wstring& text) = 0;
    // Calls the operator's attention. The window changes only when it is in the
    // notification area. Throws AppError when the error sound cannot be opened
    // or played; the window has changed by then.
    virtual void alert(AlertWindow window, AlertSound sound) = 0;
    // A failure was reported (a document that failed or could not be sorted):
    // the operator's attention is wanted until the window is next shown.
    virtual void noteFailure() = 0;

    // How the service reports what happened: the lines in the activity view, a
    // blank line after them, then the same lines in the log.
    void report(std::initializer_list<std::wstring> lines);
    // A failure (a document that failed or could not be sorted, a folder or a
    // file the road needs): noted, then reported as above.
    void reportFailure(const std::wstring& line);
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
