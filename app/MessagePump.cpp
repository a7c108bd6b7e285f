#include "app/MessagePump.h"

namespace kelvo {

namespace {

void Dispatch(HWND mainWindow, MSG& msg) {
    // Tab and the arrow keys move between the controls of the main window.
    if (mainWindow && ::IsWindow(mainWindow) && ::IsDialogMessageW(mainWindow, &msg)) return;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
}

}  // namespace

int RunMessageLoop(HWND mainWindow) {
    MSG msg;
    int result;
    while ((result = ::GetMessageW(&msg, nullptr, 0, 0)) > 0) Dispatch(mainWindow, msg);
    return result < 0 ? 1 : static_cast<int>(msg.wParam);
}

bool HandleWaitingMessages(HWND mainWindow) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        Dispatch(mainWindow, msg);
    }
    return true;
}

}  // namespace kelvo
