// The pictures of the notification-area icon, drawn from the program's icon at
// one size: running (the icon as it is), stopped (in grey) and "a document
// failed since the window was last shown" (a red mark with "!" in the lower
// right corner).
#pragma once

#include <windows.h>

#include "platform/ScopedWin.h"

namespace kelvo {

enum class TrayState { Running, Stopped, Failed };

class StateIcons {
public:
    // The icon resource iconId of instance at size x size pixels.
    StateIcons(HINSTANCE instance, int iconId, int size);
    StateIcons(const StateIcons&) = delete;
    StateIcons& operator=(const StateIcons&) = delete;

    HICON icon(TrayState state) const;
    int size() const { return size_; }

private:
    int size_;
    ScopedIcon running_;
    ScopedIcon stopped_;
    ScopedIcon failed_;
};

}  // namespace kelvo
