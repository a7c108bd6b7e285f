// A simulated archive in a fresh folder, named through KELVO_SIM_HOME.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/TestSupport.h"

namespace kelvo::test {

using Attributes = std::map<std::wstring, std::wstring>;

class SimArchive : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::wstring Path(const std::wstring& name) const { return dir_ / name; }
    const std::wstring& Home() const { return dir_.path(); }
    std::wstring ResultPath() const { return Path(L"Temp\\KelvoAnfragenErgebnisPatient.XML"); }

    // Patienten.txt with the given UTF-8 bytes.
    void WriteRegister(const std::string& utf8) const { WriteBytes(Path(L"Patienten.txt"), utf8); }
    // Simulation.ini with the given lines under [Simulation].
    void WriteSwitches(const std::string& lines) const;

private:
    TempDir dir_;
};

// The 12-byte header and the characters, as the program's runtime lays them out.
std::vector<char> CountedString(const std::string& bytes, uint16_t codePage, uint16_t charSize, int32_t length);

// The Patient elements directly under the PatientList root, read with MSXML 6.
// Fails the test (and returns nothing) when the document cannot be parsed or has another root.
std::vector<Attributes> ReadPatientList(const std::wstring& path);

// The handoff document exactly as the program writes it: one line, values
// inserted as given (already encoded), CR LF.
std::string HandoffLine(const std::string& nummer, const std::string& kurz, const std::string& anmerkung,
                        const std::string& dateiname);

// Fields of a record separated by ";" with CSV quoting.
std::vector<std::string> CsvFields(const std::string& record);

}  // namespace kelvo::test
