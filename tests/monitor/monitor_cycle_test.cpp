/*
 * Fires the monitor's cycle timer by hand through MonitorHarness and checks the order of a cycle's
 * steps and what each kind of failure costs. Tests that build the harness with true read the steps
 * publicar, avisos and pesquisas from h.jobs->log and inject failures through h.jobs->onStep; the
 * others change the installation's tables directly. A lost connection must end only the current
 * cycle and be journaled once with its reconnection, any other failure fails just its step, and
 * requests made while a cycle runs are served after it, not inside it. Destroying the monitor
 * writes the journal, which the tests then read by kind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "database/database_error.h"
#include "monitor_harness.h"
#include "support/journal_lines.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::MonitorHarness;
using test::ProcessEnded;

// The status history is cleared after startUp, so only the cycle's own statuses are checked, and
// the first of them must be MONITORANDO.
TEST(MonitorCycle, RunsTheStepsInOrderAndSleepsAgain) {
    MonitorHarness h(true);
    h.monitor->startUp();
    h.ui.statusHistory.clear();
    h.monitor->cycleTimerFired();
    EXPECT_EQ(h.jobs->log, (std::vector<std::string>{"publicar", "avisos", "pesquisas"}));
    EXPECT_EQ(h.ui.statusHistory.front(), "MONITORANDO");
    EXPECT_TRUE(h.ui.cycleTimer);
    EXPECT_TRUE(h.ui.disconnectTimer);
}

// Reports 1 and 3 are active and report 2 is not, so the pass walks two reports: two sleeps before
// them plus one at the end give the three sleeps expected.
TEST(MonitorCycle, ThePublicationPassWalksTheActiveReportsAndEndsAsleep) {
    MonitorHarness h;
    auto db = h.erp.connect();
    db->execute("delete from tab_relatorio");
    db->execute("insert into tab_relatorio (id_relatorio, nm_relatorio, st_ativo, tp_publicacao) values (1, 'Vendas', 'S', 1)");
    db->execute("insert into tab_relatorio (id_relatorio, nm_relatorio, st_ativo, tp_publicacao) values (2, 'Antigo', 'N', 1)");
    db->execute("insert into tab_relatorio (id_relatorio, nm_relatorio, st_ativo, tp_publicacao) values (3, 'Estoque', 'S', 2)");
    db.reset();
    h.monitor->startUp();
    h.ui.statusHistory.clear();
    h.clock.sleeps.clear();

    h.monitor->cycleTimerFired();

    // 3 seconds before each active report and once more at the end of the pass.
    EXPECT_EQ(h.clock.sleeps, std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(3000)));
    // The pass ends on DORMINDO, refreshes the grid once, lists only the two active reports and
    // clears the processing text.
    EXPECT_EQ(h.ui.passStatusHistory(), (std::vector<std::string>{"MONITORANDO", "MONITORANDO", "MONITORANDO", "DORMINDO"}));
    EXPECT_EQ(h.ui.gridRefreshes, 1);
    EXPECT_EQ(h.ui.reports.size(), 2u);
    EXPECT_EQ(h.ui.processingText, "");
    EXPECT_TRUE(h.ui.cycleTimer);
}

// A lost connection ends the cycle, is journaled once, and the next cycle attaches again; the monitor never
// ends or stops its timers for it.
TEST(MonitorCycle, ALostConnectionInAnyStepIsToldOnceAndTheNextCycleAttachesAgain) {
    // Each case pairs the step to fail with the error it throws, some recognised by their text
    // alone and some carrying a numeric code; every one must be taken as a lost connection.
    const std::vector<std::pair<std::string, DatabaseError>> cases = {
        {"publicar", DatabaseError("Unable to complete network request to host \"srv\".")},
        {"avisos", DatabaseError("Error reading data from the connection.")},
        {"pesquisas", DatabaseError("Attempt to reopen an open cursor\nunprepared dynamic SQL statement")},
        {"avisos", DatabaseError("Error writing data to the connection.", {335544727})},
        {"publicar", DatabaseError("connection lost", {335544726})},
        {"avisos", DatabaseError("network failure", {335544721})},
    };
    for (const auto& [step, error] : cases) {
        MonitorHarness h(true);
        h.monitor->startUp();
        bool failed = false;
        // failing is a copy of the step, and failed lets the throw happen once, so the second tick
        // runs all three steps.
        h.jobs->onStep = [&, failing = step](const std::string& current) {
            if (current == failing && !failed) {
                failed = true;
                throw error;
            }
        };
        h.monitor->cycleTimerFired();
        EXPECT_EQ(h.process.endCount, 0) << error.what();
        EXPECT_TRUE(h.ui.cycleTimer);
        EXPECT_TRUE(h.ui.disconnectTimer);
        EXPECT_TRUE(h.ui.messageBoxes.empty());
        EXPECT_EQ(h.ui.observationText.rfind("Sem conexão com o banco de dados", 0), 0u) << h.ui.observationText;
        EXPECT_NE(std::find(h.jobs->log.begin(), h.jobs->log.end(), step), h.jobs->log.end());
        // Steps after the failing one must not run in that cycle: the cycle stops at the lost
        // connection instead of going on.
        EXPECT_EQ(h.jobs->log.back(), step) << "the cycle ends at the lost connection";

        // The log is cleared so the second tick's steps are checked alone; the lock still exists
        // because the monitor never ended.
        h.jobs->log.clear();
        h.monitor->cycleTimerFired();
        EXPECT_EQ(h.jobs->log, (std::vector<std::string>{"publicar", "avisos", "pesquisas"})) << error.what();
        EXPECT_TRUE(fs::exists(h.erp.lockFile()));

        h.monitor.reset();  // writes the journal out
        const auto lines = test::journalLines(h.erp.dataFolder() / "velmoraMonitorPublicacao.log", "MENSAGEM");
        // Two MENSAGEM lines per case: the loss, with its fixed prefix, and the reconnection made
        // by the next tick.
        ASSERT_EQ(lines.size(), 2u) << error.what();
        EXPECT_EQ(lines[0].result, "FALHA");
        EXPECT_EQ(lines[0].detail.rfind("conexão com o servidor perdida: ", 0), 0u) << lines[0].detail;
        EXPECT_EQ(lines[1].result, "OK");
        EXPECT_EQ(lines[1].detail, "conexão com o banco de dados restabelecida");
    }
}

// A step that fails (a full outbox, a missing folder) is shown and journaled once while it keeps failing; the
// other steps still run, both timers stay on and every minute tries again.
TEST(MonitorCycle, AFailedStepIsToldOnceAndTheOtherStepsAndMinutesGoOn) {
    MonitorHarness h(true);
    h.monitor->startUp();
    std::string failure = "Não foi possível gravar o arquivo aviso.txt: não há espaço livre no disco";
    int minuteShown = 0;  // the file a reminder run writes carries its time: the same failure, another name
    h.jobs->onStep = [&](const std::string& step) {
        // While failure is not empty every avisos step throws, each minute with a different number
        // at the end, so the monitor must take the repeats as one ongoing failure although the
        // text changes.
        if (step == "avisos" && !failure.empty()) {
            throw std::runtime_error(failure + " " + std::to_string(++minuteShown));
        }
    };
    for (int minute = 0; minute < 3; ++minute) {
        h.monitor->cycleTimerFired();
    }
    // 9 is 3 minutes times 3 steps: a failing avisos does not keep pesquisas from running.
    EXPECT_EQ(h.jobs->log.size(), 9u) << "every step of every minute ran";
    // The observation shows the latest text, ending in 3, while the journal keeps only the first,
    // ending in 1.
    EXPECT_EQ(h.ui.observationText, failure + " 3");
    EXPECT_TRUE(h.ui.cycleTimer);
    EXPECT_TRUE(h.ui.disconnectTimer);
    EXPECT_TRUE(h.ui.messageBoxes.empty());
    EXPECT_EQ(h.process.endCount, 0);

    // Clearing failure gives one sound minute; restoring it makes the next minute fail again,
    // which must be journaled anew.
    failure.clear();
    h.monitor->cycleTimerFired();  // room again
    failure = "Não foi possível gravar o arquivo aviso.txt: não há espaço livre no disco";
    h.monitor->cycleTimerFired();  // and full again: told again

    h.monitor.reset();
    const auto lines = test::journalLines(h.erp.dataFolder() / "velmoraMonitorPublicacao.log", "LEMBRETE");
    // Two LEMBRETE lines: the first run of failures and the one after the sound minute.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].subject, "avisos de vencimento");
    EXPECT_EQ(lines[0].result, "FALHA");
    EXPECT_EQ(lines[0].detail, failure + " 1");
}

// Dropping tab_relatorio makes publication fail with a database error that is not a lost
// connection, so the monitor stays attached and keeps its lock and both timers.
TEST(MonitorCycle, ADatabaseErrorThatIsNotALostConnectionFailsItsStepOnly) {
    MonitorHarness h;
    h.monitor->startUp();
    h.erp.connect()->execute("drop table tab_relatorio");

    h.monitor->cycleTimerFired();

    EXPECT_EQ(h.process.endCount, 0);
    EXPECT_TRUE(h.ui.cycleTimer);
    EXPECT_TRUE(h.ui.disconnectTimer);
    EXPECT_TRUE(h.ui.messageBoxes.empty());
    EXPECT_TRUE(h.monitor->database().isOpen());
    EXPECT_TRUE(fs::exists(h.erp.lockFile()));
}

// A tick or click that came during a failing cycle is served after it, as after any other.
TEST(MonitorCycle, WhatWaitedDuringACycleThatFailedIsServedAfterIt) {
    // Both requests are made inside the failing avisos step; they must wait until the cycle,
    // pesquisas included, is over, and the log then shows agendar 7, publicar and avisos after it.
    MonitorHarness h(true);
    h.monitor->startUp();
    h.ui.selectedId = 7;
    bool first = true;
    h.jobs->onStep = [&](const std::string& step) {
        if (step == "avisos" && first) {
            first = false;
            h.monitor->publishNowRequested();
            h.monitor->remindersNowRequested();
            throw std::runtime_error("arquivo de modelo ausente");
        }
    };
    h.monitor->cycleTimerFired();
    EXPECT_EQ(h.jobs->log, (std::vector<std::string>{"publicar", "avisos", "pesquisas", "agendar 7", "publicar",
                                                     "avisos"}));
    EXPECT_TRUE(h.ui.cycleTimer);
    EXPECT_TRUE(h.ui.disconnectTimer);
}

// log.size() == 1 holds only in the first publicar, so the two requests and the nested tick arrive
// once; they run after the current cycle, requests first and then the tick as a whole cycle, nine
// entries in all.
TEST(MonitorCycle, ATickDuringARunIsServedAfterItNotInsideIt) {
    MonitorHarness h(true);
    h.monitor->startUp();
    h.ui.selectedId = 7;
    h.jobs->onStep = [&](const std::string& step) {
        if (step == "publicar" && h.jobs->log.size() == 1) {
            h.monitor->publishNowRequested();  // a click handled while the pass lets events run
            h.monitor->remindersNowRequested();
            h.monitor->cycleTimerFired();
        }
    };
    h.monitor->cycleTimerFired();
    EXPECT_EQ(h.jobs->log, (std::vector<std::string>{"publicar", "avisos", "pesquisas", "agendar 7", "publicar",
                                                     "avisos", "publicar", "avisos", "pesquisas"}));
    EXPECT_TRUE(h.ui.cycleTimer);
}

}  // namespace
}  // namespace velmora
