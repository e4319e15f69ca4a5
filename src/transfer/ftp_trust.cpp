/*
 * Turns the text of a failed TLS or SSH handshake into messages for an administrator.
 * certificateProblem sorts a certificate failure by searching the library's text, lower-cased, for
 * known phrases. certificateRefusal words each kind with the server's name, and for an unknown
 * issuer says where a site certificate can be placed. sshSessionFailure wraps the SSH library's
 * text with the usual causes of a failed key exchange.
 */
#include "transfer/ftp_trust.h"

#include <initializer_list>

namespace velmora {

namespace {

bool mentionsAny(std::string_view text, std::initializer_list<std::string_view> words) {
    // Only ASCII letters are lowered, so each word searched for must be written in lower case.
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    for (const std::string_view word : words) {
        if (lower.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

CertificateProblem certificateProblem(std::string_view tlsText) {
    // The checks run in this order, so a text with both "expired" and "issuer" counts as Expired;
    // a text with no known phrase is Other.
    if (mentionsAny(tlsText, {"expired", "not yet valid"})) {
        return CertificateProblem::Expired;
    }
    if (mentionsAny(tlsText,
                    {"does not match", "did not match", "failed to match", "no alternative certificate subject name"})) {
        return CertificateProblem::NameMismatch;
    }
    if (mentionsAny(tlsText, {"issuer", "self-signed", "self signed", "not trusted",
                              "unable to verify the first certificate"})) {
        return CertificateProblem::UnknownIssuer;
    }
    return CertificateProblem::Other;
}

std::string certificateRefusal(const std::string& server, std::string_view tlsText) {
    switch (certificateProblem(tlsText)) {
    case CertificateProblem::Expired:
        return "o certificado do servidor " + server + " está vencido ou ainda não é válido (a verificação da "
               "validade falhou)";
    case CertificateProblem::NameMismatch:
        return "o certificado apresentado não é do servidor " + server + " (o nome do servidor não confere com o "
               "do certificado)";
    case CertificateProblem::UnknownIssuer:
        return "o certificado do servidor " + server + " foi emitido por uma autoridade desconhecida, em que este "
               "computador não confia; se o servidor usa um certificado próprio, coloque-o (formato PEM) no "
               "arquivo " + kSiteCertificatesFileName + " da pasta de dados do servidor";
    case CertificateProblem::Other:
        break;
    }
    // For Other no check can be named, so the library's own text is quoted in the message.
    return "o certificado do servidor " + server + " foi recusado (" + std::string(tlsText) + ")";
}

std::string sshSessionFailure(std::string_view libraryText) {
    return "a sessão SSH com o servidor não pôde ser iniciada (" + std::string(libraryText) + "): o servidor "
           "encerrou a negociação ou não oferece nenhum método de troca de chaves, de criptografia ou de chave do "
           "servidor que este programa conheça; com uma chave RSA, o servidor deve aceitá-la também como ssh-rsa (num "
           "OpenSSH 8.8 ou mais novo: \"HostKeyAlgorithms +ssh-rsa\" no sshd_config) ou ter também uma chave ECDSA ou "
           "Ed25519";
}

}  // namespace velmora
