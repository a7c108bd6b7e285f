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

[[noreturn]] void ThrowMci(MCIERROR error) {
    throw AppError(MciErrorText(error), static_cast<DWORD>(error));
}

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

void MciDevice::close() {
    if (!isOpen()) return;
    ::mciSendCommandW(id_, MCI_CLOSE, MCI_WAIT, 0);
    id_ = 0;
}

}  // namespace kelvo
