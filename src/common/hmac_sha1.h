#pragma once

#include <array>
#include <string_view>

namespace velmora {

// HMAC-SHA1 of the bytes, from the system's own cryptography (OpenSSL on Linux, CNG on Windows). OpenSSH hides the
// host names of a known_hosts file with it.
std::array<unsigned char, 20> hmacSha1(std::string_view key, std::string_view bytes);

}  // namespace velmora
