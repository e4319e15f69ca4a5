#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "database/sql_text.h"
#include "fixtures/report_definition_builder.h"
#include "fixtures/sales_data_builder.h"
#include "support/child_process.h"
#include "support/erp_installation.h"
#include "support/update_folder.h"
#include "support/file_bytes.h"
#include "support/ftp_test_server.h"
#include "support/journal_lines.h"
#include "program_run.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;
using test::ErpInstallation;
using test::ProgramRun;

TEST_F(ProgramRun, TheDisconnectFlagEndsTheProgramAndRemovesItsLock) {
    auto program = start();
    ASSERT_TRUE(waitUntil([&] { return test::readBytes(output).find("DORMINDO") != std::string::npos; })) << test::readBytes(output);
    ASSERT_TRUE(fs::exists(erp.lockFile()));

    std::ofstream(erp.flagFile()) << "CONECTAR\r\n";
    std::this_thread::sleep_for(6s);  // more than one look at the flag
    ASSERT_TRUE(program->running()) << test::readBytes(output);

    std::ofstream(erp.flagFile()) << "DESCONECTAR\r\n";
    const auto status = program->waitFor(60s);
    ASSERT_TRUE(status.has_value()) << test::readBytes(output);
    EXPECT_EQ(*status, 0);
    EXPECT_FALSE(fs::exists(erp.lockFile()));
}

// Logout, shutdown or kill: the Firebird client catches the signal itself, yet the monitor must still end.
TEST_F(ProgramRun, ATerminationSignalEndsTheProgramLikeSair) {
    auto program = start();
    ASSERT_TRUE(waitUntil([&] { return test::readBytes(output).find("DORMINDO") != std::string::npos; })) << test::readBytes(output);

    program->signal(SIGTERM);
    const auto status = program->waitFor(60s);
    ASSERT_TRUE(status.has_value()) << test::readBytes(output);
    EXPECT_EQ(*status, 0);
    EXPECT_FALSE(fs::exists(erp.lockFile()));
}

TEST_F(ProgramRun, ASecondStartEndsByItselfAndLeavesTheFirstOnesLock) {
    std::ofstream(erp.lockFile()) << "velmoraMonitorPublicacao\r\n";
    const auto before = test::readBytes(erp.lockFile());
    const auto written = fs::last_write_time(erp.lockFile());

    auto program = start();
    const auto status = program->waitFor(60s);
    ASSERT_TRUE(status.has_value()) << test::readBytes(output);
    EXPECT_EQ(*status, 0);
    EXPECT_NE(test::readBytes(output).find("já está sendo executado"), std::string::npos) << test::readBytes(output);
    ASSERT_TRUE(fs::exists(erp.lockFile()));
    EXPECT_EQ(test::readBytes(erp.lockFile()), before);
    EXPECT_EQ(fs::last_write_time(erp.lockFile()), written);
    const auto ends = test::journalLines(journalFile(), "FIM");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].detail.rfind("outro monitor em execução", 0), 0u) << ends[0].detail;
}

// A share that goes away for a while takes the server INI with it: told once, the program waits for it, and the
// flag still ends it once the share is back.
TEST_F(ProgramRun, AServerIniThatGoesAwayIsToldOnceAndTheProgramWaitsForIt) {
    auto program = start();
    ASSERT_TRUE(waitUntil([&] { return test::readBytes(output).find("DORMINDO") != std::string::npos; })) << test::readBytes(output);

    const std::string message = "Não foi encontrado o arquivo de inicialização dentro da pasta velmora Empresa";
    const auto told = [&] {
        const std::string text = test::readBytes(output);
        int count = 0;
        for (auto at = text.find(message); at != std::string::npos; at = text.find(message, at + 1)) {
            ++count;
        }
        return count;
    };
    fs::remove(erp.serverIni());
    ASSERT_TRUE(waitUntil([&] { return told() > 0; })) << test::readBytes(output);
    EXPECT_FALSE(program->waitFor(12s).has_value()) << "still running two ticks of the watch later";
    EXPECT_EQ(told(), 1);

    erp.writeServerIni("", erp.dataFolderText(), erp.databaseFile().filename().string());
    std::ofstream(erp.flagFile()) << "DESCONECTAR\r\n";
    const auto status = program->waitFor(60s);
    ASSERT_TRUE(status.has_value()) << test::readBytes(output);
    EXPECT_EQ(*status, 0);
    EXPECT_FALSE(fs::exists(erp.lockFile()));
}

// Nothing may stay running idle after a start that cannot go on, nor its lock refuse the start after the fix; the
// failure status lets a service manager start it again.
TEST_F(ProgramRun, AStartWithoutItsDatabaseEndsByItselfAsAFailureAndLeavesNoLock) {
    erp.writeServerIni("", erp.dataFolderText(), "missing.fdb");
    auto program = start();
    const auto status = program->waitFor(120s);
    ASSERT_TRUE(status.has_value()) << test::readBytes(output);
    EXPECT_EQ(*status, 1);
    EXPECT_FALSE(fs::exists(erp.lockFile()));
    const auto ends = test::journalLines(erp.dataFolder() / "velmoraMonitorPublicacao.log", "FIM");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].result, "FALHA");
    EXPECT_EQ(ends[0].detail.rfind("Sem conexão com o banco de dados", 0), 0u) << ends[0].detail;
}

// The notice of a failed start stays up for its 30 s, but a stop does not wait for it: the end is the failed
// start's, with its reason, at once.
TEST_F(ProgramRun, AStopDuringTheNoticeOfAFailedStartEndsItAtOnce) {
    erp.writeServerIni("", erp.dataFolderText(), "missing.fdb");
    auto program = start();
    ASSERT_TRUE(waitUntil([&] { return test::readBytes(output).find("Aviso: Sem conexão") != std::string::npos; }))
        << test::readBytes(output);
    const auto asked = std::chrono::steady_clock::now();
    program->signal(SIGTERM);
    const auto status = program->waitFor(60s);
    ASSERT_TRUE(status.has_value()) << test::readBytes(output);
    EXPECT_LE(std::chrono::steady_clock::now() - asked, 10s) << "not the rest of the notice's 30 s";
    EXPECT_EQ(*status, 1);
    EXPECT_FALSE(fs::exists(erp.lockFile()));
    const auto ends = test::journalLines(erp.dataFolder() / "velmoraMonitorPublicacao.log", "FIM");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].detail.rfind("Sem conexão com o banco de dados", 0), 0u) << ends[0].detail;
}

// Nobody clicks OK on an unattended machine; the watch goes on behind its box.
TEST_F(ProgramRun, TheDisconnectFlagEndsTheProgramWhileItsMessageBoxIsOpen) {
    auto program = start();
    ASSERT_TRUE(waitUntil([&] { return test::readBytes(output).find("DORMINDO") != std::string::npos; })) << test::readBytes(output);

    fs::create_directory(erp.flagFile());  // there, but unreadable
    ASSERT_TRUE(waitUntil([&] { return test::readBytes(output).find("Não foi possível acessar") != std::string::npos; }))
        << test::readBytes(output);
    fs::remove(erp.flagFile());
    std::ofstream(erp.flagFile()) << "DESCONECTAR\r\n";

    const auto status = program->waitFor(60s);
    ASSERT_TRUE(status.has_value()) << test::readBytes(output);
    EXPECT_EQ(*status, 0);
    EXPECT_FALSE(fs::exists(erp.lockFile()));
}

TEST_F(ProgramRun, ALockLeftBehindIsTakenOverAndKeptFresh) {
    std::ofstream(erp.lockFile()) << "velmoraMonitorPublicacao\r\n";
    fs::last_write_time(erp.lockFile(), fs::file_time_type::clock::now() - 10min);

    auto program = start();
    ASSERT_TRUE(waitUntil([&] { return test::readBytes(output).find("DORMINDO") != std::string::npos; })) << test::readBytes(output);
    EXPECT_NE(test::readBytes(output).find("foi assumido por este monitor"), std::string::npos) << test::readBytes(output);
    EXPECT_NE(test::readBytes(erp.lockFile()).find(erp.programPath().string()), std::string::npos);

    // Whatever its timers do, the running monitor rewrites its lock well within every minute.
    fs::last_write_time(erp.lockFile(), fs::file_time_type::clock::now() - 1h);
    EXPECT_TRUE(waitUntil([&] {
        return fs::file_time_type::clock::now() - fs::last_write_time(erp.lockFile()) < 1min;
    }));
    EXPECT_TRUE(program->running()) << test::readBytes(output);
}

// A crash leaves the lock behind; the service manager's restart on the same computer takes it over at once rather
// than after the five minutes a lock of another computer needs.
TEST_F(ProgramRun, AStartAfterACrashOnTheSameComputerTakesItsLockAtOnce) {
    auto crashed = start(Screen::NoScreen);
    ASSERT_TRUE(waitUntil([&] { return test::readBytes(output).find("DORMINDO") != std::string::npos; })) << test::readBytes(output);
    const pid_t crashedNumber = crashed->pid();
    crashed->signal(SIGKILL);
    ASSERT_TRUE(crashed->waitFor(60s).has_value());
    ASSERT_NE(test::readBytes(erp.lockFile()).find(", processo " + std::to_string(crashedNumber) + ", "),
              std::string::npos) << test::readBytes(erp.lockFile());

    auto restarted = start(Screen::NoScreen);
    ASSERT_TRUE(waitUntil([&] { return test::readBytes(output).find("DORMINDO") != std::string::npos; })) << test::readBytes(output);
    EXPECT_TRUE(restarted->running()) << test::readBytes(output);
    EXPECT_NE(test::readBytes(erp.lockFile()).find(", processo " + std::to_string(restarted->pid()) + ", "),
              std::string::npos) << test::readBytes(erp.lockFile());
    const auto messages = test::journalLines(journalFile(), "MENSAGEM");
    ASSERT_EQ(messages.size(), 1u) << test::readBytes(output);
    EXPECT_EQ(messages[0].subject, erp.lockFile().string());
    EXPECT_EQ(messages[0].detail, "O arquivo de trava " + erp.lockFile().string() + " era do processo " +
                                      std::to_string(crashedNumber) +
                                      " deste computador, que não está mais em execução, e foi assumido por este "
                                      "monitor.");

    restarted->signal(SIGTERM);
    ASSERT_EQ(restarted->waitFor(60s), std::optional<int>(0)) << test::readBytes(output);
    EXPECT_FALSE(fs::exists(erp.lockFile()));
}

// A service has neither a display nor a platform of its own choosing; without a screen it still runs, and the
// stop a service manager sends ends it the orderly way.
TEST_F(ProgramRun, WithoutAScreenTheProgramRunsAndATerminationSignalEndsIt) {
    auto program = start(Screen::NoScreen);
    ASSERT_TRUE(waitUntil([&] { return test::readBytes(output).find("DORMINDO") != std::string::npos; })) << test::readBytes(output);
    ASSERT_TRUE(fs::exists(erp.lockFile()));
    ASSERT_TRUE(program->running()) << test::readBytes(output);

    program->signal(SIGTERM);
    const auto status = program->waitFor(60s);
    ASSERT_TRUE(status.has_value()) << test::readBytes(output);
    EXPECT_EQ(*status, 0);
    EXPECT_FALSE(fs::exists(erp.lockFile()));
    // The journal tells the morning after when and why it ended.
    std::vector<std::string> seen;
    for (const auto& line : test::journalLines(journalFile())) {
        seen.push_back(line.kind + " " + line.result + " " + (line.kind == "FIM" ? line.detail : ""));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"INICIO OK ", "FIM OK Sair"}));
}

// A report uploading to a server that stopped answering, or over a link so slow that the upload takes minutes: a
// termination signal or the disconnect flag still ends the program within seconds, rather than after the
// transfer's time-out or its end, and nothing is published half.
TEST_F(ProgramRun, AStopDoesNotWaitForAStalledOrSlowUpload) {
    struct Case {
        const char* stop;
        test::FtpServerOptions server;
    };
    const Case cases[] = {{"SIGTERM", test::FtpServerOptions{.stallUploadAfter = 1000}},
                          {"DESCONECTAR", test::FtpServerOptions{.uploadRate = 500}}};
    {
        const auto db = erp.connect();
        db->execute("delete from tab_relatorio");
        test::SalesData::addTo(*db);
        test::ReportDefinitionBuilder(*db, 1, {.name = "Vendas"}).column(1).column(25);
    }
    for (const Case& c : cases) {
        fs::remove(journalFile());
        fs::remove(erp.flagFile());
        test::FtpTestServer server(c.server);
        fs::create_directories(server.root() / "publico");
        {
            const auto db = erp.connect();
            db->execute("update tab_relatorio set tp_publicacao = 2, ds_servidor_ftp = '127.0.0.1', no_porta_ftp = " +
                        std::to_string(server.port()) + ", ds_usuario_ftp = " + quotedSql(server.options().user) +
                        ", ds_senha_ftp = " + quotedSql(server.options().password) +
                        ", ds_pasta_ftp = 'publico', tp_agendamento = 1, ho_publicacao = '08:00', "
                        "dh_ultima_public = null, dh_proxima_public = null where id_relatorio = 1");
        }
        auto program = start(Screen::NoScreen);
        const auto uploading = [&] {
            for (const auto& name : test::namesIn(server.root() / "publico")) {
                if (name.rfind(".Vendas.xlsx.velmora-", 0) == 0 && fs::file_size(server.root() / "publico" / name) > 0) {
                    return true;
                }
            }
            return false;
        };
        // The first cycle comes a minute after the start.
        ASSERT_TRUE(waitUntil(uploading, 180s)) << c.stop << "\n" << test::readBytes(output);

        const auto asked = std::chrono::steady_clock::now();
        if (std::string(c.stop) == "SIGTERM") {
            program->signal(SIGTERM);
        } else {
            std::ofstream(erp.flagFile(), std::ios::binary) << "DESCONECTAR\r\n";
        }
        const auto status = program->waitFor(30s);
        ASSERT_TRUE(status.has_value()) << "still waiting for the upload: " << test::readBytes(output);
        const auto took = std::chrono::steady_clock::now() - asked;
        std::printf("%s during the upload: the monitor ended %.1f s after the request\n", c.stop,
                    std::chrono::duration<double>(took).count());
        EXPECT_LE(took, 20s) << c.stop;
        EXPECT_EQ(*status, 0);
        EXPECT_FALSE(fs::exists(erp.lockFile()));
        // What the journal says went out is what the database says went out: here nothing.
        for (const auto& line : test::journalLines(journalFile(), "PUBLICACAO")) {
            EXPECT_EQ(line.result, "FALHA") << c.stop << ": " << line.detail;
        }
        EXPECT_EQ(test::journalLines(journalFile(), "FIM").size(), 1u);
        EXPECT_TRUE(erp.connect()->query("select dh_ultima_public from tab_relatorio").field(0, 0).isNull());
        EXPECT_FALSE(fs::exists(server.root() / "publico" / "Vendas.xlsx")) << c.stop;
    }
}

// The missing updater is told at start-up in a notice that closes by itself, also with a screen where a box would
// wait for a click: the program goes on with the version it has and its first cycle runs a minute later, while
// nobody clicks anything.
TEST_F(ProgramRun, AnIncompleteUpdateFolderHoldsNeitherTheStartNorTheCycles) {
    fs::remove(test::updateFolderOf(erp) / "velmoraAtualizador.exe");
    const std::string told = "Não foi encontrado o velmora Atualizador";

    auto program = start(Screen::Offscreen);
    ASSERT_TRUE(waitUntil([&] { return test::readBytes(output).find("MONITORANDO") != std::string::npos; }, 180s))
        << test::readBytes(output);
    EXPECT_NE(test::readBytes(output).find("Aviso: " + told), std::string::npos) << test::readBytes(output);
    ASSERT_TRUE(program->running()) << test::readBytes(output);
    ASSERT_TRUE(fs::exists(erp.lockFile()));

    program->signal(SIGTERM);
    const auto status = program->waitFor(60s);
    ASSERT_TRUE(status.has_value()) << test::readBytes(output);
    EXPECT_EQ(*status, 0);
    EXPECT_FALSE(fs::exists(erp.lockFile()));
    const auto messages = test::journalLines(journalFile(), "MENSAGEM");
    ASSERT_EQ(messages.size(), 1u) << test::readBytes(output);
    EXPECT_EQ(messages[0].detail.rfind(told, 0), 0u) << messages[0].detail;
}

}  // namespace
}  // namespace velmora
