// Every wait on an FTP, FTPS or SFTP server ends: a request left unanswered, a listing that trickles or never ends,
// a program that is ending. The servers are the real ones of tests/support, told where to stop answering.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/utf8_path.h"
#include "support/file_bytes.h"
#include "support/ftp_test_server.h"
#include "support/scratch_folder.h"
#include "transfer/ftp_client.h"
#include "transfer/ftp_path.h"
#include "transfer/ftp_trust.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::seconds;
using test::FtpServerOptions;
using test::FtpTestServer;
using test::writeBytes;

// Each stalled case must fail no sooner than this and before three times it, so with 3 s the
// window is from 3 s up to 9 s; the "por 3 s" expected in the failure text depends on this value.
constexpr seconds kStall(3);

// The most memory this process has held so far, in KB.
long peakMemory() {
    // ru_maxrss is a high-water mark that never falls, so comparing two readings shows only how
    // far a step raised the peak. On Linux it is counted in kilobytes.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One stalled case: the request the server leaves unanswered, the scheme it serves, and the action
// that reaches that request. The two texts are what the failure message must contain.
struct StalledRequest {
    const char* stallAt;  // what the server leaves unanswered
    FtpScheme scheme;
    std::function<void(FtpClient&)> run;  // none: connecting is the request
    const char* operation;                // the failure names what was being done ...
    const char* request;                  // ... and the request that got no answer
};

class FtpClientBoundsTest : public ::testing::Test {
protected:
    // Each case gets its own server, so a stall never carries over to the next case. The client
    // connects first unless connecting is the action itself, so only the stalled request falls
    // inside the timed span.
    void expectEachFailsWithinTheStallTime(const std::vector<StalledRequest>& cases) {
        // Written once for every upload case; the scratch folder outlives the loop.
        writeBytes(local / "a.xlsx", std::string(200000, 'x'));
        for (const StalledRequest& c : cases) {
            SCOPED_TRACE(std::string(schemeName(c.scheme)) + " " + c.stallAt);
            // stallAt makes the server read the named request and then never answer it.
            FtpTestServer server(FtpServerOptions{.scheme = c.scheme, .stallAt = {c.stallAt}});
            const FtpSettings settings = prepare(server);
            FtpClient ftp;
            // The connection's own time is longer: the stall time bounds each step of it.
            ftp.setTimeouts(seconds(30), kStall);
            ftp.setSettings(settings);
            // The connect here is not timed; it must succeed, because the server only stalls at a
            // later request.
            if (c.run) {
                ftp.connect();
            }
            const auto start = Clock::now();
            try {
                c.run ? c.run(ftp) : ftp.connect();
                ADD_FAILURE() << "no error";
            } catch (const FtpCancelled& error) {
                ADD_FAILURE() << error.what();
            } catch (const FtpError& error) {
                const std::string message = error.what();
                EXPECT_EQ(error.failure(), FtpFailure::Passing) << message;
                const std::string where = "Não foi possível " + std::string(c.operation) + " 127.0.0.1, porta " +
                                          std::to_string(server.port());
                EXPECT_NE(message.find(where), std::string::npos) << message;
                const std::string what =
                    "o servidor não respondeu ao pedido de " + std::string(c.request) + " por 3 s";
                EXPECT_NE(message.find(what), std::string::npos) << message;
                EXPECT_EQ(message.find(settings.password), std::string::npos) << message;
            }
            const auto took = Clock::now() - start;
            EXPECT_GE(took, kStall);
            EXPECT_LT(took, 3 * kStall);
            // Confirms the server really reached the named request, so a failure that came earlier
            // for another reason cannot pass as this case.
            EXPECT_TRUE(server.stalledAtRequest()) << server.log();
            // After a stall the client drops the connection rather than sending further requests
            // on it.
            EXPECT_FALSE(ftp.connected()) << "a server that does not answer gets no more requests";
        }
    }

    // A server of the scheme with a folder and a file in it, and a client that trusts it.
    FtpSettings prepare(FtpTestServer& server) const {
        // The folder and the file give the CWD, LIST, SIZE, RNFR, RNTO and DELE cases something
        // that exists, so a stall is the only reason any of them fails.
        fs::create_directories(server.root() / "Relatórios");
        writeBytes(server.root() / "Vendas.xlsx", "12345");
        FtpSettings settings = server.settings();
        settings.trustFolder = utf8Text(trust.path());
        // Only FTPS needs the test authority in the site's certificate file; SFTP trust goes
        // through known hosts in the same folder. The file is overwritten because the trust folder
        // is shared by every case in a loop.
        if (server.options().scheme == FtpScheme::Ftps) {
            fs::copy_file(server.certificateAuthority(), trust / kSiteCertificatesFileName,
                          fs::copy_options::overwrite_existing);
        }
        return settings;
    }

    ScratchFolder local;
    ScratchFolder trust;
};

TEST_F(FtpClientBoundsTest, EveryFtpRequestLeftUnansweredFailsAfterTheStallTimeNamingIt) {
    // Each FTP request is reached by the public call that issues it. EPSV and NLST both come from
    // nameList, and RNFR and RNTO both come from rename, stalled at different steps.
    const auto upload = [this](FtpClient& ftp) { ftp.upload(local / "a.xlsx", "a.xlsx"); };
    const std::vector<StalledRequest> cases = {
        {"greeting", FtpScheme::Ftp, nullptr, "conectar ao servidor FTP", "conexão"},
        {"USER", FtpScheme::Ftp, nullptr, "conectar ao servidor FTP", "login (USER)"},
        {"PASS", FtpScheme::Ftp, nullptr, "conectar ao servidor FTP", "login (PASS)"},
        {"CWD", FtpScheme::Ftp, [](FtpClient& ftp) { ftp.changeDirectory("Relatórios"); },
         "abrir a pasta \"Relatórios\" no servidor FTP", "abrir a pasta (CWD)"},
        {"EPSV", FtpScheme::Ftp, [](FtpClient& ftp) { ftp.nameList(); }, "listar a pasta inicial no servidor FTP",
         "abrir a conexão de dados (EPSV)"},
        {"NLST", FtpScheme::Ftp, [](FtpClient& ftp) { ftp.nameList(); }, "listar a pasta inicial no servidor FTP",
         "listar a pasta (NLST)"},
        {"LIST", FtpScheme::Ftp, [](FtpClient& ftp) { ftp.listedSize("Vendas.xlsx"); },
         "listar o arquivo \"Vendas.xlsx\" no servidor FTP", "listar a pasta (LIST)"},
        {"SIZE", FtpScheme::Ftp, [](FtpClient& ftp) { ftp.remoteSize("Vendas.xlsx"); },
         "consultar o tamanho do arquivo \"Vendas.xlsx\" no servidor FTP", "consultar o tamanho (SIZE)"},
        {"STOR", FtpScheme::Ftp, upload, "enviar o arquivo \"a.xlsx\" ao servidor FTP", "enviar o arquivo (STOR)"},
        {"RNFR", FtpScheme::Ftp, [](FtpClient& ftp) { ftp.rename("Vendas.xlsx", "Compras.xlsx"); },
         "renomear o arquivo \"Vendas.xlsx\" para \"Compras.xlsx\" no servidor FTP", "renomear (RNFR)"},
        {"RNTO", FtpScheme::Ftp, [](FtpClient& ftp) { ftp.rename("Vendas.xlsx", "Compras.xlsx"); },
         "renomear o arquivo \"Vendas.xlsx\" para \"Compras.xlsx\" no servidor FTP", "renomear (RNTO)"},
        {"DELE", FtpScheme::Ftp, [](FtpClient& ftp) { ftp.deleteFile("Vendas.xlsx"); },
         "apagar o arquivo \"Vendas.xlsx\" no servidor FTP", "apagar (DELE)"},
        {"AUTH", FtpScheme::Ftps, nullptr, "conectar ao servidor FTP", "conexão segura (AUTH)"},
        {"PASS", FtpScheme::Ftps, nullptr, "conectar ao servidor FTP", "login (PASS)"},
        {"NLST", FtpScheme::Ftps, [](FtpClient& ftp) { ftp.nameList(); }, "listar a pasta inicial no servidor FTP",
         "listar a pasta (NLST)"},
    };
    expectEachFailsWithinTheStallTime(cases);
}

// What libcurl asks an SFTP server for each operation, as the server logs it.
TEST_F(FtpClientBoundsTest, EverySftpRequestLeftUnansweredFailsAfterTheStallTimeNamingIt) {
    // The stallAt names are the operations as the SFTP test server logs them. "open" and "close"
    // both come from the upload: one at the start of the remote file, the other when it is
    // finished.
    const auto upload = [this](FtpClient& ftp) { ftp.upload(local / "a.xlsx", "a.xlsx"); };
    const std::vector<StalledRequest> cases = {
        {"login", FtpScheme::Sftp, nullptr, "conectar ao servidor FTP", "login"},
        {"realpath", FtpScheme::Sftp, nullptr, "conectar ao servidor FTP", "consultar a pasta inicial"},
        {"opendir", FtpScheme::Sftp, [](FtpClient& ftp) { ftp.changeDirectory("Relatórios"); },
         "abrir a pasta \"Relatórios\" no servidor FTP", "abrir a pasta"},
        {"readdir", FtpScheme::Sftp, [](FtpClient& ftp) { ftp.nameList(); }, "listar a pasta inicial no servidor FTP",
         "listar a pasta"},
        {"open", FtpScheme::Sftp, upload, "enviar o arquivo \"a.xlsx\" ao servidor FTP", "enviar o arquivo"},
        {"close", FtpScheme::Sftp, upload, "enviar o arquivo \"a.xlsx\" ao servidor FTP", "concluir o envio"},
        {"stat", FtpScheme::Sftp, [](FtpClient& ftp) { ftp.remoteSize("Vendas.xlsx"); },
         "consultar o tamanho do arquivo \"Vendas.xlsx\" no servidor FTP", "consultar o tamanho"},
        {"rename", FtpScheme::Sftp, [](FtpClient& ftp) { ftp.rename("Vendas.xlsx", "Compras.xlsx"); },
         "renomear o arquivo \"Vendas.xlsx\" para \"Compras.xlsx\" no servidor FTP", "renomear"},
        {"remove", FtpScheme::Sftp, [](FtpClient& ftp) { ftp.deleteFile("Vendas.xlsx"); },
         "apagar o arquivo \"Vendas.xlsx\" no servidor FTP", "apagar"},
    };
    expectEachFailsWithinTheStallTime(cases);
}

// An ending program does not wait for the stall time (a minute) of a request the server leaves unanswered.
TEST_F(FtpClientBoundsTest, TheCancelCheckEndsAStalledRequestWithinSeconds) {
    // No setTimeouts here, so the client's own stall time applies. The RNFR and rename cases stall
    // inside rename; the PASS and login cases stall inside connect, so rename is never reached.
    const struct {
        FtpScheme scheme;
        const char* stallAt;
    } cases[] = {
        {FtpScheme::Ftp, "RNFR"},
        {FtpScheme::Sftp, "rename"},
        {FtpScheme::Ftp, "PASS"},
        {FtpScheme::Sftp, "login"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(schemeName(c.scheme)) + " " + c.stallAt);
        FtpTestServer server(FtpServerOptions{.scheme = c.scheme, .stallAt = {c.stallAt}});
        // Declared after the server, so it is destroyed first and the server reference captured by
        // the cancel check stays valid for the client's whole life.
        FtpClient ftp;
        ftp.setSettings(prepare(server));
        // The check turns true as soon as the server holds a request unanswered, so the time
        // measured is the client's reaction to the cancel check, not to any time-out.
        ftp.setCancelCheck([&server] { return server.stalledAtRequest(); });
        const auto start = Clock::now();
        try {
            ftp.connect();
            ftp.rename("Vendas.xlsx", "Compras.xlsx");
            ADD_FAILURE() << "no error";
        } catch (const FtpCancelled& error) {
            // The same text is expected whether the stall came during login or during the rename.
            EXPECT_STREQ(error.what(),
                         "O envio ao servidor FTP foi interrompido porque o monitor está sendo encerrado.");
        }
        EXPECT_LT(Clock::now() - start, seconds(10)) << "about 2 s; far from the stall time of 60 s";
        EXPECT_FALSE(ftp.connected());
    }
}

// A server that hangs altogether (a machine that stopped) holds neither the next request nor the goodbye for longer
// than the stall time, and not even that long once the program is ending.
TEST_F(FtpClientBoundsTest, AServerThatHangsAltogetherIsLeftWithinTheStallTime) {
    // Covers each scheme, both with and without the program ending. The first half bounds a
    // request sent to a frozen server; the second half bounds the goodbye sent to one.
    for (const FtpScheme scheme : {FtpScheme::Ftp, FtpScheme::Ftps, FtpScheme::Sftp}) {
        for (const bool ending : {false, true}) {
            SCOPED_TRACE(std::string(schemeName(scheme)) + (ending ? ", the program ending" : ""));
            FtpTestServer server(FtpServerOptions{.scheme = scheme});
            FtpClient ftp;
            ftp.setTimeouts(seconds(30), kStall);
            ftp.setSettings(prepare(server));
            ftp.connect();
            // A listing before the freeze proves the session works, so the next failure can only
            // come from the freeze.
            ftp.nameList();
            // Unlike stallAt, freeze stops the server answering anything at all.
            server.freeze();
            auto start = Clock::now();
            try {
                ftp.remoteSize("Vendas.xlsx");
                ADD_FAILURE() << "no error";
            } catch (const FtpError& error) {
                // Which request comes first is libcurl's choice (FTP: TYPE before SIZE).
                EXPECT_NE(std::string(error.what()).find("o servidor não respondeu ao pedido de "), std::string::npos)
                    << error.what();
            }
            // The bound is looser than a single stall, because libcurl may send more than one
            // request before the one that stalls.
            EXPECT_LT(Clock::now() - start, 3 * kStall);

            // A fresh server is needed because the first one stays frozen; the same client object
            // is reused after its failure.
            FtpTestServer other(FtpServerOptions{.scheme = scheme});
            ftp.setSettings(prepare(other));
            ftp.connect();
            other.freeze();
            // Captured by value, so the check is a fixed answer for this iteration: true means the
            // program is ending.
            ftp.setCancelCheck([ending] { return ending; });
            start = Clock::now();
            ftp.disconnect();
            // When the program is ending, disconnect must return within 2 s; otherwise it may take
            // up to two stall times.
            EXPECT_LT(Clock::now() - start, ending ? seconds(2) : 2 * kStall);
            // Cleared so that nothing the client does after the measured disconnect is steered by
            // it.
            ftp.setCancelCheck(nullptr);
        }
    }
}

// A listing is small: one that trickles in is cut although it never stalls, one without end is refused once it
// passes what a folder can hold, and neither is kept in memory meanwhile.
TEST_F(FtpClientBoundsTest, ATricklingOrEndlessListingIsRefusedWithoutKeepingIt) {
    // A longer stall than kStall, so a trickle that never pauses for a whole stall time is still
    // told apart from a stall.
    const seconds stall(5);
    const struct {
        const char* name;
        FtpServerOptions options;
        const char* expected;
        bool trickles;
    } cases[] = {
        {"FTP, 5 bytes a second", {.trickleListing = 5}, "a listagem chegou devagar demais", true},
        {"SFTP, a name at a time", {.scheme = FtpScheme::Sftp, .trickleListing = 200},
         "a listagem chegou devagar demais", true},
        {"FTP, names without end", {.endlessListing = "names"}, "a listagem tem mais de 100.000 nomes", false},
        {"SFTP, names without end", {.scheme = FtpScheme::Sftp, .endlessListing = "names"},
         "a listagem tem mais de 100.000 nomes", false},
        {"FTP, bytes without end", {.endlessListing = "bytes"}, "a listagem passa de 64 MB", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FtpTestServer server(c.options);
        // 300 names of about 27 bytes each make over 8,000 bytes; at 5 bytes a second that listing
        // would take more than 25 minutes, so only the client's limit can end it within the test.
        for (int i = 0; i < 300; ++i) {
            writeBytes(server.root() / ("Relatório de vendas " + std::to_string(i) + ".xlsx"), "x");
        }
        FtpClient ftp;
        ftp.setTimeouts(seconds(30), stall);
        ftp.setSettings(prepare(server));
        ftp.connect();
        // Read after connect, so only the listing's own growth counts against the limit.
        const long memoryBefore = peakMemory();
        const auto start = Clock::now();
        try {
            ftp.nameList();
            ADD_FAILURE() << "no error";
        } catch (const FtpError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("Não foi possível listar a pasta inicial no servidor FTP 127.0.0.1"),
                      std::string::npos)
                << message;
            EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        }
        const auto took = Clock::now() - start;
        // The endless cases are not timed; they end when a size or count limit is passed, not when
        // a time runs out.
        if (c.trickles) {
            EXPECT_GE(took, stall);
            EXPECT_LT(took, 3 * stall);
        }
        // 32 × 1024 KB is 32 MB, half the 64 MB listing limit, so a client that kept the endless
        // bytes up to that limit would fail here.
        EXPECT_LT(peakMemory() - memoryBefore, 32 * 1024) << "KB more at the peak";
        EXPECT_FALSE(ftp.connected());
    }
}

// The program's watchdog hears that the work moves, however long a slow transfer takes.
TEST_F(FtpClientBoundsTest, TheProgressNoticeComesWhileBytesMove) {
    // 150,000 bytes at 25,000 bytes a second take about 6 s, three times this 2 s stall, which is
    // why a watchdog with only the stall time would bite without these notices.
    const seconds stall(2);
    writeBytes(local / "Lista de Preços.xlsx", std::string(150000, 'p'));
    const struct {
        const char* name;
        FtpServerOptions options;
        bool slow;
    } cases[] = {
        {"FTP at 25 KB/s, three times the stall time", {.uploadRate = 25000}, true},
        {"SFTP at full speed", {.scheme = FtpScheme::Sftp}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FtpTestServer server(c.options);
        FtpClient ftp;
        ftp.setTimeouts(seconds(30), stall);
        ftp.setSettings(prepare(server));
        std::vector<Clock::time_point> notices;
        // Set when any notice arrives on a thread other than the caller's, so the watchdog can be
        // fed without locking.
        bool elsewhere = false;
        const auto caller = std::this_thread::get_id();
        ftp.setProgressNotice([&] {
            notices.push_back(Clock::now());
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
        });
        ftp.connect();
        // Notices from the login are dropped, so the count and spread cover only the upload.
        notices.clear();
        const auto start = Clock::now();
        ftp.upload(local / "Lista de Preços.xlsx", "Lista de Preços.xlsx");
        const auto took = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_FALSE(elsewhere);
        ASSERT_FALSE(notices.empty());
        // At most five a second plus two; a 6 s upload allows 32 notices.
        EXPECT_LE(static_cast<double>(notices.size()), 5 * took + 2) << "a few a second at most";
        if (c.slow) {
            // First and last notice lie more than a stall time apart, so notices keep coming
            // during the whole transfer and not only at its start.
            EXPECT_GT(notices.back() - notices.front(), stall) << notices.size() << " notices in " << took << " s";
        }
    }
}

// A server that vanished without a word (switched off, a link cut) is found out by keepalive probes.
TEST_F(FtpClientBoundsTest, EveryConnectionSendsKeepaliveProbes) {
    // The test finds the client's sockets through /proc/self/fd, which is Linux-only. Any
    // descriptor that is not an IPv4 socket connected to the server's port fails the filter and is
    // skipped.
    for (const FtpScheme scheme : {FtpScheme::Ftp, FtpScheme::Sftp}) {
        SCOPED_TRACE(schemeName(scheme));
        FtpTestServer server(FtpServerOptions{.scheme = scheme});
        FtpClient ftp;
        ftp.setSettings(prepare(server));
        ftp.connect();
        int checked = 0;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            const int fd = std::stoi(entry.path().filename().string());
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET ||
                ntohs(peer.sin_port) != server.port()) {
                continue;
            }
            // Returns -1 when getsockopt fails, which can never match any expected value.
            const auto option = [fd](int level, int name) {
                int value = -1;
                socklen_t size = sizeof value;
                getsockopt(fd, level, name, &value, &size);
                return value;
            };
            EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
            // Idle 60 s, then a probe every 20 s, and 5 unanswered probes drop the connection: a
            // vanished server is found out after about 60 + 5 × 20 = 160 s.
            EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 60);
            EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 20);
            EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 5);
            ++checked;
        }
        // After connect no data connection is open, so exactly one socket reaches the server's
        // port.
        EXPECT_EQ(checked, 1) << "the control connection";
    }
}

}  // namespace
}  // namespace velmora
