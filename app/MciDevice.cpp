#include "app/MciDevice.h"

#include <iterator>

#include "platform/Errors.h"

namespace kelvo {

std::wstring MciErrorText(MCIERROR error) {
    wchar_t text[256] = {};
    if (!::mciGetErrorStringW(error, text, static_cast<UINT>(std::size(text))) || !text[0])
        return L"MCI-Fehler " + std::to_wstring(error);
    return text;
}

namespace {

// Closing waits at most this long for a playing sound to end (the error sound
// lasts under a second), polling its state at this interval.
constexpr ULONGLONG kMaxWaitForEndMs = 3000;
constexpr DWORD kPollMs = 20;

[[noreturn]] void ThrowMci(MCIERROR error) { throw AppError(MciErrorText(error), static_cast<DWORD>(error)); }

}  // namespace

void MciDevice::open(const std::wstring& file) {
    close();
    MCI_OPEN_PARMSW parms{};
    parms.lpstrDeviceType = L"mpegvideo";
    parms.lpstrElementName = file.c_str();
    const MCIERROR err = ::mciSendCommandW(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_WAIT,
                                           reinterpret_cast<DWORD_PTR>(&parms));
    if (err) ThrowMci(err);
    id_ = parms.wDeviceID;
}

void MciDevice::play() {
    if (!isOpen()) ThrowMci(MCIERR_INVALID_DEVICE_ID);
    MCI_PLAY_PARMS parms{};
    parms.dwFrom = 0;
    // Neither MCI_WAIT nor MCI_NOTIFY: the call returns while the sound plays.
    const MCIERROR err = ::mciSendCommandW(id_, MCI_PLAY, MCI_FROM, reinterpret_cast<DWORD_PTR>(&parms));
    if (err) ThrowMci(err);
}

bool MciDevice::playing() const {
    if (!isOpen()) return false;
    MCI_STATUS_PARMS parms{};
    parms.dwItem = MCI_STATUS_MODE;
    return ::mciSendCommandW(id_, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&parms)) == 0 &&
           parms.dwReturn == MCI_MODE_PLAY;
}

void MciDevice::close() {
    if (!isOpen()) return;
    // A sound still playing is let finish (for a bounded time) before the device
    // goes: Wine's DirectShow, which plays MP3 there, corrupts the heap now and
    // then when a graph is stopped or torn down while it streams.
    const ULONGLONG deadline = ::GetTickCount64() + kMaxWaitForEndMs;
    while (playing() && ::GetTickCount64() < deadline) ::Sleep(kPollMs);
    ::mciSendCommandW(id_, MCI_CLOSE, MCI_WAIT, 0);
    id_ = 0;
}

}  // namespace kelvo
