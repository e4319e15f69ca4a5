#pragma once

// Windows only: handles of CNG (bcrypt) objects that close themselves.
#include <windows.h>
#include <bcrypt.h>

#include <memory>
#include <string_view>
#include <type_traits>

namespace velmora {

struct CngAlgorithmCloser {
    void operator()(BCRYPT_ALG_HANDLE algorithm) const { BCryptCloseAlgorithmProvider(algorithm, 0); }
};
struct CngHashDestroyer {
    void operator()(BCRYPT_HASH_HANDLE hash) const { BCryptDestroyHash(hash); }
};
struct CngKeyDestroyer {
    void operator()(BCRYPT_KEY_HANDLE key) const { BCryptDestroyKey(key); }
};
using CngAlgorithm = std::unique_ptr<std::remove_pointer_t<BCRYPT_ALG_HANDLE>, CngAlgorithmCloser>;
using CngHash = std::unique_ptr<std::remove_pointer_t<BCRYPT_HASH_HANDLE>, CngHashDestroyer>;
using CngKey = std::unique_ptr<std::remove_pointer_t<BCRYPT_KEY_HANDLE>, CngKeyDestroyer>;

// The provider of the algorithm (BCRYPT_SHA256_ALGORITHM, ...); none when this system has no such provider.
inline CngAlgorithm openCngAlgorithm(const wchar_t* name, ULONG flags = 0) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    return CngAlgorithm(BCryptOpenAlgorithmProvider(&algorithm, name, nullptr, flags) >= 0 ? algorithm : nullptr);
}

// The digest of the bytes by the hash algorithm, keyed (HMAC) when a key is given; false when CNG cannot make it.
inline bool cngDigest(const wchar_t* algorithmName, std::string_view hmacKey, std::string_view bytes,
                      unsigned char* digest, ULONG digestSize) {
    const CngAlgorithm algorithm = openCngAlgorithm(algorithmName, hmacKey.empty() ? 0 : BCRYPT_ALG_HANDLE_HMAC_FLAG);
    BCRYPT_HASH_HANDLE createdHash = nullptr;
    if (!algorithm || BCryptCreateHash(algorithm.get(), &createdHash, nullptr, 0,
                                       reinterpret_cast<PUCHAR>(const_cast<char*>(hmacKey.data())),
                                       static_cast<ULONG>(hmacKey.size()), 0) < 0) {
        return false;
    }
    const CngHash hash(createdHash);
    return BCryptHashData(hash.get(), reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                          static_cast<ULONG>(bytes.size()), 0) >= 0 &&
           BCryptFinishHash(hash.get(), digest, digestSize, 0) >= 0;
}

}  // namespace velmora
