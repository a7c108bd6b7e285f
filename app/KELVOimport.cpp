// KELVOimport, "KELVO Import App": program entry.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "app/MessagePump.h"
#include "app/SingleInstance.h"
#include "app/SiteCheckRun.h"
#include "app/WindowTexts.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/ScopedWin.h"
#include "support/LibraryCallWatch.h"

namespace {

// How long a second start waits for the first instance's window.
constexpr DWORD kWaitForFirstInstanceMs = 10000;

// The exit code of a start that found the archive library unusable.
constexpr int kLibraryUnusableExit = 3;

// The arguments after the program's name.
std::vector<std::wstring> Arguments() {
    std::vector<std::wstring> args;
    int count = 0;
    kelvo::ScopedLocal argv(::CommandLineToArgvW(::GetCommandLineW(), &count));
    const auto* list = static_cast<wchar_t**>(argv.get());
    for (int i = 1; list && i < count; ++i) args.emplace_back(list[i]);
    return args;
}

// The archive library, loaded as the loader would have loaded it with the
// program (its search order, the current folder as the program was started
// with) and kept until the program ends; its two functions are bound through
// this load at their first call. False when it cannot be loaded or lacks one of
// them.
bool LoadArchiveLibrary() {
    HMODULE library = ::LoadLibraryW(kelvo::kLibraryFileName);
    return library && ::GetProcAddress(library, "GetPatient") && ::GetProcAddress(library, "WriteExtDokPatient");
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // "/pruefen [patient number]": the site check, its report beside the
    // program, the outcome as exit code; no window, no dialog of the system.
    const std::vector<std::wstring> args = Arguments();
    if (!args.empty() && ::CompareStringOrdinal(args[0].c_str(), -1, kelvo::kSiteCheckSwitch, -1, TRUE) == CSTR_EQUAL) {
        ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        ::SetCurrentDirectoryW(kelvo::ExtractFilePath(kelvo::ModuleFileName()).c_str());
        kelvo::InstallLibraryCrashTrace();
        return kelvo::RunSiteCheckFromCommandLine(args.size() > 1 ? args[1] : std::wstring());
    }

    // Without its archive library the program cannot work: the reason in plain
    // words (the site check's line), and the program ends.
    if (!LoadArchiveLibrary()) {
        const kelvo::CheckLine line = kelvo::CheckLibrary(kelvo::ExtractFilePath(kelvo::ModuleFileName()),
                                                          kelvo::kProgramMachine);
        const std::wstring text = line.text + L"\n\nOhne sie kann das Programm nicht starten.";
        ::MessageBoxW(nullptr, text.c_str(), kelvo::kAppTitle, MB_OK | MB_ICONERROR);
        return kLibraryUnusableExit;
    }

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
