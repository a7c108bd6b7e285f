// Failures are exceptions carrying a text for the operator.
#pragma once

#include <windows.h>
#include <stdexcept>
#include <string>

namespace kelvo {

class AppError : public std::runtime_error {
public:
    explicit AppError(std::wstring message, DWORD code = 0);
    const std::wstring& message() const { return message_; }
    DWORD code() const { return code_; }

private:
    std::wstring message_;
    DWORD code_;
};

// The system's text for a Win32 error number, without the trailing line break.
std::wstring SystemErrorText(DWORD error);

}  // namespace kelvo
