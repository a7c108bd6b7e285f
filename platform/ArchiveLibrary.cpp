#include "platform/ArchiveLibrary.h"

#include <windows.h>

#include <cstring>

namespace kelvo {

CountedAnsiString::CountedAnsiString(const std::string& bytes, uint16_t codePage) {
    if (bytes.empty()) return;
    storage_.assign(kHeaderSize + bytes.size() + 1, '\0');
    const uint16_t charSize = 1;
    const int32_t refCount = -1;  // a constant: the callee must not free it
    const int32_t length = static_cast<int32_t>(bytes.size());
    char* p = storage_.data();
    std::memcpy(p + 0, &codePage, 2);
    std::memcpy(p + 2, &charSize, 2);
    std::memcpy(p + 4, &refCount, 4);
    std::memcpy(p + 8, &length, 4);
    std::memcpy(p + kHeaderSize, bytes.data(), bytes.size());
}

const char* CountedAnsiString::data() const { return storage_.empty() ? nullptr : storage_.data() + kHeaderSize; }

int32_t CallGetPatient(const std::string& ansiPatid) {
    const CountedAnsiString patid(ansiPatid, static_cast<uint16_t>(::GetACP()));
    // The answer is never read, but the library declares the buffer as 16-bit
    // text: one that takes that at its word writes two bytes per character, and
    // a long path no longer fits the 1024 bytes once handed over. 4096 zeroed
    // bytes hold 2047 such characters and their NUL.
    std::vector<char> filenamex(kGetPatientAnswerBytes, '\0');
    return ::GetPatient(patid.data(), reinterpret_cast<wchar_t*>(filenamex.data()));
}

int32_t CallWriteExtDokPatient(const std::string& name) { return ::WriteExtDokPatient(name.c_str()); }

}  // namespace kelvo
