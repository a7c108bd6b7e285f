/*
 * Turns the semicolon-separated register into PatientEntry records. LoadRegister reads the file in
 * one go and hands the bytes to ParseRegister, which decodes them as a whole and then takes each
 * line through SplitFields and EntryFromFields. A line that does not fit throws, so one bad line
 * rejects the whole register instead of shortening the list.
 */
#include "archive-sim/PatientRegister.h"

#include <windows.h>

#include "archive-sim/SimCore.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace kelvo::sim {
namespace {

// Strict UTF-8: a damaged register is reported, not guessed at.
std::wstring DecodeUtf8(const std::string& bytes) {
    // MultiByteToWideChar fails on a length of 0, so without this an empty register would throw
    // instead of giving an empty list.
    if (bytes.empty()) return {};
    const int len = static_cast<int>(bytes.size());
    const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), len, nullptr, 0);
    if (size <= 0) throw SimFailure{kRegisterUnavailable};
    std::wstring text(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), len, text.data(), size);
    return text;
}

// Empty fields keep their place: "7;A;B;C;;D" gives six fields, the fifth empty. A trailing
// semicolon adds one more empty field, which counts towards the limit of nine.
std::vector<std::wstring> SplitFields(const std::wstring& line) {
    std::vector<std::wstring> fields;
    size_t start = 0;
    for (;;) {
        const size_t sep = line.find(L';', start);
        fields.push_back(Trim(line.substr(start, sep == std::wstring::npos ? std::wstring::npos : sep - start)));
        if (sep == std::wstring::npos) return fields;
        start = sep + 1;
    }
}

PatientEntry EntryFromFields(const std::vector<std::wstring>& f) {
    if (f.size() < 4 || f.size() > 9) throw SimFailure{kRegisterUnavailable};
    for (size_t i = 0; i < 4; ++i)
        if (f[i].empty()) throw SimFailure{kRegisterUnavailable};
    auto field = [&f](size_t i) { return i < f.size() ? f[i] : std::wstring(); };
    PatientEntry e;
    e.nummer = field(0);
    e.nachname = field(1);
    e.vorname = field(2);
    e.geburtsdatum = field(3);
    e.anrede = field(4);
    e.titel = field(5);
    e.vorsatz = field(6);
    e.zusatz = field(7);
    e.stammbehandler = field(8);
    return e;
}

}  // namespace

std::vector<PatientEntry> ParseRegister(const std::string& bytes) {
    std::string body = bytes;
    if (body.compare(0, 3, "\xEF\xBB\xBF") == 0) body.erase(0, 3);
    const std::wstring text = DecodeUtf8(body);

    std::vector<PatientEntry> entries;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        const std::wstring line = Trim(text.substr(start, end - start));
        // Moved on before the continue below, or a skipped line would be read forever.
        start = end + 1;
        if (line.empty() || line[0] == L'#') continue;
        // Entries stay in file order, and a number that occurs twice is kept twice.
        entries.push_back(EntryFromFields(SplitFields(line)));
    }
    return entries;
}

std::vector<PatientEntry> LoadRegister(const std::wstring& home) {
    std::string bytes;
    if (!ReadWholeFile(home + L"\\Patienten.txt", bytes)) throw SimFailure{kRegisterUnavailable};
    return ParseRegister(bytes);
}

}  // namespace kelvo::sim
