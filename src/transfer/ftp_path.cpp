/*
 * Builds the paths and URLs the client hands to the server and to libcurl. FtpFolder tracks a
 * remote folder as a list of names plus whether it starts at the root; changedTo folds each CWD
 * path into it, and text renders it for messages. serverAddress parses the user's server text into
 * scheme, host and port. remoteUrl joins that address with a folder and a file name,
 * percent-encoding each name and rejecting a port or host that cannot be a server's; ftpUrl is its
 * plain-FTP form. sftpQuotedPath gives the same location for SFTP quote commands instead of as a
 * URL.
 */
#include "transfer/ftp_path.h"

#include "transfer/ftp_client.h"

namespace velmora {

FtpFolder FtpFolder::changedTo(std::string_view path) const {
    FtpFolder result = *this;
    // A leading separator restarts from the root and drops the names gathered so far; an empty
    // path returns the folder unchanged.
    if (!path.empty() && (path.front() == '/' || path.front() == '\\')) {
        result.absolute = true;
        result.names.clear();
    }
    std::size_t start = 0;
    // The `<=` lets the segment after the last separator be read. For "a//./b" the segments are
    // "a", "", "." and "b", and only "a" and "b" are kept; ".." is kept as an ordinary name.
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view name = path.substr(start, end - start);
        if (!name.empty() && name != ".") {
            result.names.emplace_back(name);
        }
        start = end + 1;
    }
    return result;
}

std::string FtpFolder::text() const {
    // The root shows as "/" and the login folder as ""; a slash goes only between names, so an
    // absolute [a, b] gives "/a/b".
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            result += '/';
        }
        result += names[i];
    }
    return result;
}

std::string percentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string result;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Only the unreserved set passes through. Every other byte, including '/' and each byte of
        // a UTF-8 sequence, becomes %XY in uppercase hex, so "a b/é" yields "a%20b%2F%C3%A9".
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            result += c;
        } else {
            result += '%';
            result += kHex[byte >> 4];
            result += kHex[byte & 0x0F];
        }
    }
    return result;
}

namespace {

// A host name, an IPv4 address or a bare IPv6 address; nothing that would change the meaning of the URL.
std::string urlHost(std::string_view host) {
    bool valid = !host.empty();
    for (const char c : host) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes, space, DEL and characters that delimit or escape parts of a URL make the
        // host invalid, so a host such as "h/x" or "u@h" cannot move the path or add an account.
        if (byte <= ' ' || byte == 0x7F || std::string_view("/\\?#@[]%\"<>`{}|^").find(c) != std::string_view::npos) {
            valid = false;
        }
    }
    if (!valid) {
        throw FtpError("O nome do servidor FTP \"" + std::string(host) + "\" não é válido.");
    }
    // After the check above, a colon can only belong to a bare IPv6 address, which a URL must
    // bracket: "::1" becomes "[::1]".
    if (host.find(':') != std::string_view::npos) {
        return "[" + std::string(host) + "]";
    }
    return std::string(host);
}

}  // namespace

std::string ftpUrl(std::string_view host, int port, const FtpFolder& folder, std::string_view fileName) {
    // Goes through remoteUrl, so the port and host checks and the encoding are the same for both.
    return remoteUrl(FtpServerAddress{FtpScheme::Ftp, std::string(host), port}, folder, fileName);
}

std::string remoteUrl(const FtpServerAddress& server, const FtpFolder& folder, std::string_view fileName) {
    if (server.port < 1 || server.port > 65535) {
        throw FtpError("A porta " + std::to_string(server.port) + " do servidor FTP " + server.host +
                       " não é válida.");
    }
    const bool sftp = server.scheme == FtpScheme::Sftp;
    std::string url = (sftp ? "sftp://" : "ftp://") + urlHost(server.host) + ":" + std::to_string(server.port) + "/";
    if (sftp && !folder.absolute) {
        url += "~/";
    } else if (!sftp && folder.absolute) {
        url += "%2F";
    }
    // Each folder name ends with '/', so an empty fileName leaves the folder's own URL with a
    // trailing slash.
    for (const std::string& name : folder.names) {
        url += percentEncoded(name);
        url += '/';
    }
    url += percentEncoded(fileName);
    return url;
}

std::string sftpQuotedPath(const FtpFolder& folder, std::string_view fileName) {
    // A relative path starts at the login's folder on every server; curl does not expand "/~/" here.
    std::string path = folder.absolute ? "/" : "";
    for (const std::string& name : folder.names) {
        path += name;
        path += '/';
    }
    path += fileName;
    std::string quoted = "\"";
    // Names are not percent-encoded here; only '"' and '\' get a backslash, so a"b becomes "a\"b".
    for (const char c : path) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + '"';
}

namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i];
        // Only the text is lowered, and only its ASCII letters, so the prefix must already be
        // lower case, as schemeName's names are.
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != prefix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

FtpServerAddress serverAddress(std::string_view server, int port) {
    FtpServerAddress address;
    for (const FtpScheme scheme : {FtpScheme::Ftp, FtpScheme::Ftps, FtpScheme::Sftp}) {
        const std::string prefix = std::string(schemeName(scheme)) + "://";
        if (startsWithIgnoringCase(server, prefix)) {
            address.scheme = scheme;
            server.remove_prefix(prefix.size());
            break;
        }
    }
    // "ftps://host/" as a browser writes it.
    while (!server.empty() && server.back() == '/') {
        server.remove_suffix(1);
    }
    address.host = std::string(server);
    // Port 0 becomes 22 for SFTP and 21 for both FTP schemes, FTPS included; any other value is
    // kept and checked only in remoteUrl.
    address.port = port != 0 ? port : address.scheme == FtpScheme::Sftp ? 22 : 21;
    return address;
}

const char* schemeName(FtpScheme scheme) {
    switch (scheme) {
    case FtpScheme::Ftps:
        return "ftps";
    case FtpScheme::Sftp:
        return "sftp";
    case FtpScheme::Ftp:
        break;
    }
    return "ftp";
}

std::string serverLocation(const FtpServerAddress& server) {
    // Only scheme, host and port go in, so no account can appear; the host is not bracketed here.
    return std::string(schemeName(server.scheme)) + "://" + server.host + ":" + std::to_string(server.port);
}

}  // namespace velmora
