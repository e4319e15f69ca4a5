#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace velmora {

class FtpClient;

// A file sent into the client's current remote folder under a temporary name of our own, which takes its real
// name only once it is complete: readers never see a part of it under that name, and a file that someone else
// wrote is never added to. Until then the temporary file is ours, and it is removed again, as far as the server
// still allows, however the attempt ends. The temporary name is the same at every attempt, so what a failed one
// left behind (a server gone mid-transfer, an account that may not delete) is overwritten by the next one rather
// than joined by another copy.
class FtpStagedUpload {
public:
    // `installation`: what tells this installation's files from those of another one writing into the same
    // folder (its server data folder).
    FtpStagedUpload(FtpClient& ftp, const std::string& finalName, const std::string& installation);
    ~FtpStagedUpload();
    FtpStagedUpload(const FtpStagedUpload&) = delete;
    FtpStagedUpload& operator=(const FtpStagedUpload&) = delete;

    const std::string& temporaryName() const { return temporaryName_; }
    void send(const std::filesystem::path& localFile);
    // The server holds exactly `size` bytes under the temporary name, as SIZE tells, or on a server without SIZE,
    // the detailed listing of the file (LIST). A server that tells neither fails with what it lacks.
    bool arrivedWhole(std::int64_t size);
    // From then on the file is the folder's, no longer ours to remove.
    void renameTo(const std::string& name);

private:
    FtpClient& ftp_;
    std::string finalName_;
    std::string temporaryName_;
    bool ours_ = false;  // may exist on the server
};

// "." + the name + ".velmora-" + 8 hex digits that stand for the installation + ".tmp": hidden, plainly ours, the
// same for the same file of the same installation.
std::string temporaryFtpName(const std::string& finalName, const std::string& installation);
// The same with ".old": where a file's previous copy waits while the new one takes its name.
std::string previousCopyFtpName(const std::string& finalName, const std::string& installation);

}  // namespace velmora
