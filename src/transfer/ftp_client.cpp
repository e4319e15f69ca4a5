#include "transfer/ftp_client.h"

#include <curl/curl.h>
#ifndef _WIN32
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#endif
#endif

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string_view>
#include <thread>

#include "common/file_error.h"
#include "transfer/ftp_listing.h"
#include "transfer/ftp_path.h"
#include "transfer/ftp_trust.h"
#include "transfer/key_type_file.h"
#include "common/platform_files.h"
#include "transfer/host_key_check.h"
#include "common/text.h"
#include "common/text_file.h"
#include "common/utf8_path.h"

namespace velmora {

namespace {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CommandList = std::unique_ptr<curl_slist, ListDeleter>;

// A firewall drops the server's connection to a program it does not know without a word, so this is what a
// time-out in active mode most likely means.
const char* const kActiveModeFirewallHint =
    "; no modo ativo é o servidor que abre a conexão de dados com este computador, e o firewall (no Windows, o "
    "Firewall do Windows) bloqueia essa conexão para um programa que ele não conhece: permita o monitor no firewall "
    "ou use o modo passivo";

const char* const kCancelledText = "O envio ao servidor FTP foi interrompido porque o monitor está sendo encerrado.";

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

void initialiseCurlOnce() {
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK) {
        throw FtpError("Não foi possível iniciar a biblioteca de FTP: " + std::string(curl_easy_strerror(result)));
    }
}

// What went wrong, in the user's words; curl's own texts are English.
std::string reasonText(CURLcode code, const char* detail) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return "o nome do servidor não foi encontrado";
    case CURLE_COULDNT_CONNECT:
        return "o servidor não aceitou a conexão";
    case CURLE_OPERATION_TIMEDOUT:
        return "o servidor deixou de responder dentro do tempo limite";
    case CURLE_LOGIN_DENIED:
        return "o servidor recusou o usuário ou a senha";
    case CURLE_REMOTE_ACCESS_DENIED:
        return "a pasta não existe ou o acesso a ela foi negado";
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return "o arquivo não existe no servidor";
    case CURLE_QUOTE_ERROR:
        return "o servidor recusou o comando";
    case CURLE_UPLOAD_FAILED:
        return "o servidor recusou o envio";
    case CURLE_FTP_COULDNT_RETR_FILE:
        return "o servidor recusou a transferência";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
        return "a conexão foi interrompida durante a transferência";
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_COULDNT_SET_TYPE:
        return "o servidor deu uma resposta inesperada";
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
        return "o servidor não abriu a conexão de dados no modo ativo";
    case CURLE_REMOTE_DISK_FULL:
        return "o disco do servidor está cheio";
    case CURLE_READ_ERROR:
        return "o arquivo local não pôde ser lido";
    case CURLE_URL_MALFORMAT:
        return "o nome do arquivo ou da pasta não pode ser usado";
    case CURLE_USE_SSL_FAILED:
        return "o servidor não aceita conexão segura (AUTH TLS)";
    case CURLE_SSL_CONNECT_ERROR:
        return std::string("a conexão segura (TLS 1.2 ou mais nova) com o servidor falhou (") +
               (detail != nullptr && *detail != '\0' ? detail : curl_easy_strerror(code)) + ")";
    case CURLE_FAILED_INIT:
        if (detail != nullptr && std::string_view(detail).find("ssh session") != std::string_view::npos) {
            return sshSessionFailure(detail);
        }
        break;
    case CURLE_SSL_CACERT_BADFILE:
        return std::string("o arquivo ") + kSiteCertificatesFileName + " não contém certificados PEM válidos";
    default:
        break;
    }
    return std::string("erro ") + std::to_string(static_cast<int>(code)) + " (" +
           (detail != nullptr && *detail != '\0' ? detail : curl_easy_strerror(code)) + ")";
}

bool isRefusal(std::string_view reply) {
    return reply.size() >= 3 && (reply[0] == '4' || reply[0] == '5') && reply[1] >= '0' && reply[1] <= '9' &&
           reply[2] >= '0' && reply[2] <= '9';
}

int refusalCode(std::string_view reply) {
    return isRefusal(reply) ? (reply[0] - '0') * 100 + (reply[1] - '0') * 10 + (reply[2] - '0') : 0;
}

// Failures of the connection itself, whatever the server last said.
bool connectionTrouble(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
        return true;
    default:
        return false;
    }
}

FtpFailure failureOf(CURLcode code, int reply) {
    if (code == CURLE_READ_ERROR) {
        return FtpFailure::LocalFile;
    }
    if (code == CURLE_URL_MALFORMAT) {
        return FtpFailure::UnusableName;
    }
    return reply >= 500 && !connectionTrouble(code) ? FtpFailure::Refused : FtpFailure::Passing;
}

void requirePlainName(const std::string& name, const std::string& what) {
    bool plain = !name.empty();
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < ' ' || c == '/' || c == '\\') {
            plain = false;
        }
    }
    if (!plain) {
        throw FtpError("O nome de arquivo \"" + name + "\" não pode ser usado para " + what + " no servidor FTP.",
                       FtpFailure::UnusableName);
    }
}

size_t discardData(char*, size_t size, size_t count, void*) { return size * count; }

using Clock = std::chrono::steady_clock;

// A listing is small: a folder the monitor writes to holds few files, and a name is short. A server that sends
// more, or sends it so slowly that it would take hours, is not giving a listing.
constexpr std::size_t kMostListedEntries = 100000;
constexpr std::uint64_t kMostListingBytes = 64ull * 1024 * 1024;
constexpr std::size_t kLongestListingLine = 8192;  // no name is this long; such a line is skipped, not kept
constexpr std::uint64_t kSlowestListingRate = 1024;  // bytes a second, over every stall time
constexpr int kListingStallTimes = 10;               // a whole listing takes at most this many stall times

std::string thousands(std::uint64_t value) {
    std::string digits = std::to_string(value);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ".");
    }
    return digits;
}

std::string secondsText(std::chrono::seconds seconds) { return std::to_string(seconds.count()) + " s"; }

// A listing as it arrives, split into lines; only what the operation needs is kept, and the bounds above are held
// while it comes in, so an endless listing never grows the program.
class ListingSink {
public:
    enum class Keep {
        Names,        // every name but "." and ".."
        LinesNaming,  // the lines that hold one name (LIST of a file)
        Nothing,      // the folder is only read through
    };

    explicit ListingSink(Keep keep, std::string naming = {}) : keep_(keep), naming_(std::move(naming)) {}

    static size_t receive(char* data, size_t size, size_t count, void* self) {
        return static_cast<ListingSink*>(self)->take(std::string_view(data, size * count)) ? size * count : 0;
    }

    // The last line may come without its line break.
    void finish() {
        if (!partial_.empty() || partialTooLong_) {
            endLine();
        }
    }

    std::uint64_t bytes() const { return bytes_; }
    const std::vector<std::string>& lines() const& { return lines_; }
    std::vector<std::string> lines() && { return std::move(lines_); }
    // Why the listing was refused; empty while it is within bounds.
    const std::string& refusal() const { return refusal_; }

    // A listing that comes at less than the slowest rate over a stall time, or whose whole takes longer than
    // kListingStallTimes of them, is refused; the stall time counts from its first byte.
    bool tooSlow(Clock::time_point now, std::chrono::seconds stall) {
        if (bytes_ == 0) {
            return false;
        }
        if (!started_) {
            started_ = true;
            firstByte_ = windowStart_ = now;
            windowBytes_ = 0;
            return false;
        }
        if (now - firstByte_ >= kListingStallTimes * stall) {
            refusal_ = "a listagem não chegou inteira em " + secondsText(kListingStallTimes * stall) +
                       " (o servidor a envia devagar demais)";
            return true;
        }
        if (now - windowStart_ >= stall) {
            if (bytes_ - windowBytes_ < kSlowestListingRate * static_cast<std::uint64_t>(stall.count())) {
                refusal_ = "a listagem chegou devagar demais (menos de " + thousands(kSlowestListingRate) +
                           " bytes por segundo durante " + secondsText(stall) + ")";
                return true;
            }
            windowStart_ = now;
            windowBytes_ = bytes_;
        }
        return false;
    }

private:
    bool take(std::string_view data) {
        bytes_ += data.size();
        if (bytes_ > kMostListingBytes) {
            refusal_ = "a listagem passa de " + thousands(kMostListingBytes / (1024 * 1024)) +
                       " MB, mais do que o monitor lê de uma pasta";
            return false;
        }
        while (!data.empty()) {
            const std::size_t end = data.find('\n');
            const std::string_view piece = data.substr(0, end);
            if (partial_.size() + piece.size() > kLongestListingLine) {
                partialTooLong_ = true;
                partial_.clear();
            } else if (!partialTooLong_) {
                partial_.append(piece);
            }
            if (end == std::string_view::npos) {
                break;
            }
            if (!endLine()) {
                return false;
            }
            data.remove_prefix(end + 1);
        }
        return true;
    }

    bool endLine() {
        if (++entries_ > kMostListedEntries) {
            refusal_ = "a listagem tem mais de " + thousands(kMostListedEntries) +
                       " nomes, mais do que o monitor lê de uma pasta";
            return false;
        }
        if (!partial_.empty() && partial_.back() == '\r') {
            partial_.pop_back();
        }
        bool kept = !partialTooLong_ && !partial_.empty();
        if (keep_ == Keep::Names) {
            kept = kept && partial_ != "." && partial_ != "..";  // SFTP lists the folder itself and its parent too
        } else {
            kept = kept && keep_ == Keep::LinesNaming && partial_.find(naming_) != std::string::npos;
        }
        if (kept) {
            lines_.push_back(std::move(partial_));
        }
        partial_.clear();
        partialTooLong_ = false;
        return true;
    }

    Keep keep_;
    std::string naming_;
    std::vector<std::string> lines_;
    std::string partial_;
    bool partialTooLong_ = false;
    std::uint64_t bytes_ = 0;
    std::size_t entries_ = 0;
    std::string refusal_;
    bool started_ = false;
    Clock::time_point firstByte_{};
    Clock::time_point windowStart_{};
    std::uint64_t windowBytes_ = 0;
};

// What an FTP command asks for, as a failure tells it ("o servidor não respondeu ao pedido de ...").
std::string commandRequest(std::string_view verb) {
    static const struct {
        const char* verbs;
        const char* request;
    } kRequests[] = {
        {" USER PASS ACCT ", "login"},
        {" AUTH PBSZ PROT CCC ", "conexão segura"},
        {" PWD ", "consultar a pasta inicial"},
        {" CWD CDUP ", "abrir a pasta"},
        {" EPSV PASV EPRT PORT LPRT ", "abrir a conexão de dados"},
        {" TYPE ", "transferência binária"},
        {" NLST LIST MLSD ", "listar a pasta"},
        {" SIZE ", "consultar o tamanho"},
        {" MDTM ", "consultar a data"},
        {" STOR APPE ", "enviar o arquivo"},
        {" RETR REST ", "receber o arquivo"},
        {" RNFR RNTO ", "renomear"},
        {" DELE ", "apagar"},
        {" QUIT ", "encerrar a conexão"},
    };
    const std::string key = " " + std::string(verb) + " ";
    for (const auto& entry : kRequests) {
        if (std::string_view(entry.verbs).find(key) != std::string_view::npos) {
            return std::string(entry.request) + " (" + std::string(verb) + ")";
        }
    }
    return "comando " + std::string(verb);
}

// The sockets libcurl holds for this client, so that an ending program can cut them: closing a connection that
// is still valid, libcurl says QUIT and waits up to the stall time-out for an answer a stalled server never gives.
struct OpenSockets {
    std::set<curl_socket_t> open;
    curl_socket_t newest = CURL_SOCKET_BAD;  // of the current operation: an FTP transfer's data connection
};

#ifdef _WIN32
constexpr int kBothDirections = SD_BOTH;
int closeSocketNow(curl_socket_t socket) { return ::closesocket(socket); }
#else
constexpr int kBothDirections = SHUT_RDWR;
int closeSocketNow(curl_socket_t socket) { return ::close(socket); }
#endif

curl_socket_t openSocket(void* sockets, curlsocktype, curl_sockaddr* address) {
    const curl_socket_t socket = ::socket(address->family, address->socktype, address->protocol);
    if (socket != CURL_SOCKET_BAD) {
        try {
            static_cast<OpenSockets*>(sockets)->open.insert(socket);
            static_cast<OpenSockets*>(sockets)->newest = socket;
        } catch (const std::bad_alloc&) {
            closeSocketNow(socket);
            return CURL_SOCKET_BAD;
        }
    }
    return socket;
}

int closeSocket(void* sockets, curl_socket_t socket) {
    static_cast<OpenSockets*>(sockets)->open.erase(socket);
    if (static_cast<OpenSockets*>(sockets)->newest == socket) {
        static_cast<OpenSockets*>(sockets)->newest = CURL_SOCKET_BAD;
    }
    return closeSocketNow(socket);
}

// In active mode the data connection is one the server opened, which libcurl accepts itself.
int noteSocket(void* sockets, curl_socket_t socket, curlsocktype purpose) {
    if (purpose == CURLSOCKTYPE_ACCEPT) {
        static_cast<OpenSockets*>(sockets)->newest = socket;
    }
#ifdef __linux__
    // libcurl sets the idle time and the interval of the keepalive probes, not how many go unanswered before the
    // connection counts as lost (Linux's default, 9, would take 4 minutes of probes). Windows sends 10.
    const int probes = 5;
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
#endif
    return CURL_SOCKOPT_OK;
}

// Bytes handed to the connection that the other end has not acknowledged yet; none once the other end closed or
// reset it, and none where the system does not tell. Windows sizes a connection's send buffer to what the link
// carries, so little waits there anyway.
std::optional<long> unacknowledgedBytes(curl_socket_t socket) {
#ifdef __linux__
    tcp_info info{};
    socklen_t length = sizeof info;
    int bytes = 0;
    if (socket != CURL_SOCKET_BAD && ::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
        info.tcpi_state == TCP_ESTABLISHED && ::ioctl(socket, SIOCOUTQ, &bytes) == 0) {
        return bytes;
    }
#else
    (void)socket;
#endif
    return std::nullopt;
}

// The server data folder's file of the site's own certificates; empty when there is none.
std::string siteCertificates(const std::string& trustFolder) {
    if (trustFolder.empty()) {
        return {};
    }
    const std::filesystem::path file = utf8Path(trustFolder) / kSiteCertificatesFileName;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return {};
    }
    try {
        return readFileBytes(file, kLargestTextFile);
    } catch (const FileError& error) {
        throw FtpError(error.what());
    }
}

}  // namespace

struct FtpClient::State {
    FtpSettings settings;
    FtpSettings active;  // what the open connection was made with; the host without its scheme
    FtpScheme scheme = FtpScheme::Ftp;
    std::string trustedCertificates;  // besides the system's
    std::filesystem::path knownHostsFolder;
    KeyTypeFile recordedKeyTypes;  // the type to ask an SFTP server for
    std::string hostKeyRefusal;  // why the last connection refused the server's key
    std::function<void(const std::string&)> hostKeyNotice;
    FtpFolder folder;
    std::chrono::seconds connectTimeout{30};
    std::chrono::seconds stalledTimeout{60};
    std::function<bool()> cancelCheck;
    std::function<void()> progressNotice;
    std::string lostBecause;  // why the last connection was given up, for the operations that find none
    OpenSockets sockets;

    // What the current operation waits for. Every request gets the stall time from when it goes out, and so does
    // every step of a transfer from its last moved byte: also those requests libcurl bounds by no time of its own
    // (SFTP's rename, stat or readdir), and those it bounds by the longer connection time (FTP's greeting and login).
    enum class Stop { None, Cancelled, Request, Transfer, SlowListing, NoMemory };
    struct Watch {
        Clock::time_point lastMove;
        curl_off_t moved = 0;            // bytes transferred and listed at the last look
        bool movedSinceRequest = false;  // a transfer is under way, no longer the request
        std::string request;             // in the user's words: "renomear", "listar a pasta (NLST)"
        Stop stop = Stop::None;
        Clock::time_point lastCancelAsk;
        Clock::time_point lastNotice;
        Clock::time_point lastCall;
        std::optional<ListingSink> listing;  // of a listing, as it arrives
        curl_off_t uploadSize = -1;  // an upload's: once it is handed over, the server's answer is the request
        bool awaitsDataConnection = false;  // FTP: the request is a transfer's, which needs the data connection
    };
    Watch watch;

    std::string lastReply;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    EasyHandle handle;  // last, so it goes first: it points at the members above

    std::string serverText() const { return active.host + ", porta " + std::to_string(active.port); }

    [[noreturn]] void fail(const std::string& operation, const std::string& reason,
                           FtpFailure failure = FtpFailure::Passing) const {
        std::string message = "Não foi possível " + operation + " " + serverText() + ": " + reason;
        if (isRefusal(lastReply)) {
            message += " (resposta do servidor: " + lastReply + ")";
        }
        message += '.';
        if (!active.password.empty()) {
            message = replaceAll(message, active.password, "******");
        }
        throw FtpError(message, failure, refusalCode(lastReply));
    }

    void checkNotCancelled() const {
        if (cancelCheck && cancelCheck()) {
            throw FtpCancelled(kCancelledText);
        }
    }

    CURL* require(const std::string& operation) const {
        checkNotCancelled();
        if (!handle) {
            throw FtpError("Não foi possível " + operation + ": não há conexão com o servidor" +
                           (lostBecause.empty() ? "" : " (a anterior foi abandonada: " + lostBecause + ")") + ".");
        }
        return handle.get();
    }

    // A fresh set of options on the same handle; the logged-in connection stays in the handle's cache. `request`:
    // what the operation asks the server, in the user's words, until an FTP command names it better.
    void prepare(CURL* curl, const std::string& url, const std::string& request) {
        curl_easy_reset(curl);
        lastReply.clear();
        sockets.newest = CURL_SOCKET_BAD;
        errorBuffer[0] = '\0';
        const Clock::time_point now = Clock::now();
        watch = Watch{now, 0, false, request, Stop::None, now, now - std::chrono::seconds(1), now, std::nullopt};
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, scheme == FtpScheme::Sftp ? "sftp" : "ftp");
        if (scheme == FtpScheme::Ftps) {
            curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
            curl_easy_setopt(curl, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
            curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
#ifdef _WIN32
            // OpenSSL knows no system bundle on Windows: the machine's certificate store is the system's trust.
            curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
            if (!trustedCertificates.empty()) {
                curl_blob blob{trustedCertificates.data(), trustedCertificates.size(), CURL_BLOB_COPY};
                curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
            }
        } else if (scheme == FtpScheme::Sftp) {
            curl_easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES,
                             static_cast<long>(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
            // The key goes to this program alone: libssh2 is given no known_hosts file it could misread or rewrite.
            curl_easy_setopt(curl, CURLOPT_SSH_HOSTKEYFUNCTION, checkServerKey);
            curl_easy_setopt(curl, CURLOPT_SSH_HOSTKEYDATA, this);
            // Only read for the type to ask for: with the function above libcurl neither checks nor writes it.
            if (!recordedKeyTypes.pathForLibrary().empty()) {
                curl_easy_setopt(curl, CURLOPT_SSH_KNOWNHOSTS, recordedKeyTypes.pathForLibrary().c_str());
            }
        }
        curl_easy_setopt(curl, CURLOPT_USERNAME, active.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, active.password.c_str());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, openSocket);
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &sockets);
        curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
        curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, &sockets);
        curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, noteSocket);
        curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, &sockets);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, keepReply);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        // The commands going out, so that a failure names the one the server left unanswered.
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, noteSent);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardData);
        // A server that went away without a word (a machine switched off, a link cut) is noticed within minutes.
        curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(curl, CURLOPT_TCP_KEEPIDLE, 60L);
        curl_easy_setopt(curl, CURLOPT_TCP_KEEPINTVL, 20L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeout.count()));
        // libcurl's own bounds, besides watchProgress: a transfer without a byte for this long, or a reply that does
        // not come, fails; a slow one goes on for as long as it moves. The reply after an upload is awaited once its
        // last bytes have arrived (waitUntilSent).
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(stalledTimeout.count()));
        curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(stalledTimeout.count()));
        curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(stalledTimeout.count() * 1000));
        if (!active.passive) {
            curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
        }
        // Called about once a second also while libcurl waits for the server, whatever it waits for.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watchProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    }

    // The same for an operation that reads a listing: what it keeps, and the bounds of a listing, are the sink's.
    ListingSink& prepareListing(CURL* curl, const std::string& url, const std::string& request, ListingSink::Keep keep,
                                std::string naming = {}) {
        prepare(curl, url, request);
        ListingSink& listing = watch.listing.emplace(keep, std::move(naming));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ListingSink::receive);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &listing);
        return listing;
    }

    static size_t keepReply(char* data, size_t size, size_t count, void* self) noexcept {
        State& s = *static_cast<State*>(self);
        std::string_view line(data, size * count);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        s.noteMove(Clock::now());
        try {
            s.lastReply.assign(line);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        return size * count;
    }

    static int noteSent(CURL*, curl_infotype type, char* data, size_t size, void* self) noexcept {
        State& s = *static_cast<State*>(self);
        const std::string_view text(data, size);
        try {
            if (type == CURLINFO_HEADER_OUT && s.scheme != FtpScheme::Sftp) {
                // Only the verb: the rest of PASS is the password.
                const std::string_view verb = text.substr(0, text.find_first_of(" \r\n"));
                s.watch.request = commandRequest(verb);
                s.noteMove(Clock::now());
                s.watch.movedSinceRequest = false;
                s.watch.awaitsDataConnection = std::string_view(" NLST LIST MLSD STOR APPE RETR ")
                                                   .find(" " + std::string(verb) + " ") != std::string_view::npos;
            } else if (type == CURLINFO_TEXT && s.scheme == FtpScheme::Sftp &&
                       text.starts_with("Authentication complete")) {
                s.watch.request = "consultar a pasta inicial";
                s.watch.lastMove = Clock::now();
            }
        } catch (const std::bad_alloc&) {
            // The failure will name the operation without the request.
        }
        return 0;
    }

    static int watchProgress(void* self, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) noexcept {
        State& s = *static_cast<State*>(self);
        try {
            return s.goOn(downloaded, uploaded) ? 0 : 1;
        } catch (const std::bad_alloc&) {
            return s.stopWith(Stop::NoMemory) ? 0 : 1;
        }
    }

    bool goOn(curl_off_t downloaded, curl_off_t uploaded) {
        Clock::time_point now = Clock::now();
        const curl_off_t moved = downloaded + uploaded + (watch.listing ? watch.listing->bytes() : 0);
        if (moved != watch.moved) {
            watch.moved = moved;
            watch.movedSinceRequest = true;
            noteMove(now);
            if (watch.uploadSize >= 0 && uploaded >= watch.uploadSize) {
                watch.uploadSize = -1;
                watch.request = "concluir o envio";
                watch.movedSinceRequest = false;
            }
        }
        if (now - watch.lastCancelAsk >= std::chrono::milliseconds(100)) {
            watch.lastCancelAsk = now;
            if (cancelRequested()) {
                return stopWith(Stop::Cancelled);
            }
        }
        if (now - watch.lastMove >= stalledTimeout) {
            return stopWith(watch.movedSinceRequest ? Stop::Transfer : Stop::Request);
        }
        if (watch.listing && watch.listing->tooSlow(now, stalledTimeout)) {
            return stopWith(Stop::SlowListing);
        }
        // While it waits for a silent SFTP server, libcurl calls this in a tight loop in some states.
        if (now - watch.lastMove > std::chrono::seconds(1) && now - watch.lastCall < std::chrono::milliseconds(10)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            now = Clock::now();
        }
        watch.lastCall = now;
        return true;
    }

    void noteMove(Clock::time_point now) noexcept {
        watch.lastMove = now;
        if (progressNotice && now - watch.lastNotice >= std::chrono::milliseconds(250)) {
            watch.lastNotice = now;
            try {
                progressNotice();
            } catch (...) {
                // Only a notice: the transfer goes on.
            }
        }
    }

    bool cancelRequested() const noexcept {
        try {
            return cancelCheck && cancelCheck();
        } catch (...) {
            return false;
        }
    }

    // Cut at once: libcurl would otherwise close the connection politely, waiting again for the silent server.
    bool stopWith(Stop stop) noexcept {
        watch.stop = stop;
        for (const curl_socket_t socket : sockets.open) {
            ::shutdown(socket, kBothDirections);
        }
        return false;
    }

    void perform(CURL* curl, const std::string& operation) {
        const CURLcode result = curl_easy_perform(curl);
        if (result != CURLE_OK) {
            fail(curl, operation, result);
        }
    }

    [[noreturn]] void fail(CURL* curl, const std::string& operation, CURLcode result) {
        // An upload's read stops without saying why only when the program ends.
        const Stop stop =
            watch.stop == Stop::None && result == CURLE_ABORTED_BY_CALLBACK ? Stop::Cancelled : watch.stop;
        const auto silentFor = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - watch.lastMove +
                                                                                 std::chrono::milliseconds(500));
        std::string reason;
        if (stop == Stop::Cancelled) {
            abandonConnection(curl, {});
            throw FtpCancelled(kCancelledText);
        } else if (stop == Stop::Request || (result == CURLE_OPERATION_TIMEDOUT && !watch.movedSinceRequest)) {
            reason = "o servidor não respondeu ao pedido de " + watch.request + " por " +
                     secondsText(stop == Stop::Request ? stalledTimeout : silentFor);
        } else if (stop == Stop::Transfer || result == CURLE_OPERATION_TIMEDOUT) {
            reason = "o servidor deixou de responder dentro do tempo limite (nada foi transferido por " +
                     secondsText(stop == Stop::Transfer ? stalledTimeout : silentFor) + ")";
        } else if (stop == Stop::NoMemory) {
            reason = "memória insuficiente";
        } else if (stop == Stop::SlowListing ||
                   (result == CURLE_WRITE_ERROR && watch.listing && !watch.listing->refusal().empty())) {
            reason = watch.listing->refusal();
        }
        if (!reason.empty()) {
            if (!active.passive && watch.awaitsDataConnection && !watch.movedSinceRequest &&
                (stop == Stop::Request || result == CURLE_OPERATION_TIMEDOUT)) {
                reason += kActiveModeFirewallHint;
            }
            // A server that does not answer, or answers without end, gets no more requests on this connection.
            abandonConnection(curl, reason);
            fail(operation, reason);
        }
        reason = reasonText(result, errorBuffer);
        if (result == CURLE_PEER_FAILED_VERIFICATION && !hostKeyRefusal.empty()) {
            reason = hostKeyRefusal;
        } else if (result == CURLE_PEER_FAILED_VERIFICATION ||
                   (result == CURLE_SSL_CONNECT_ERROR &&
                    certificateProblem(errorBuffer) != CertificateProblem::Other)) {
            reason = certificateRefusal(active.host, errorBuffer);
        }
        if (!active.passive && result == CURLE_FTP_ACCEPT_TIMEOUT) {
            reason += kActiveModeFirewallHint;
        }
        fail(operation, reason, failureOf(result, refusalCode(lastReply)));
    }

    // The end must not wait for a stalled server, neither now nor when the connection is closed.
    void abandonConnection(CURL* curl, const std::string& because) {
        for (const curl_socket_t socket : sockets.open) {
            ::shutdown(socket, kBothDirections);
        }
        if (curl == handle.get()) {
            handle.reset();
            folder = FtpFolder{};
            lostBecause = because;
        }
    }

    // After the CWD into the current folder. A refused command also closes the connection; the next operation
    // opens another. `refusedForGood`: what an FTP server's permanent refusal (5xx) means.
    void runCommands(const std::string& operation, const std::string& request,
                     std::initializer_list<std::string> commands, const char* refusedForGood) {
        CURL* curl = require(operation);
        CommandList list;
        for (const std::string& command : commands) {
            curl_slist* extended = curl_slist_append(list.get(), command.c_str());
            if (extended == nullptr) {
                fail(operation, "memória insuficiente");
            }
            if (!list) {
                list.reset(extended);  // later appends give the same head back
            }
        }
        prepare(curl, url(), request);
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        // SFTP's quote commands name whole paths and may as well run before the (empty) transfer.
        curl_easy_setopt(curl, scheme == FtpScheme::Sftp ? CURLOPT_QUOTE : CURLOPT_POSTQUOTE, list.get());
        const CURLcode result = curl_easy_perform(curl);
        if (result == CURLE_QUOTE_ERROR && scheme != FtpScheme::Sftp && lastReply.starts_with('5')) {
            fail(operation, refusedForGood, FtpFailure::Refused);
        }
        if (result != CURLE_OK) {
            fail(curl, operation, result);
        }
    }

    std::string url(const std::string& fileName = {}) const { return url(folder, fileName); }
    std::string url(const FtpFolder& in, const std::string& fileName = {}) const {
        return remoteUrl(FtpServerAddress{scheme, active.host, active.port}, in, fileName);
    }

    // Before the password goes out: the recorded key is accepted, a new server's key recorded, anything else refused.
    static int checkServerKey(void* self, int, const char* key, size_t length) {
        State& s = *static_cast<State*>(self);
        try {
            const std::string notice =
                checkHostKey(s.knownHostsFolder, s.active.host, s.active.port, std::string_view(key, length),
                             s.serverText());
            if (!notice.empty() && s.hostKeyNotice) {
                s.hostKeyNotice(notice);
            }
            s.watch.request = "login";
            s.watch.lastMove = Clock::now();
            return CURLKHMATCH_OK;
        } catch (const std::exception& error) {
            s.hostKeyRefusal = error.what();
        }
        return CURLKHMATCH_MISMATCH;
    }

    // Once libcurl has handed over an upload's last bytes it waits for the server's reply for the stall time only,
    // while over a slow link those bytes may still be on their way: a lot of them, when the system gave the
    // connection a large send buffer. So the end of the file is told only once they have arrived, or once they
    // stopped moving for the stall time.
    bool waitUntilSent(CURL* curl) {
        curl_socket_t socket = sockets.newest;
        if (socket == CURL_SOCKET_BAD && curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK) {
            return true;
        }
        std::optional<long> waiting = unacknowledgedBytes(socket);
        auto lastMove = std::chrono::steady_clock::now();
        while (waiting && *waiting > 0) {
            if (cancelCheck && cancelCheck()) {
                return false;
            }
            if (std::chrono::steady_clock::now() - lastMove > stalledTimeout) {
                watch.stop = Stop::Transfer;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const std::optional<long> now = unacknowledgedBytes(socket);
            if (now && *now < *waiting) {
                lastMove = std::chrono::steady_clock::now();
                noteMove(lastMove);
            }
            waiting = now;
        }
        return true;
    }

    struct UploadSource {
        std::FILE* file;
        State* state;
        CURL* curl;
    };

    static size_t readUpload(char* buffer, size_t size, size_t count, void* source) {
        auto& upload = *static_cast<UploadSource*>(source);
        const size_t read = std::fread(buffer, size, count, upload.file);
        if (read < count && std::ferror(upload.file) != 0) {
            return CURL_READFUNC_ABORT;
        }
        if (read == 0 && !upload.state->waitUntilSent(upload.curl)) {
            return CURL_READFUNC_ABORT;
        }
        return read;
    }

    std::string folderText() const {
        const std::string text = folder.text();
        return text.empty() ? "inicial" : "\"" + text + "\"";
    }
};

FtpClient::FtpClient() : state_(std::make_unique<State>()) { initialiseCurlOnce(); }

FtpClient::~FtpClient() = default;

void FtpClient::setSettings(FtpSettings settings) { state_->settings = std::move(settings); }

const FtpSettings& FtpClient::settings() const { return state_->settings; }

void FtpClient::setTimeouts(std::chrono::seconds connect, std::chrono::seconds stalled) {
    state_->connectTimeout = connect;
    state_->stalledTimeout = stalled;
}

void FtpClient::setCancelCheck(std::function<bool()> check) { state_->cancelCheck = std::move(check); }

void FtpClient::setProgressNotice(std::function<void()> notice) { state_->progressNotice = std::move(notice); }

void FtpClient::setHostKeyNotice(std::function<void(const std::string&)> notice) {
    state_->hostKeyNotice = std::move(notice);
}

void FtpClient::connect() {
    disconnect();
    State& s = *state_;
    s.active = s.settings;
    const FtpServerAddress address = serverAddress(trimmed(s.active.host), s.active.port);
    s.scheme = address.scheme;
    s.active.host = address.host;
    s.active.port = address.port;
    s.folder = FtpFolder{};
    s.lostBecause.clear();
    s.hostKeyRefusal.clear();
    s.trustedCertificates.clear();
    if (s.scheme == FtpScheme::Ftps) {
        const std::string sitePem = siteCertificates(s.active.trustFolder);
        if (!sitePem.empty()) {
            s.trustedCertificates = sitePem;
        }
    }
    if (s.scheme == FtpScheme::Sftp) {
        if (s.active.trustFolder.empty()) {
            throw FtpError("Não foi possível conectar ao servidor SFTP " + s.serverText() +
                           ": falta a pasta de dados do servidor, onde as chaves dos servidores ficam registradas.");
        }
        s.knownHostsFolder = utf8Path(s.active.trustFolder);
        // Named as libcurl looks a server up in such a file.
        const std::string name = s.active.port == 22 ? s.active.host
                                                     : "[" + s.active.host + "]:" + std::to_string(s.active.port);
        s.recordedKeyTypes = KeyTypeFile(recordedKeyLines(s.knownHostsFolder, s.active.host, s.active.port, name));
    } else {
        s.recordedKeyTypes = KeyTypeFile();
    }
    const std::string operation = "conectar ao servidor FTP";
    const std::string loginUrl = s.url();
    s.checkNotCancelled();
    EasyHandle handle(curl_easy_init());
    if (!handle) {
        s.fail(operation, "memória insuficiente");
    }
    const auto logIn = [&] {
        s.prepare(handle.get(), loginUrl, "conexão");
        curl_easy_setopt(handle.get(), CURLOPT_NOBODY, 1L);
        return curl_easy_perform(handle.get());
    };
    CURLcode result = logIn();
    if (result == CURLE_FAILED_INIT && !s.recordedKeyTypes.pathForLibrary().empty()) {
        // The server no longer offers the recorded key's type. Asked without it, it shows the key it has now, which
        // the check refuses with both fingerprints instead of a bare failed negotiation.
        s.recordedKeyTypes = KeyTypeFile();
        result = logIn();
    }
    if (result != CURLE_OK) {
        s.fail(handle.get(), operation, result);
    }
    s.handle = std::move(handle);
}

bool FtpClient::connected() const { return state_->handle != nullptr; }

void FtpClient::disconnect() {
    State& s = *state_;
    if (s.handle && s.cancelRequested()) {
        s.abandonConnection(s.handle.get(), {});
    }
    s.handle.reset();  // says QUIT on the connection it still holds, waiting for the answer up to the stall time
    s.folder = FtpFolder{};
}

void FtpClient::changeDirectory(const std::string& remoteFolder) {
    State& s = *state_;
    const FtpFolder target = s.folder.changedTo(remoteFolder);
    const std::string operation = "abrir a pasta \"" + remoteFolder + "\" no servidor FTP";
    CURL* curl = s.require(operation);
    if (s.scheme != FtpScheme::Sftp) {
        s.prepare(curl, s.url(target), "abrir a pasta");
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        s.perform(curl, operation);
    } else {
        // SFTP has no CWD: reading the folder proves that it is there.
        s.prepareListing(curl, s.url(target), "abrir a pasta", ListingSink::Keep::Nothing);
        curl_easy_setopt(curl, CURLOPT_DIRLISTONLY, 1L);
        if (const CURLcode result = curl_easy_perform(curl); result != CURLE_OK) {
            s.fail(curl, operation, result == CURLE_REMOTE_FILE_NOT_FOUND ? CURLE_REMOTE_ACCESS_DENIED : result);
        }
    }
    s.folder = target;
}

std::vector<std::string> FtpClient::nameList() {
    State& s = *state_;
    const std::string operation = "listar a pasta " + s.folderText() + " no servidor FTP";
    CURL* curl = s.require(operation);
    ListingSink& listing = s.prepareListing(curl, s.url(), "listar a pasta", ListingSink::Keep::Names);
    curl_easy_setopt(curl, CURLOPT_DIRLISTONLY, 1L);
    if (const CURLcode result = curl_easy_perform(curl); result != CURLE_OK) {
        // Some servers answer NLST of an empty folder with 550 (curl itself takes 450 so), not with an empty list;
        // a folder that is not there has already failed its CWD.
        const bool emptyFolder =
            listing.bytes() == 0 && (s.lastReply.starts_with("450") || s.lastReply.starts_with("550"));
        if (!emptyFolder || (result != CURLE_FTP_COULDNT_RETR_FILE && result != CURLE_REMOTE_FILE_NOT_FOUND)) {
            s.fail(curl, operation, result);
        }
    }
    listing.finish();
    return std::move(listing).lines();
}

void FtpClient::deleteFile(const std::string& remoteName) {
    requirePlainName(remoteName, "apagar");
    const State& s = *state_;
    state_->runCommands("apagar o arquivo \"" + remoteName + "\" no servidor FTP", "apagar",
                        {s.scheme == FtpScheme::Sftp ? "rm " + sftpQuotedPath(s.folder, remoteName)
                                                     : "DELE " + remoteName},
                        "a conta não tem permissão para apagar arquivos nesta pasta");
}

void FtpClient::rename(const std::string& from, const std::string& to) {
    requirePlainName(from, "renomear");
    requirePlainName(to, "renomear");
    const State& s = *state_;
    const std::string operation = "renomear o arquivo \"" + from + "\" para \"" + to + "\" no servidor FTP";
    if (s.scheme == FtpScheme::Sftp) {
        state_->runCommands(operation, "renomear",
                            {"rename " + sftpQuotedPath(s.folder, from) + " " + sftpQuotedPath(s.folder, to)},
                            nullptr);
    } else {
        state_->runCommands(operation, "renomear", {"RNFR " + from, "RNTO " + to},
                            "a conta não tem permissão para renomear arquivos nesta pasta");
    }
}

void FtpClient::upload(const std::filesystem::path& localFile, const std::string& remoteName) {
    State& s = *state_;
    const std::string operation = "enviar o arquivo \"" + remoteName + "\" ao servidor FTP";
    requirePlainName(remoteName, "enviar");
    CURL* curl = s.require(operation);
    OpenFile file(platform::openStreamForReading(localFile));
    if (!file) {
        throw FtpError(fileErrorMessage("abrir", localFile, errno), FtpFailure::LocalFile);
    }
    s.prepare(curl, s.url(remoteName), "enviar o arquivo");
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(localFile, sizeError);
    s.watch.uploadSize = sizeError ? -1 : static_cast<curl_off_t>(size);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    State::UploadSource source{file.get(), &s, curl};
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, State::readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &source);
    // No size given: libcurl then reads up to the end of the file, where waitUntilSent holds the end back.
    s.perform(curl, operation);
}

std::int64_t FtpClient::remoteSize(const std::string& remoteName) {
    State& s = *state_;
    const std::string operation = "consultar o tamanho do arquivo \"" + remoteName + "\" no servidor FTP";
    requirePlainName(remoteName, "consultar o tamanho");
    CURL* curl = s.require(operation);
    s.prepare(curl, s.url(remoteName), "consultar o tamanho");
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    s.perform(curl, operation);
    curl_off_t size = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) != CURLE_OK) {
        size = -1;
    }
    return size;
}

std::int64_t FtpClient::listedSize(const std::string& remoteName) {
    State& s = *state_;
    if (s.scheme == FtpScheme::Sftp) {
        return remoteSize(remoteName);
    }
    const std::string operation = "listar o arquivo \"" + remoteName + "\" no servidor FTP";
    requirePlainName(remoteName, "listar");
    CURL* curl = s.require(operation);
    const std::string command = "LIST " + remoteName;
    ListingSink& listing =
        s.prepareListing(curl, s.url(), "listar a pasta", ListingSink::Keep::LinesNaming, remoteName);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, command.c_str());
    if (const CURLcode result = curl_easy_perform(curl); result != CURLE_OK) {
        // A server that will not list one file shows no size.
        if (s.lastReply.starts_with('5') && !connectionTrouble(result)) {
            return -1;
        }
        s.fail(curl, operation, result);
    }
    listing.finish();
    std::string lines;
    for (const std::string& line : listing.lines()) {
        lines += line + "\n";
    }
    return listedFileSize(lines, remoteName).value_or(-1);
}

}  // namespace velmora
