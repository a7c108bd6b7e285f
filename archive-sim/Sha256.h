// SHA-256 of a file through Windows CNG (BCrypt).
#pragma once

#include <cstdint>
#include <string>

namespace kelvo::sim {

struct FileDigest {
    std::string sha256Hex;  // 64 lowercase hex digits
    uint64_t size = 0;      // bytes read
};

// False when the file cannot be read or CNG fails.
bool DigestFile(const std::wstring& path, FileDigest& digest);

}  // namespace kelvo::sim
