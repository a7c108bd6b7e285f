/*
 * Converts text between UTF-16 and the ANSI or UTF-8 code page, and prepares or checks it for XML,
 * hex and comparison. The conversions share two helpers that ask Windows for the needed size first
 * and then fill a buffer of that size. The exact variants add strict flags or a round trip and
 * report a loss as an empty optional; the plain ones return whatever Windows made of the input.
 */
#include "platform/Text.h"

#include <windows.h>

#include <algorithm>
#include <iterator>

namespace kelvo {
namespace {

std::string WideToMultiByte(UINT codePage, DWORD flags, const std::wstring& text, BOOL* usedDefault) {
    // Windows treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) return {};
    // Passing the length keeps embedded NULs and adds no terminator to the result.
    const int len = static_cast<int>(text.size());
    const int size = ::WideCharToMultiByte(codePage, flags, text.data(), len, nullptr, 0, nullptr, usedDefault);
    std::string out(static_cast<size_t>(size), '\0');
    if (size > 0) ::WideCharToMultiByte(codePage, flags, text.data(), len, out.data(), size, nullptr, usedDefault);
    return out;
}

// A failed conversion reports size 0 and so gives an empty string, which FromUtf8Exact relies on.
std::wstring MultiByteToWide(UINT codePage, const std::string& bytes, DWORD flags = 0) {
    if (bytes.empty()) return {};
    const int len = static_cast<int>(bytes.size());
    const int size = ::MultiByteToWideChar(codePage, flags, bytes.data(), len, nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    if (size > 0) ::MultiByteToWideChar(codePage, flags, bytes.data(), len, out.data(), size);
    return out;
}

}  // namespace

std::string ToAnsi(const std::wstring& text) { return WideToMultiByte(CP_ACP, 0, text, nullptr); }

std::optional<std::string> ToAnsiExact(const std::wstring& text) {
    BOOL usedDefault = FALSE;
    // A UTF-8 ANSI code page holds every character and takes neither flag.
    const bool utf8 = ::GetACP() == CP_UTF8;
    std::string bytes = WideToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, text, utf8 ? nullptr : &usedDefault);
    // The round trip catches any mapping the flag did not stop.
    if (usedDefault || FromAnsi(bytes) != text) return std::nullopt;
    return bytes;
}

std::wstring FromAnsi(const std::string& bytes) { return MultiByteToWide(CP_ACP, bytes); }

std::string ToUtf8(const std::wstring& text) { return WideToMultiByte(CP_UTF8, 0, text, nullptr); }

std::wstring FromUtf8(const std::string& bytes) { return MultiByteToWide(CP_UTF8, bytes); }

std::optional<std::wstring> FromUtf8Exact(const std::string& bytes) {
    std::wstring text = MultiByteToWide(CP_UTF8, bytes, MB_ERR_INVALID_CHARS);
    // Valid bytes give at least one UTF-16 unit, so an empty result from non-empty input can only
    // mean failure.
    if (text.empty() && !bytes.empty()) return std::nullopt;
    return text;
}

std::wstring UpperCase(const std::wstring& text) {
    if (text.empty()) return text;
    std::wstring out(text.size(), L'\0');
    const int len = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), static_cast<int>(text.size()),
                                    out.data(), static_cast<int>(out.size()), nullptr, nullptr, 0);
    // On failure the text comes back unchanged, with no sign to the caller.
    if (len <= 0) return text;
    out.resize(static_cast<size_t>(len));
    return out;
}

// Drops everything up to and including U+0020 at both ends, so tabs, line breaks and other control
// characters go too, but a no-break space stays. Text made only of these becomes empty.
std::wstring Trim(const std::wstring& text) {
    size_t b = 0, e = text.size();
    while (b < e && text[b] <= L' ') ++b;
    while (e > b && text[e - 1] <= L' ') --e;
    return text.substr(b, e - b);
}

std::wstring XmlEscape(const std::wstring& text) {
    // What an attribute value cannot hold as it is; other control characters are
    // not allowed in XML 1.0 at all and are left out.
    static const struct {
        wchar_t c;
        const wchar_t* reference;
    } kReferences[] = {{L'&', L"&amp;"},   {L'<', L"&lt;"},  {L'>', L"&gt;"},   {L'"', L"&quot;"},
                       {L'\'', L"&apos;"}, {L'\t', L"&#9;"}, {L'\n', L"&#10;"}, {L'\r', L"&#13;"}};
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        // The table is searched before the test against the blank, since tab and line breaks are
        // below it and would otherwise be dropped. Each input character is looked at once, so the
        // references' own ampersands are not escaped again, but text that is already escaped would
        // be.
        const auto* found = std::find_if(std::begin(kReferences), std::end(kReferences),
                                         [c](const auto& r) { return r.c == c; });
        if (found != std::end(kReferences))
            out += found->reference;
        else if (c >= L' ')
            out += c;
    }
    return out;
}

bool IsExactXmlText(const std::wstring& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate needs a low one right after it: D83D DE00 passes, D83D at the end
            // of the text does not.
            if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            ++i;  // a pair: a character beyond the 16-bit plane, allowed
            continue;
        }
        // Pairs were skipped whole above, so a low surrogate met here stands alone.
        if (c >= 0xDC00 && c <= 0xDFFF) return false;
        if (c < 0x20 && c != L'\t' && c != L'\n' && c != L'\r') return false;
        if (c == 0xFFFE || c == 0xFFFF) return false;
    }
    return true;
}

std::string HexText(const unsigned char* bytes, size_t size) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * size);
    for (size_t i = 0; i < size; ++i) {
        // High half first: the byte 0xA7 becomes "a7".
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

}  // namespace kelvo
