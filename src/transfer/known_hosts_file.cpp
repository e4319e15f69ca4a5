/*
 * Reads and appends the known_hosts file kept in a given folder, turning file errors into
 * KnownHostsError messages for the user. text() reads up to kLargestFile bytes. A missing file in
 * an existing folder reads as empty, but an unreachable folder or any other read error throws.
 * append() opens the file for appending, writes every byte, flushes to disk and closes, and throws
 * at the first of these steps that fails.
 */
#include "transfer/known_hosts_file.h"

#include <cerrno>

#include "common/file_descriptor.h"
#include "common/file_error.h"
#include "common/platform_files.h"
#include "common/text_file.h"
#include "common/utf8_path.h"
#include "transfer/ftp_trust.h"
#include "transfer/known_hosts.h"

namespace velmora {

namespace {

// Far beyond any real file (a line is under 1 kB); a larger one is not a list of servers.
constexpr std::size_t kLargestFile = 1024 * 1024;

}  // namespace

KnownHostsFile::KnownHostsFile(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path KnownHostsFile::path() const { return folder_ / kKnownHostsFileName; }

std::string KnownHostsFile::text() const {
    const std::filesystem::path file = path();
    const auto unreadable = [&](const std::string& reason) {
        return KnownHostsError("o arquivo " + utf8Text(file) + ", com as chaves dos servidores SFTP, não pôde ser lido (" +
                               reason + "); sem ele a chave do servidor não pode ser conferida");
    };
    try {
        return readFileBytes(file, kLargestFile);
    } catch (const FileError& error) {
        // The folder is checked before the error number, so a missing or unreachable folder is
        // reported even when the file error is ENOENT.
        std::error_code folderError;
        const bool folderThere = std::filesystem::is_directory(folder_, folderError);
        if (!folderThere) {
            // A server data folder out of reach would make every server look new.
            throw KnownHostsError("a pasta de dados do servidor " + utf8Text(folder_) + ", onde fica o arquivo " +
                                  kKnownHostsFileName + " com as chaves dos servidores SFTP, não pôde ser aberta (" +
                                  fileErrorReason(folderError ? platform::errnoOf(folderError) : ENOTDIR) +
                                  "); sem ela a chave do servidor não pode ser conferida");
        }
        // Only a missing file in a folder that exists reads as empty, meaning no server has been
        // recorded yet.
        if (error.errnoValue() == ENOENT) {
            return {};
        }
        throw unreadable(error.reason());
    }
}

void KnownHostsFile::append(const std::string& bytes) const {
    const std::filesystem::path file = path();
    const auto unwritable = [&](int error) {
        return KnownHostsError("o arquivo " + utf8Text(file) + " não pôde ser gravado (" + fileErrorReason(error) + ")");
    };
    FileDescriptor out(platform::openFile(file, platform::OpenMode::Append));
    if (!out.valid()) {
        // The reason given is errno as the failed open left it.
        throw unwritable(errno);
    }
    if (const int error = out.writeAll(bytes); error != 0) {
        throw unwritable(error);
    }
    // The bytes reach the disk before close, so success is reported only for a key that is stored.
    if (const int error = platform::flushToDisk(out.get()); error != 0) {
        throw unwritable(error);
    }
    if (const int error = out.close(); error != 0) {
        throw unwritable(error);
    }
}

}  // namespace velmora
