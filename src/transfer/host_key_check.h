#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

// Accepts the key `keyBlob` of the server at host:port when the installation's known_hosts file in `folder` holds it
// for that server, or records it when the file knows nothing of that server. Throws KnownHostsError with the reason
// the connection is refused: another key recorded for the server (with both fingerprints and the lines to remove),
// a revoked key, a folder out of reach, a file that cannot be read or has a line that is not of the format, or a key
// that could not be recorded. `server` names the server in these texts. Returns the journal's line when the key was
// recorded now (and read back from the file), or nothing when it was known.
std::string checkHostKey(const std::filesystem::path& folder, const std::string& host, int port,
                          std::string_view keyBlob, const std::string& server);

// The keys recorded for the server at host:port, as known_hosts lines under `nameInLines`: what libcurl is given so
// that the SSH session asks the server for the recorded key's type (libssh2 would otherwise take the type it prefers,
// and a server recorded by its Ed25519 or RSA key would then show another one). Empty when none is recorded or the
// file cannot be read; the check itself decides on the key.
std::string recordedKeyLines(const std::filesystem::path& folder, const std::string& host, int port,
                             const std::string& nameInLines);

}  // namespace velmora
