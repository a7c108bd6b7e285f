// An MCI device opened on one sound file, closed on every path.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <string>

namespace kelvo {

// The system's text for an MCI error number.
std::wstring MciErrorText(MCIERROR error);

class MciDevice {
public:
    MciDevice() = default;
    ~MciDevice() { close(); }
    MciDevice(const MciDevice&) = delete;
    MciDevice& operator=(const MciDevice&) = delete;

    // Opens the file (an MP3) as an "mpegvideo" device; closes a device opened
    // before. Throws AppError with the MCI error text when it cannot be opened.
    void open(const std::wstring& file);
    // Starts playing from the beginning and returns at once. Throws AppError when
    // the device is not open or refuses to play.
    void play();
    // Lets a sound that still plays finish (up to a few seconds), then closes.
    void close();
    bool playing() const;
    bool isOpen() const { return id_ != 0; }

private:
    MCIDEVICEID id_ = 0;
};

}  // namespace kelvo
