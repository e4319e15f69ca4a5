#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The OpenSSH known_hosts format, read by this program itself: a line the library would skip or stop at must not
// turn a recorded server into a new one.

// One key line of the file.
struct KnownHostEntry {
    enum class Marker { None, Revoked, CertificateAuthority };

    std::size_t line = 0;      // from 1
    std::string hostPatterns;  // as written: "host", "[host]:port", lists with "," and "!", "*" and "?", "|1|salt|hash"
    Marker marker = Marker::None;
    std::string keyType;
    std::string keyBlob;  // the key's bytes, as the server sends them

    // Whether the line speaks of the server known by this name (see knownHostName), as OpenSSH decides it.
    bool names(const std::string& hostName) const;
};

// Why a file cannot be used; the text names the file and the line.
class KnownHostsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every key line of the text; comments and blank lines are skipped, CR LF line ends and a UTF-8 byte-order mark
// are taken. Any other line that is not a key of the format throws, naming `fileName` and the line.
std::vector<KnownHostEntry> parseKnownHosts(std::string_view text, const std::string& fileName);

// The name a server is recorded under, as OpenSSH writes it: "host" for port 22, "[host]:port" for any other; in
// lower case.
std::string knownHostName(std::string_view host, int port);

// The line that records the key for that name, with its line end.
std::string knownHostLine(const std::string& hostName, std::string_view keyBlob);

// The type name a key's bytes begin with ("ssh-ed25519", "ssh-rsa" ...); empty when they begin with none.
std::string sshKeyType(std::string_view keyBlob);

}  // namespace velmora
