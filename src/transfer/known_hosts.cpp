/*
 * Parses OpenSSH known_hosts text into KnownHostEntry values, checks whether an entry names a
 * server, and builds the recorded name and line for a new key. parseKnownHosts splits the text
 * into lines and fieldsOf splits each line into fields. problemOf fills an entry or reports the
 * first problem, which becomes a KnownHostsError naming the file and the line. names() checks
 * hashed names with HMAC-SHA1 and plain ones with comma-separated globs. sshKeyType reads the type
 * name inside a key's bytes, both to check a read line and to write a new one.
 */
#include "transfer/known_hosts.h"

#include <algorithm>
#include <optional>

#include "common/base64.h"
#include "common/hmac_sha1.h"

namespace velmora {

namespace {

constexpr std::string_view kHashedPrefix = "|1|";
// The length of an HMAC-SHA1 digest; a hashed name whose digest decodes to any other length is not
// taken as hashed.
constexpr std::size_t kSha1Size = 20;

// Only ASCII letters change; other bytes, including UTF-8 sequences, are left as they are.
std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return lower;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs separate fields, and runs of them collapse, so "  a\t b" gives {"a", "b"}
// with no empty fields.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isBlank(line[at])) {
            ++at;
        }
        const std::size_t start = at;
        while (at < line.size() && !isBlank(line[at])) {
            ++at;
        }
        if (at > start) {
            fields.push_back(line.substr(start, at - start));
        }
    }
    return fields;
}

// "*" any run of characters, "?" one character.
bool globMatches(std::string_view pattern, std::string_view name) {
    // A backtracking matcher: after a mismatch it goes back to just past the last "*" and lets
    // that star take one more character of the name. For "a*c" against "abc", "a" matches, the
    // star is noted, "c" fails against "b", the star takes "b", and "c" then matches "c", giving
    // true.
    std::size_t p = 0;
    std::size_t n = 0;
    std::optional<std::size_t> star;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            starName = n;
        } else if (star) {
            p = *star + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars match nothing, so "host*" matches "host"; an empty pattern matches only an
    // empty name.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

// Salt and digest of a hashed name ("|1|salt|digest", both base64); none when the text is not one.
std::optional<std::pair<std::string, std::string>> hashedName(std::string_view patterns) {
    if (!patterns.starts_with(kHashedPrefix)) {
        return std::nullopt;
    }
    patterns.remove_prefix(kHashedPrefix.size());
    // The first "|" after the prefix separates the salt from the digest; base64 text never
    // contains one.
    const std::size_t bar = patterns.find('|');
    if (bar == std::string_view::npos) {
        return std::nullopt;
    }
    auto salt = base64Decoded(patterns.substr(0, bar));
    auto digest = base64Decoded(patterns.substr(bar + 1));
    // An empty salt, or text that is not base64, also makes the name unhashed.
    if (!salt || !digest || salt->empty() || digest->size() != kSha1Size) {
        return std::nullopt;
    }
    return std::make_pair(std::move(*salt), std::move(*digest));
}

// Empty text is not all digits.
bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What is wrong with the line's fields, or nothing.
std::optional<std::string> problemOf(const std::vector<std::string_view>& fields, KnownHostEntry& entry) {
    // Callers pass at least one field. An optional marker comes first and moves every other field
    // one place along.
    std::size_t at = 0;
    if (fields[0].starts_with('@')) {
        if (fields[0] == "@revoked") {
            entry.marker = KnownHostEntry::Marker::Revoked;
        } else if (fields[0] == "@cert-authority") {
            entry.marker = KnownHostEntry::Marker::CertificateAuthority;
        } else {
            return "a marca \"" + std::string(fields[0]) + "\" não existe";
        }
        at = 1;
    }
    // A marker, if any, plus three fields are required; any further fields, such as a trailing
    // comment, are ignored.
    if (fields.size() < at + 3) {
        return std::string("faltam campos: são os nomes do servidor, o tipo da chave e a chave");
    }
    entry.hostPatterns = fields[at];
    // A name that starts like a hashed one but does not decode is rejected rather than matched as
    // a plain pattern.
    if (entry.hostPatterns.starts_with(kHashedPrefix) && !hashedName(entry.hostPatterns)) {
        return std::string("o nome cifrado do servidor está incompleto");
    }
    // An all-digit second field is the SSH 1 form "bits exponent modulus".
    if (allDigits(fields[at + 1])) {
        return std::string("é uma chave no formato antigo do SSH 1, que não é mais usado");
    }
    entry.keyType = fields[at + 1];
    const auto blob = base64Decoded(fields[at + 2]);
    if (!blob) {
        return std::string("a chave não está em base64");
    }
    entry.keyBlob = *blob;
    // The type written in the line must equal the type inside the key's bytes. Bytes with no
    // readable type give an empty string and so never match.
    if (sshKeyType(entry.keyBlob) != entry.keyType) {
        return "a chave não é do tipo " + entry.keyType + " que a linha indica";
    }
    return std::nullopt;
}

}  // namespace

bool KnownHostEntry::names(const std::string& hostName) const {
    // The name is lower-cased, as knownHostName records it, before it is hashed or matched.
    const std::string name = lowerCase(hostName);
    if (const auto hashed = hashedName(hostPatterns)) {
        // The HMAC-SHA1 computed from the decoded salt and the name is compared byte for byte with
        // the decoded digest.
        const auto digest = hmacSha1(hashed->first, name);
        return std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()) == hashed->second;
    }
    bool named = false;
    std::string_view patterns = hostPatterns;
    while (!patterns.empty()) {
        // The last pattern has no comma after it, so the end of the text stands in for one;
        // std::min also keeps remove_prefix from going past the end.
        const std::size_t comma = std::min(patterns.find(','), patterns.size());
        std::string_view pattern = patterns.substr(0, comma);
        patterns.remove_prefix(std::min(comma + 1, patterns.size()));
        const bool negated = pattern.starts_with('!');
        if (negated) {
            pattern.remove_prefix(1);
        }
        if (globMatches(lowerCase(pattern), name)) {
            if (negated) {
                // Order does not matter: with "*.lan,!old.lan" the name "old.lan" is refused even
                // though the first pattern matched it.
                return false;  // a name the line leaves out, whatever else it names
            }
            named = true;
        }
    }
    return named;
}

std::vector<KnownHostEntry> parseKnownHosts(std::string_view text, const std::string& fileName) {
    // A UTF-8 byte-order mark is skipped only at the very start of the text.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    std::vector<KnownHostEntry> entries;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        // A last line without a newline is still read. A trailing newline adds no empty line, and
        // empty text gives no entries.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        // Every line is counted, including skipped ones, so the number matches the line in an
        // editor.
        ++lineNumber;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        const std::vector<std::string_view> fields = fieldsOf(line);
        // A line is a comment only when its first field starts with "#".
        if (fields.empty() || fields[0].starts_with('#')) {
            continue;
        }
        KnownHostEntry entry;
        entry.line = lineNumber;
        // The first bad line throws, so a caller never gets a partial list.
        if (const auto problem = problemOf(fields, entry)) {
            throw KnownHostsError("a linha " + std::to_string(lineNumber) + " do arquivo " + fileName +
                                  " não é uma chave de servidor no formato do OpenSSH (" + *problem +
                                  "); um administrador deve corrigir ou apagar essa linha");
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string knownHostName(std::string_view host, int port) {
    const std::string name = lowerCase(host);
    // For example, ("Host.LAN", 2222) gives "[host.lan]:2222", and ("Host.LAN", 22) gives
    // "host.lan".
    return port == 22 ? name : "[" + name + "]:" + std::to_string(port);
}

std::string knownHostLine(const std::string& hostName, std::string_view keyBlob) {
    return hostName + " " + sshKeyType(keyBlob) + " " + base64Encoded(keyBlob) + "\n";
}

// The bytes start with a 4-byte big-endian length, followed by that many bytes of type name. For
// example, 00 00 00 0b followed by "ssh-ed25519" gives a length of 11.
std::string sshKeyType(std::string_view keyBlob) {
    if (keyBlob.size() < 4) {
        return {};
    }
    std::size_t length = 0;
    for (int i = 0; i < 4; ++i) {
        length = (length << 8) | static_cast<unsigned char>(keyBlob[static_cast<std::size_t>(i)]);
    }
    // The subtraction cannot wrap because at least 4 bytes are present. A zero length, or one
    // longer than what follows, gives no type.
    if (length == 0 || length > keyBlob.size() - 4) {
        return {};
    }
    const std::string_view type = keyBlob.substr(4, length);
    // Control bytes, spaces and bytes of 127 or above make the type empty.
    const bool printable = std::all_of(type.begin(), type.end(), [](char c) { return c > ' ' && c < 127; });
    return printable ? std::string(type) : std::string{};
}

}  // namespace velmora
