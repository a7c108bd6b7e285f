/*
 * Builds a temporary program folder, starts the program in it as a child process, and operates its
 * windows by messages from outside. WaitFor is the polling loop under nearly every wait.
 * ProgramFolder has to be set up before RunningApp starts the program from it. RunningApp finds
 * its windows by process id, caches the main window, and reaches controls through control().
 * Clicks and keys are posted, while texts and states are read by sent messages with a time limit,
 * so a hung program cannot block the driver for good. The remaining functions read screen pixels,
 * the Wine tray and recorded sound.
 */
#include "tests/app/ui/AppDriver.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <stdexcept>

#include "app/resource.h"
#include "app/WindowTexts.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "support/Settings.h"

namespace kelvo::ui {

namespace {

void CopyInto(const std::wstring& source, const std::wstring& target) {
    if (!::CopyFileW(source.c_str(), target.c_str(), FALSE)) throw std::runtime_error("cannot copy " + ToUtf8(source));
}

// Copies this process's environment without the names in `extra`, then appends `extra`, so an
// override never appears beside the inherited value.
std::wstring EnvironmentBlock(const std::vector<std::pair<std::wstring, std::wstring>>& extra) {
    std::wstring block;
    if (wchar_t* current = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = current; *entry; entry += std::wcslen(entry) + 1) {
            const std::wstring text = entry;
            // The search starts at 1 because Windows keeps entries whose name itself begins with
            // '=': "=C:=C:\work" yields the name "=C:", not an empty one.
            const size_t eq = text.find(L'=', 1);
            // Environment names are case-insensitive on Windows, so both sides are compared in
            // upper case.
            const std::wstring name = UpperCase(text.substr(0, eq));
            const bool replaced = std::any_of(extra.begin(), extra.end(),
                                              [&name](const auto& e) { return UpperCase(e.first) == name; });
            if (!replaced) block += text + L'\0';
        }
        ::FreeEnvironmentStringsW(current);
    }
    for (const auto& e : extra) block += e.first + L"=" + e.second + L'\0';
    // Each entry ends with its own null; this further null ends the block.
    block += L'\0';
    return block;
}

// Carries the query into the EnumWindows callback and the matches back out. `cls` is only
// borrowed, which suffices because EnumWindows returns after the last callback.
struct FindData {
    DWORD pid;
    const wchar_t* cls;
    bool visibleOnly;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM lp) {
    auto* data = reinterpret_cast<FindData*>(lp);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    // TRUE means "go on": skipping a window must not end the enumeration, since later ones may
    // match.
    if (pid != data->pid) return TRUE;
    if (data->visibleOnly && !::IsWindowVisible(hwnd)) return TRUE;
    // Holds 63 characters and the terminator; a longer class name would be cut and so not match.
    wchar_t cls[64] = {};
    ::GetClassNameW(hwnd, cls, 64);
    if (std::wstring(cls) == data->cls) data->found.push_back(hwnd);
    return TRUE;
}

std::vector<HWND> FindWindows(DWORD pid, const wchar_t* cls, bool visibleOnly) {
    FindData data{pid, cls, visibleOnly, {}};
    ::EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&data));
    return data.found;
}

}  // namespace

std::wstring BuildFolder() {
    std::wstring tests = test::TestProgramFolder();  // <build>\tests\ .
    tests.pop_back();
    return ExtractFilePath(tests);
}

// The condition is tested before the clock, so a timeout of 0 still tests it once, and a condition
// that comes true during the last sleep still counts. The time spent inside the condition is not
// limited here.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs) {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
        if (condition()) return true;
        if (::GetTickCount64() >= deadline) return false;
        ::Sleep(25);
    }
}

// ---------------------------------------------------------------------------

ProgramFolder::ProgramFolder(const Parts& parts) {
    const std::wstring build = BuildFolder();
    if (parts.program) CopyInto(build + L"KELVOimport.exe", exe());
    if (parts.library) CopyInto(test::TestProgramFolder() + L"KelvoEdaUtils.dll", dir_ / L"KelvoEdaUtils.dll");
    if (parts.sound) CopyInto(build + L"error.mp3", dir_ / L"error.mp3");
    if (parts.temp) test::MakeDir(dir_ / L"Temp");
    if (parts.bank) test::MakeDir(dir_ / L"Bank");
    // Written whatever parts were chosen. The batch tests start their document names with the
    // first number, 12345.
    writeRegister({L"12345;Muster;Max;01.02.1960", L"4711;Beispiel;Erika;24.12.1975"});
}

void ProgramFolder::writeRegister(const std::vector<std::wstring>& lines) const {
    std::string text;
    for (const auto& line : lines) text += ToUtf8(line) + "\r\n";
    test::WriteBytes(dir_ / L"Patienten.txt", text);
}

void ProgramFolder::setSetting(const std::wstring& key, const std::wstring& value) const {
    // The profile functions need a full path: a bare file name would be looked up in the Windows
    // directory.
    const std::wstring ini = dir_ / L"KELVOimport.ini";
    if (!::WritePrivateProfileStringW(kSettingsSection, key.c_str(), value.c_str(), ini.c_str()))
        throw std::runtime_error("cannot write settings");
}

// The folder exists before the setting names it. The returned path has no trailing separator, so
// callers add one before a file name.
std::wstring ProgramFolder::makeWatchFolder(const std::wstring& name) const {
    const std::wstring folder = dir_ / name;
    test::MakeDir(folder);
    setSetting(kKeyWatchFolder, folder);
    return folder;
}

std::wstring ProgramFolder::log() const {
    const std::wstring path = dir_ / L"KELVOimport.log";
    // A missing log and an empty one both give an empty string, so tests may ask before the
    // program has written anything.
    return test::Exists(path) ? FromAnsi(test::ReadBytes(path)) : std::wstring();
}

std::wstring ProgramFolder::settingsFile() const {
    const std::wstring path = dir_ / L"KELVOimport.ini";
    return test::Exists(path) ? FromAnsi(test::ReadBytes(path)) : std::wstring();
}

std::wstring ProgramFolder::setting(const std::wstring& key) const {
    const std::wstring ini = dir_ / L"KELVOimport.ini";
    wchar_t value[2048] = {};
    // A missing key gives the empty default. The returned length excludes the terminator, and a
    // value beyond 2047 characters is cut.
    const DWORD len = ::GetPrivateProfileStringW(kSettingsSection, key.c_str(), L"", value, 2048, ini.c_str());
    return std::wstring(value, len);
}

// ---------------------------------------------------------------------------

RunningApp::RunningApp(const std::wstring& exe, const std::wstring& currentDir,
                       const std::vector<std::pair<std::wstring, std::wstring>>& env) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // Quoted so that a path with spaces stays one argument. It is a local, writable string because
    // CreateProcessW may modify the command line buffer.
    std::wstring commandLine = L"\"" + exe + L"\"";
    std::wstring block = EnvironmentBlock(env);
    // The flag belongs to the block: without it the wide characters would be read as an ANSI
    // environment.
    if (!::CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT, &block[0],
                          currentDir.c_str(), &si, &pi))
        throw std::runtime_error("cannot start " + ToUtf8(exe));
    process_.reset(pi.hProcess);
    thread_.reset(pi.hThread);
    pid_ = pi.dwProcessId;
}

// Runs before the members are destroyed, so close() still has a valid process handle to wait on.
RunningApp::~RunningApp() { close(); }

HWND RunningApp::mainWindow(DWORD timeoutMs) {
    // The cached handle is used only while its window exists; after that the search starts again.
    if (main_ && ::IsWindow(main_)) return main_;
    WaitFor(
        [this] {
            // Hidden windows count too, so the main window is found even while it is not on
            // screen.
            const auto found = FindWindows(pid_, kMainWindowClass, false);
            main_ = found.empty() ? nullptr : found.front();
            // An ended program will not open a window any more, so its exit ends the wait early,
            // with null as the result.
            return main_ != nullptr || waitExit(0);
        },
        timeoutMs);
    return main_;
}

bool RunningApp::waitShown(DWORD timeoutMs) {
    const ULONGLONG start = ::GetTickCount64();
    const HWND hwnd = mainWindow(timeoutMs);
    if (!hwnd) return false;
    // Both waits share one budget: with 10000 ms allowed and 3000 spent finding the window, 7000
    // remain for it to show. If nothing remains, visibility is still tested once.
    const ULONGLONG spent = ::GetTickCount64() - start;
    return WaitFor([hwnd] { return ::IsWindowVisible(hwnd) && !::IsIconic(hwnd); },
                   spent < timeoutMs ? static_cast<DWORD>(timeoutMs - spent) : 0);
}

std::vector<HWND> RunningApp::visibleWindows(const wchar_t* cls) const { return FindWindows(pid_, cls, true); }

HWND RunningApp::waitMessageBox(DWORD timeoutMs) const {
    HWND box = nullptr;
    WaitFor(
        [&] {
            // "#32770" is the system's dialog class, so any visible dialog of the process matches,
            // not just message boxes.
            const auto boxes = visibleWindows(L"#32770");
            box = boxes.empty() ? nullptr : boxes.front();
            return box != nullptr;
        },
        timeoutMs);
    return box;
}

std::vector<std::wstring> RunningApp::confirmMessagesUntilShown(DWORD timeoutMs) {
    std::vector<std::wstring> texts;
    WaitFor(
        [&] {
            // Boxes are looked for before the main window, so a message lying over a window
            // already on screen is still recorded and confirmed.
            const auto boxes = visibleWindows(L"#32770");
            if (!boxes.empty()) {
                const HWND box = boxes.front();
                texts.push_back(MessageBoxText(box));
                ConfirmMessageBox(box);
                // The click is only posted. Without waiting for the box to go, the next round
                // would find it again and record its text twice.
                WaitFor([box] { return !::IsWindow(box) || !::IsWindowVisible(box); });
                return false;
            }
            const HWND hwnd = mainWindow(0);
            if (hwnd && ::IsWindowVisible(hwnd) && !::IsIconic(hwnd)) return true;
            // A program that ends after its messages, without showing a window, also finishes the
            // wait. On a timeout the texts gathered so far are returned.
            return waitExit(0);
        },
        timeoutMs);
    return texts;
}

HWND RunningApp::control(int id) {
    const HWND hwnd = mainWindow();
    return hwnd ? ::GetDlgItem(hwnd, id) : nullptr;
}

void RunningApp::click(int id) {
    const HWND button = control(id);
    if (!button) throw std::runtime_error("no such control");
    ::PostMessageW(button, BM_CLICK, 0, 0);
}

std::wstring RunningApp::activity() { return WindowText(control(IDC_ACTIVITY_VIEW)); }

namespace {

// A list view item with room for its text, in another process's memory: list
// view messages carry pointers the system does not carry across processes.
class RemoteItem {
public:
    static constexpr int kTextChars = 1024;
    // One block holds the LVITEMW and, right behind it, 1024 characters of text. The process
    // handle is borrowed and must outlive this object.
    explicit RemoteItem(HANDLE process) : process_(process) {
        memory_ = static_cast<char*>(::VirtualAllocEx(process, nullptr, sizeof(LVITEMW) + kTextChars * sizeof(wchar_t),
                                                      MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (!memory_) throw std::runtime_error("cannot reserve memory in the program");
    }
    // MEM_RELEASE requires size 0 and frees the whole reservation.
    ~RemoteItem() { ::VirtualFreeEx(process_, memory_, 0, MEM_RELEASE); }
    RemoteItem(const RemoteItem&) = delete;
    RemoteItem& operator=(const RemoteItem&) = delete;

    // This address and that of text() are valid only in the other process: they may be passed in
    // messages or to the memory functions, but not dereferenced here.
    LPARAM item() const { return reinterpret_cast<LPARAM>(memory_); }
    wchar_t* text() const { return reinterpret_cast<wchar_t*>(memory_ + sizeof(LVITEMW)); }
    void write(const LVITEMW& item) const {
        if (!::WriteProcessMemory(process_, memory_, &item, sizeof item, nullptr))
            throw std::runtime_error("cannot write into the program's memory");
    }
    std::wstring readText() const {
        std::wstring text(kTextChars, L'\0');
        if (!::ReadProcessMemory(process_, this->text(), &text[0], kTextChars * sizeof(wchar_t), nullptr))
            throw std::runtime_error("cannot read the program's memory");
        // The whole buffer was copied, so the text is cut at its first null. The string's own
        // terminator bounds the search even when the buffer is full.
        text.resize(std::wcslen(text.c_str()));
        return text;
    }

private:
    HANDLE process_;
    char* memory_ = nullptr;
};

// Keeps a failed call apart from a legitimate result of 0: a timeout throws, and anything returned
// is the control's answer.
LRESULT SendWithin(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutW(hwnd, msg, wp, lp, SMTO_NORMAL, test::kEventWaitMs, &result))
        throw std::runtime_error("the program does not answer");
    return static_cast<LRESULT>(result);
}

}  // namespace

std::vector<std::vector<std::wstring>> RunningApp::listRows(int id, int columns) {
    const HWND list = control(id);
    if (!list) throw std::runtime_error("no such control");
    const RemoteItem remote(process());
    std::vector<std::vector<std::wstring>> rows;
    const int count = static_cast<int>(SendWithin(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        std::vector<std::wstring> cells;
        for (int column = 0; column < columns; ++column) {
            LVITEMW item{};
            item.iSubItem = column;
            item.pszText = remote.text();
            item.cchTextMax = RemoteItem::kTextChars;
            // Written anew for every cell because the column travels inside the structure, while
            // the row goes in the message's wParam.
            remote.write(item);
            SendWithin(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), remote.item());
            cells.push_back(remote.readText());
        }
        rows.push_back(cells);
    }
    return rows;
}

void RunningApp::selectListRows(int id, const std::vector<int>& rows) {
    const HWND list = control(id);
    if (!list) throw std::runtime_error("no such control");
    const RemoteItem remote(process());
    auto setSelected = [&](int row, bool on) {
        LVITEMW item{};
        // Limits the change to the selection bit; the item's other states, such as the focus, stay
        // as they are.
        item.stateMask = LVIS_SELECTED;
        item.state = on ? LVIS_SELECTED : 0;
        remote.write(item);
        SendWithin(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), remote.item());
    };
    // Row -1 addresses all items. Clearing first makes the result exact: for {0, 2} the messages
    // are "all off", "0 on", "2 on", and an empty list just clears.
    setSelected(-1, false);
    for (int row : rows) setSelected(row, true);
}

void RunningApp::setText(int id, const std::wstring& text) {
    const HWND hwnd = control(id);
    DWORD_PTR ignored = 0;
    // WM_SETTEXT is a system message whose string Windows carries across processes, so no
    // RemoteItem is needed here.
    if (!hwnd || !::SendMessageTimeoutW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL, 10000,
                                        &ignored))
        throw std::runtime_error("cannot set the text of a control");
}

bool RunningApp::checked(int id) {
    DWORD_PTR state = 0;
    ::SendMessageTimeoutW(control(id), BM_GETCHECK, 0, 0, SMTO_NORMAL, test::kEventWaitMs, &state);
    // A missing control or an unanswered message leaves the state at 0, and this reads as not
    // checked, as does the indeterminate state.
    return state == BST_CHECKED;
}

HWND RunningApp::focus() {
    const HWND hwnd = mainWindow(0);
    if (!hwnd) return nullptr;
    GUITHREADINFO info{};
    // GetGUIThreadInfo fails unless the size is set beforehand. It is used because GetFocus sees
    // only the calling thread's own windows.
    info.cbSize = sizeof info;
    if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(hwnd, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

void RunningApp::pressKey(WPARAM vk) {
    // Just after a window closed, the focus may still be on its way back.
    HWND target = nullptr;
    if (!WaitFor([&] { return (target = focus()) != nullptr; })) throw std::runtime_error("no control has the focus");
    // In the lParam the low word is the repeat count, the scan code starts at bit 16, and bits 30
    // and 31 mark a release. Scan code 0x0F gives 0x000F0001 for the press and 0xC00F0001 for the
    // release.
    const UINT scan = ::MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC);
    ::PostMessageW(target, WM_KEYDOWN, vk, 1 | (static_cast<LPARAM>(scan) << 16));
    ::PostMessageW(target, WM_KEYUP, vk, 1 | (static_cast<LPARAM>(scan) << 16) | (3u << 30));
    // Typed keys reach whichever control has the focus when they are read: the
    // next key must not be aimed before this one moved the focus.
    if (!settle()) throw std::runtime_error("the program does not take keys");
}

bool RunningApp::settle(DWORD timeoutMs) {
    const HWND list = control(IDC_PENDING_LIST);  // never on screen
    if (!list) return false;
    DWORD_PTR height = 0;
    if (!::SendMessageTimeoutW(list, LB_GETITEMHEIGHT, 0, 0, SMTO_NORMAL, timeoutMs, &height)) return false;
    // The marker must differ from the present height, or the wait would succeed at once: 31
    // becomes 32, anything else becomes 31.
    const DWORD_PTR marker = height == 31 ? 32 : 31;
    ::PostMessageW(list, LB_SETITEMHEIGHT, 0, MAKELPARAM(marker, 0));
    return WaitFor(
        [&] {
            DWORD_PTR now = 0;
            // Sent messages are handled ahead of posted ones, so this shows the old height until
            // the posted marker has had its turn in the queue.
            return ::SendMessageTimeoutW(list, LB_GETITEMHEIGHT, 0, 0, SMTO_NORMAL, 1000, &now) && now == marker;
        },
        timeoutMs);
}

// With a timeout of 0 this just asks whether the program has ended; the other methods use it that
// way.
bool RunningApp::waitExit(DWORD timeoutMs) const {
    return process_ && ::WaitForSingleObject(process_.get(), timeoutMs) == WAIT_OBJECT_0;
}

DWORD RunningApp::exitCode() const {
    // STILL_ACTIVE is what a running process reports, so the code means something only after
    // waitExit has returned true.
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(process_.get(), &code);
    return code;
}

void RunningApp::close() {
    // Makes a second call harmless: a test may close the program itself and the destructor then
    // finds it ended.
    if (!process_ || waitExit(0)) return;
    if (const HWND hwnd = mainWindow(0)) ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    if (!waitExit(10000)) {
        ::TerminateProcess(process_.get(), 1);
        // TerminateProcess only starts the ending, so the process is waited for once more.
        waitExit(5000);
    }
}

// ---------------------------------------------------------------------------

// Waits for the program to answer even when a busy machine has kept it from its
// messages for a while (aborting when it seems hung gave empty texts under load).
std::wstring WindowText(HWND hwnd) {
    if (!hwnd) return {};
    constexpr UINT kAnswerWaitMs = test::kEventWaitMs;
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kAnswerWaitMs, &length)) return {};
    // One more than the length, because WM_GETTEXT counts the terminator in the buffer size it is
    // given.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    if (!::SendMessageTimeoutW(hwnd, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(&text[0]), SMTO_NORMAL,
                               kAnswerWaitMs, &got))
        return {};
    // The text may change between the two messages. The smaller count drops the terminator and
    // whatever a text that became shorter left unfilled.
    text.resize(std::min<size_t>(got, length));
    return text;
}

// A message box keeps its text in a static control whose id is -1, which is 0xFFFF in 16 bits.
std::wstring MessageBoxText(HWND box) { return WindowText(::GetDlgItem(box, 0xFFFF)); }

void ConfirmMessageBox(HWND box) {
    if (const HWND ok = ::GetDlgItem(box, IDOK)) ::PostMessageW(ok, BM_CLICK, 0, 0);
}

COLORREF ScreenColorAt(HWND hwnd) {
    RECT rc{};
    ::GetWindowRect(hwnd, &rc);
    const ScopedWindowDc screen;
    // Read from the screen, not from the window: whatever lies over the centre gives the colour.
    return ::GetPixel(screen.get(), (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

// Wine shows notification-area icons in a tray window of its own: Wine 10's
// desktop process in its taskbar window, Wine 8 in a stand-alone tray window.
struct WineTrayClasses {
    const wchar_t* tray;
    const wchar_t* icon;
};
constexpr WineTrayClasses kWineTrays[] = {{L"Shell_TrayWnd", L"__wine_tray_icon"},
                                          {L"__winex11_standalone_tray", L"__winex11_tray_icon"}};

HWND WineTrayWindow() {
    // Takes the first tray that exists, visible or not; the order of kWineTrays decides.
    for (const WineTrayClasses& c : kWineTrays)
        if (const HWND tray = ::FindWindowW(c.tray, nullptr)) return tray;
    return nullptr;
}

bool TrayIconShown() {
    const HWND tray = WineTrayWindow();
    return tray && ::IsWindowVisible(tray) && TrayIconWindow();
}

HWND TrayIconWindow() {
    for (const WineTrayClasses& c : kWineTrays) {
        const HWND tray = ::FindWindowW(c.tray, nullptr);
        // The search goes on when a tray is absent or holds no visible icon, so an existing but
        // empty first tray does not hide an icon in the second.
        if (!tray) continue;
        const HWND icon = ::FindWindowExW(tray, nullptr, c.icon, nullptr);
        if (icon && ::IsWindowVisible(icon)) return icon;
    }
    return nullptr;
}

std::vector<COLORREF> TrayIconPicture() {
    const HWND icon = TrayIconWindow();
    RECT rc{};
    if (!icon || !::GetWindowRect(icon, &rc) || rc.right <= rc.left || rc.bottom <= rc.top) return {};
    const int width = rc.right - rc.left;
    const int height = rc.bottom - rc.top;
    const ScopedWindowDc screen;
    const ScopedMemoryDc memory(::CreateCompatibleDC(screen.get()));
    const HDC dc = memory.get();
    ScopedGdiObject bitmap(::CreateCompatibleBitmap(screen.get(), width, height));
    // Declared after the bitmap and the memory DC, so it is destroyed first: a bitmap must not be
    // deleted while it is selected into a DC.
    const ScopedSelect selected(dc, bitmap.get());
    ::BitBlt(dc, 0, 0, width, height, screen.get(), rc.left, rc.top, SRCCOPY);
    // Read from the copy, so all pixels stem from one blit. Pixel (x, y) is at index y * width +
    // x: in a picture 16 wide, (3, 2) is at 35.
    std::vector<COLORREF> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(::GetPixel(dc, x, y));
    return pixels;
}

// A double click's second press arrives as WM_LBUTTONDBLCLK, not as another button-down. The point
// (8, 8) is relative to the icon window.
void DoubleClickTrayIcon() {
    const HWND icon = TrayIconWindow();
    if (!icon) throw std::runtime_error("no tray icon");
    ::PostMessageW(icon, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 8));
    ::PostMessageW(icon, WM_LBUTTONUP, 0, MAKELPARAM(8, 8));
    ::PostMessageW(icon, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(8, 8));
    ::PostMessageW(icon, WM_LBUTTONUP, 0, MAKELPARAM(8, 8));
}

void RightClickTrayIcon() {
    const HWND icon = TrayIconWindow();
    if (!icon) throw std::runtime_error("no tray icon");
    ::PostMessageW(icon, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(8, 8));
    ::PostMessageW(icon, WM_RBUTTONUP, 0, MAKELPARAM(8, 8));
}

void ChooseMenuEntry(HWND menu, int downs) {
    // Posted messages to one window keep their order, so Enter is read after all the arrow
    // presses. With `downs` at 2 the second entry is chosen.
    for (int i = 0; i < downs; ++i) ::PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    ::PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
}

// ---------------------------------------------------------------------------

SoundCapture::SoundCapture() {
    wchar_t unix[MAX_PATH] = {};
    // Without the variable the path stays empty: configured() is then false and peak() 0.
    // Construct this before starting the program to be heard, since the old recording is deleted
    // here.
    if (!::GetEnvironmentVariableW(L"KELVO_UI_SOUND_CAPTURE", unix, MAX_PATH)) return;
    wav_ = test::DosPath(ToUtf8(unix));
    ::DeleteFileW(wav_.c_str());
}

bool SoundCapture::waitHeard(DWORD timeoutMs) const {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
        // Strictly above the limit: a peak of 1000 does not count, 1001 does. Each look reads the
        // whole file again, hence the longer pause than in WaitFor.
        if (peak() > kAudible) return true;
        if (::GetTickCount64() >= deadline) return false;
        ::Sleep(250);
    }
}

int SoundCapture::peak() const {
    if (wav_.empty() || !test::Exists(wav_)) return 0;
    const std::string bytes = test::ReadBytes(wav_);
    // The samples follow the "data" chunk header; the sizes stay unset until the
    // device is closed, so read to the end of the file.
    const size_t data = bytes.find("data");
    if (data == std::string::npos) return 0;
    int peak = 0;
    // Skips the four letters of "data" and the four size bytes. The bound leaves out an odd last
    // byte, as the file may end in the middle of a sample while it is being written.
    for (size_t i = data + 8; i + 1 < bytes.size(); i += 2) {
        // The low byte comes first. The unsigned casts prevent sign extension from spoiling the
        // other byte: 0x18 0xFC gives 0xFC18, which is -1000, so its magnitude is 1000.
        const int16_t sample = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                                    (static_cast<uint8_t>(bytes[i + 1]) << 8));
        // Widened to int before abs, because the magnitude of -32768 does not fit in 16 bits.
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    return peak;
}

}  // namespace kelvo::ui
