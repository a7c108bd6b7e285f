/*
 * Carries failures as exceptions and turns swallowed ones into lines for the debug output.
 * SwallowedText rethrows the exception being handled to learn its type. Both trace functions run
 * where a failure is already being let pass, so one that arises while they build their line is
 * dropped too.
 */
#include "platform/Errors.h"

#include <exception>

#include "platform/Text.h"

namespace kelvo {

// The base is initialised before the members, so message is still whole when it is converted and
// is moved from only afterwards.
AppError::AppError(std::wstring message, DWORD code)
    : std::runtime_error(ToUtf8(message)), message_(std::move(message)), code_(code) {}

std::wstring SystemErrorText(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD len = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (len && buffer) text.assign(buffer, len);
    if (buffer) ::LocalFree(buffer);
    text = Trim(text);
    // A number the system has no text for still gives a readable one, such as "Fehler 12345".
    if (text.empty()) text = L"Fehler " + std::to_wstring(error);
    return text;
}

std::wstring SwallowedText(const std::wstring& step) {
    std::wstring what;
    // Outside a catch block there is nothing to rethrow (and rethrowing would end the program).
    if (!std::current_exception()) return L"KELVOimport: " + step + L": kein Fehler in Behandlung\n";
    try {
        // AppError must be caught before std::exception, its base, or its wide text and code would
        // be lost.
        throw;
    } catch (const AppError& e) {
        what = e.message();
        if (e.code()) what += L" (" + std::to_wstring(e.code()) + L")";
    } catch (const std::exception& e) {
        what = FromUtf8(e.what());
    } catch (...) {
        what = L"unbekannter Fehler";
    }
    return L"KELVOimport: " + step + L": " + what + L"\n";
}

void TraceSwallowed(const std::wstring& step) noexcept {
    try {
        ::OutputDebugStringW(SwallowedText(step).c_str());
    } catch (...) {
    }
}

void TraceFailedCall(const std::wstring& step, DWORD error) noexcept {
    try {
        const std::wstring line = L"KELVOimport: " + step + L": " + SystemErrorText(error) + L" (" +
                                  std::to_wstring(error) + L")\n";
        ::OutputDebugStringW(line.c_str());
    } catch (...) {
    }
}

}  // namespace kelvo
