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

// The first 32 hex digits of the SHA-256 of the text's UTF-8 bytes: the short
// names this program gives to what several processes must name alike (a
// document's claim, a folder's lock). Stored names and running peers depend on
// them: never change how they are made.
std::wstring ShortKey(const std::wstring& text);

// SHA-256 and size of a file's content; false when it cannot be read.
bool Sha256OfFile(const std::wstring& path, std::string& hex, uint64_t& size);

}  // namespace kelvo
