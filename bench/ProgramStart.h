// How the benchmarks that start the real program set it up: a program folder
// as a practice has it (the program, the stand-in archive, Temp, an INI with
// the watch folder and automatic start of the service).
#pragma once

#include <string>

#include "support/Settings.h"
#include "tests/app/ui/AppDriver.h"

namespace kelvo::bench {

// The watch folder in the program folder, the service started at start-up;
// returns the watch folder.
inline std::wstring PrepareAutomaticStart(const ui::ProgramFolder& folder) {
    const std::wstring watch = folder.makeWatchFolder();
    folder.setSetting(kKeyAutoService, L"True");
    return watch;
}

}  // namespace kelvo::bench
