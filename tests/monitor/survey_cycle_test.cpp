/*
 * Tests the survey step of the monitor's cycle against a local FTP test server. Files queued in
 * the ERP data folder's PESQUISA folder go to the server's PESQUISA_VELMORA folder when
 * cycleTimerFired runs after startUp. The first test checks several things: a sent file leaves the
 * queue, a broken transfer keeps its file and shows it on the UI, and the survey step comes last
 * in the status words. The second test checks that a FIFO in the queue is renamed aside with an
 * ERRO prefix while the regular files around it are still sent. Both read the journal only after
 * flushing it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "monitor_harness.h"
#include "support/finished_within.h"
#include "support/journal_lines.h"
#include "support/ftp_test_server.h"
#include "survey/survey_account.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::FtpServerOptions;
using test::FtpTestServer;
using test::MonitorHarness;

TEST(SurveyCycle, TheLastStepOfTheCycleUploadsTheSurveysToTheConfiguredAccount) {
    // PQS_1.txt holds 8 bytes and goes through; PQS_2.txt holds 500 bytes, over the 100-byte
    // limit, so its transfer fails.
    FtpTestServer server(FtpServerOptions{.dropUploadAfter = 100});  // larger uploads break
    fs::create_directories(server.root() / "PESQUISA_VELMORA");
    MonitorHarness h;
    const fs::path queue = h.erp.dataFolder() / "PESQUISA";
    fs::create_directories(queue);
    std::ofstream(queue / "PQS_1.txt", std::ios::binary) << "resposta";
    std::ofstream(queue / "PQS_2.txt", std::ios::binary) << std::string(500, 'x');
    h.monitor->setSurveyAccount(
        SurveyAccount{server.host(), server.port(), server.options().user, server.options().password});
    h.monitor->startUp();
    // Clearing the history after startUp leaves only the words of the cycle under test.
    h.ui.statusHistory.clear();

    h.monitor->cycleTimerFired();

    EXPECT_TRUE(fs::exists(server.root() / "PESQUISA_VELMORA" / "PQS_1.txt"));
    EXPECT_FALSE(fs::exists(queue / "PQS_1.txt"));
    // A broken transfer is no reason to give the file up: it waits for the next cycle.
    EXPECT_TRUE(fs::exists(queue / "PQS_2.txt"));
    EXPECT_NE(h.ui.observationText.find("Não foi possível enviar o arquivo \".PQS_2.txt."), std::string::npos)
        << h.ui.observationText;
    EXPECT_EQ(h.ui.processingText, "PQS_2.txt");

    const auto& words = h.ui.statusHistory;
    // Without a DORMINDO, passEnd is end(), and the EXPECT_LT below then fails, since sending is
    // asserted not to be end().
    const auto passEnd = std::find(words.begin(), words.end(), "DORMINDO");
    const auto sending = std::find(words.begin(), words.end(), "ENVIANDO PESQUISA");
    ASSERT_NE(sending, words.end());
    EXPECT_LT(passEnd, sending) << "the publication pass comes first";
    // Nothing follows the survey step but the return to MONITORANDO and then DORMINDO.
    EXPECT_EQ(std::vector<std::string>(sending, words.end()),
              (std::vector<std::string>{"ENVIANDO PESQUISA", "MONITORANDO", "DORMINDO"}));
    // A failed upload leaves both timers on, so the next cycle can retry the file.
    EXPECT_TRUE(h.ui.cycleTimer);
    EXPECT_TRUE(h.ui.disconnectTimer);

    // Each file's fate stays in the journal.
    h.monitor->journal().flush();
    const auto lines = test::journalLines(h.erp.dataFolder() / "velmoraMonitorPublicacao.log", "PESQUISA");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].subject + " " + lines[0].result + " " + lines[0].detail, "PQS_1.txt OK enviado (8 bytes)");
    EXPECT_EQ(lines[1].subject + " " + lines[1].result, "PQS_2.txt FALHA");
    // rfind from position 0 checks only the prefix, because the rest of the detail carries the
    // transfer's own error text.
    EXPECT_EQ(lines[1].detail.rfind("aguarda o próximo ciclo: ", 0), 0u) << lines[1].detail;
}

TEST(SurveyCycle, AFifoInTheQueueIsSetAsideAndToldWhileTheOtherFilesGo) {
    // Shared with the cycle's thread, which a fault leaves behind.
    const auto server = std::make_shared<FtpTestServer>();
    fs::create_directories(server->root() / "PESQUISA_VELMORA");
    const auto h = std::make_shared<MonitorHarness>();
    const fs::path queue = h->erp.dataFolder() / "PESQUISA";
    fs::create_directories(queue);
    std::ofstream(queue / "PQS_1.txt", std::ios::binary) << "resposta 1";
    // Opening a FIFO for reading blocks until some writer opens it, so a cycle that read it like a
    // file would never finish.
    ASSERT_EQ(::mkfifo((queue / "PQS_2.txt").c_str(), 0600), 0);
    std::ofstream(queue / "PQS_3.txt", std::ios::binary) << "resposta 3";
    h->monitor->setSurveyAccount(
        SurveyAccount{server->host(), server->port(), server->options().user, server->options().password});
    h->monitor->startUp();

    // finishedWithin gives no value if the cycle has not returned within 60 seconds; the lambda
    // holds both shared pointers so a cycle left running still has its server and harness.
    const auto ran = test::finishedWithin(std::chrono::seconds(60), [h, server] {
        h->monitor->cycleTimerFired();
        return true;
    });
    ASSERT_TRUE(ran.has_value()) << "the cycle still waits after a minute";

    EXPECT_EQ(test::readBytes(server->root() / "PESQUISA_VELMORA" / "PQS_1.txt"), "resposta 1");
    EXPECT_EQ(test::readBytes(server->root() / "PESQUISA_VELMORA" / "PQS_3.txt"), "resposta 3");
    EXPECT_FALSE(fs::exists(server->root() / "PESQUISA_VELMORA" / "PQS_2.txt"));
    // Both regular files left the queue once sent, so only the renamed FIFO remains.
    EXPECT_EQ(test::namesIn(queue), std::vector<std::string>{"ERROPQS_2.txt"});
    h->monitor->journal().flush();
    const auto lines = test::journalLines(h->erp.dataFolder() / "velmoraMonitorPublicacao.log", "PESQUISA");
    // One journal line per queued file, with the FIFO's line between the two sent files.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].subject + " " + lines[1].result + " " + lines[1].detail,
              "PQS_2.txt FALHA separado como ERROPQS_2.txt: Não foi possível abrir o arquivo " +
                  (queue / "PQS_2.txt").string() + ": não é um arquivo comum, e sim uma fila FIFO (pipe)");
}

}  // namespace
}  // namespace velmora
