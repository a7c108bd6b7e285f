// The maker's archive library KelvoEdaUtils.dll, delay-loaded: the program loads
// it itself at its start, and each function is bound at its first call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Declared without dllimport on purpose: a call goes through the delay-load
// thunk of the import library (platform/KelvoEdaUtils.def, dlltool -y), which
// binds the function. With dllimport the call reads the address slot directly,
// and the i686 linker then drops the thunk as unused and leaves the slot's
// first value 0: the first call would jump to address 0.
// (tests/check-archive-imports.sh checks every slot of the shipped program.)
extern "C" {
// patid: counted 8-bit string (see CountedAnsiString) or null for an empty number.
// filenamex: writable buffer for the library's answer (kGetPatientAnswerBytes),
// declared by the library as 16-bit text.
int32_t __cdecl GetPatient(const char* patid, wchar_t* filenamex);
// name: NUL-terminated 8-bit name of the handoff document in the program folder.
int32_t __cdecl WriteExtDokPatient(const char* name);
}

namespace kelvo {

// An 8-bit string laid out as the library's runtime expects it: a 12-byte header
// (code page: 16 bits, character size 1: 16 bits, reference count: 32 bits,
// length: 32 bits) directly in front of the NUL-terminated characters.
class CountedAnsiString {
public:
    static constexpr size_t kHeaderSize = 12;
    CountedAnsiString(const std::string& bytes, uint16_t codePage);
    // Pointer to the first character; null for the empty string.
    const char* data() const;

private:
    std::vector<char> storage_;
};

// The buffer GetPatient writes its answer into.
inline constexpr size_t kGetPatientAnswerBytes = 4096;

// GetPatient with a counted copy of the ANSI bytes and a fresh zeroed answer buffer.
int32_t CallGetPatient(const std::string& ansiPatid);
int32_t CallWriteExtDokPatient(const std::string& name);

}  // namespace kelvo
