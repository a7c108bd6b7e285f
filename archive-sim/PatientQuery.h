// GetPatient: answers a patient query with the result document
// <home>\Temp\KelvoAnfragenErgebnisPatient.XML.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive-sim/PatientRegister.h"

namespace kelvo::sim {

// Checks the 12-byte header in front of patid (code page = GetACP(), character
// size 1, length = characters up to the NUL) and returns the number's bytes.
// Null means the empty number. Throws SimFailure{kMalformedPatid}.
std::string ReadCountedPatid(const char* patid);

// The result document for the given matches: UTF-8 bytes.
std::string ResultDocument(const std::vector<PatientEntry>& matches);

// Register entries whose number, in the ANSI code page, equals patid byte for byte.
std::vector<PatientEntry> FindPatients(const std::vector<PatientEntry>& entries, const std::string& patid);

// The whole GetPatient call; filenamex may be null. Returns 0 or throws SimFailure.
int32_t QueryPatient(const char* patid, char* filenamex);

}  // namespace kelvo::sim
