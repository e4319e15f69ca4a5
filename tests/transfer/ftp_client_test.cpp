/*
 * Drives FtpClient end to end against the test server, for plain FTP, FTPS and SFTP: uploads,
 * listings, sizes, renames, deletes, folder changes and their failures. Pure helpers are also
 * checked: FtpFolder path changes, the URL builders ftpUrl, remoteUrl and serverLocation, and
 * sftpQuotedPath. Results are judged from the server's own files and its command log, not only
 * from what the client reports. FtpClientTest gives each test one client and a local scratch
 * folder; SecureFtpTest adds a trust folder. In that folder the site certificate file decides
 * which FTPS authorities are trusted, and the known-hosts file pins SFTP keys per host and port.
 */
#include "transfer/ftp_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "transfer/ftp_path.h"
#include "transfer/ftp_trust.h"
#include "common/utf8_path.h"
#include "support/connection_outcome.h"
#include "support/file_bytes.h"
#include "support/ftp_test_server.h"
#include "support/loopback_port.h"
#include "support/scratch_folder.h"
#include "support/ssh_test_keys.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::FtpServerOptions;
using test::FtpTestServer;
using test::namesIn;
using test::readBytes;
using test::writeBytes;

// Bytes that a text-mode transfer would change: line ends of both kinds, NULs, high bytes.
std::string binaryContent(std::size_t size) {
    // Byte i is (7i + i/251) mod 256, so i=0 gives 0, i=1 gives 7 and i=251 gives 222. The i/251
    // term shifts the pattern every 251 bytes, so it does not simply repeat every 256 bytes.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
    }
    // The first six bytes become P, K, CR, LF, LF, CR, so both line-end orders appear at once, as
    // a text-mode transfer would rewrite them.
    bytes.replace(0, 6, "PK\r\n\n\r");
    return bytes;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    // The search restarts one byte after each hit, so overlapping hits count: "aa" occurs twice in
    // "aaa".
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(FtpPath, FoldersFollowAbsoluteAndRelativeChanges) {
    struct Case {
        const char* from;
        const char* change;
        const char* expected;
    };
    // Empty segments and "." are dropped, ".." is kept as written, backslashes act as slashes, a
    // leading slash restarts at the root, and an empty change keeps the folder.
    const Case cases[] = {
        {"", "relatorios", "relatorios"},
        {"relatorios", "mensais/", "relatorios/mensais"},
        {"relatorios", "/publico/vendas", "/publico/vendas"},
        {"/publico", "vendas", "/publico/vendas"},
        {"", "\\Relatórios\\Filial 1\\", "/Relatórios/Filial 1"},
        {"a", "./b//c", "a/b/c"},
        {"a/b", "..", "a/b/.."},
        {"a", "/", "/"},
        {"a", "", "a"},
    };
    for (const Case& c : cases) {
        const FtpFolder from = FtpFolder{}.changedTo(c.from);
        EXPECT_EQ(from.changedTo(c.change).text(), c.expected) << c.from << " + " << c.change;
    }
}

TEST(FtpPath, UrlsEncodeEveryNameAndMarkTheRoot) {
    const FtpFolder relative = FtpFolder{}.changedTo("Relatórios Mensais/100%");
    // Names are percent-encoded as UTF-8: ó becomes %C3%B3, % becomes %25, # becomes %23 and ?
    // becomes %3F.
    EXPECT_EQ(ftpUrl("ftp.example.com", 21, relative, "Vendas #1?.xlsx"),
              "ftp://ftp.example.com:21/Relat%C3%B3rios%20Mensais/100%25/Vendas%20%231%3F.xlsx");
    // An absolute folder starts with %2F, because the slash after the port only separates the host
    // from the path.
    EXPECT_EQ(ftpUrl("10.0.0.5", 2121, FtpFolder{}.changedTo("/pub")), "ftp://10.0.0.5:2121/%2Fpub/");
    EXPECT_EQ(ftpUrl("::1", 21, FtpFolder{}), "ftp://[::1]:21/");
    // The host must be a bare name or address; anything that could change the URL's meaning is
    // refused, and so is port 0.
    for (const char* host : {"", "user@host", "host/path", "ftp://host", "host name"}) {
        EXPECT_THROW(ftpUrl(host, 21, FtpFolder{}), FtpError) << host;
    }
    EXPECT_THROW(ftpUrl("host", 0, FtpFolder{}), FtpError);
}

class FtpClientTest : public ::testing::Test {
protected:
    // Uses the server's settings as they are, with no trust folder, which is enough for plain FTP.
    void connect(FtpTestServer& server) {
        client.setSettings(server.settings());
        client.connect();
    }

    ScratchFolder local;
    FtpClient client;
};

TEST_F(FtpClientTest, UploadsBinaryFilesIntoFoldersWithBlanksAndAccentsOverOneLogin) {
    FtpTestServer server;
    const fs::path remoteFolder = server.root() / "Relatórios Mensais" / "Filial São Paulo";
    fs::create_directories(remoteFolder);
    writeBytes(remoteFolder / "Outro.xlsx", "x");
    const std::string content = binaryContent(300000);
    writeBytes(local / "planilha.xlsx", content);

    connect(server);
    EXPECT_TRUE(client.connected());
    client.changeDirectory("Relatórios Mensais");
    client.changeDirectory("Filial São Paulo");
    client.upload(local / "planilha.xlsx", "Vendas de Março #1.xlsx");
    const std::vector<std::string> names = client.nameList();
    const std::int64_t size = client.remoteSize("Vendas de Março #1.xlsx");
    client.disconnect();
    EXPECT_FALSE(client.connected());

    EXPECT_EQ(readBytes(remoteFolder / "Vendas de Março #1.xlsx"), content);
    EXPECT_EQ(size, static_cast<std::int64_t>(content.size()));
    EXPECT_TRUE(contains(names, "Vendas de Março #1.xlsx"));
    EXPECT_TRUE(contains(names, "Outro.xlsx"));
    // Exactly one login across two folder changes, an upload, a listing and a size query, so the
    // client keeps one session for all of them.
    EXPECT_EQ(occurrences(server.log(), "logged in"), 1u) << server.log();
}

// Nothing is added onto what the server holds: an upload writes the whole file anew.
TEST_F(FtpClientTest, UploadReplacesAFileRenameMovesItAndDeleteRemovesIt) {
    FtpTestServer server;
    writeBytes(server.root() / "Vendas.xlsx", "an older and longer copy");
    writeBytes(local / "Vendas.xlsx", "new");

    connect(server);
    client.upload(local / "Vendas.xlsx", "Vendas.xlsx");
    // The older copy is longer, so an append or a partial overwrite would leave extra bytes
    // behind.
    EXPECT_EQ(readBytes(server.root() / "Vendas.xlsx"), "new");
    EXPECT_NE(server.log().find("<- STOR Vendas.xlsx"), std::string::npos) << server.log();
    EXPECT_EQ(server.log().find("<- APPE"), std::string::npos) << server.log();

    client.rename("Vendas.xlsx", "Vendas de Março.xlsx");
    EXPECT_EQ(namesIn(server.root()), std::vector<std::string>{"Vendas de Março.xlsx"});
    EXPECT_EQ(readBytes(server.root() / "Vendas de Março.xlsx"), "new");

    client.deleteFile("Vendas de Março.xlsx");
    EXPECT_TRUE(namesIn(server.root()).empty());
    EXPECT_TRUE(client.nameList().empty());
}

// The fixture's client carries its current folder from one call to the next.
TEST_F(FtpClientTest, AbsoluteFoldersStartAtTheRootAndRelativeOnesGoOnFromTheCurrentOne) {
    FtpTestServer server;
    fs::create_directories(server.root() / "pub" / "vendas" / "pub");
    writeBytes(local / "a.xlsx", "abc");

    connect(server);
    client.changeDirectory("pub");
    // Relative to "pub", this lands in pub/vendas/pub; the trailing backslash is dropped.
    client.changeDirectory("vendas\\pub\\");
    client.upload(local / "a.xlsx", "relativa.xlsx");
    // Absolute, so it goes to the root's pub; read relative to the current folder it would name
    // pub/vendas/pub/pub, which does not exist.
    client.changeDirectory("/pub");
    client.upload(local / "a.xlsx", "absoluta.xlsx");

    EXPECT_TRUE(fs::exists(server.root() / "pub" / "vendas" / "pub" / "relativa.xlsx"));
    EXPECT_TRUE(fs::exists(server.root() / "pub" / "absoluta.xlsx"));
}

TEST_F(FtpClientTest, AnEmptyFolderListsNoNamesAlsoWhereTheServerRefusesItsListing) {
    // Some servers answer a listing of an empty folder with a refusal; the client must give an
    // empty list in both cases.
    for (const bool refused : {false, true}) {
        FtpTestServer server(FtpServerOptions{.refuseEmptyListing = refused});
        fs::create_directories(server.root() / "vazia");
        writeBytes(local / "a.xlsx", "abc");
        connect(server);
        client.changeDirectory("vazia");
        EXPECT_TRUE(client.nameList().empty()) << refused;
        client.upload(local / "a.xlsx", "a.xlsx");
        EXPECT_EQ(client.nameList(), std::vector<std::string>{"a.xlsx"}) << refused;
    }
}

TEST_F(FtpClientTest, ActiveModeTransfersToo) {
    FtpTestServer server;
    writeBytes(local / "a.xlsx", binaryContent(50000));
    FtpSettings settings = server.settings();
    settings.passive = false;
    client.setSettings(settings);
    client.connect();
    client.upload(local / "a.xlsx", "a.xlsx");
    EXPECT_EQ(client.nameList(), std::vector<std::string>{"a.xlsx"});
    EXPECT_EQ(readBytes(server.root() / "a.xlsx"), readBytes(local / "a.xlsx"));
    const std::string log = server.log();
    // EPRT in the log shows active mode was used; the absence of EPSV and PASV shows no passive
    // fallback.
    EXPECT_NE(log.find("<- EPRT"), std::string::npos) << log;
    EXPECT_EQ(log.find("<- EPSV"), std::string::npos) << log;
    EXPECT_EQ(log.find("<- PASV"), std::string::npos) << log;
}

TEST_F(FtpClientTest, AServerWithoutSizeReportsNoSize) {
    FtpTestServer server(FtpServerOptions{.sizeCommand = false});
    writeBytes(server.root() / "Vendas.xlsx", "12345");
    connect(server);
    // -1 means no size was reported, as opposed to a failure.
    EXPECT_EQ(client.remoteSize("Vendas.xlsx"), -1);
}

TEST_F(FtpClientTest, RefusedCommandsFailAndTheNextOperationStillWorks) {
    FtpTestServer server;
    writeBytes(server.root() / "Vendas.xlsx", "12345");
    connect(server);
    const struct {
        std::function<void()> run;
        const char* expected;
    } cases[] = {
        {[&] { client.deleteFile("Inexistente.xlsx"); }, "apagar o arquivo \"Inexistente.xlsx\""},
        {[&] { client.rename("Inexistente.xlsx", "Novo.xlsx"); },
         "renomear o arquivo \"Inexistente.xlsx\" para \"Novo.xlsx\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        try {
            c.run();
            ADD_FAILURE() << "no error";
        } catch (const FtpError& error) {
            EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << error.what();
            // The server's reply code, 550 here, is carried into the message.
            EXPECT_NE(std::string(error.what()).find("550"), std::string::npos) << error.what();
        }
        // After each refusal the same session still answers, so a refused command does not tear
        // the connection down.
        EXPECT_EQ(client.remoteSize("Vendas.xlsx"), 5);
    }
}

// Each failure names what was being done and the server, gives the reason, and never shows the password.
TEST_F(FtpClientTest, FailuresTellOperationServerAndReasonWithoutThePassword) {
    struct Case {
        const char* name;
        FtpServerOptions options;
        std::function<void(FtpClient&, FtpTestServer&)> run;
        const char* expected;
    };
    writeBytes(local / "big.xlsx", binaryContent(2000000));
    const fs::path big = local / "big.xlsx";
    // Each case runs on a fresh client and server, so one case's failure state cannot leak into
    // the next.
    const Case cases[] = {
        {"login refused", {.refuseLogin = true},
         [](FtpClient& c, FtpTestServer& s) {
             c.setSettings(s.settings());
             c.connect();
         },
         "conectar ao servidor FTP 127.0.0.1, porta "},
        {"wrong password", {},
         [](FtpClient& c, FtpTestServer& s) {
             FtpSettings settings = s.settings();
             // The sent password contains the real one, so the check below for the server's
             // password also catches the wrong one being shown.
             settings.password = "errada-" + settings.password;
             c.setSettings(settings);
             c.connect();
         },
         "o servidor recusou o usuário ou a senha"},
        {"missing folder", {},
         [](FtpClient& c, FtpTestServer& s) {
             c.setSettings(s.settings());
             c.connect();
             c.changeDirectory("Não Existe");
         },
         "abrir a pasta \"Não Existe\" no servidor FTP 127.0.0.1"},
        {"write refused", {.readOnly = true},
         [&big](FtpClient& c, FtpTestServer& s) {
             c.setSettings(s.settings());
             c.connect();
             c.upload(big, "Vendas.xlsx");
         },
         "enviar o arquivo \"Vendas.xlsx\" ao servidor FTP 127.0.0.1"},
        {"rename refused", {.refuseRename = true},
         [](FtpClient& c, FtpTestServer& s) {
             writeBytes(s.root() / "a.xlsx", "abc");
             c.setSettings(s.settings());
             c.connect();
             c.rename("a.xlsx", "b.xlsx");
         },
         "renomear o arquivo \"a.xlsx\" para \"b.xlsx\" no servidor FTP 127.0.0.1"},
        {"dropped mid-transfer", {.dropUploadAfter = 100000},
         [&big](FtpClient& c, FtpTestServer& s) {
             c.setSettings(s.settings());
             c.connect();
             c.upload(big, "Vendas.xlsx");
         },
         "enviar o arquivo \"Vendas.xlsx\" ao servidor FTP 127.0.0.1"},
        {"server hangs mid-transfer", {.stallUploadAfter = 100000},
         [&big](FtpClient& c, FtpTestServer& s) {
             // Short time-outs make the stall end in about a second, not a minute.
             c.setTimeouts(std::chrono::seconds(1), std::chrono::seconds(1));
             c.setSettings(s.settings());
             c.connect();
             c.upload(big, "Vendas.xlsx");
         },
         "o servidor deixou de responder dentro do tempo limite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpTestServer server(c.options);
        FtpClient ftp;
        try {
            c.run(ftp, server);
            ADD_FAILURE() << "no error";
        } catch (const FtpError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.expected), std::string::npos) << message;
            EXPECT_EQ(message.find(server.options().password), std::string::npos) << message;
        }
    }
}

// A slow link is no stall: an upload that keeps moving goes on for as long as it takes, also while the last bytes
// still travel after the client has handed them over; one that stops moving is cut after the stall time.
TEST_F(FtpClientTest, ASlowUploadThatKeepsMovingIsNeverCutOnlyAStalledOne) {
    // 150,000 bytes at 25,000 bytes a second take about 6 s, three stall times. The second case
    // sends 60,000 bytes, about 2.4 s, then nothing.
    const std::chrono::seconds stall(2);
    const std::string content = binaryContent(150000);
    writeBytes(local / "Lista de Preços.xlsx", content);
    const struct {
        const char* name;
        FtpServerOptions options;
        bool completes;
    } cases[] = {
        {"steady, three times the stall time", {.uploadRate = 25000}, true},
        {"slow, then nothing more", {.stallUploadAfter = 60000, .uploadRate = 25000}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FtpTestServer server(c.options);
        FtpClient ftp;
        ftp.setTimeouts(std::chrono::seconds(5), stall);
        ftp.setSettings(server.settings());
        const auto start = std::chrono::steady_clock::now();
        try {
            ftp.connect();
            ftp.upload(local / "Lista de Preços.xlsx", "Lista de Preços.xlsx");
            // Reaching this line in the stalled case means no error was raised, which this
            // expectation reports.
            EXPECT_TRUE(c.completes) << "no error";
            EXPECT_EQ(readBytes(server.root() / "Lista de Preços.xlsx"), content);
            // More than 4 s shows the steady upload really ran past two stall times without being
            // cut.
            EXPECT_GT(std::chrono::steady_clock::now() - start, 2 * stall) << "the server took its time";
        } catch (const FtpError& error) {
            EXPECT_FALSE(c.completes) << error.what();
            EXPECT_NE(std::string(error.what()).find("o servidor deixou de responder dentro do tempo limite"),
                      std::string::npos)
                << error.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "hang guard only";
    }
}

// In active mode the server connects back, which a firewall drops without a word for a program it does not know;
// a time-out in passive mode has other causes.
TEST_F(FtpClientTest, AnActiveModeTimeoutPointsAtTheFirewall) {
    const struct {
        const char* name;
        FtpServerOptions options;
        bool passive;
        bool hint;
    } cases[] = {
        {"active, the server's connection never arrives", {.ignoreActiveMode = true}, false, true},
        {"passive, the server stops answering", {.stallUploadAfter = 0}, true, false},
    };
    writeBytes(local / "a.xlsx", binaryContent(200000));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FtpTestServer server(c.options);
        FtpClient ftp;
        ftp.setTimeouts(std::chrono::seconds(1), std::chrono::seconds(1));
        FtpSettings settings = server.settings();
        settings.passive = c.passive;
        ftp.setSettings(settings);
        try {
            ftp.connect();
            ftp.upload(local / "a.xlsx", "a.xlsx");
            ADD_FAILURE() << "no error";
        } catch (const FtpError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("enviar o arquivo \"a.xlsx\""), std::string::npos) << message;
            EXPECT_EQ(message.find("Firewall do Windows") != std::string::npos, c.hint) << message;
        }
    }
}

TEST_F(FtpClientTest, ServersThatAreNotThereFailWithoutHanging) {
    // Nothing listens on this port, so the connection is refused at once.
    test::RefusingPort refusing;
    client.setSettings(FtpSettings{"127.0.0.1", refusing.port(), "velmora", "s3nh@-Secreta"});
    try {
        client.connect();
        FAIL() << "no error";
    } catch (const FtpError& error) {
        EXPECT_NE(std::string(error.what()).find("o servidor não aceitou a conexão"), std::string::npos)
            << error.what();
    }
    EXPECT_FALSE(client.connected());

    // This port accepts connections but never answers, so the 1 s time-outs must end connect.
    test::SilentPort silent;
    client.setTimeouts(std::chrono::seconds(1), std::chrono::seconds(1));
    client.setSettings(FtpSettings{"127.0.0.1", silent.port(), "velmora", "s3nh@-Secreta"});
    EXPECT_THROW(client.connect(), FtpError);
    EXPECT_FALSE(client.connected());
}

// A name reaches the server inside a URL or a command: a separator or a line break would act elsewhere.
TEST_F(FtpClientTest, NamesThatWouldReachBeyondTheFolderAreRefusedBeforeAnythingIsSent) {
    FtpTestServer server;
    fs::create_directories(server.root() / "sub");
    writeBytes(server.root() / "Vendas.xlsx", "12345");
    writeBytes(local / "a.xlsx", "abc");
    connect(server);
    // An empty name, names with either separator, and a name carrying a line break followed by
    // another command are all refused.
    for (const std::string name : {"", "sub/a.xlsx", "sub\\a.xlsx", "x\r\nDELE Vendas.xlsx"}) {
        SCOPED_TRACE(name);
        try {
            client.upload(local / "a.xlsx", name);
            ADD_FAILURE() << "no error";
        } catch (const FtpError& error) {
            EXPECT_NE(std::string(error.what()).find("não pode ser usado para enviar"), std::string::npos)
                << error.what();
        }
        EXPECT_THROW(client.deleteFile(name), FtpError);
        EXPECT_THROW(client.remoteSize(name), FtpError);
        EXPECT_THROW(client.rename("Vendas.xlsx", name), FtpError);
        EXPECT_THROW(client.rename(name, "Outro.xlsx"), FtpError);
    }
    // The server is left unchanged: Vendas.xlsx is not deleted or renamed and nothing lands in
    // sub.
    EXPECT_EQ(namesIn(server.root()), (std::vector<std::string>{"Vendas.xlsx", "sub"}));
    EXPECT_TRUE(namesIn(server.root() / "sub").empty());
}

// A stalled server holds an operation for the whole stall time-out (a minute); a monitor that is ending does not
// wait for it, nor for anything else the server is asked afterwards.
TEST_F(FtpClientTest, AnUploadToAStalledServerStopsOnceTheCancelCheckSaysSo) {
    FtpTestServer server(FtpServerOptions{.stallUploadAfter = 100000});
    writeBytes(local / "big.xlsx", binaryContent(2000000));
    // Turns true once the server stops reading the upload after 100,000 bytes.
    client.setCancelCheck([&] { return server.stalled(); });
    connect(server);

    const auto start = std::chrono::steady_clock::now();
    try {
        client.upload(local / "big.xlsx", "big.xlsx");
        ADD_FAILURE() << "no error";
    } catch (const FtpCancelled& error) {
        EXPECT_STREQ(error.what(),
                     "O envio ao servidor FTP foi interrompido porque o monitor está sendo encerrado.");
    }
    // Once cancelled, the next operation is refused at once rather than sent to the stalled
    // server.
    EXPECT_THROW(client.deleteFile("big.xlsx"), FtpCancelled);
    // disconnect is still allowed after a cancellation.
    client.disconnect();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "hang guard only";
}

TEST_F(FtpClientTest, OperationsWithoutAConnectionFail) {
    // Both fail before any connection has been made.
    EXPECT_THROW(client.nameList(), FtpError);
    EXPECT_THROW(client.remoteSize("a.xlsx"), FtpError);
}

// FTPS and SFTP do what plain FTP does, byte for byte; the server data folder holds what the client trusts.
class SecureFtpTest : public FtpClientTest {
protected:
    // Every secure test points the client at the test's own trust folder instead of the server's
    // default settings.
    FtpSettings settingsFor(const FtpTestServer& server) const {
        FtpSettings settings = server.settings();
        settings.trustFolder = utf8Text(trust.path());
        return settings;
    }
    void trustAuthorityOf(const FtpTestServer& server) const {
        // Overwritten because one trust folder serves every case and scheme in a test.
        fs::copy_file(server.certificateAuthority(), trust / kSiteCertificatesFileName,
                      fs::copy_options::overwrite_existing);
    }
    fs::path knownHosts() const { return trust / kKnownHostsFileName; }

    ScratchFolder trust;
};

// Per scheme: upload under a hidden temporary name, check its size, rename it to the final name,
// delete the old file, list, and fail a folder change.
TEST_F(SecureFtpTest, BothSchemesUploadListMeasureRenameAndDeleteByteForByte) {
    const std::string content = binaryContent(300000);
    writeBytes(local / "planilha.xlsx", content);
    for (const FtpScheme scheme : {FtpScheme::Ftps, FtpScheme::Sftp}) {
        SCOPED_TRACE(schemeName(scheme));
        FtpTestServer server(FtpServerOptions{.scheme = scheme});
        if (scheme == FtpScheme::Ftps) {
            trustAuthorityOf(server);
        }
        const fs::path remoteFolder = server.root() / "Relatórios Mensais";
        fs::create_directories(remoteFolder);
        // A name with double quotes, which has to be quoted for SFTP commands.
        writeBytes(remoteFolder / "Antigo \"1\".xlsx", "x");

        FtpClient ftp;
        ftp.setSettings(settingsFor(server));
        ftp.connect();
        ftp.changeDirectory("Relatórios Mensais");
        ftp.upload(local / "planilha.xlsx", ".Vendas de Março.xlsx.tmp");
        EXPECT_EQ(ftp.remoteSize(".Vendas de Março.xlsx.tmp"), static_cast<std::int64_t>(content.size()));
        ftp.rename(".Vendas de Março.xlsx.tmp", "Vendas de Março.xlsx");
        ftp.deleteFile("Antigo \"1\".xlsx");
        EXPECT_EQ(ftp.nameList(), std::vector<std::string>{"Vendas de Março.xlsx"});
        try {
            ftp.changeDirectory("/Não Existe");
            ADD_FAILURE() << "no error";
        } catch (const FtpError& error) {
            EXPECT_NE(std::string(error.what()).find("a pasta não existe"), std::string::npos) << error.what();
        }
        ftp.disconnect();

        EXPECT_EQ(namesIn(remoteFolder), std::vector<std::string>{"Vendas de Março.xlsx"});
        EXPECT_EQ(readBytes(remoteFolder / "Vendas de Março.xlsx"), content);
    }
}

// The system's store does not know the test's authority; the site's own file adds it, and every other check still
// holds.
TEST_F(SecureFtpTest, CertificatesAreCheckedAgainstTheSystemAndTheSitesOwnAuthorities) {
    const struct {
        const char* name;
        FtpServerOptions options;
        bool siteTrustsIt;
        const char* expected;  // none: the connection is made
    } cases[] = {
        {"unknown issuer", {.scheme = FtpScheme::Ftps}, false, "foi emitido por uma autoridade desconhecida"},
        {"its authority in the .ca.pem", {.scheme = FtpScheme::Ftps}, true, nullptr},
        {"made for another name", {.scheme = FtpScheme::Ftps, .certificateName = "outro.invalid"}, true,
         "o certificado apresentado não é do servidor 127.0.0.1"},
        {"expired", {.scheme = FtpScheme::Ftps, .expiredCertificate = true}, true, "está vencido"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FtpTestServer server(c.options);
        // Removed before each case so that trust given in an earlier case cannot make a later one
        // pass.
        fs::remove(trust / kSiteCertificatesFileName);
        if (c.siteTrustsIt) {
            trustAuthorityOf(server);
        }
        FtpClient ftp;
        ftp.setSettings(settingsFor(server));
        // expectConnection takes the expected refusal text, or null when the connection must
        // succeed, and returns the message it got.
        const std::string message = test::expectConnection(ftp, c.expected);
        if (c.expected != nullptr) {
            EXPECT_NE(message.find("conectar ao servidor FTP 127.0.0.1, porta"), std::string::npos) << message;
        }
        // The password goes only to a server whose certificate passed.
        EXPECT_EQ(server.log().find("logged in") != std::string::npos, c.expected == nullptr) << server.log();
    }
}

// What the file holds for the server: "[127.0.0.1]:<port> <type> <base64>", once.
std::string pinnedKeyOf(const std::string& knownHosts, const FtpTestServer& server) {
    // Looks for "\n" before the name, so the line must not be the first in the file; here the
    // other server's pin always comes first.
    const std::string name = "[127.0.0.1]:" + std::to_string(server.port()) + " ";
    const auto at = knownHosts.find("\n" + name);
    if (at == std::string::npos || knownHosts.find("\n" + name, at + 1) != std::string::npos) {
        ADD_FAILURE() << name << "not once in " << knownHosts;
        return {};
    }
    // The remainder after the name is "<type> <base64>", up to the next newline or to the end of
    // the file.
    const auto start = at + 1 + name.size();
    return knownHosts.substr(start, knownHosts.find('\n', start) - start);
}

TEST_F(SecureFtpTest, EachSftpServerIsRecordedUnderItsPortAtTheFirstConnectionAndAnotherKeyRefused) {
    std::vector<std::string> notices;
    std::vector<std::string> fileAtNotice;  // told only once the line is in the file
    // The file is read at the moment of each notice, to show the line was already written when the
    // user was told.
    client.setHostKeyNotice([&](const std::string& text) {
        notices.push_back(text);
        fileAtNotice.push_back(readBytes(knownHosts()));
    });
    // Another server's pin, kept as it is.
    const std::string otherPin = "# filial\n" + test::knownHostsPin("[10.0.0.5]:2222", test::sshTestKey("ssh-ed25519", 1));
    // A comment line and another host's pin, which must be kept byte for byte when lines are
    // appended.
    writeBytes(knownHosts(), otherPin + "\n");
    // Two servers on one host, a key each.
    FtpTestServer first(FtpServerOptions{.scheme = FtpScheme::Sftp});
    FtpTestServer second(FtpServerOptions{.scheme = FtpScheme::Sftp});
    // Two rounds over two servers: the first round records both keys; the second finds them and
    // gives no notice.
    for (int round = 0; round < 2; ++round) {
        for (const FtpTestServer* server : {&first, &second}) {
            client.setSettings(settingsFor(*server));
            client.connect();
            client.disconnect();
        }
    }
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_NE(notices[0].find("Primeira conexão ao servidor SFTP 127.0.0.1, porta " + std::to_string(first.port()) +
                              ": a chave ssh-rsa " + first.hostKeyFingerprint() + " foi registrada"),
              std::string::npos)
        << notices[0];
    EXPECT_NE(notices[1].find(second.hostKeyFingerprint()), std::string::npos) << notices[1];
    const std::string recorded = readBytes(knownHosts());
    const std::string firstKey = pinnedKeyOf(recorded, first);
    const std::string secondKey = pinnedKeyOf(recorded, second);
    // New lines are appended in order of first connection, after the earlier lines, with nothing
    // else changed.
    EXPECT_EQ(recorded, otherPin + "\n[127.0.0.1]:" + std::to_string(first.port()) + " " + firstKey +
                            "\n[127.0.0.1]:" + std::to_string(second.port()) + " " + secondKey + "\n");
    EXPECT_TRUE(firstKey.starts_with("ssh-rsa ")) << firstKey;
    EXPECT_NE(fileAtNotice[0].find(firstKey), std::string::npos);

    // The first server with the second's key: someone in between, or a server reinstalled.
    const std::string swapped = otherPin + "\n[127.0.0.1]:" + std::to_string(first.port()) + " " + secondKey + "\n";
    writeBytes(knownHosts(), swapped);
    const std::size_t logins = occurrences(first.log(), "login velmora");
    client.setSettings(settingsFor(first));
    // The settings still point at the first server from the line above.
    const std::string message = test::expectConnection(client, "não é a registrada");
    for (const std::string& part : {"servidor SFTP 127.0.0.1, porta " + std::to_string(first.port()),
                                    "registrada: ssh-rsa " + second.hostKeyFingerprint() + " na linha 3",
                                    "apresentada agora: ssh-rsa " + first.hostKeyFingerprint(),
                                    "apagar a linha 3 do arquivo " + utf8Text(knownHosts())}) {
        EXPECT_NE(message.find(part), std::string::npos) << part << " in " << message;
    }
    // A refused key leaves the file as it was and no login is sent.
    EXPECT_EQ(readBytes(knownHosts()), swapped);
    EXPECT_EQ(occurrences(first.log(), "login velmora"), logins) << first.log();

    // Once an administrator removes the line, the key is recorded again.
    writeBytes(knownHosts(), otherPin + "\n");
    // Still the first server, whose key is now recorded again, which is the third notice.
    client.connect();
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_NE(notices[2].find(first.hostKeyFingerprint()), std::string::npos) << notices[2];
}

// A file the program cannot read, or a folder out of its reach, would make every server look new.
TEST_F(SecureFtpTest, SftpIsRefusedBeforeTheLoginWhenTheRecordedKeysCannotBeRead) {
    FtpTestServer server(FtpServerOptions{.scheme = FtpScheme::Sftp});
    const std::string name = "[127.0.0.1]:" + std::to_string(server.port());
    const std::string otherKey = test::sshTestKey("ssh-ed25519", 7);
    const struct {
        const char* name;
        std::string file;      // the known_hosts file's bytes
        const char* folder;    // none: the trust folder; else a folder in it that is not there
        bool fileIsAFolder;
        std::string expected;  // in the refusal
    } cases[] = {
        {"a bad first line before the server's pin of another key",
         "isto não é uma chave\n" + test::knownHostsPin(name, otherKey) + "\n", nullptr, false,
         "a linha 1 do arquivo " + utf8Text(knownHosts()) + " não é uma chave de servidor"},
        {"a file that cannot be read", "", nullptr, true, "não pôde ser lido"},
        {"a folder out of reach", "", "Dados", false, "a pasta de dados do servidor " + utf8Text(trust / "Dados")},
        {"a changed key of another type", test::knownHostsPin(name, otherKey) + "\n", nullptr, false,
         "registrada: " + test::shownKey(otherKey) + " na linha 1; apresentada agora: ssh-rsa " +
             server.hostKeyFingerprint()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all also clears the folder left in the known-hosts file's place by an earlier
        // case.
        fs::remove_all(knownHosts());
        if (c.fileIsAFolder) {
            fs::create_directories(knownHosts());
        } else if (!c.file.empty()) {
            writeBytes(knownHosts(), c.file);
        }
        FtpSettings settings = settingsFor(server);
        if (c.folder != nullptr) {
            settings.trustFolder = utf8Text(trust / c.folder);
        }
        client.setSettings(settings);
        test::expectConnection(client, c.expected.c_str());
        if (!c.fileIsAFolder) {
            // A refusal never rewrites the file.
            EXPECT_EQ(readBytes(knownHosts()), c.file);
        }
        // The missing data folder must not be created as a side effect.
        EXPECT_FALSE(fs::exists(trust / "Dados"));
    }
    // Checked after all four cases: none of them reached the login.
    EXPECT_EQ(server.log().find("login velmora"), std::string::npos) << server.log();
}

TEST_F(SecureFtpTest, AWrongPasswordIsRefusedAndNeverShown) {
    for (const FtpScheme scheme : {FtpScheme::Ftps, FtpScheme::Sftp}) {
        SCOPED_TRACE(schemeName(scheme));
        FtpTestServer server(FtpServerOptions{.scheme = scheme});
        if (scheme == FtpScheme::Ftps) {
            trustAuthorityOf(server);
        }
        FtpSettings settings = settingsFor(server);
        settings.password = "errada-" + settings.password;
        FtpClient ftp;
        ftp.setSettings(settings);
        try {
            ftp.connect();
            ADD_FAILURE() << "no error";
        } catch (const FtpError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("o servidor recusou o usuário ou a senha"), std::string::npos) << message;
            // The message must not contain the password that was sent, which contains the real
            // one.
            EXPECT_EQ(message.find(settings.password), std::string::npos) << message;
        }
    }
}

TEST_F(SecureFtpTest, AnSftpServerWithNoHostKeyAlgorithmInCommonIsRefusedWithWhatItNeeds) {
    // An OpenSSH 8.8 or newer with only an RSA host key: never ssh-rsa, which is all libssh2 1.10 takes of an RSA key.
    FtpTestServer server(FtpServerOptions{.scheme = FtpScheme::Sftp, .withoutSshRsa = true});
    FtpClient ftp;
    ftp.setSettings(settingsFor(server));
    const std::string message = test::expectConnection(ftp, "a sessão SSH com o servidor não pôde ser iniciada");
    // The message names the server setting that would give both sides a host key algorithm in
    // common.
    EXPECT_NE(message.find("HostKeyAlgorithms +ssh-rsa"), std::string::npos) << message;
    // The session never started, so no key was recorded.
    EXPECT_FALSE(fs::exists(knownHosts()));
}

TEST(FtpServerAddress, TheSchemeComesFromTheServerFieldAndAPortOfZeroIsTheSchemesOwn) {
    const struct {
        const char* server;
        int port;
        const char* location;
    } cases[] = {
        {"ftp.example.com", 21, "ftp://ftp.example.com:21"},
        {"ftp.example.com", 0, "ftp://ftp.example.com:21"},
        {"FTPS://ftp.example.com/", 0, "ftps://ftp.example.com:21"},
        {"ftps://ftp.example.com", 990, "ftps://ftp.example.com:990"},
        {"sftp://ftp.example.com", 0, "sftp://ftp.example.com:22"},
        {"sftp://10.0.0.5", 2222, "sftp://10.0.0.5:2222"},
        {"ftp://ftp.example.com", 2121, "ftp://ftp.example.com:2121"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(serverLocation(serverAddress(c.server, c.port)), c.location) << c.server;
    }
    const FtpFolder relative = FtpFolder{}.changedTo("Relatórios/2026");
    const FtpServerAddress sftp{FtpScheme::Sftp, "h", 22};
    // A relative SFTP path goes under /~/, so it starts at the login's home folder.
    EXPECT_EQ(remoteUrl(sftp, relative, "a b.xlsx"), "sftp://h:22/~/Relat%C3%B3rios/2026/a%20b.xlsx");
    // An absolute SFTP path keeps its plain slash, unlike the %2F an FTP URL needs.
    EXPECT_EQ(remoteUrl(sftp, FtpFolder{}.changedTo("/pub")), "sftp://h:22/pub/");
    // Quotes are escaped with a backslash and the UTF-8 text is kept as it is, not
    // percent-encoded.
    EXPECT_EQ(sftpQuotedPath(relative, "a \"b\".xlsx"), "\"Relatórios/2026/a \\\"b\\\".xlsx\"");
    // Only ftp, ftps and sftp are taken as schemes.
    EXPECT_THROW(remoteUrl(serverAddress("http://h", 0), FtpFolder{}), FtpError);
}

}  // namespace
}  // namespace velmora
