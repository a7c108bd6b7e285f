#include "platform/Errors.h"

#include "platform/Text.h"

namespace kelvo {

AppError::AppError(std::wstring message, DWORD code)
    : std::runtime_error(ToUtf8(message)), message_(std::move(message)), code_(code) {}

std::wstring SystemErrorText(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD len = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (len && buffer) text.assign(buffer, len);
    if (buffer) ::LocalFree(buffer);
    text = Trim(text);
    if (text.empty()) text = L"Fehler " + std::to_wstring(error);
    return text;
}

}  // namespace kelvo
