// FTPS and SFTP deliveries to the servers sites run, as Debian installs them (tests/support/site_servers, started by
// CTest): OpenSSH with its own sshd_config, vsftpd with TLS on its defaults, so the data connections must reuse the
// control connection's TLS session. Built for Linux and Windows alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/utf8_path.h"
#include "support/connection_outcome.h"
#include "support/file_bytes.h"
#include "support/scratch_folder.h"
#include "transfer/ftp_client.h"
#include "transfer/ftp_staged_upload.h"
#include "transfer/ftp_trust.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::readBytes;
using test::writeBytes;

std::string firstLine(const fs::path& file) {
    const std::string text = readBytes(file);
    return text.substr(0, text.find_first_of("\r\n"));
}

class SiteServers : public ::testing::Test {
protected:
    void SetUp() override {
        const char* folder = std::getenv("VELMORA_SITE_SERVERS");
        ASSERT_NE(folder, nullptr) << "VELMORA_SITE_SERVERS is not set; the test runs through CTest";
        servers = utf8Path(folder);
        if (fs::exists(servers / "skipped")) {
            GTEST_SKIP() << firstLine(servers / "skipped");
        }
        fs::create_directories(data);
    }

    // The account on the server in `server`'s folder, the installation's data folder trusted.
    FtpSettings settings(const char* scheme, const char* server) const {
        FtpSettings settings{std::string(scheme) + "://127.0.0.1", std::stoi(firstLine(servers / server / "port")),
                             firstLine(servers / "account"), firstLine(servers / "password")};
        settings.trustFolder = utf8Text(data);
        return settings;
    }
    // Of the key file of that name in the OpenSSH server's folder.
    std::string keyFile(const char* key, const char* extension) const {
        return firstLine(servers / "sshd" / (std::string(key) + extension));
    }
    std::string fingerprint(const char* key) const { return keyFile(key, ".fingerprint"); }
    // The known_hosts line an administrator writes from the server's .pub file.
    std::string pin(const char* key) const {
        const std::string publicKey = keyFile(key, ".pub");
        return "[127.0.0.1]:" + firstLine(servers / "sshd" / "port") + " " +
               publicKey.substr(0, publicKey.find(' ', publicKey.find(' ') + 1)) + "\n";
    }

    // A workbook through a staged upload, as a publication sends it, then the folder's listing.
    void deliverWorkbook(FtpClient& ftp, const std::string& name) {
        const std::string workbook = test::binaryBytes(700000);
        writeBytes(scratch / "planilha.xlsx", workbook);
        ftp.connect();
        std::string temporary;
        {
            FtpStagedUpload staged(ftp, name, utf8Text(data));
            temporary = staged.temporaryName();
            staged.send(scratch / "planilha.xlsx");
            EXPECT_TRUE(staged.arrivedWhole(static_cast<std::int64_t>(workbook.size())));
            staged.renameTo(name);
        }
        const std::vector<std::string> listed = ftp.nameList();
        ftp.disconnect();
        EXPECT_EQ(readBytes(servers / "home" / utf8Path(name)), workbook);
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end());
        EXPECT_EQ(std::find(listed.begin(), listed.end(), temporary), listed.end());
    }

    fs::path servers;
    ScratchFolder scratch;
    fs::path data = scratch / "Dados São João";
};

// libssh2 asks for ECDSA keys before Ed25519 ones (OpenSSH's own client the other way round), and OpenSSH gives it
// the first it asks for. The Linux and the Windows program of an installation share the file: both must ask alike.
TEST_F(SiteServers, OpenSshsEcdsaKeyIsRecordedAtTheFirstConnectionAndAWorkbookArrivesWhole) {
    std::vector<std::string> notices;
    FtpClient ftp;
    ftp.setHostKeyNotice([&](const std::string& text) { notices.push_back(text); });
    ftp.setSettings(settings("sftp", "sshd"));
    deliverWorkbook(ftp, "Vendas São Paulo SFTP.xlsx");

    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("a chave ecdsa-sha2-nistp256 " + fingerprint("ssh_host_ecdsa_key") + " foi registrada"),
              std::string::npos)
        << notices[0];
    EXPECT_EQ(readBytes(data / kKnownHostsFileName), pin("ssh_host_ecdsa_key"));
}

TEST_F(SiteServers, OpenSshRefusesWhatItsChecksDoNotProve) {
    const std::string presented = "ecdsa-sha2-nistp256 " + fingerprint("ssh_host_ecdsa_key");
    const struct {
        const char* name;
        const char* pinned;    // the key recorded for the server
        const char* password;  // none: the right one
        std::vector<std::string> expected;
    } cases[] = {
        {"a key other than the recorded one (the server made new keys)", "previous_ecdsa_key", nullptr,
         {"não é a registrada (registrada: ecdsa-sha2-nistp256 " + fingerprint("previous_ecdsa_key") + " na linha 1",
          "apresentada agora: " + presented + ")"}},
        {"its recorded key, a wrong password", "ssh_host_ecdsa_key", "errada",
         {"o servidor recusou o usuário ou a senha"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(data / kKnownHostsFileName, pin(c.pinned));
        FtpSettings wrong = settings("sftp", "sshd");
        if (c.password != nullptr) {
            wrong.password = c.password;
        }
        std::vector<std::string> notices;
        FtpClient ftp;
        ftp.setHostKeyNotice([&](const std::string& text) { notices.push_back(text); });
        ftp.setSettings(wrong);
        const std::string message = test::expectConnection(ftp, c.expected[0].c_str());
        for (const std::string& part : c.expected) {
            EXPECT_NE(message.find(part), std::string::npos) << message;
        }
        EXPECT_EQ(message.find(wrong.password), std::string::npos) << message;
        EXPECT_TRUE(notices.empty());
        EXPECT_EQ(readBytes(data / kKnownHostsFileName), pin(c.pinned));
    }
}

// A site records its server's key by hand (from ssh-keyscan, whose first choice is Ed25519) or had it recorded by
// an earlier program as RSA: the session asks for the recorded type, and a type the server no longer offers ends
// as a changed key, told with both fingerprints, not as a failed negotiation.
TEST_F(SiteServers, OpenSshIsAskedForTheTypeOfItsRecordedKey) {
    const struct {
        const char* name;
        const char* pinned;
        std::vector<std::string> expected;  // none: the connection is made
    } cases[] = {
        {"its Ed25519 key recorded", "ssh_host_ed25519_key", {}},
        {"its ECDSA key recorded", "ssh_host_ecdsa_key", {}},
        {"its RSA key recorded, which it no longer signs with SHA-1 (ssh-rsa)", "ssh_host_rsa_key",
         {"não é a registrada (registrada: ssh-rsa " + fingerprint("ssh_host_rsa_key") + " na linha 1",
          "apresentada agora: ecdsa-sha2-nistp256 " + fingerprint("ssh_host_ecdsa_key") + ")"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(data / kKnownHostsFileName, pin(c.pinned));
        std::vector<std::string> notices;
        FtpClient ftp;
        ftp.setHostKeyNotice([&](const std::string& text) { notices.push_back(text); });
        ftp.setSettings(settings("sftp", "sshd"));
        const std::string message = test::expectConnection(ftp, c.expected.empty() ? nullptr : c.expected[0].c_str());
        for (const std::string& part : c.expected) {
            EXPECT_NE(message.find(part), std::string::npos) << message;
        }
        EXPECT_TRUE(notices.empty());
        EXPECT_EQ(readBytes(data / kKnownHostsFileName), pin(c.pinned));
    }
}

TEST_F(SiteServers, VsftpdTakesAWorkbookOnlyWithACertificateItsChecksProve) {
    const struct {
        const char* name;
        const char* server;  // its self-signed certificate is the site's .ca.pem, or none
        bool inSiteFile;
        const char* expected;  // none: the workbook arrives and the folder is listed
    } cases[] = {
        {"its certificate in the site's file", "ftps-trusted", true, nullptr},
        {"its certificate not in the site's file", "ftps-trusted", false,
         "o certificado do servidor 127.0.0.1 foi emitido por uma autoridade desconhecida"},
        {"expired", "ftps-expired", true, "o certificado do servidor 127.0.0.1 está vencido"},
        {"made for another name", "ftps-other-name", true, "o certificado apresentado não é do servidor 127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(data / kSiteCertificatesFileName);
        if (c.inSiteFile) {
            fs::copy_file(servers / c.server / "ca.pem", data / kSiteCertificatesFileName);
        }
        FtpClient ftp;
        ftp.setSettings(settings("ftps", c.server));
        if (c.expected == nullptr) {
            deliverWorkbook(ftp, "Vendas São Paulo FTPS.xlsx");
        } else {
            test::expectConnection(ftp, c.expected);
        }
    }
}

}  // namespace
}  // namespace velmora
