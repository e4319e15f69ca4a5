/*
 * Decides whether an SFTP server's host key is accepted, checking it against the installation's
 * shared known_hosts file. judge turns the parsed lines that name the server into a verdict: Known
 * when a plain line holds the presented key, Other when a revoked line matches it or only other
 * keys are recorded, and New when nothing names the server. checkHostKey accepts Known and refuses
 * Other with a message from refusal. For New it appends a line and judges the re-read file, so
 * acceptance rests on what was written. recordedKeyLines gives libcurl the recorded keys so that
 * the session asks for the same key type.
 */
#include "transfer/host_key_check.h"

#include <optional>
#include <vector>

#include "common/utf8_path.h"
#include "transfer/ftp_trust.h"
#include "transfer/known_hosts.h"
#include "transfer/known_hosts_file.h"
#include "transfer/ssh_fingerprint.h"

namespace velmora {

namespace {

enum class Verdict { Known, New, Other };

struct Judgement {
    // Starts as New; judge raises it to Known or Other.
    Verdict verdict = Verdict::New;
    std::vector<KnownHostEntry> recorded;  // the lines about the server
    // Set only by a @revoked line whose key equals the presented one; with several such lines, the
    // last one is kept.
    std::optional<KnownHostEntry> revoked;
};

Judgement judge(const std::vector<KnownHostEntry>& entries, const std::string& hostName, std::string_view keyBlob) {
    Judgement judgement;
    for (const KnownHostEntry& entry : entries) {
        if (!entry.names(hostName)) {
            continue;
        }
        // A revoked line about another key is neither used nor counted as recorded, so such a line
        // alone leaves the verdict New.
        if (entry.marker == KnownHostEntry::Marker::Revoked) {
            if (entry.keyBlob == keyBlob) {
                judgement.revoked = entry;
            }
            continue;
        }
        // A certificate authority's line is about the server too, but this program checks no host certificates.
        if (entry.marker == KnownHostEntry::Marker::None && entry.keyBlob == keyBlob) {
            judgement.verdict = Verdict::Known;
        }
        // Plain lines and @cert-authority lines both count as recorded, so a CA line alone makes
        // any presented key Other.
        judgement.recorded.push_back(entry);
    }
    // A matching revoked line overrides a matching plain line: Known becomes Other.
    if (judgement.revoked) {
        judgement.verdict = Verdict::Other;
    } else if (judgement.verdict != Verdict::Known && !judgement.recorded.empty()) {
        judgement.verdict = Verdict::Other;
    }
    return judgement;
}

std::string keyText(std::string_view keyBlob) { return sshKeyType(keyBlob) + " " + sshFingerprint(keyBlob); }

std::string linesText(const std::vector<KnownHostEntry>& entries) {
    // Joins the line numbers in Portuguese: [3] gives "a linha 3", and [3, 7, 9] gives "as linhas
    // 3, 7 e 9".
    std::string text = entries.size() == 1 ? "a linha " : "as linhas ";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) {
            text += i + 1 == entries.size() ? " e " : ", ";
        }
        text += std::to_string(entries[i].line);
    }
    return text;
}

std::string refusal(const Judgement& judgement, std::string_view keyBlob, const std::string& server,
                    const std::string& file) {
    if (judgement.revoked) {
        return "a chave " + keyText(keyBlob) + " apresentada pelo servidor SFTP " + server +
               " foi revogada (linha " + std::to_string(judgement.revoked->line) + " do arquivo " + file +
               ", marcada @revoked); a conexão foi recusada";
    }
    std::string recorded;
    // Every recorded line's key and line number is listed, with CA lines marked, so the
    // administrator can compare each one with the presented key.
    for (const KnownHostEntry& entry : judgement.recorded) {
        recorded += (recorded.empty() ? "" : ", ") + keyText(entry.keyBlob) + " na linha " +
                    std::to_string(entry.line) +
                    (entry.marker == KnownHostEntry::Marker::CertificateAuthority ? " (@cert-authority)" : "");
    }
    return "a chave do servidor SFTP " + server + " não é a registrada (registrada: " + recorded +
           "; apresentada agora: " + keyText(keyBlob) + "); a conexão foi recusada. Se a chave do servidor foi "
           "trocada de propósito, um administrador deve apagar " + linesText(judgement.recorded) + " do arquivo " +
           file;
}

}  // namespace

std::string checkHostKey(const std::filesystem::path& folder, const std::string& host, int port,
                          std::string_view keyBlob, const std::string& server) {
    const KnownHostsFile file(folder);
    const std::string fileName = utf8Text(file.path());
    const std::string hostName = knownHostName(host, port);
    // Read once, this text is both judged and used to decide whether the appended line needs a
    // leading newline.
    const std::string before = file.text();
    const Judgement judgement = judge(parseKnownHosts(before, fileName), hostName, keyBlob);
    if (judgement.verdict == Verdict::Known) {
        return {};
    }
    if (judgement.verdict == Verdict::Other) {
        throw KnownHostsError(refusal(judgement, keyBlob, server, fileName));
    }

    const std::string notRecorded = "a chave " + keyText(keyBlob) + " do servidor SFTP " + server +
                                    ", vista pela primeira vez, não pôde ser registrada: ";
    // A line left without its end (by an editor) must not swallow the new one.
    const std::string line = knownHostLine(hostName, keyBlob);
    try {
        file.append(before.empty() || before.ends_with('\n') ? line : "\n" + line);
    } catch (const KnownHostsError& error) {
        // The append's own reason is kept after the text naming the key that could not be
        // recorded.
        throw KnownHostsError(notRecorded + error.what());
    }
    // Recorded is what the file holds now, as every machine will read it.
    const Judgement after = judge(parseKnownHosts(file.text(), fileName), hostName, keyBlob);
    // Other here means the file now holds a different key for the server, which is refused like
    // any mismatch; New means the written line was not found when the file was read back.
    if (after.verdict != Verdict::Known) {
        throw KnownHostsError(after.verdict == Verdict::Other
                                  ? refusal(after, keyBlob, server, fileName)
                                  : notRecorded + "a linha gravada não foi encontrada ao ler o arquivo " + fileName +
                                        " de novo");
    }
    return "Primeira conexão ao servidor SFTP " + server + ": a chave " + keyText(keyBlob) + " foi registrada em " +
           kKnownHostsFileName + ".";
}

std::string recordedKeyLines(const std::filesystem::path& folder, const std::string& host, int port,
                             const std::string& nameInLines) {
    // Any failure to open, read or parse the file gives an empty string, so checkHostKey alone
    // decides on the key.
    try {
        const KnownHostsFile file(folder);
        const std::string hostName = knownHostName(host, port);
        std::string lines;
        for (const KnownHostEntry& entry : parseKnownHosts(file.text(), utf8Text(file.path()))) {
            // Only plain lines whose key type can be read are passed on; revoked and CA lines
            // never are.
            if (entry.marker == KnownHostEntry::Marker::None && entry.names(hostName) &&
                !sshKeyType(entry.keyBlob).empty()) {
                // Each key is written under `nameInLines` rather than under the name stored in the
                // file.
                lines += knownHostLine(nameInLines, entry.keyBlob);
            }
        }
        return lines;
    } catch (const KnownHostsError&) {
        return {};
    }
}

}  // namespace velmora
