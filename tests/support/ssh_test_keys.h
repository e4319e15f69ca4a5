#pragma once

#include <string>

#include "common/base64.h"
#include "transfer/ssh_fingerprint.h"

namespace velmora::test {

// A key of the type as a server sends it (its type name, then its bytes); the seed makes it one of its own.
inline std::string sshTestKey(const std::string& type, char seed) {
    const auto sshString = [](const std::string& bytes) {
        std::string text;
        for (int shift = 24; shift >= 0; shift -= 8) {
            text += static_cast<char>((bytes.size() >> shift) & 0xFF);
        }
        return text + bytes;
    };
    return sshString(type) + sshString(std::string(32, seed));
}

// The type name a key made so begins with.
inline std::string sshTestKeyType(const std::string& keyBlob) {
    return keyBlob.substr(4, static_cast<unsigned char>(keyBlob[3]));
}

// A known_hosts line without its end.
inline std::string knownHostsPin(const std::string& hostPatterns, const std::string& keyBlob) {
    return hostPatterns + " " + sshTestKeyType(keyBlob) + " " + base64Encoded(keyBlob);
}

// The key as a refusal shows it.
inline std::string shownKey(const std::string& keyBlob) {
    return sshTestKeyType(keyBlob) + " " + sshFingerprint(keyBlob);
}

}  // namespace velmora::test
