// Test doubles for the operator side of the import service.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "import/OperatorFeedback.h"
#include "platform/Errors.h"

namespace kelvo::test {

// Records every operator call as one text: "activity:<line>", "message:<text>"
// (a box the operator is asked to close), "alert:window+sound",
// "alert:window+silent", "alert:nowindow+sound", "alert:nowindow+silent" (whether
// the alert brings the window back, whether its sound plays); and counts the
// failures noted.
class RecordingFeedback : public OperatorFeedback {
public:
    std::vector<std::wstring> calls;
    int failuresNoted = 0;
    int windowsBroughtBack = 0;
    int soundsPlayed = 0;
    bool soundMissing = false;    // an alert's sound fails as with a missing error.mp3
    std::function<void()> onAsk;  // runs while the "message box" is open

    void appendActivity(const std::wstring& line) override { calls.push_back(L"activity:" + line); }
    void ask(const std::wstring& text) override {
        calls.push_back(L"message:" + text);
        if (onAsk) onAsk();
    }
    void alert(AlertWindow window, AlertSound sound) override {
        const bool back = window == AlertWindow::BroughtBack;
        const bool played = sound == AlertSound::Played;
        calls.push_back(std::wstring(L"alert:") + (back ? L"window" : L"nowindow") + (played ? L"+sound" : L"+silent"));
        windowsBroughtBack += back;
        // The window has come back by the time the sound fails to open.
        if (soundMissing) throw AppError(L"Die angegebene Datei wurde nicht gefunden.");
        soundsPlayed += played;
    }
    void noteFailure() override { ++failuresNoted; }

    std::vector<std::wstring> activity() const { return withPrefix(L"activity:"); }
    std::vector<std::wstring> messages() const { return withPrefix(L"message:"); }
    std::vector<std::wstring> alerts() const { return withPrefix(L"alert:"); }
    int count(const std::wstring& call) const {
        int n = 0;
        for (const auto& c : calls) n += c == call;
        return n;
    }

private:
    std::vector<std::wstring> withPrefix(const std::wstring& prefix) const {
        std::vector<std::wstring> out;
        for (const auto& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c.substr(prefix.size()));
        return out;
    }
};

// The recording double with a hook on every activity line, so that a test can
// act in the middle of a pass (between two entries, after a handoff...).
class HookedFeedback : public RecordingFeedback {
public:
    std::function<void(const std::wstring&)> onActivity;
    void appendActivity(const std::wstring& line) override {
        RecordingFeedback::appendActivity(line);
        if (onActivity) onActivity(line);
    }
};

// The service timer and the state display of the import page.
class FakeControls : public ServiceControls {
public:
    bool timer = false;
    std::vector<bool> timerHistory;  // every setTimerEnabled call
    int shownState = -1;             // -1 never shown, 0 stopped, 1 running
    std::function<void(bool)> onSetTimer;

    void setTimerEnabled(bool on) override {
        timer = on;
        timerHistory.push_back(on);
        if (onSetTimer) onSetTimer(on);
    }
    bool timerEnabled() const override { return timer; }
    void showServiceState(bool running) override { shownState = running ? 1 : 0; }
    // Between two documents of a pass: what the window would handle there.
    std::function<bool()> onBetweenDocuments;
    int betweenDocumentsCalls = 0;
    bool betweenDocuments() override {
        ++betweenDocumentsCalls;
        return onBetweenDocuments ? onBetweenDocuments() : true;
    }
};

}  // namespace kelvo::test
