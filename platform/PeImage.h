// What a program or library file says of itself in its PE headers, read from
// the file without loading it: a library of the wrong bitness, or one without
// the functions the program needs, cannot be loaded to be asked.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace kelvo {

struct PeFacts {
    WORD machine = 0;                  // IMAGE_FILE_MACHINE_I386, IMAGE_FILE_MACHINE_AMD64, ...
    bool library = false;              // IMAGE_FILE_DLL
    std::vector<std::string> exports;  // the exported functions' names
    std::vector<std::string> imports;  // the names of the modules it needs
};

// The machine this program was built for.
#ifdef _WIN64
inline constexpr WORD kProgramMachine = IMAGE_FILE_MACHINE_AMD64;
#else
inline constexpr WORD kProgramMachine = IMAGE_FILE_MACHINE_I386;
#endif

// Reads the file's headers, export and import tables. ERROR_SUCCESS, the
// system's error when the file cannot be read, or ERROR_BAD_EXE_FORMAT when it
// is no PE image (or one whose tables point outside the file).
DWORD ReadPeFacts(const std::wstring& path, PeFacts& facts);

// "32-Bit" or "64-Bit" for the machines the program is built for, otherwise
// the machine's number.
std::wstring BitnessText(WORD machine);

}  // namespace kelvo
