/*
 * Checks that the monitor's journal in the ERP data folder records each way the program ends,
 * after its start line and any message it showed on the way. Each case builds a fresh harness, may
 * prepare files before startUp, then triggers an end that must throw ProcessEnded. The journal is
 * then read back through test::journalLines and compared whole, as kind and result pairs in order,
 * plus the first line's subject and the prefixes of the first and last details. The second test
 * does the same for a start refused because the service runs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "monitor_harness.h"
#include "support/file_bytes.h"
#include "support/journal_lines.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::MonitorHarness;
using test::ProcessEnded;

// Both tests read the journal by this fixed name inside the data folder.
fs::path journalFile(const MonitorHarness& h) { return h.erp.dataFolder() / "velmoraMonitorPublicacao.log"; }

// Flattens each line to kind and result, for example "INICIO OK", so a case's expected list checks
// both the count and the order of lines.
std::vector<std::string> kindsAndResults(const MonitorHarness& h) {
    std::vector<std::string> seen;
    for (const auto& line : test::journalLines(journalFile(h))) {
        seen.push_back(line.kind + " " + line.result);
    }
    return seen;
}

// Every way the monitor ends leaves its reason, after the start and whatever it told the user on the way.
TEST(JournalEvents, EveryEndIsJournaledWithItsReason) {
    // before runs ahead of startUp and may be null; end must throw ProcessEnded; lines is the
    // whole expected journal; reason is only a prefix of the last line's detail.
    const struct {
        const char* how;
        std::function<void(MonitorHarness&)> before;  // before start-up
        std::function<void(MonitorHarness&)> end;
        std::vector<std::string> lines;
        const char* reason;
    } cases[] = {
        {"Sair after a message box", nullptr,
         [](MonitorHarness& h) {
             // With no row selected, the publish request shows a message box, which is what adds
             // the MENSAGEM line before FIM.
             h.monitor->publishNowRequested();  // no row selected
             h.monitor->quitRequested();
         },
         {"INICIO OK", "MENSAGEM OK", "FIM OK"}, "Sair"},
        {"the disconnect flag", nullptr,
         [](MonitorHarness& h) {
             test::writeBytes(h.erp.flagFile(), "DESCONECTAR\r\n");
             h.monitor->disconnectWatchFired();
         },
         {"INICIO OK", "FIM OK"}, "sinal de desconexão (DESCONECTAR em Conectado.txt)"},
        {"an end asked for from outside the window (the service's stop)", nullptr,
         [](MonitorHarness& h) { h.monitor->endRequested("serviço parado"); }, {"INICIO OK", "FIM OK"},
         "serviço parado"},
        {"another monitor's fresh lock",
         [](MonitorHarness& h) { test::writeBytes(h.erp.lockFile(), "lock of the other monitor"); },
         [](MonitorHarness& h) { h.monitor->endProgram(); },
         {"INICIO OK", "MENSAGEM OK", "FIM OK"}, "outro monitor em execução (arquivo de trava "},
    };
    for (const auto& c : cases) {
        MonitorHarness h;
        // Only the lock case sets this, so the other monitor's lock is already there when startUp
        // looks for it.
        if (c.before) {
            c.before(h);
        }
        h.monitor->startUp();
        EXPECT_THROW(c.end(h), ProcessEnded) << c.how;

        EXPECT_EQ(kindsAndResults(h), c.lines) << c.how;
        const auto lines = test::journalLines(journalFile(h));
        ASSERT_FALSE(lines.empty()) << c.how;
        EXPECT_EQ(lines.front().subject, h.erp.programPath().string()) << c.how;
        // rfind with position 0 matches only at the start, so this is a prefix test: "Versão: "
        // must open the detail.
        EXPECT_EQ(lines.front().detail.rfind("Versão: ", 0), 0u) << c.how;
        // A prefix test lets a reason such as the lock case's, which stops at "arquivo de trava ",
        // be followed by further text.
        EXPECT_EQ(lines.back().detail.rfind(c.reason, 0), 0u) << c.how << ": " << lines.back().detail;
    }
}

// The tray program on a computer where the service runs is told so in a notice that closes by itself; the start and
// its end are journaled, and the lock and the database are not touched.
TEST(JournalEvents, AStartRefusedBecauseTheServiceRunsIsToldAndJournaledWithoutLockOrDatabase) {
    MonitorHarness h;
    h.monitor->refuseStart("o monitor está sendo executado como serviço neste computador", "serviço em execução");

    EXPECT_EQ(h.ui.genericMessages,
              std::vector<std::string>{"o monitor está sendo executado como serviço neste computador"});
    EXPECT_TRUE(h.ui.genericMessageClosesByItself);
    EXPECT_FALSE(h.ui.genericMessageConfirmation);
    // The refusal only asks to quit once; the process ends later, at endProgram.
    EXPECT_EQ(h.process.quitRequests, 1);
    EXPECT_FALSE(h.monitor->connected());
    EXPECT_FALSE(fs::exists(h.erp.lockFile()));

    EXPECT_THROW(h.monitor->endProgram(), ProcessEnded);
    // A refused start still ends with status 0, and its journal reason is the second argument
    // given to refuseStart.
    EXPECT_EQ(h.process.lastExitStatus, 0);
    EXPECT_EQ(kindsAndResults(h), (std::vector<std::string>{"INICIO OK", "MENSAGEM OK", "FIM OK"}));
    EXPECT_EQ(test::journalLines(journalFile(h)).back().detail, "serviço em execução");
}

}  // namespace
}  // namespace velmora
