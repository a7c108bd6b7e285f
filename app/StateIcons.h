// The pictures of the notification-area icon, drawn from the program's icon at
// one size: running (the icon as it is), stopped (in grey), "a document
// failed since the window was last shown" (a red mark with "!" in the lower
// right corner), and the warning that documents wait too long or the archive
// library does not answer (an amber triangle with "!" in the lower right
// corner, over the running or the stopped picture).
#pragma once

#include <windows.h>

#include "platform/ScopedWin.h"

namespace kelvo {

enum class TrayState { Running, Stopped, Failed, RunningWarning, StoppedWarning };

class StateIcons {
public:
    // The icon resource iconId of instance at size x size pixels.
    StateIcons(HINSTANCE instance, int iconId, int size);
    StateIcons(const StateIcons&) = delete;
    StateIcons& operator=(const StateIcons&) = delete;

    HICON icon(TrayState state) const;

private:
    ScopedIcon running_;
    ScopedIcon stopped_;
    ScopedIcon failed_;
    ScopedIcon runningWarning_;
    ScopedIcon stoppedWarning_;
};

}  // namespace kelvo
