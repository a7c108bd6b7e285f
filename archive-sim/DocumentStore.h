// WriteExtDokPatient: reads the handoff document, copies the document it names
// into <home>\Archiv\<PatientNummer>\ and records it in <home>\Archiv\index.csv.
#pragma once

#include <cstdint>
#include <string>

namespace kelvo::sim {

// The lock file in Archiv, there only while a document is being stored.
inline constexpr wchar_t kStoreLockName[] = L"index.lock";

struct Handoff {
    std::wstring patientNummer;
    std::wstring kurzBezeichnung;
    std::wstring anmerkung;
    std::wstring dateiname;
};

// True for a bare file name: not empty, no "\", "/", ":" and no "..".
bool IsBareName(const std::string& name);

// Parses the handoff document with MSXML 6 (COM must be initialised).
// Throws SimFailure{kBadHandoffDocument} when it is not well-formed, its root is
// not PatientExtDok or one of the four attributes is missing.
Handoff ParseHandoff(const std::string& bytes);

// "<stem> (n)<ext>" for n > 1, the name itself for n == 1.
std::wstring NumberedName(const std::wstring& name, int n);

// One field of index.csv: quoted, with doubled quotes, when it holds ; " or a line break.
std::string CsvField(const std::string& value);

// The whole WriteExtDokPatient call. Returns 0 or the switch's number, or throws SimFailure.
int32_t StoreDocument(const char* name);

}  // namespace kelvo::sim
