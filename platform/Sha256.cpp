/*
 * Computes SHA-256 digests with CNG, for texts and for whole files. One algorithm provider serves
 * the process, while each hash object has its own CNG hash and working buffer. Data is added in
 * any number of pieces and the digest taken once at the end. CNG failures are thrown as AppError,
 * which the file function turns into false.
 */
#include "platform/Sha256.h"

#include "platform/Errors.h"
#include "platform/Text.h"

namespace kelvo {

namespace {

// The algorithm's provider, opened once for the process: opening it is what
// costs, and every claim's key is a hash. Its handle may be shared by threads.
struct Provider {
    ScopedBcryptAlgorithm algorithm;
    DWORD objectSize = 0;
    Provider() {
        DWORD got = 0;
        // A failure of either call leaves the handle empty, the sign the Sha256 constructor tests.
        // Nothing is thrown here, so the static object counts as made and the opening is not tried
        // again.
        if (::BCryptOpenAlgorithmProvider(algorithm.receive(), BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0 ||
            ::BCryptGetProperty(algorithm.get(), BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectSize),
                                sizeof objectSize, &got, 0) < 0)
            algorithm.reset();
    }
};

const Provider& SharedProvider() {
    static const Provider provider;
    return provider;
}

}  // namespace

Sha256::Sha256() {
    const Provider& provider = SharedProvider();
    if (!provider.algorithm) throw AppError(L"SHA-256 ist nicht verfügbar");
    // CNG works inside this buffer until the hash is destroyed, so it must not be resized after
    // this.
    object_.resize(provider.objectSize);
    if (::BCryptCreateHash(provider.algorithm.get(), hash_.receive(), object_.data(), provider.objectSize, nullptr, 0,
                           0) < 0)
        throw AppError(L"SHA-256 ist nicht verfügbar");
}

void Sha256::add(const void* data, size_t size) {
    if (::BCryptHashData(hash_.get(), static_cast<PUCHAR>(const_cast<void*>(data)), static_cast<ULONG>(size), 0) < 0)
        throw AppError(L"SHA-256 fehlgeschlagen");
}

std::string Sha256::hexDigest() {
    UCHAR value[32];
    if (::BCryptFinishHash(hash_.get(), value, sizeof value, 0) < 0) throw AppError(L"SHA-256 fehlgeschlagen");
    return HexText(value, sizeof value);
}

std::wstring ShortKey(const std::wstring& text) {
    const std::string bytes = ToUtf8(text);
    Sha256 hash;
    hash.add(bytes.data(), bytes.size());
    // Half of the 64 digits, which keeps 128 bits of the digest.
    return FromUtf8(hash.hexDigest().substr(0, 32));
}

bool Sha256OfFile(const std::wstring& path, std::string& hex, uint64_t& size) {
    ScopedFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return false;
    try {
        Sha256 hash;
        std::vector<char> chunk(1 << 16);
        // Counts as the chunks arrive, so after a failed read it holds a partial size, while hex
        // is still untouched.
        size = 0;
        for (;;) {
            DWORD got = 0;
            if (!::ReadFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) return false;
            // A successful read of zero bytes is the end of the file; an empty file therefore
            // succeeds with size 0.
            if (got == 0) break;
            hash.add(chunk.data(), got);
            size += got;
        }
        hex = hash.hexDigest();
        return true;
    } catch (const AppError&) {
        return false;
    }
}

}  // namespace kelvo
