#include "support/Settings.h"

#include <windows.h>

#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "support/FileBesideProgram.h"

namespace kelvo {
namespace {

// Values are read back with at most 2047 characters.
constexpr DWORD kValueBufferChars = 2048;

FileBesideProgram& SettingsFile() {
    static FileBesideProgram file(L".ini");
    return file;
}

// The profile functions store text in the ANSI code page, one line per key.
// A line break would end the value early and start a line of its own (another
// key the program would then read), and a character the code page lacks would
// be replaced by a look-alike, storing another path than the one chosen. Such a
// text is refused instead of being stored changed.
bool StorableAsProfileText(const std::wstring& text) {
    if (text.find_first_of(L"\r\n") != std::wstring::npos) return false;
    return FromAnsi(ToAnsi(text)) == text;
}

bool IsProfileBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\v' || c == L'\f' || c == L'\x1a'; }

}  // namespace

std::wstring ReadBackText(const std::wstring& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsProfileBlank(text[begin])) ++begin;
    while (end > begin && IsProfileBlank(text[end - 1])) --end;
    if (end - begin >= 2 && (text[begin] == L'"' || text[begin] == L'\'') && text[end - 1] == text[begin]) {
        ++begin;
        --end;
    }
    return text.substr(begin, end - begin);
}

std::wstring SettingsFilePath() { return SettingsFile().path(); }

void SetSettingsFilePath(const std::wstring& path) { SettingsFile().placeAt(path); }

std::wstring ReadSetting(const std::wstring& key) {
    const std::wstring path = SettingsFilePath();
    wchar_t buffer[kValueBufferChars] = {};
    const DWORD len = ::GetPrivateProfileStringW(kSettingsSection, key.c_str(), L"", buffer, kValueBufferChars,
                                                 path.c_str());
    return std::wstring(buffer, len);
}

bool ReadFlag(const std::wstring& key) { return ReadSetting(key) == L"True"; }

unsigned ReadMinutes(const std::wstring& key, unsigned fallback) {
    const std::wstring text = ReadSetting(key);
    if (text.empty() || text.size() > 5) return fallback;
    unsigned value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') return fallback;
        value = value * 10 + static_cast<unsigned>(c - L'0');
    }
    return value <= 7 * 24 * 60 ? value : fallback;
}

void WriteSetting(const std::wstring& key, const std::wstring& text) {
    const std::wstring path = SettingsFilePath();
    if (!StorableAsProfileText(key) || !StorableAsProfileText(text))
        throw AppError(L"Unable to write to " + path, ERROR_INVALID_DATA);
    if (!::WritePrivateProfileStringW(kSettingsSection, key.c_str(), text.c_str(), path.c_str()))
        throw AppError(L"Unable to write to " + path, ::GetLastError());
}

void WriteFlag(const std::wstring& key, bool on) { WriteSetting(key, on ? L"True" : L"False"); }

}  // namespace kelvo
