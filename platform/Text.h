// The one place where text crosses between UTF-16 and the 8-bit encodings used
// at the program's boundaries (log, settings file, archive library, handoff document).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kelvo {

// UTF-16 to the system's ANSI code page. Characters the code page lacks become '?'.
std::string ToAnsi(const std::wstring& text);

// UTF-16 to the ANSI code page, exactly or not at all: no best-fit mapping, so a
// look-alike (a full-width digit, say) never turns into another character.
// Empty optional when any character has no exact counterpart.
std::optional<std::string> ToAnsiExact(const std::wstring& text);

std::wstring FromAnsi(const std::string& bytes);

// The raw UTF-8 bytes of a text.
std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& bytes);
// Lowercase hex digits, two per byte.
std::string HexText(const unsigned char* bytes, size_t size);
// UTF-8 to UTF-16, exactly or not at all: empty optional for bytes that are not UTF-8.
std::optional<std::wstring> FromUtf8Exact(const std::string& bytes);

// Upper case without regard to the user's language, as the file system compares
// names and paths.
std::wstring UpperCase(const std::wstring& text);

std::wstring Trim(const std::wstring& text);

// A text as an XML attribute value: & < > " ' as entities, tab and line breaks
// as character references (a reader would turn them into blanks), other control
// characters (not allowed in XML 1.0) left out.
std::wstring XmlEscape(const std::wstring& text);

// Whether a text can be handed on as XML exactly: every surrogate in its pair
// (else UTF-8 cannot hold it), and no character that XML 1.0 forbids (control
// characters but tab and line breaks, U+FFFE, U+FFFF).
bool IsExactXmlText(const std::wstring& text);

}  // namespace kelvo
