/*
 * Streams a file through a CNG hash in 64 KB chunks, so memory use does not grow with the file.
 * The two traits structs tell ScopedHandleT how to release the provider and the hash, which is why
 * DigestFile can return early at any step. The caller's FileDigest is touched only after the hash
 * is finished, so it keeps its old content when the result is false.
 */
#include "archive-sim/Sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <vector>

#include "platform/ScopedWin.h"

namespace kelvo::sim {
namespace {

struct AlgorithmTraits {
    using Handle = BCRYPT_ALG_HANDLE;
    static Handle invalid() { return nullptr; }
    static bool valid(Handle h) { return h != nullptr; }
    static void close(Handle h) { ::BCryptCloseAlgorithmProvider(h, 0); }
};
using ScopedAlgorithm = ScopedHandleT<AlgorithmTraits>;

struct HashTraits {
    using Handle = BCRYPT_HASH_HANDLE;
    static Handle invalid() { return nullptr; }
    static bool valid(Handle h) { return h != nullptr; }
    static void close(Handle h) { ::BCryptDestroyHash(h); }
};
using ScopedHash = ScopedHandleT<HashTraits>;

// Negative NTSTATUS values are warnings and errors; success and informational codes are zero or
// above.
bool Ok(NTSTATUS status) { return status >= 0; }

}  // namespace

bool DigestFile(const std::wstring& path, FileDigest& digest) {
    // Sharing for reading only: the open fails while another process holds the file open for
    // writing, and nobody can open it for writing until the hash is done.
    ScopedFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;

    ScopedAlgorithm algorithm;
    if (!Ok(::BCryptOpenAlgorithmProvider(algorithm.receive(), BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return false;
    DWORD objectSize = 0, hashSize = 0, got = 0;
    if (!Ok(::BCryptGetProperty(algorithm.get(), BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectSize),
                                sizeof objectSize, &got, 0)) ||
        !Ok(::BCryptGetProperty(algorithm.get(), BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&hashSize),
                                sizeof hashSize, &got, 0)))
        return false;
    // The hash object must outlive the hash handle: declared first, destroyed last.
    std::vector<UCHAR> object(objectSize);
    ScopedHash hash;
    if (!Ok(::BCryptCreateHash(algorithm.get(), hash.receive(), object.data(), objectSize, nullptr, 0, 0)))
        return false;

    std::vector<UCHAR> chunk(65536);
    uint64_t size = 0;
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr)) return false;
        // A successful read of 0 bytes is the end of the file. An empty file arrives here at once
        // and still gets a digest, with size 0.
        if (read == 0) break;
        if (!Ok(::BCryptHashData(hash.get(), chunk.data(), read, 0))) return false;
        size += read;
    }
    std::vector<UCHAR> value(hashSize);
    if (!Ok(::BCryptFinishHash(hash.get(), value.data(), hashSize, 0))) return false;

    static const char kHex[] = "0123456789abcdef";
    digest.sha256Hex.clear();
    for (const UCHAR b : value) {
        // High half first: the byte 0xA3 becomes "a3".
        digest.sha256Hex += kHex[b >> 4];
        digest.sha256Hex += kHex[b & 15];
    }
    digest.size = size;
    return true;
}

}  // namespace kelvo::sim
