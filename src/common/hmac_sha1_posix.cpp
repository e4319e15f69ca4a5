/*
 * Computes HMAC-SHA1 through OpenSSL's one-shot HMAC call, throwing a runtime_error with a
 * Portuguese message when it fails or yields other than 20 bytes.
 */
#include "common/hmac_sha1.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

namespace velmora {

std::array<unsigned char, 20> hmacSha1(std::string_view key, std::string_view bytes) {
    std::array<unsigned char, 20> digest{};
    unsigned int length = 0;
    if (HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(bytes.data()),
             bytes.size(), digest.data(), &length) == nullptr ||
        length != digest.size()) {
        throw std::runtime_error("Não foi possível calcular o resumo HMAC-SHA1.");
    }
    return digest;
}

}  // namespace velmora
