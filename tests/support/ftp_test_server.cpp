/*
 * Starts a Python FTP, FTPS or SFTP server script as a child process, turning each
 * FtpServerOptions field into a command-line flag, and waits until the script writes the port it
 * bound into a file. For FTPS, another script makes the certificate before the server starts.
 * Afterwards the class looks only at the server's folder: the log for stall messages, the served
 * root for the largest file, and a fingerprint file for the SFTP host key.
 */
#include "support/ftp_test_server.h"

#include <algorithm>
#include <csignal>
#include <stdexcept>
#include <thread>

#include "support/file_bytes.h"

namespace velmora::test {

namespace fs = std::filesystem;

namespace {

const std::string kPython = "/usr/bin/python3";

}  // namespace

// Scripts sit in a support folder beside the fixtures folder named at build time.
std::string supportScript(const char* name) { return std::string(VELMORA_FIXTURES_DIR) + "/../support/" + name; }

void run(const std::vector<std::string>& arguments, const fs::path& log) {
    ChildProcess process(arguments, {}, log.string());
    // A time-out also throws, because an empty wait result is not equal to 0.
    if (process.waitFor(std::chrono::seconds(120)) != 0) {
        // arguments[1] is the script's path, which names the step that failed.
        throw std::runtime_error(arguments[1] + " failed: " + readBytes(log));
    }
}

FtpTestServer::FtpTestServer(FtpServerOptions options) : options_(std::move(options)) {
    fs::create_directories(root());
    // The script writes the port it bound here; the loop below waits until the file exists.
    const fs::path portFile = folder_.path() / "port";
    const bool sftp = options_.scheme == FtpScheme::Sftp;
    std::vector<std::string> arguments = {kPython,
                                          supportScript(sftp ? "sftp_server.py" : "ftp_server.py"),
                                          "--root",
                                          root().string(),
                                          "--port-file",
                                          portFile.string(),
                                          "--user",
                                          options_.user,
                                          "--password",
                                          options_.password};
    if (sftp) {
        arguments.insert(arguments.end(), {"--host-key", (folder_.path() / "host_key").string()});
        if (options_.withoutSshRsa) {
            // Only the two SHA-2 RSA algorithms are offered, so a client that asks for plain
            // ssh-rsa finds no match.
            arguments.insert(arguments.end(), {"--host-key-algorithms", "rsa-sha2-512,rsa-sha2-256"});
        }
    }
    if (options_.scheme == FtpScheme::Ftps) {
        std::vector<std::string> make = {kPython, supportScript("test_certificate.py"), "--folder",
                                         folder_.path().string(), "--name", options_.certificateName};
        if (options_.expiredCertificate) {
            make.push_back("--expired");
        }
        // The certificate must exist before the server starts, since server.pem from it is passed
        // as an argument.
        run(make, folder_.path() / "certificate.log");
        arguments.insert(arguments.end(), {"--certificate", (folder_.path() / "server.pem").string()});
    }
    // A negative count leaves the flag off, so 0 is still a real limit; the same holds for the
    // drop and stall counts below.
    if (options_.exitUploadAfter >= 0) {
        arguments.insert(arguments.end(), {"--exit-upload-after", std::to_string(options_.exitUploadAfter)});
    }
    if (!options_.sizeCommand) {
        arguments.push_back("--no-size");
    }
    if (options_.refuseLogin) {
        arguments.push_back("--refuse-login");
    }
    if (options_.readOnly) {
        arguments.push_back("--read-only");
    }
    if (options_.uploadOnly) {
        arguments.push_back("--upload-only");
    }
    if (!options_.listsSizes) {
        arguments.push_back("--bare-listing");
    }
    if (options_.refuseEmptyListing) {
        arguments.push_back("--refuse-empty-listing");
    }
    if (options_.refuseRename) {
        arguments.push_back("--refuse-rename");
    }
    if (options_.ignoreActiveMode) {
        arguments.push_back("--ignore-active-mode");
    }
    if (options_.refuseRenameOntoExisting) {
        arguments.push_back("--refuse-rename-onto-existing");
    }
    if (options_.dropUploadAfter >= 0) {
        arguments.insert(arguments.end(), {"--drop-upload-after", std::to_string(options_.dropUploadAfter)});
    }
    if (options_.stallUploadAfter >= 0) {
        arguments.insert(arguments.end(), {"--stall-upload-after", std::to_string(options_.stallUploadAfter)});
    }
    if (options_.uploadRate > 0) {
        arguments.insert(arguments.end(), {"--upload-rate", std::to_string(options_.uploadRate)});
    }
    // The flag is repeated once for each request in the list.
    for (const std::string& request : options_.stallAt) {
        arguments.insert(arguments.end(), {"--stall-at", request});
    }
    if (options_.trickleListing > 0) {
        arguments.insert(arguments.end(), {"--trickle-listing", std::to_string(options_.trickleListing)});
    }
    if (!options_.endlessListing.empty()) {
        // The SFTP script takes the flag alone, while the FTP script also takes the listing text.
        if (sftp) {
            arguments.push_back("--endless-listing");
        } else {
            arguments.insert(arguments.end(), {"--endless-listing", options_.endlessListing});
        }
    }
    process_ = std::make_unique<ChildProcess>(arguments, std::vector<std::string>{},
                                              (folder_.path() / "server.log").string());

    // Polls every 20 ms for up to 15 s, and gives up early with the server's log if the child has
    // already ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!fs::exists(portFile)) {
        if (!process_->running() || std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the test FTP server did not start: " + log());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    port_ = std::stoi(readBytes(portFile));
}

FtpTestServer::~FtpTestServer() = default;  // the child is killed and reaped before the folder goes

std::string FtpTestServer::address() const {
    return options_.scheme == FtpScheme::Ftp ? host() : std::string(schemeName(options_.scheme)) + "://" + host();
}

std::string FtpTestServer::hostKeyFingerprint() const { return readBytes(folder_.path() / "host_key.fingerprint"); }

FtpSettings FtpTestServer::settings() const {
    FtpSettings settings;
    settings.host = address();
    settings.port = port_;
    settings.user = options_.user;
    settings.password = options_.password;
    return settings;
}

std::string FtpTestServer::log() const { return readBytes(folder_.path() / "server.log"); }

std::int64_t FtpTestServer::largestFileSize() const {
    std::int64_t largest = 0;
    std::error_code error;
    // Error codes keep a file that disappears mid-walk from throwing, and the walk stops at the
    // first iteration error.
    for (fs::recursive_directory_iterator it(root(), error), end; !error && it != end; it.increment(error)) {
        std::error_code sizeError;
        // Anything that is not a regular file counts as size 0; a file whose size cannot be read
        // is skipped.
        const auto size = it->is_regular_file(sizeError) ? fs::file_size(it->path(), sizeError) : 0;
        if (!sizeError) {
            largest = std::max(largest, static_cast<std::int64_t>(size));
        }
    }
    return largest;
}

void FtpTestServer::freeze() { process_->signal(SIGSTOP); }

// Relies on the script writing "stalled at " to its log when a listed request arrives.
bool FtpTestServer::stalledAtRequest() const { return log().find("stalled at ") != std::string::npos; }

bool FtpTestServer::stalled() const {
    // With stallUploadAfter 1000, a file of 1000 bytes or more counts as stalled; a negative
    // setting never does.
    return options_.stallUploadAfter >= 0 && largestFileSize() >= options_.stallUploadAfter;
}

}  // namespace velmora::test
