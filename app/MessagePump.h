// The program's message loop, and the short pump that lets the window's
// messages through between two documents of an import pass.
#pragma once

#include <windows.h>

namespace kelvo {

// Runs until WM_QUIT; the program's exit code.
int RunMessageLoop(HWND mainWindow);

// Handles every message that is waiting now and returns without waiting for
// more. False when WM_QUIT was among them: it is posted again, with its code,
// for the message loop, and what came after it stays queued.
bool HandleWaitingMessages(HWND mainWindow);

}  // namespace kelvo
