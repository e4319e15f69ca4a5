#pragma once

#include <string>
#include <string_view>

namespace velmora {

// In the server data folder, shared by every machine of the installation: certificates (PEM) of a site's own
// certificate authority or self-signed servers, trusted besides the system's; and the SFTP host keys seen so far
// (OpenSSH known_hosts format).
inline constexpr const char* kSiteCertificatesFileName = "velmoraMonitorPublicacao.ca.pem";
inline constexpr const char* kKnownHostsFileName = "velmoraMonitorPublicacao.known_hosts";

enum class CertificateProblem { Expired, NameMismatch, UnknownIssuer, Other };

// Which check refused a server's certificate, from OpenSSL's words.
CertificateProblem certificateProblem(std::string_view tlsText);
// What an administrator reads about it, naming the server.
std::string certificateRefusal(const std::string& server, std::string_view tlsText);

// An SSH session that could not start: the key exchange found nothing in common with the server, or the server ended
// it. The library's words are kept.
std::string sshSessionFailure(std::string_view libraryText);

}  // namespace velmora
