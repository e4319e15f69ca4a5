/*
 * Computes a SHA-256 digest through the Windows CNG helper cngDigest, throwing std::runtime_error
 * when the digest cannot be made.
 */
#include "common/sha256.h"

#include <stdexcept>

#include "common/cng_handles.h"

namespace velmora {

std::array<unsigned char, 32> sha256(std::string_view bytes) {
    std::array<unsigned char, 32> digest{};
    if (!cngDigest(BCRYPT_SHA256_ALGORITHM, {}, bytes, digest.data(), static_cast<ULONG>(digest.size()))) {
        throw std::runtime_error("Não foi possível calcular o resumo SHA-256.");
    }
    return digest;
}

}  // namespace velmora
