/*
 * Reads a whole PE file into memory and walks its structures by hand, so nothing of it is mapped
 * or run. The path goes from the DOS header to the NT headers, then the optional header, the
 * section table and last the export and import tables. Those two tables hold virtual addresses, so
 * the sections must be read before either table can be followed. Reads at file offsets are
 * bounds-checked by one small reader class, and a failed one ends the walk with
 * ERROR_BAD_EXE_FORMAT.
 */
#include "platform/PeImage.h"

#include <cstring>

#include "platform/Paths.h"

namespace kelvo {
namespace {

// Anything larger is no archive library worth reading whole.
constexpr uint64_t kMaxImageBytes = 256ull * 1024 * 1024;

class Image {
public:
    explicit Image(const std::string& bytes) : bytes_(bytes) {}

    template <typename T>
    bool read(uint64_t offset, T& out) const {
        // The order of the two tests matters: the unsigned subtraction cannot wrap once the offset
        // is known to be inside. With 100 bytes, a DWORD at offset 98 leaves 2 bytes and is
        // refused.
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) return false;
        std::memcpy(&out, bytes_.data() + offset, sizeof(T));
        return true;
    }

    // A NUL-terminated name at a file offset (at most 512 characters).
    bool readName(uint64_t offset, std::string& out) const {
        if (offset >= bytes_.size()) return false;
        const size_t end = bytes_.find('\0', offset);
        // The limit does not count the NUL. An empty name is accepted and gives an empty string.
        if (end == std::string::npos || end - offset > 512) return false;
        out = bytes_.substr(offset, end - offset);
        return true;
    }

    // The sections, to turn the tables' virtual addresses into file offsets.
    bool readSections(uint64_t offset, WORD count) {
        sections_.resize(count);
        for (WORD i = 0; i < count; ++i)
            if (!read(offset + i * sizeof(IMAGE_SECTION_HEADER), sections_[i])) return false;
        return true;
    }

    bool fileOffset(DWORD rva, uint64_t& offset) const {
        for (const IMAGE_SECTION_HEADER& s : sections_) {
            // A section with a zero VirtualSize is measured by its raw size instead.
            const DWORD size = s.Misc.VirtualSize ? s.Misc.VirtualSize : s.SizeOfRawData;
            // Comparing the distance from the section's start avoids an overflow of start plus
            // size. A section at 0x2000 with raw data at 0x600 turns address 0x2010 into offset
            // 0x610. The result can still lie beyond the file's end; read and readName check that.
            if (rva >= s.VirtualAddress && rva - s.VirtualAddress < size) {
                offset = static_cast<uint64_t>(s.PointerToRawData) + (rva - s.VirtualAddress);
                return true;
            }
        }
        return false;
    }

    bool nameAt(DWORD rva, std::string& out) const {
        uint64_t offset = 0;
        return fileOffset(rva, offset) && readName(offset, out);
    }

private:
    // Only a reference: the string must outlive this object and stay unchanged meanwhile.
    const std::string& bytes_;
    std::vector<IMAGE_SECTION_HEADER> sections_;
};

bool ReadExports(const Image& image, const IMAGE_DATA_DIRECTORY& dir, std::vector<std::string>& names) {
    // A missing directory is no error; the list just stays empty.
    if (!dir.VirtualAddress || !dir.Size) return true;
    uint64_t offset = 0;
    IMAGE_EXPORT_DIRECTORY exports{};
    if (!image.fileOffset(dir.VirtualAddress, offset) || !image.read(offset, exports)) return false;
    uint64_t nameTable = 0;
    // A library that exports by ordinal alone has no name table, so its address is looked up only
    // when names are counted.
    if (exports.NumberOfNames && !image.fileOffset(exports.AddressOfNames, nameTable)) return false;
    // Names past the first 65536 are ignored without an error, which bounds the loop whatever
    // count the file states.
    for (DWORD i = 0; i < exports.NumberOfNames && i < 65536; ++i) {
        DWORD nameRva = 0;
        std::string name;
        if (!image.read(nameTable + 4ull * i, nameRva) || !image.nameAt(nameRva, name)) return false;
        names.push_back(name);
    }
    return true;
}

bool ReadImports(const Image& image, const IMAGE_DATA_DIRECTORY& dir, std::vector<std::string>& names) {
    if (!dir.VirtualAddress || !dir.Size) return true;
    uint64_t offset = 0;
    if (!image.fileOffset(dir.VirtualAddress, offset)) return false;
    // The table has no count, so the loop looks for its end entry. Finding none within 4096
    // entries counts as a bad image.
    for (int i = 0; i < 4096; ++i, offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR entry{};
        if (!image.read(offset, entry)) return false;
        if (!entry.Name) return true;  // the table ends with an empty entry
        std::string name;
        if (!image.nameAt(entry.Name, name)) return false;
        names.push_back(name);
    }
    return false;
}

}  // namespace

DWORD ReadPeFacts(const std::wstring& path, PeFacts& facts) {
    facts = PeFacts{};
    std::string bytes;
    if (!ReadWholeFile(path, bytes, kMaxImageBytes)) return ::GetLastError();
    Image image(bytes);

    IMAGE_DOS_HEADER dos{};
    // e_lfanew is signed; a negative one is refused before the cast would make it a huge offset.
    if (!image.read(0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0) return ERROR_BAD_EXE_FORMAT;
    const uint64_t nt = static_cast<uint64_t>(dos.e_lfanew);
    DWORD signature = 0;
    IMAGE_FILE_HEADER file{};
    if (!image.read(nt, signature) || signature != IMAGE_NT_SIGNATURE || !image.read(nt + 4, file))
        return ERROR_BAD_EXE_FORMAT;
    // Set before the later checks, so both fields can be filled even when the result is
    // ERROR_BAD_EXE_FORMAT.
    facts.machine = file.Machine;
    facts.library = (file.Characteristics & IMAGE_FILE_DLL) != 0;

    // The data directories sit at the end of the optional header, which has a
    // 32-bit and a 64-bit form.
    const uint64_t optional = nt + 4 + sizeof(IMAGE_FILE_HEADER);
    WORD magic = 0;
    if (!image.read(optional, magic)) return ERROR_BAD_EXE_FORMAT;
    uint64_t directories = 0;
    DWORD directoryCount = 0;
    if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        IMAGE_OPTIONAL_HEADER32 header{};
        if (!image.read(optional, header)) return ERROR_BAD_EXE_FORMAT;
        directories = optional + offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory);
        directoryCount = header.NumberOfRvaAndSizes;
    } else if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        IMAGE_OPTIONAL_HEADER64 header{};
        if (!image.read(optional, header)) return ERROR_BAD_EXE_FORMAT;
        directories = optional + offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory);
        directoryCount = header.NumberOfRvaAndSizes;
    } else {
        return ERROR_BAD_EXE_FORMAT;
    }
    // The section table starts where the file header says the optional header ends, which need not
    // match the size of the structure read above.
    if (!image.readSections(optional + file.SizeOfOptionalHeader, file.NumberOfSections)) return ERROR_BAD_EXE_FORMAT;

    // Both start zeroed. With a directory count of 1 only the export entry is read; the import
    // entry stays zero and ReadImports takes it as absent.
    IMAGE_DATA_DIRECTORY exportDir{}, importDir{};
    if (directoryCount > IMAGE_DIRECTORY_ENTRY_EXPORT &&
        !image.read(directories + IMAGE_DIRECTORY_ENTRY_EXPORT * sizeof(IMAGE_DATA_DIRECTORY), exportDir))
        return ERROR_BAD_EXE_FORMAT;
    if (directoryCount > IMAGE_DIRECTORY_ENTRY_IMPORT &&
        !image.read(directories + IMAGE_DIRECTORY_ENTRY_IMPORT * sizeof(IMAGE_DATA_DIRECTORY), importDir))
        return ERROR_BAD_EXE_FORMAT;
    if (!ReadExports(image, exportDir, facts.exports) || !ReadImports(image, importDir, facts.imports))
        return ERROR_BAD_EXE_FORMAT;
    return ERROR_SUCCESS;
}

std::wstring BitnessText(WORD machine) {
    switch (machine) {
    case IMAGE_FILE_MACHINE_I386:
        return L"32-Bit";
    case IMAGE_FILE_MACHINE_AMD64:
        return L"64-Bit";
    default:
        // The number is decimal: 0xAA64 gives "Maschinentyp 43620".
        return L"Maschinentyp " + std::to_wstring(machine);
    }
}

}  // namespace kelvo
