// KELVOimport, "KELVO Import App": program entry.
#include <windows.h>
#include <commctrl.h>

#include "app/MainWindow.h"
#include "app/MessagePump.h"
#include "app/SingleInstance.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/ScopedWin.h"
#include "support/LibraryCallWatch.h"

namespace {

// How long a second start waits for the first instance's window.
constexpr DWORD kWaitForFirstInstanceMs = 10000;

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // The program folder is the current folder, whatever started the program (a
    // command prompt elsewhere, a shortcut or launcher without a working folder):
    // the archive library is handed the handoff document by its bare name and
    // resolves it, like its own relative paths, against the current folder.
    ::SetCurrentDirectoryW(kelvo::ExtractFilePath(kelvo::ModuleFileName()).c_str());

    // Should the archive library crash, the log names the document before the
    // program ends; any crash ends it at once, never in an error dialog.
    kelvo::InstallLibraryCrashTrace();

    // One instance per executable path: a later start brings the first forward.
    kelvo::SingleInstance single(kelvo::ModuleFileName());
    if (!single.first()) {
        single.signalFirst(kWaitForFirstInstanceMs);
        return 0;
    }

    // The application: COM for the shell and the XML parser; the main window
    // itself owns the taskbar button.
    kelvo::ScopedCoInit com;

    // The visual style: the manifest selects the themed common controls, the
    // window paints itself in its slate-grey palette.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);

    // The main window; its creation runs the start-up sequence.
    kelvo::MainWindow::RegisterWindowClass(instance);
    kelvo::MainWindow mainWindow(instance);
    mainWindow.onWindowCreated = [&single](HWND hwnd) { single.publishWindow(hwnd); };
    try {
        mainWindow.create();
        mainWindow.showAfterStartup();
    } catch (...) {
        // Swallowed like every other unhandled failure.
        kelvo::TraceSwallowed(L"Programmstart");
    }
    if (!mainWindow.handle()) return 0;

    // The message loop runs until the window is gone.
    return kelvo::RunMessageLoop(mainWindow.handle());
}
