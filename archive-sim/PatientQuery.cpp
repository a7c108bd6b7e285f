#include "archive-sim/PatientQuery.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "archive-sim/SimCore.h"
#include "platform/Paths.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"

namespace kelvo::sim {
namespace {

constexpr size_t kHeaderSize = 12;
constexpr size_t kFilenameBufferSize = 1024;
constexpr int32_t kLongestAnswer = 65536;

const wchar_t kResultName[] = L"KelvoAnfragenErgebnisPatient.XML";
// The answer a test prepares for the switch ErgebnisVorlage, in the home folder.
const wchar_t kTemplateName[] = L"ErgebnisVorlage.XML";

void AppendAttribute(std::wstring& xml, const wchar_t* name, const std::wstring& value) {
    xml += L' ';
    xml += name;
    xml += L"=\"";
    xml += XmlEscape(value);
    xml += L'"';
}

// Replaces <folder>\<name> by a fully written new file: first a temporary file in
// the same folder, then one rename, so that a reader never sees half a document.
void ReplaceFile(const std::wstring& folder, const std::wstring& target, const std::string& bytes) {
    wchar_t temp[MAX_PATH] = {};
    if (!::GetTempFileNameW(folder.c_str(), L"kes", 0, temp)) throw SimFailure{kResultNotWritable};
    bool written = false;
    {
        ScopedFile file(::CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        written = file && WriteAll(file.get(), bytes) && ::FlushFileBuffers(file.get());
    }
    if (!written || !::MoveFileExW(temp, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileW(temp);
        throw SimFailure{kResultNotWritable};
    }
}

// The answer in 16-bit characters, as a library that takes the buffer's declared
// type at its word writes it: exactly `bytes` bytes, the path filled up with
// blanks and a NUL last.
void WriteLongAnswer(char* filenamex, const std::wstring& path, size_t bytes) {
    std::wstring answer = path.substr(0, bytes / 2 - 1);
    answer.resize(bytes / 2 - 1, L' ');
    std::memcpy(filenamex, answer.c_str(), bytes);
}

// NUL-terminated ANSI copy into the caller's 1024-byte buffer, cut short if need
// be without splitting a double-byte character; or, with the switch
// AntwortLaenge, a long answer of that many bytes.
void WriteFilename(const std::wstring& home, char* filenamex, const std::wstring& path) {
    if (!filenamex) return;
    const int32_t longAnswer = SimulationSwitch(home, L"AntwortLaenge");
    if (longAnswer >= 2 && longAnswer <= kLongestAnswer) {
        WriteLongAnswer(filenamex, path, static_cast<size_t>(longAnswer) & ~size_t{1});
        return;
    }
    const std::string ansi = ToAnsi(path);
    const UINT codePage = ::GetACP();
    size_t len = 0;
    while (len < ansi.size()) {
        const size_t step = ::IsDBCSLeadByteEx(codePage, static_cast<BYTE>(ansi[len])) ? 2 : 1;
        if (len + step > kFilenameBufferSize - 1) break;
        len += step;
    }
    len = std::min(len, ansi.size());
    std::memcpy(filenamex, ansi.data(), len);
    filenamex[len] = '\0';
}

}  // namespace

std::string ReadCountedPatid(const char* patid) {
    if (!patid) return {};
    uint16_t codePage = 0, charSize = 0;
    int32_t length = 0;
    const char* header = patid - kHeaderSize;
    std::memcpy(&codePage, header + 0, 2);
    std::memcpy(&charSize, header + 2, 2);
    std::memcpy(&length, header + 8, 4);
    if (codePage != ::GetACP() || charSize != 1 || length < 0) throw SimFailure{kMalformedPatid};
    // Look no further than the header promises.
    const size_t actual = strnlen(patid, static_cast<size_t>(length) + 1);
    if (actual != static_cast<size_t>(length)) throw SimFailure{kMalformedPatid};
    return std::string(patid, actual);
}

std::string ResultDocument(const std::vector<PatientEntry>& matches) {
    std::wstring xml = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    if (matches.empty()) {
        xml += L"<PatientList/>\r\n";
        return ToUtf8(xml);
    }
    xml += L"<PatientList>\r\n";
    for (const PatientEntry& p : matches) {
        xml += L"  <Patient";
        AppendAttribute(xml, L"PatientNummer", p.nummer);
        AppendAttribute(xml, L"PatientAnrede", p.anrede);
        AppendAttribute(xml, L"PatientTitel", p.titel);
        AppendAttribute(xml, L"PatientNachname", p.nachname);
        AppendAttribute(xml, L"PatientVorname", p.vorname);
        AppendAttribute(xml, L"PatientVorsatzName", p.vorsatz);
        AppendAttribute(xml, L"PatientZusatzName", p.zusatz);
        AppendAttribute(xml, L"PatientGeburtsdatum", p.geburtsdatum);
        AppendAttribute(xml, L"PatientStammBehandler", p.stammbehandler);
        xml += L"/>\r\n";
    }
    xml += L"</PatientList>\r\n";
    return ToUtf8(xml);
}

std::vector<PatientEntry> FindPatients(const std::vector<PatientEntry>& entries, const std::string& patid) {
    std::vector<PatientEntry> matches;
    for (const PatientEntry& e : entries) {
        // A number the code page cannot hold exactly never matches (no '?' look-alikes).
        const auto ansi = ToAnsiExact(e.nummer);
        if (ansi && *ansi == patid) matches.push_back(e);
    }
    return matches;
}

int32_t QueryPatient(const char* patid, char* filenamex) {
    const std::wstring home = HomeFolder();
    if (const int32_t failure = SimulationSwitch(home, L"GetPatientFehler")) return failure;

    const std::string number = ReadCountedPatid(patid);
    if (SimulationSwitch(home, L"AbsturzAbfrage_" + FromAnsi(number))) CrashLikeADamagedLibrary();
    const std::wstring folder = home + L"\\Temp";
    const std::wstring target = folder + L"\\" + kResultName;

    if (SimulationSwitch(home, L"ErgebnisUnveraendert") == 1) {
        WriteFilename(home, filenamex, target);
        return kOk;
    }

    std::string answer;
    if (SimulationSwitch(home, L"ErgebnisVorlage") == 1) {
        if (!ReadWholeFile(home + L"\\" + kTemplateName, answer)) throw SimFailure{kResultNotWritable};
    } else {
        answer = ResultDocument(FindPatients(LoadRegister(home), number));
    }
    if (!DirectoryExists(folder)) throw SimFailure{kResultNotWritable};
    ReplaceFile(folder, target, answer);
    WriteFilename(home, filenamex, target);
    return kOk;
}

}  // namespace kelvo::sim
