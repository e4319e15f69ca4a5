/*
 * Names and drives the upload of one file under a temporary name used only by this installation.
 * The name comes from the final name and a hash of the installation text, so each attempt by one
 * installation reuses it. FtpStagedUpload marks the temporary file as its own when send starts,
 * checks its size after the transfer, and hands it over by renaming it. Until that rename
 * succeeds, the destructor tries to delete it.
 */
#include "transfer/ftp_staged_upload.h"

#include <cstdio>

#include "transfer/ftp_client.h"

namespace velmora {

namespace {

// FNV-1a: short and stable across runs, builds and platforms.
std::string installationTag(const std::string& installation) {
    std::uint32_t hash = 2166136261u;
    for (const char c : installation) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    char digits[9];
    // Eight zero-padded hex digits plus the terminator fill the nine-byte buffer exactly.
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(hash));
    return digits;
}

std::string ownFtpName(const std::string& finalName, const std::string& installation, const char* ending) {
    // For "a.txt" this gives ".a.txt.velmora-" followed by the eight hex digits and the ending.
    return "." + finalName + ".velmora-" + installationTag(installation) + ending;
}

}  // namespace

std::string temporaryFtpName(const std::string& finalName, const std::string& installation) {
    return ownFtpName(finalName, installation, ".tmp");
}

std::string previousCopyFtpName(const std::string& finalName, const std::string& installation) {
    return ownFtpName(finalName, installation, ".old");
}

FtpStagedUpload::FtpStagedUpload(FtpClient& ftp, const std::string& finalName, const std::string& installation)
    : ftp_(ftp), finalName_(finalName), temporaryName_(temporaryFtpName(finalName, installation)) {}

FtpStagedUpload::~FtpStagedUpload() {
    if (!ours_) {
        return;
    }
    try {
        ftp_.deleteFile(temporaryName_);
    } catch (const FtpError&) {
        // The server is gone or refuses; the next attempt overwrites the part, which its name keeps from readers.
    }
}

void FtpStagedUpload::send(const std::filesystem::path& localFile) {
    ours_ = true;  // a broken transfer may leave a part behind
    ftp_.upload(localFile, temporaryName_);
}

bool FtpStagedUpload::arrivedWhole(std::int64_t size) {
    std::int64_t remote = ftp_.remoteSize(temporaryName_);
    // A negative value means SIZE gave no answer, so the detailed listing is asked next.
    if (remote < 0) {
        remote = ftp_.listedSize(temporaryName_);
    }
    if (remote < 0) {
        throw FtpError("Não foi possível confirmar que o arquivo " + finalName_ + " chegou inteiro ao servidor FTP " +
                       ftp_.settings().host +
                       ": o servidor não informa o tamanho dos arquivos (não tem o comando SIZE e a sua listagem "
                       "(LIST) não mostra o tamanho).");
    }
    // A different size returns false instead of throwing; the caller decides what follows.
    return remote == size;
}

void FtpStagedUpload::renameTo(const std::string& name) {
    ftp_.rename(temporaryName_, name);
    // Cleared only after rename returns, so if the rename throws, the destructor still removes the
    // temporary file.
    ours_ = false;
}

}  // namespace velmora
