/*
 * Tests what startUp does with the update folder and the parameter table. A current program adds
 * SCRIPT_RODADO and VERSAO_ERP to TAB_PARAMETRO and settles in DORMINDO, while only one of the two
 * columns being present ends start-up with kFailedEndStatus. A newer program copy hands over to
 * the updater and ends the process; an updater or copy that is missing or cannot start is told in
 * a passing notice and journaled, and the cycles go on. A refused second start leaves the running
 * monitor's lock and the updater alone, and the debug marker skips both the check and the upgrade.
 * Results are read from the harness's recorded UI, process and journal, with ProcessEnded thrown
 * where the process ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "monitor_harness.h"
#include "support/journal_lines.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::MonitorHarness;
using test::ProcessEnded;

// Looks the column up in the database's system catalogue; unquoted names are stored upper case, so
// callers pass upper-case names, and any returned row means the column exists.
bool hasParameterColumn(const test::ErpInstallation& erp, const std::string& column) {
    return !erp.connect()
                ->query("select 1 from rdb$relation_fields where rdb$relation_name = 'TAB_PARAMETRO' and "
                        "rdb$field_name = '" + column + "'")
                .empty();
}

TEST(UpdateAtStartUp, ACurrentProgramUpgradesTheParameterTableAndRunsOn) {
    MonitorHarness h;
    h.monitor->startUp();

    EXPECT_TRUE(hasParameterColumn(h.erp, "SCRIPT_RODADO"));
    EXPECT_TRUE(hasParameterColumn(h.erp, "VERSAO_ERP"));
    EXPECT_TRUE(fs::exists(test::updateFolderOf(h.erp)));
    EXPECT_TRUE(h.ui.messageBoxes.empty());
    EXPECT_TRUE(h.ui.passingNotices.empty());
    EXPECT_EQ(h.process.quitRequests, 0);
    EXPECT_EQ(h.ui.statusWord, "DORMINDO");
}

TEST(UpdateAtStartUp, HalfPresentVersionColumnsStopStartUpWithTheDatabaseError) {
    // Each pass adds just one of the two columns, so start-up finds the pair half present.
    for (const char* present : {"versao_erp varchar(30)", "script_rodado integer"}) {
        MonitorHarness h;
        h.erp.connect()->execute(std::string("alter table tab_parametro add ") + present);
        EXPECT_THROW(h.monitor->startUp(), ProcessEnded);

        ASSERT_EQ(h.ui.closingNotices.size(), 1u) << present;
        EXPECT_FALSE(h.ui.closingNotices[0].first.empty());
        EXPECT_FALSE(h.ui.cycleTimer) << "start-up stopped before the cycle was switched on";
        EXPECT_EQ(h.process.lastExitStatus, kFailedEndStatus);
        // A failed start removes its lock file, so the next start is not refused.
        EXPECT_FALSE(fs::exists(h.erp.lockFile()));
    }
}

TEST(UpdateAtStartUp, ADifferingProgramCopyHandsOverAndEndsTheProcess) {
    MonitorHarness h;
    const fs::path update = test::updateFolderOf(h.erp);
    // An update copy written an hour after the program counts as differing, which starts the
    // hand-over.
    fs::last_write_time(update / "velmoraMonitorPublicacao", fs::last_write_time(h.erp.programPath()) + 1h);

    EXPECT_THROW(h.monitor->startUp(), ProcessEnded);

    EXPECT_EQ(h.process.endCount, 1);
    ASSERT_EQ(h.ui.genericMessages.size(), 1u);
    EXPECT_EQ(h.ui.genericMessages[0], "AVISO: Existe uma nova versão do aplicativo velmoraMonitorPublicacao. A "
                                       "atualização será feita automaticamente. Aguarde...");
    EXPECT_FALSE(h.ui.genericMessageConfirmation);
    EXPECT_TRUE(h.ui.genericMessageClosesByItself);
    EXPECT_FALSE(h.ui.cycleTimer);
    EXPECT_FALSE(fs::exists(h.erp.lockFile())) << "the new copy that the updater starts must not be refused";

    // The updater runs on its own, so its arguments file is polled for up to 600 × 50 ms, 30
    // seconds.
    const fs::path arguments = test::updaterArgumentsFile(update);
    for (int i = 0; i < 600 && !fs::exists(arguments); ++i) {  // the bound only keeps a failure from hanging
        std::this_thread::sleep_for(50ms);
    }
    std::ostringstream words;
    words << std::ifstream(arguments).rdbuf();
    // Each argument is one line of an @ and a letter followed by its value: the update folder
    // after @M, the program folder after @E, the program name after @A.
    EXPECT_EQ(words.str(), "@F1\n@M" + update.string() + "\n@E" + h.erp.programFolder().string() +
                               "\n@AvelmoraMonitorPublicacao\n");
}

// Nothing is given up before the updater runs: the monitor goes on with the version it has, and holds its lock.
TEST(UpdateAtStartUp, AnUpdaterThatCannotStartIsToldAndStartUpGoesOn) {
    MonitorHarness h;
    const fs::path update = test::updateFolderOf(h.erp);
    fs::last_write_time(update / "velmoraMonitorPublicacao", fs::last_write_time(h.erp.programPath()) + 1h);
    // With only read and write permission the updater cannot be executed, so starting it fails
    // with access denied.
    fs::permissions(update / "velmoraAtualizador.exe", fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);

    h.monitor->startUp();

    EXPECT_EQ(h.process.endCount, 0);
    EXPECT_EQ(h.process.quitRequests, 0);
    const std::string told = "Não foi possível iniciar o velmora Atualizador (" +
                             (update / "velmoraAtualizador.exe").string() +
                             "): acesso negado. O monitor continua com a versão atual.";
    EXPECT_TRUE(h.ui.messageBoxes.empty());
    ASSERT_EQ(h.ui.passingNotices.size(), 1u);
    EXPECT_EQ(h.ui.passingNotices[0].first, told);
    EXPECT_TRUE(h.ui.cycleTimer);
    EXPECT_EQ(h.ui.statusWord, "DORMINDO");
    EXPECT_TRUE(fs::exists(h.erp.lockFile()));

    // Ending the program shows the journal holds the notice as its last MENSAGEM and exactly one
    // FIM, the ordinary "Sair", so the failed hand-over wrote no end of its own.
    EXPECT_THROW(h.monitor->quitRequested(), ProcessEnded);
    const auto messages = test::journalLines(h.erp.dataFolder() / "velmoraMonitorPublicacao.log", "MENSAGEM");
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().detail, told);
    const auto ends = test::journalLines(h.erp.dataFolder() / "velmoraMonitorPublicacao.log", "FIM");
    ASSERT_EQ(ends.size(), 1u) << "no end for the update";
    EXPECT_EQ(ends[0].detail, "Sair");
}

// On a terminal server every log-on starts the program: only the one that runs may start the updater.
TEST(UpdateAtStartUp, ARefusedSecondStartNeitherUpdatesNorTouchesTheRunningMonitorsLock) {
    MonitorHarness h;
    // An existing lock file makes this start the second one.
    std::ofstream(h.erp.lockFile()) << "lock of the running monitor";
    const fs::path update = test::updateFolderOf(h.erp);
    fs::last_write_time(update / "velmoraMonitorPublicacao", fs::last_write_time(h.erp.programPath()) + 1h);

    h.monitor->startUp();
    // The refused start asks to quit once, without a closing notice, and endProgram then exits
    // with status 0.
    EXPECT_EQ(h.process.quitRequests, 1);
    EXPECT_TRUE(h.ui.closingNotices.empty());
    EXPECT_FALSE(h.monitor->connected()) << "no attachment for a start that is refused";
    EXPECT_THROW(h.monitor->endProgram(), ProcessEnded);
    EXPECT_EQ(h.process.lastExitStatus, 0);
    // The absence of updater-session.txt is what shows the updater was never started.
    EXPECT_FALSE(fs::exists(update / "updater-session.txt")) << "the updater was not started";
    ASSERT_TRUE(fs::exists(h.erp.lockFile()));
    std::ostringstream lock;
    lock << std::ifstream(h.erp.lockFile()).rdbuf();
    EXPECT_EQ(lock.str(), "lock of the running monitor");
}

// An incomplete update folder is told in notices that close by themselves, and journaled; the program goes on with
// the version it has, and its first cycle runs without anybody clicking anything.
TEST(UpdateAtStartUp, AnIncompleteUpdateFolderIsToldAndTheCyclesRunWithoutAClick) {
    const fs::path missingUpdater = "velmoraAtualizador.exe";
    const fs::path missingCopy = "velmoraMonitorPublicacao";
    for (const fs::path& missing : {missingUpdater, missingCopy}) {
        MonitorHarness h(true);
        const fs::path update = test::updateFolderOf(h.erp);
        fs::remove(update / missing);
        // The two cases tell different texts: a missing updater points to support, a missing copy
        // names the folder and separates its sentences with a carriage return.
        const std::string told =
            missing == missingUpdater
                ? "Não foi encontrado o velmora Atualizador no Servidor. Entre em contato com o suporte técnico da "
                  "velmora."
                : "Falha na atualização do aplicativo. Não foi encontrado o arquivo velmoraMonitorPublicacao na pasta " +
                      update.string() + ".\rO monitor continua com a versão atual.";
        h.monitor->startUp();

        EXPECT_TRUE(h.ui.messageBoxes.empty()) << missing;
        ASSERT_EQ(h.ui.passingNotices.size(), 1u) << missing;
        EXPECT_EQ(h.ui.passingNotices[0].first, told);
        // Both notices are shown for the same kStartUpNoticeShownFor, so neither waits for a
        // click.
        EXPECT_EQ(h.ui.passingNotices[0].second, kStartUpNoticeShownFor);
        EXPECT_EQ(h.process.quitRequests, 0) << missing;
        EXPECT_TRUE(h.ui.cycleTimer) << missing;
        EXPECT_EQ(h.ui.statusWord, "DORMINDO");
        h.monitor->cycleTimerFired();
        // The first cycle runs its three steps in order: publication, reminders, surveys.
        EXPECT_EQ(h.jobs->log, (std::vector<std::string>{"publicar", "avisos", "pesquisas"})) << missing;

        h.monitor->journal().flush();
        const auto messages = test::journalLines(h.erp.dataFolder() / "velmoraMonitorPublicacao.log", "MENSAGEM");
        ASSERT_EQ(messages.size(), 1u) << missing;
        EXPECT_EQ(messages[0].subject, "Aviso do Sistema");
        std::string journaled = told;
        std::replace(journaled.begin(), journaled.end(), '\r', ' ');  // a journal line is one line
        EXPECT_EQ(messages[0].detail, journaled);
    }
}

TEST(UpdateAtStartUp, TheDebugMarkerSkipsTheCheckAndTheUpgrade) {
    MonitorHarness h;
    // With the update folder gone and the marker present, start-up still reaches DORMINDO without
    // a message box or quit request.
    fs::remove_all(test::updateFolderOf(h.erp));
    std::ofstream(h.erp.programFolder() / "DebugarDelphi.tmp") << "";
    h.monitor->startUp();

    EXPECT_TRUE(h.ui.messageBoxes.empty());
    ASSERT_EQ(h.ui.passingNotices.size(), 1u);
    EXPECT_EQ(h.process.quitRequests, 0);
    EXPECT_TRUE(h.ui.cycleTimer);
    // VERSAO_ERP not being added shows that the table upgrade was skipped too.
    EXPECT_FALSE(hasParameterColumn(h.erp, "VERSAO_ERP"));
    EXPECT_EQ(h.ui.statusWord, "DORMINDO");
}

}  // namespace
}  // namespace velmora
