// One running instance per executable path (compared without regard to case).
//
// A named mutex decides atomically which start is the first; a small named
// file mapping holds the first instance's process id and main window, so that
// a later start can bring that window forward.
#pragma once

#include <windows.h>

#include <string>

#include "platform/ScopedWin.h"

namespace kelvo {

// The key shared by all starts of one executable: a hash of its full path,
// upper-cased (long form when the file exists).
std::wstring InstanceKey(const std::wstring& exePath);

class SingleInstance {
public:
    explicit SingleInstance(const std::wstring& exePath);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True for the start that created the mutex.
    bool first() const { return first_; }

    // First instance: publishes its main window for later starts.
    void publishWindow(HWND hwnd);

    // Later start: waits up to timeoutMs for the first instance's window, lets
    // that process take the foreground and asks it to show itself. False when no
    // window was found in time.
    bool signalFirst(DWORD timeoutMs);

    // The registered message a later start posts to the first instance's window.
    static UINT ShowRequestMessage();

private:
    struct Shared {
        volatile LONG window;  // HWND as a 32-bit value (handles fit on both architectures)
        volatile LONG processId;
    };

    ScopedHandle mapping_;
    ScopedMappedView view_;
    ScopedHandle mutex_;
    bool first_ = false;

    Shared* shared() const { return static_cast<Shared*>(view_.get()); }
};

}  // namespace kelvo
