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

// Failures the operator is spared still leave a trace for support: the text goes
// to the debug output (OutputDebugStringW: a debugger, a debug-output viewer, or
// Wine's debug channel), never to a window or the log.
//
// Called inside the catch block of a guard that swallows a failure: "KELVOimport:
// <step>: <the failure's text>".
void TraceSwallowed(const std::wstring& step) noexcept;
// For a call whose failure is let pass, with the error it left.
void TraceFailedCall(const std::wstring& step, DWORD error) noexcept;
// The line TraceSwallowed writes for the failure being handled.
std::wstring SwallowedText(const std::wstring& step);

}  // namespace kelvo
