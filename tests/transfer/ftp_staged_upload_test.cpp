/*
 * Exercises the staged FTP upload against a local test server. listedFileSize reads one file's
 * size out of Unix or Windows style listing text. temporaryFtpName derives a hidden name from the
 * file name and the installation folder. FtpStagedUpload sends a file under that name, confirms
 * its size and then renames it. Each upload test connects an FtpClient with connectTo, builds the
 * staged upload, calls send before arrivedWhole, and then inspects the server's folder. Server
 * options switch off SIZE, sizes in listings, or the rights to rename and delete, to show how
 * confirmation and refusals behave.
 */
#include "transfer/ftp_staged_upload.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "transfer/ftp_client.h"
#include "transfer/ftp_listing.h"
#include "support/file_bytes.h"
#include "support/ftp_test_server.h"
#include "support/scratch_folder.h"

namespace velmora {
namespace {

using test::FtpServerOptions;
using test::FtpTestServer;
using test::namesIn;
using test::readBytes;
using test::writeBytes;

// The installation folder feeds every temporary name below; another folder gives another name, as
// the next test checks.
constexpr const char* kInstallation = "/srv/erp/Dados/";

TEST(FtpListing, TheSizeOfAFileComesFromUnixAndWindowsListingLines) {
    // Each case pairs raw listing text with the name looked for, and an empty optional means no
    // size may be reported. The lines vary the layout: a time or a year, a missing group column, a
    // path before the name, names with spaces and accents, and 12- or 24-hour Windows times. The
    // multi-line case shows the matching line is picked out after a "total" line and another file.
    const struct {
        const char* listing;
        const char* name;
        std::optional<std::int64_t> size;
    } cases[] = {
        {"-rw-r--r--   1 velmora  velmora    150000 Dec 11 14:21 .Vendas.xlsx.velmora-1a2b3c4d.tmp\r\n",
         ".Vendas.xlsx.velmora-1a2b3c4d.tmp", 150000},
        {"-rw-r--r--    1 1000     1000         4096 Jan 02  2025 Lista de Preços.xlsx\n", "Lista de Preços.xlsx", 4096},
        {"-rw-------   1 owner 0 Mar  5 9:07 vazio.txt", "vazio.txt", 0},
        {"-rw-r--r-- 1 u g 77 Dec 11 14:21 /publico/a b.xlsx\n", "a b.xlsx", 77},
        {"12-11-26  02:21PM               123456 Vendas Março.xlsx\r\n", "Vendas Março.xlsx", 123456},
        {"12-11-2026  14:21                 99 a.txt\r\n", "a.txt", 99},
        {"total 8\r\n-rw-r--r-- 1 u g 10 Dec 11 14:21 outro.xlsx\r\n-rw-r--r-- 1 u g 20 Dec 11 14:21 a.xlsx\r\n",
         "a.xlsx", 20},
        // Not the file, not a file, or no size in a known form.
        {"-rw-r--r-- 1 u g 10 Dec 11 14:21 outro.xlsx\r\n", "a.xlsx", std::nullopt},
        {"-rw-r--r-- 1 u g 10 Dec 11 14:21 a.xlsx.bak\r\n", "a.xlsx", std::nullopt},
        {"drwxr-xr-x 2 u g 4096 Dec 11 14:21 a.xlsx\r\n", "a.xlsx", std::nullopt},
        {"12-11-26  02:21PM       <DIR>          a.xlsx\r\n", "a.xlsx", std::nullopt},
        {"a.xlsx\r\n", "a.xlsx", std::nullopt},
        {"", "a.xlsx", std::nullopt},
    };
    // Negative cases cover another file, a name that only starts with the wanted one (a.xlsx.bak),
    // directories in both styles, a names-only listing and empty text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listing);
        EXPECT_EQ(listedFileSize(c.listing, c.name), c.size);
    }
}

TEST(FtpStagedUpload, TheTemporaryNameIsHiddenOursAndTheSameAtEveryAttempt) {
    const std::string name = temporaryFtpName("Vendas.xlsx", kInstallation);
    // rfind with position 0 is a starts-with test: the name must begin with a dot and the original
    // name.
    EXPECT_EQ(name.rfind(".Vendas.xlsx.velmora-", 0), 0u) << name;
    EXPECT_TRUE(name.ends_with(".tmp")) << name;
    // The tag between the prefix and ".tmp" must be exactly as wide as the eight characters in the
    // sample.
    EXPECT_EQ(name.size(), std::string(".Vendas.xlsx.velmora-12345678.tmp").size()) << name;
    // The same inputs give the same name, so a retried upload lands on the file a failed attempt
    // left.
    EXPECT_EQ(temporaryFtpName("Vendas.xlsx", kInstallation), name);
    EXPECT_NE(temporaryFtpName("Vendas.xlsx", "/srv/outra/Dados/"), name) << "another installation's is its own";
    EXPECT_NE(temporaryFtpName("Compras.xlsx", kInstallation), name);
    // The previous-copy name must differ from the temporary one, so neither step can overwrite the
    // other.
    EXPECT_NE(previousCopyFtpName("Vendas.xlsx", kInstallation), name);
}

// A client logged in to the server.
void connectTo(FtpClient& ftp, const FtpTestServer& server) {
    // Settings come before connect because the server's port and login are in server.settings();
    // the upload-only test reuses one client through several connect and disconnect rounds.
    ftp.setSettings(server.settings());
    ftp.connect();
}

// A server without SIZE still shows sizes in its listing; one that shows none either cannot prove a transfer,
// and says what it lacks.
TEST(FtpStagedUpload, WithoutSizeTheListingConfirmsTheTransfer) {
    ScratchFolder local;
    const std::string content(70000, 'v');
    writeBytes(local / "Vendas.xlsx", content);
    const struct {
        const char* what;
        FtpServerOptions options;
        bool confirmed;
    } cases[] = {
        {"SIZE", {}, true},
        {"no SIZE, sizes in LIST", {.sizeCommand = false}, true},
        {"no SIZE, names only in LIST", {.sizeCommand = false, .listsSizes = false}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FtpTestServer server(c.options);
        FtpClient ftp;
        connectTo(ftp, server);
        FtpStagedUpload staged(ftp, "Vendas.xlsx", kInstallation);
        staged.send(local / "Vendas.xlsx");
        if (c.confirmed) {
            EXPECT_TRUE(staged.arrivedWhole(static_cast<std::int64_t>(content.size())));
            // One byte more must not count as whole, so the check compares the exact size rather
            // than only finding the file.
            EXPECT_FALSE(staged.arrivedWhole(static_cast<std::int64_t>(content.size()) + 1));
            continue;
        }
        // With neither SIZE nor sizes in LIST, arrivedWhole must throw instead of returning false,
        // naming the missing SIZE command and the file.
        try {
            staged.arrivedWhole(static_cast<std::int64_t>(content.size()));
            ADD_FAILURE() << "no error";
        } catch (const FtpError& error) {
            EXPECT_NE(std::string(error.what()).find("não tem o comando SIZE"), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("Vendas.xlsx"), std::string::npos) << error.what();
        }
    }
}

// An account that may store but neither rename nor delete keeps what an attempt left: the next attempt overwrites
// it instead of adding a copy, and the refusal says what the account lacks, in the same words every time.
TEST(FtpStagedUpload, AnUploadOnlyAccountKeepsOneTemporaryCopyAndHearsWhatItLacks) {
    FtpTestServer server(FtpServerOptions{.uploadOnly = true});
    ScratchFolder local;
    FtpClient ftp;
    std::vector<std::string> refusals;
    // The second content is shorter than the first (30000 after 50000), so reading back exactly
    // 30000 bytes shows the file was overwritten, not appended to or kept.
    for (const std::string& content : {std::string(50000, '1'), std::string(30000, '2'), std::string(40000, '3')}) {
        writeBytes(local / "Vendas.xlsx", content);
        connectTo(ftp, server);
        {
            FtpStagedUpload staged(ftp, "Vendas.xlsx", kInstallation);
            staged.send(local / "Vendas.xlsx");
            EXPECT_TRUE(staged.arrivedWhole(static_cast<std::int64_t>(content.size())));
            try {
                staged.renameTo("Vendas.xlsx");
                ADD_FAILURE() << "renamed";
            } catch (const FtpError& error) {
                refusals.push_back(error.what());
                EXPECT_EQ(error.failure(), FtpFailure::Refused);
            }
        }  // its delete is refused too
        ftp.disconnect();
        // Only the temporary name may be present: no final file and no second temporary copy.
        EXPECT_EQ(namesIn(server.root()), std::vector<std::string>{temporaryFtpName("Vendas.xlsx", kInstallation)});
        EXPECT_EQ(readBytes(server.root() / temporaryFtpName("Vendas.xlsx", kInstallation)), content);
    }
    ASSERT_EQ(refusals.size(), 3u);
    // Each of the three refusals must carry identical text.
    EXPECT_EQ(refusals[1], refusals[0]);
    EXPECT_EQ(refusals[2], refusals[0]);
    EXPECT_NE(refusals[0].find("a conta não tem permissão para renomear arquivos nesta pasta"), std::string::npos)
        << refusals[0];

    // The loop ended disconnected, so the client logs in again before trying the delete directly.
    connectTo(ftp, server);
    try {
        ftp.deleteFile(temporaryFtpName("Vendas.xlsx", kInstallation));
        ADD_FAILURE() << "deleted";
    } catch (const FtpError& error) {
        EXPECT_NE(std::string(error.what()).find("a conta não tem permissão para apagar arquivos nesta pasta"),
                  std::string::npos)
            << error.what();
    }
}

}  // namespace
}  // namespace velmora
