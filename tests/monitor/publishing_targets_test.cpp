/*
 * Exercises PublishingTargets, which sends a report's workbook from the program folder's Excel
 * subfolder to an FTP, FTPS or SFTP server, or copies it to a local folder. Each test inserts
 * report 1 into tab_relatorio, puts the workbook in place and calls uploadWorkbookToFtp or
 * saveWorkbookToFolder. It then checks three things together: the bytes and names left at the
 * destination, the result or exception the user gets, and whether dh_proxima_public and
 * dh_ultima_public were written. A scripted FtpTestServer supplies the faults, such as a missing
 * SIZE command, refused renames, stalls, dropped connections and a dying process.
 */
#include "monitor/publishing_targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "transfer/ftp_client.h"
#include "transfer/ftp_path.h"
#include "transfer/ftp_trust.h"
#include "common/ptbr_format.h"
#include "database/sql_text.h"
#include "monitor_harness.h"
#include "support/file_bytes.h"
#include "support/ftp_test_server.h"
#include "support/loopback_port.h"
#include "support/scratch_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::FtpServerOptions;
using test::FtpTestServer;
using test::MonitorHarness;
using test::namesIn;
using test::readBytes;
using test::writeBytes;

// The account's password, given to each test server and stored with each FTP report; the failure
// tests check that no message ever contains it.
constexpr const char* kPassword = "s3nh@-Secreta";

// Builds size bytes of fixed but varied content, so a truncated, shifted or partly rewritten
// upload compares unequal: byte 0 is 0, byte 1 is 13, and byte 97 is (97 * 13 + 1) % 256 = 1262 %
// 256 = 238.
std::string workbookContent(std::size_t size = 120000) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 13 + i / 97) % 256);
    }
    // The first four bytes become the ZIP signature that .xlsx files begin with; replace clips its
    // count to the string's size, so even a size under 4 ends up with those four bytes.
    return bytes.replace(0, 4, "PK\x03\x04");
}

// What report 1's row holds after a publication attempt, as read back by schedule().
struct Schedule {
    std::optional<std::string> next;  // dd/mm/yyyy hh:mm:ss
    // Only whether dh_ultima_public is set; its value follows the fake clock and is never
    // compared.
    bool lastWritten = false;
};

// A connected monitor over a throwaway installation whose program folder holds the report's workbook.
class PublishingTargetsTest : public ::testing::Test {
protected:
    // Whatever startUp put in the status history and the clock's pauses is cleared, so the tests
    // see only what the tested call adds; existing reports are deleted so the insert of id 1 is
    // the only row.
    PublishingTargetsTest() {
        h.monitor->startUp();
        h.ui.statusHistory.clear();
        h.clock.sleeps.clear();
        h.monitor->database().execute("delete from tab_relatorio");
        fs::create_directories(h.erp.programFolder() / "Excel");
    }

    // Writes the workbook where the publication looks for it: <program folder>/Excel/<report
    // name>.xlsx.
    void putWorkbook(const std::string& name, const std::string& content) {
        writeBytes(h.erp.programFolder() / "Excel" / (name + ".xlsx"), content);
    }

    // A daily report at 08:00; the fake clock stands at 10/12/2026 09:30, so its next publication is tomorrow.
    void insertFtpReport(const std::string& name, const std::string& host, int port, const std::string& folder) {
        // tp_publicacao 2 selects the FTP target; dh_proxima_public and dh_ultima_public are left
        // null, which expectNotRescheduled relies on.
        h.monitor->database().execute(
            "insert into tab_relatorio (id_relatorio, nm_relatorio, st_ativo, tp_publicacao, ds_servidor_ftp, "
            "no_porta_ftp, ds_usuario_ftp, ds_senha_ftp, ds_pasta_ftp, tp_agendamento, ho_publicacao) values (1, " +
            quotedSql(name) + ", 'S', 2, " + quotedSql(host) + ", " + std::to_string(port) + ", 'velmora', " +
            quotedSql(kPassword) + ", " + quotedSql(folder) + ", 1, '08:00:00')");
    }

    // Same 08:00 daily schedule but with tp_publicacao 1 and the destination in ds_pasta_salvar;
    // the folder string is stored exactly as given, with or without a trailing separator.
    void insertFolderReport(const std::string& name, const std::string& folder) {
        h.monitor->database().execute(
            "insert into tab_relatorio (id_relatorio, nm_relatorio, st_ativo, tp_publicacao, ds_pasta_salvar, "
            "tp_agendamento, ho_publicacao) values (1, " +
            quotedSql(name) + ", 'S', 1, " + quotedSql(folder) + ", 1, '08:00:00')");
    }

    // Reads report 1's two publication dates; next is formatted as dd/mm/yyyy hh:mm:ss so it can
    // be compared as text.
    Schedule schedule() {
        const ResultSet row =
            h.monitor->database().query("select dh_proxima_public, dh_ultima_public from tab_relatorio where id_relatorio = 1");
        Schedule result;
        if (!row.field(0, "DH_PROXIMA_PUBLIC").isNull()) {
            result.next = formatDateTime(row.field(0, "DH_PROXIMA_PUBLIC").asDateTime(), "dd/mm/yyyy hh:mm:ss");
        }
        result.lastWritten = !row.field(0, "DH_ULTIMA_PUBLIC").isNull();
        return result;
    }

    // A successful publication must move the next date to tomorrow at 08:00 and record a last
    // date.
    void expectRescheduled() {
        const Schedule written = schedule();
        EXPECT_EQ(written.next, std::optional<std::string>("11/12/2026 08:00:00"));
        EXPECT_TRUE(written.lastWritten);
    }

    // A failed one must leave both dates null, as inserted.
    void expectNotRescheduled() {
        const Schedule written = schedule();
        EXPECT_EQ(written.next, std::nullopt);
        EXPECT_FALSE(written.lastWritten);
    }

    // Declared before targets, because members are built in declaration order and targets is
    // constructed from the harness's monitor.
    MonitorHarness h{true};
    // Uses the monitor's own FTP client, so connected() and setCancelCheck on h.monitor->ftp()
    // observe and steer this object's uploads.
    PublishingTargets targets{*h.monitor, h.monitor->ftp()};
};

TEST_F(PublishingTargetsTest, AVerifiedUploadReplacesTheRemoteCopyAndReschedules) {
    FtpTestServer server(FtpServerOptions{.password = kPassword});
    // Non-ASCII folder and file names check that paths reach the server intact.
    const fs::path remoteFolder = server.root() / "Relatórios Mensais";
    fs::create_directories(remoteFolder);
    // An existing copy under the report's name, which the upload must replace rather than sit
    // beside.
    writeBytes(remoteFolder / "Vendas São Paulo.xlsx", "an older copy of the workbook");
    const std::string content = workbookContent();
    putWorkbook("Vendas São Paulo", content);
    insertFtpReport("Vendas São Paulo", server.host(), server.port(), "/Relatórios Mensais");

    const PublicationResult result = targets.uploadWorkbookToFtp(1);

    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(readBytes(remoteFolder / "Vendas São Paulo.xlsx"), content);
    // A single name left shows the temporary upload was renamed onto the report's name, not left
    // behind.
    EXPECT_EQ(namesIn(remoteFolder), std::vector<std::string>{"Vendas São Paulo.xlsx"});
    expectRescheduled();
    EXPECT_EQ(h.ui.observationText, "");
    EXPECT_NE(std::find(h.ui.statusHistory.begin(), h.ui.statusHistory.end(), "ENVIANDO PARA FTP"),
              h.ui.statusHistory.end());
    // Exactly one 3000 ms pause went through the fake clock during the upload; the fixture cleared
    // any earlier ones.
    EXPECT_EQ(h.clock.sleeps, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(3000)});
    // The client is disconnected once the call returns.
    EXPECT_FALSE(h.monitor->ftp().connected());
}

// Written under a temporary name and renamed: the report's name never holds a part. A server that refuses to
// rename onto an existing name (as some Windows servers do) still gets the new workbook, and nothing else stays.
TEST_F(PublishingTargetsTest, TheNewWorkbookTakesTheReportsNameOnlyWhenComplete) {
    // previous is what already sits under the report's name, or nullptr for a first publication.
    const struct {
        const char* what;
        FtpServerOptions options;
        const char* previous;
    } cases[] = {
        {"first publication", {.password = kPassword}, nullptr},
        {"server refusing to rename onto a name", {.password = kPassword, .refuseRenameOntoExisting = true},
         "the previous workbook"},
        {"server without SIZE, its listing shows the size", {.password = kPassword, .sizeCommand = false},
         "the previous workbook"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case inserts id 1 again, so the previous case's row is removed first.
        h.monitor->database().execute("delete from tab_relatorio");
        FtpTestServer server(c.options);
        fs::create_directories(server.root() / "publico");
        if (c.previous != nullptr) {
            writeBytes(server.root() / "publico" / "Vendas.xlsx", c.previous);
        }
        const std::string content = workbookContent();
        putWorkbook("Vendas", content);
        insertFtpReport("Vendas", server.host(), server.port(), "publico");

        const PublicationResult result = targets.uploadWorkbookToFtp(1);

        EXPECT_TRUE(result.ok) << result.error;
        EXPECT_EQ(readBytes(server.root() / "publico" / "Vendas.xlsx"), content);
        EXPECT_EQ(namesIn(server.root() / "publico"), std::vector<std::string>{"Vendas.xlsx"});
        expectRescheduled();
        const std::string log = server.log();
        // The server's log holds the commands it received: the upload must store under a name
        // starting with .Vendas.xlsx. and must never store directly onto the report's name or
        // append to a file.
        EXPECT_NE(log.find("<- STOR .Vendas.xlsx."), std::string::npos) << log;
        EXPECT_EQ(log.find("<- STOR Vendas.xlsx"), std::string::npos) << log;
        EXPECT_EQ(log.find("<- APPE"), std::string::npos) << log;
    }
}

// While the upload runs, readers see the previous workbook; a monitor that is ending stops the upload to a
// stalled server without waiting for its time-out, and the report stays due.
TEST_F(PublishingTargetsTest, WhileTheUploadRunsTheReportsNameHoldsThePreviousWorkbook) {
    // The server stops taking data after 100000 bytes; the 2000000-byte workbook makes sure the
    // upload reaches that point.
    FtpTestServer server(FtpServerOptions{.password = kPassword, .stallUploadAfter = 100000});
    const fs::path published = server.root() / "publico" / "Vendas.xlsx";
    fs::create_directories(server.root() / "publico");
    writeBytes(published, "the previous workbook");
    putWorkbook("Vendas", workbookContent(2000000));
    insertFtpReport("Vendas", server.host(), server.port(), "publico");
    std::optional<std::string> seenMidUpload;
    // Answers false until the server stalls, then true; on the first true it reads what other
    // readers would see under the report's name, and value_or keeps that first reading on later
    // calls.
    h.monitor->ftp().setCancelCheck([&] {
        if (!server.stalled()) {
            return false;
        }
        seenMidUpload = seenMidUpload.value_or(readBytes(published));
        return true;
    });

    const auto start = std::chrono::steady_clock::now();
    const PublicationResult result = targets.uploadWorkbookToFtp(1);
    // The bound only keeps a fault from hanging the run; cancellation must cut the wait long
    // before a time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "hang guard only";

    EXPECT_EQ(seenMidUpload, std::optional<std::string>("the previous workbook"));
    EXPECT_EQ(readBytes(published), "the previous workbook");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "O envio ao servidor FTP foi interrompido porque o monitor está sendo encerrado.");
    // The same sentence is shown as the window's observation text.
    EXPECT_EQ(h.ui.observationText, result.error);
    expectNotRescheduled();
    EXPECT_FALSE(h.monitor->ftp().connected());
}

// Whatever went wrong, the report stays due, the user reads why (never the password), the report's name on the
// server holds what it held, and nothing else is left there when the server still takes a delete.
TEST_F(PublishingTargetsTest, FailedUploadsAreReportedAndLeaveTheReportDue) {
    struct Case {
        const char* name;
        FtpServerOptions options;
        // When set, the report points at a port that refuses connections instead of at the live
        // server.
        bool serverGone;
        const char* folder;
        const char* previous;  // already on the server under the report's name
        const char* expected;
    };
    const Case cases[] = {
        {"server without SIZE nor sizes in its listing",
         {.password = kPassword, .sizeCommand = false, .listsSizes = false}, false, "publico", "the previous one",
         "o servidor não informa o tamanho dos arquivos (não tem o comando SIZE"},
        {"server refusing renames", {.password = kPassword, .refuseRename = true}, false, "publico",
         "the previous one", "Não foi possível renomear o arquivo \".Vendas.xlsx."},
        {"server refusing renames, first publication", {.password = kPassword, .refuseRename = true}, false,
         "publico", nullptr, "Não foi possível renomear o arquivo \".Vendas.xlsx."},
        {"login refused", {.password = kPassword, .refuseLogin = true}, false, "publico", nullptr,
         "Não foi possível conectar ao servidor FTP 127.0.0.1"},
        {"missing remote folder", {.password = kPassword}, false, "nao existe", nullptr,
         "Não foi possível abrir a pasta \"nao existe\" no servidor FTP 127.0.0.1"},
        {"connection dropped mid-transfer", {.password = kPassword, .dropUploadAfter = 30000}, false, "publico",
         "the previous one", "Não foi possível enviar o arquivo \".Vendas.xlsx."},
        {"unreachable server", {.password = kPassword}, true, "publico", nullptr,
         "Não foi possível conectar ao servidor FTP 127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.monitor->database().execute("delete from tab_relatorio");
        FtpTestServer server(c.options);
        const fs::path remoteFolder = server.root() / "publico";
        fs::create_directories(remoteFolder);
        if (c.previous != nullptr) {
            writeBytes(remoteFolder / "Vendas.xlsx", c.previous);
        }
        // A RefusingPort supplies a port where connections are refused; the server still runs, but
        // the report never reaches it.
        std::optional<test::RefusingPort> refusing;
        if (c.serverGone) {
            refusing.emplace();
        }
        putWorkbook("Vendas", workbookContent());
        insertFtpReport("Vendas", server.host(), c.serverGone ? refusing->port() : server.port(), c.folder);
        // Cleared so that an earlier case's text cannot satisfy this case's find.
        h.ui.observationText.clear();

        const PublicationResult result = targets.uploadWorkbookToFtp(1);

        EXPECT_NE(h.ui.observationText.find(c.expected), std::string::npos) << h.ui.observationText;
        // No failure's message may quote the password.
        EXPECT_EQ(h.ui.observationText.find(kPassword), std::string::npos) << h.ui.observationText;
        // The returned error and the shown text are the same string.
        EXPECT_EQ(result.error, h.ui.observationText);
        expectNotRescheduled();
        // With a previous workbook it must still be there, alone; without one the folder must be
        // empty, so the temporary file was deleted.
        if (c.previous != nullptr) {
            EXPECT_EQ(readBytes(remoteFolder / "Vendas.xlsx"), c.previous);
            EXPECT_EQ(namesIn(remoteFolder), std::vector<std::string>{"Vendas.xlsx"});
        } else {
            EXPECT_TRUE(namesIn(remoteFolder).empty());
        }
        EXPECT_FALSE(h.monitor->ftp().connected());
    }
}

// An account that may store but neither rename nor delete: every attempt fails the same way, saying what the
// account lacks (so the journal tells it once), and the folder keeps one temporary copy, overwritten each time,
// not one more per attempt.
TEST_F(PublishingTargetsTest, AnUploadOnlyAccountKeepsOneTemporaryCopyAndFailsInTheSameWordsEachTime) {
    // An uploadOnly account can store files but can neither rename nor delete them.
    FtpTestServer server(FtpServerOptions{.password = kPassword, .uploadOnly = true});
    const fs::path remoteFolder = server.root() / "publico";
    fs::create_directories(remoteFolder);
    writeBytes(remoteFolder / "Vendas.xlsx", "the previous workbook");
    insertFtpReport("Vendas", server.host(), server.port(), "publico");

    std::vector<std::string> errors;
    // Each attempt uses a different size, so the temporary copy's content shows which attempt
    // wrote it.
    for (const std::size_t size : {120000u, 90000u, 100000u}) {
        putWorkbook("Vendas", workbookContent(size));
        const PublicationResult result = targets.uploadWorkbookToFtp(1);
        EXPECT_FALSE(result.ok);
        errors.push_back(result.error);
        // After every attempt the folder holds the report's name plus exactly one temporary name.
        EXPECT_EQ(namesIn(remoteFolder).size(), 2u);
    }

    // Each later error must match the first word for word.
    EXPECT_EQ(errors[1], errors[0]);
    EXPECT_EQ(errors[2], errors[0]);
    EXPECT_NE(errors[0].find("a conta não tem permissão para renomear arquivos nesta pasta"), std::string::npos)
        << errors[0];
    EXPECT_EQ(readBytes(remoteFolder / "Vendas.xlsx"), "the previous workbook");
    for (const std::string& name : namesIn(remoteFolder)) {
        if (name != "Vendas.xlsx") {
            // rfind at position 0 tests that the name starts with the temporary prefix.
            EXPECT_EQ(name.rfind(".Vendas.xlsx.", 0), 0u) << name;
            EXPECT_EQ(readBytes(remoteFolder / name), workbookContent(100000)) << "the last attempt's";
        }
    }
    expectNotRescheduled();
}

// FTPS and SFTP deliver the same way: under a temporary name, checked, renamed; a server that dies mid-transfer
// leaves the previous workbook under the report's name. The journal names the scheme, and an SFTP server's key
// seen for the first time is journaled with its fingerprint.
TEST_F(PublishingTargetsTest, SecureSchemesDeliverTheWorkbookAndADeadServerLeavesThePreviousOne) {
    const struct {
        FtpScheme scheme;
        // -1 lets the upload finish; 60000 makes the server process exit after that many bytes of
        // the 400000-byte workbook.
        std::int64_t exitUploadAfter;
    } cases[] = {
        {FtpScheme::Ftps, -1}, {FtpScheme::Sftp, -1}, {FtpScheme::Ftps, 60000}, {FtpScheme::Sftp, 60000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(schemeName(c.scheme)) + (c.exitUploadAfter >= 0 ? ", server killed" : ""));
        h.monitor->database().execute("delete from tab_relatorio");
        FtpTestServer server(
            FtpServerOptions{.scheme = c.scheme, .password = kPassword, .exitUploadAfter = c.exitUploadAfter});
        // For FTPS the test server's certificate authority is copied into the data folder under
        // kSiteCertificatesFileName before the monitor connects.
        if (c.scheme == FtpScheme::Ftps) {
            fs::copy_file(server.certificateAuthority(), h.erp.dataFolder() / kSiteCertificatesFileName,
                          fs::copy_options::overwrite_existing);
        }
        const fs::path remoteFolder = server.root() / "publico";
        fs::create_directories(remoteFolder);
        writeBytes(remoteFolder / "Vendas.xlsx", "the previous workbook");
        const std::string content = workbookContent(400000);
        putWorkbook("Vendas", content);
        // The report uses address() rather than host(); the expected target below shows it as
        // 127.0.0.1.
        insertFtpReport("Vendas", server.address(), server.port(), "publico");

        const PublicationResult result = targets.uploadWorkbookToFtp(1);

        // The result names the scheme, host, port and folder of the destination, whether the
        // upload succeeded or not.
        EXPECT_EQ(result.target, std::string(schemeName(c.scheme)) + "://127.0.0.1:" +
                                     std::to_string(server.port()) + "/publico");
        EXPECT_FALSE(h.monitor->ftp().connected());
        if (c.exitUploadAfter < 0) {
            EXPECT_TRUE(result.ok) << result.error;
            EXPECT_EQ(readBytes(remoteFolder / "Vendas.xlsx"), content);
            EXPECT_EQ(namesIn(remoteFolder), std::vector<std::string>{"Vendas.xlsx"});
            expectRescheduled();
        } else {
            EXPECT_FALSE(result.ok);
            EXPECT_NE(result.error.find("Não foi possível enviar o arquivo \".Vendas.xlsx."), std::string::npos)
                << result.error;
            EXPECT_EQ(result.error.find(kPassword), std::string::npos) << result.error;
            EXPECT_EQ(readBytes(remoteFolder / "Vendas.xlsx"), "the previous workbook");
            expectNotRescheduled();
        }
        if (c.scheme == FtpScheme::Sftp) {
            // Flushed first, since recorded lines wait in a queue before they reach the file.
            h.monitor->journal().flush();
            const std::string journal = readBytes(h.erp.dataFolder() / "velmoraMonitorPublicacao.log");
            EXPECT_NE(journal.find(server.hostKeyFingerprint()), std::string::npos) << journal;
            fs::remove(h.erp.dataFolder() / kKnownHostsFileName);  // the next case's server has a key of its own
        }
    }
}

TEST_F(PublishingTargetsTest, AMissingWorkbookIsReportedNotSkipped) {
    FtpTestServer server(FtpServerOptions{.password = kPassword});
    ScratchFolder target;
    // Publishes report 1 through FTP or to a folder; in neither case does the Excel folder hold
    // its workbook.
    const auto publish = [&](bool ftp) {
        h.monitor->database().execute("delete from tab_relatorio");
        if (ftp) {
            insertFtpReport("Sem Planilha", server.host(), server.port(), "");
            targets.uploadWorkbookToFtp(1);
        } else {
            insertFolderReport("Sem Planilha", target.path().string() + "/");
            targets.saveWorkbookToFolder(1);
        }
    };
    for (const bool ftp : {true, false}) {
        SCOPED_TRACE(ftp ? "FTP" : "folder");
        try {
            publish(ftp);
            // Reaching this line means the call returned instead of throwing.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            // The exception names the report whose workbook is missing.
            EXPECT_NE(std::string(error.what()).find("Sem Planilha"), std::string::npos) << error.what();
        }
        expectNotRescheduled();
    }
    // Nothing was written at either destination.
    EXPECT_TRUE(fs::is_empty(server.root()));
    EXPECT_TRUE(fs::is_empty(target.path()));
}

TEST_F(PublishingTargetsTest, AFolderCopyReplacesTheOldOneAndReschedules) {
    ScratchFolder target;
    const std::string content = workbookContent();
    putWorkbook("Vendas", content);
    // An older copy that the new workbook must overwrite.
    writeBytes(target / "Vendas.xlsx", "an older copy");
    insertFolderReport("Vendas", target.path().string() + "/");

    targets.saveWorkbookToFolder(1);

    EXPECT_EQ(readBytes(target / "Vendas.xlsx"), content);
    // A single file shows the old copy was replaced and nothing temporary remains.
    EXPECT_EQ(namesIn(target.path()).size(), 1u);
    expectRescheduled();
}

TEST_F(PublishingTargetsTest, AFolderWithoutTrailingSeparatorJoinsItsLastNameToTheFileName) {
    ScratchFolder parent;
    fs::create_directories(parent / "Publicadas");
    putWorkbook("Vendas", "workbook");
    // No trailing separator: the folder string and the file name are joined as plain text.
    insertFolderReport("Vendas", (parent / "Publicadas").string());

    targets.saveWorkbookToFolder(1);

    // So the copy lands in the parent as PublicadasVendas.xlsx and the folder itself stays empty.
    EXPECT_EQ(readBytes(parent / "PublicadasVendas.xlsx"), "workbook");
    EXPECT_TRUE(fs::is_empty(parent / "Publicadas"));
    expectRescheduled();
}

TEST_F(PublishingTargetsTest, AFolderCopyThatFailsIsAnErrorAndNotRescheduled) {
    ScratchFolder parent;
    writeBytes(parent / "arquivo.txt", "a file, not a folder");
    putWorkbook("Vendas", "workbook");
    // One destination is a regular file used as a folder, the other a folder that does not exist.
    for (const fs::path& folder : {parent / "arquivo.txt", parent / "nao existe"}) {
        SCOPED_TRACE(folder.string());
        h.monitor->database().execute("delete from tab_relatorio");
        insertFolderReport("Vendas", folder.string() + "/");
        try {
            targets.saveWorkbookToFolder(1);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            // The error quotes the full destination: folder string plus file name.
            EXPECT_NE(std::string(error.what()).find(folder.string() + "/Vendas.xlsx"), std::string::npos)
                << error.what();
        }
        expectNotRescheduled();
    }
    // Only arquivo.txt remains, so no folder or copy was created.
    EXPECT_EQ(namesIn(parent.path()).size(), 1u);
}

// measureFileSize returns the byte count, and for a missing file throws a runtime_error whose text
// names that file.
TEST(measureFileSize, GivesTheSizeOrTheOpenError) {
    ScratchFolder folder;
    writeBytes(folder / "a.xlsx", std::string(1234, 'x'));
    EXPECT_EQ(measureFileSize(folder / "a.xlsx"), 1234);
    try {
        measureFileSize(folder / "b.xlsx");
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("b.xlsx"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace velmora
