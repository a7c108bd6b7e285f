// The simulated archive's patient register, <home>\Patienten.txt.
//
// UTF-8 (byte-order mark optional), one patient per line:
//   Nummer;Nachname;Vorname;Geburtsdatum;Anrede;Titel;Vorsatz;Zusatz;Stammbehandler
// The first four fields are required, the others may be left out. Lines starting
// with "#" and blank lines are ignored; blanks around fields are trimmed.
#pragma once

#include <string>
#include <vector>

namespace kelvo::sim {

struct PatientEntry {
    std::wstring nummer;
    std::wstring nachname;
    std::wstring vorname;
    std::wstring geburtsdatum;
    std::wstring anrede;
    std::wstring titel;
    std::wstring vorsatz;
    std::wstring zusatz;
    std::wstring stammbehandler;
};

// Parses the register text. Throws SimFailure{kRegisterUnavailable} when the text
// is not UTF-8 or a line has fewer than four or more than nine fields or an
// empty required field.
std::vector<PatientEntry> ParseRegister(const std::string& bytes);

// Reads and parses <home>\Patienten.txt; missing or unreadable throws
// SimFailure{kRegisterUnavailable}.
std::vector<PatientEntry> LoadRegister(const std::wstring& home);

}  // namespace kelvo::sim
