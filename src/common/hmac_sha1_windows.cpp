/*
 * Computes HMAC-SHA1 through cngDigest, throwing when CNG fails.
 */
#include "common/hmac_sha1.h"

#include <stdexcept>

#include "common/cng_handles.h"

namespace velmora {

std::array<unsigned char, 20> hmacSha1(std::string_view key, std::string_view bytes) {
    std::array<unsigned char, 20> digest{};
    // An empty key would make cngDigest open the provider without the HMAC flag and return a plain
    // SHA-1, so it is refused instead.
    if (key.empty() ||
        !cngDigest(BCRYPT_SHA1_ALGORITHM, key, bytes, digest.data(), static_cast<ULONG>(digest.size()))) {
        throw std::runtime_error("Não foi possível calcular o resumo HMAC-SHA1.");
    }
    return digest;
}

}  // namespace velmora
