#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {

// What another attempt at a failed operation may expect.
enum class FtpFailure {
    Passing,       // the connection, a time-out, a stall or a refusal for now (4xx): it may go through later
    Refused,       // the server refused the command for good (5xx); see the reply
    LocalFile,     // the local file could not be read
    UnusableName,  // the name cannot be used on an FTP server
};

// What an FTP failure tells the user: the operation, the server and the reason; never the password.
class FtpError : public std::runtime_error {
public:
    explicit FtpError(const std::string& message, FtpFailure failure = FtpFailure::Passing, int reply = 0)
        : std::runtime_error(message), failure_(failure), reply_(reply) {}

    FtpFailure failure() const { return failure_; }
    // The code of the server's reply that refused the command; 0 without one.
    int reply() const { return reply_; }

private:
    FtpFailure failure_;
    int reply_;
};

// An operation stopped because the program is ending.
class FtpCancelled : public FtpError {
public:
    explicit FtpCancelled(const std::string& message) : FtpError(message) {}
};

struct FtpSettings {
    std::string host;  // "ftps://host" (explicit TLS) and "sftp://host" (SSH) choose the scheme; bare: plain FTP
    int port = 21;     // 0: the scheme's own
    std::string user;
    std::string password;
    bool passive = true;  // FTP and FTPS
    // The server data folder, whose velmoraMonitorPublicacao.ca.pem and .known_hosts are shared by the
    // installation's machines; SFTP needs it.
    std::string trustFolder{};
};

// The program's one FTP client, shared by the report uploads and the survey upload: one logged-in
// control connection from connect() to disconnect(), binary transfers, time-outs so that a dead server never
// freezes the monitor. FTPS protects the login and every transfer with TLS 1.2 or newer and checks the server's
// certificate; SFTP checks the server's key against the one recorded at the first connection.
class FtpClient {
public:
    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Takes effect at the next connect().
    void setSettings(FtpSettings settings);
    const FtpSettings& settings() const;

    void connect();  // drops any open connection, then connects and logs in
    bool connected() const;
    void disconnect();

    void changeDirectory(const std::string& remoteFolder);
    // The plain name list (NLST) of the current remote folder.
    std::vector<std::string> nameList();
    void deleteFile(const std::string& remoteName);
    // Uploads the whole local file with STOR; a file of that name is replaced.
    void upload(const std::filesystem::path& localFile, const std::string& remoteName);
    // RNFR/RNTO within the current folder; whether an existing `to` is replaced or the rename refused is the
    // server's choice.
    void rename(const std::string& from, const std::string& to);
    // SIZE of a remote file; -1 when the server does not report it.
    std::int64_t remoteSize(const std::string& remoteName);
    // The size that the detailed listing (LIST) of the current folder shows for a file, for servers without SIZE;
    // -1 when it shows none in a form known here. SFTP: as remoteSize.
    std::int64_t listedSize(const std::string& remoteName);

    // Defaults: connect 30 s; 60 s for every request and reply, and for a transfer without progress. A listing must
    // also come at 1 KB/s or more over each stall time and whole within ten of them, and hold at most 100.000
    // names and 64 MB. A server that fails one of these bounds is left: the next operation needs connect().
    void setTimeouts(std::chrono::seconds connect, std::chrono::seconds stalled);
    // Asked before and about once a second during every operation, also while a server is stalled; once it
    // answers true, operations stop with FtpCancelled instead of waiting for their time-outs, and the connection
    // is dropped without waiting for the server either.
    void setCancelCheck(std::function<bool()> check);
    // Told on the operation's thread, a few times a second at most, while bytes move either way during any
    // operation (data, a command, a reply): the work is not stuck, however long a slow transfer takes.
    void setProgressNotice(std::function<void()> notice);
    // Told, for the run journal, when an SFTP server's key is seen for the first time and recorded.
    void setHostKeyNotice(std::function<void(const std::string& text)> notice);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Disconnects the client however an operation on it ends.
class FtpConnectionScope {
public:
    explicit FtpConnectionScope(FtpClient& ftp) : ftp_(ftp) {}
    ~FtpConnectionScope() {
        if (ftp_.connected()) {
            ftp_.disconnect();
        }
    }
    FtpConnectionScope(const FtpConnectionScope&) = delete;
    FtpConnectionScope& operator=(const FtpConnectionScope&) = delete;

private:
    FtpClient& ftp_;
};

}  // namespace velmora
