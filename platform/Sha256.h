// SHA-256 through Windows CNG (BCrypt).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ScopedWin.h"

namespace kelvo {

// Fed chunk by chunk; throws AppError when CNG cannot provide the algorithm.
class Sha256 {
public:
    Sha256();
    void add(const void* data, size_t size);
    // 64 lowercase hex digits; the object is used up afterwards.
    std::string hexDigest();

private:
    std::vector<unsigned char> object_;  // outlives the hash handle (declared first)
    ScopedBcryptHash hash_;
};

// SHA-256 and size of a file's content; false when it cannot be read.
bool Sha256OfFile(const std::wstring& path, std::string& hex, uint64_t& size);

}  // namespace kelvo
