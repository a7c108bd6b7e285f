// The import tests' fixture: the cycle of CycleFixture with a small patient
// register, and helpers for single documents.
#pragma once

#include <string>
#include <vector>

#include "tests/import/CycleFixture.h"

namespace kelvo::test {

class ImportFixture : public CycleFixture {
protected:
    void SetUp() override;

    // A document in the watch folder.
    std::wstring drop(const std::wstring& name, const std::string& content = "PDF-Inhalt");
    // Records of the stand-in archive's index (without its header line).
    std::vector<std::string> archiveIndex() const;
    // Starts the service (as a click on Button4 would) and runs one tick.
    void startService();
};

}  // namespace kelvo::test
