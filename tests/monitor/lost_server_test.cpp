/*
 * Runs a monitor against a real database server that the tests kill and restart, and checks how
 * lost connections are handled. ServedInstallation points the installation's server INI at a
 * private server, seeds sales data and one report whose next publication lies far ahead, and
 * makeDue clears that time so the next cycle publishes it. Each test starts the monitor, fires
 * cycle ticks by hand around kills and restarts, then destroys the monitor so the journal is
 * written and reads its MENSAGEM and PUBLICACAO lines. The last test points the INI at a refusing
 * port to show that a start with no server ends as a failure and leaves no lock.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "database/connection.h"
#include "database/sql_text.h"
#include "fixtures/report_definition_builder.h"
#include "fixtures/sales_data_builder.h"
#include "monitor_harness.h"
#include "support/firebird_server.h"
#include "support/journal_lines.h"
#include "support/loopback_port.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::FirebirdServer;
using test::MonitorHarness;
using test::ProcessEnded;
using test::RefusingPort;

// A monitor whose database a private server serves, with one sales report published into a folder.
struct ServedInstallation {
    // The server INI is written before any connection, so the monitor that each test starts later
    // reaches the database through this server.
    ServedInstallation() {
        h.erp.writeServerIni(server.hostText(), h.erp.dataFolderText(), h.erp.databaseFile().filename().string());
        fs::create_directories(published);
        // Every report is deleted first, so the one built here with id 1 is the only one a pass
        // can publish.
        Connection db = connect();
        db.execute("delete from tab_relatorio");
        test::SalesData::addTo(db);
        test::ReportDefinitionBuilder(db, 1, {.name = "Vendas"}).column(1).column(25);
        // The folder gets a trailing slash, and a next publication in 2099 keeps the report from
        // being due until makeDue clears it, so each test picks the cycle that publishes.
        db.execute("update tab_relatorio set ds_pasta_salvar = " + quotedSql(published.string() + "/") +
                   ", tp_agendamento = 1, ho_publicacao = '08:00', dh_proxima_public = '2099-01-01'"
                   " where id_relatorio = 1");
    }
    // Each call opens a new connection through the same server the monitor uses, so the test can
    // still change data after the server was restarted.
    Connection connect() const {
        return Connection({server.databaseText(h.erp.databaseFile()), "sysdba", "plorvatec"});
    }
    // A null next publication makes the report due on the next cycle; this needs the server to be
    // up.
    void makeDue() const { connect().execute("update tab_relatorio set dh_proxima_public = null"); }
    // Lines are read back only after the test has reset h.monitor, which writes the journal out.
    std::vector<test::JournalLine> journal(const std::string& kind) const {
        return test::journalLines(h.erp.dataFolder() / "velmoraMonitorPublicacao.log", kind);
    }

    // Declared first, so the server is up before the harness exists and is destroyed after it.
    FirebirdServer server;
    MonitorHarness h;
    // Initialised after h, in declaration order, because it is built from h's installation root.
    fs::path published = h.erp.root() / "Publicadas";
};

// Sites restart their database server for backups and updates: the monitor waits for it, says so once, and
// publishes what became due meanwhile; it never ends for it.
TEST(LostServer, AServerThatGoesAwayIsToldOnceAndWhatBecameDueIsPublishedWhenItIsBack) {
    ServedInstallation s;
    MonitorHarness& h = s.h;
    h.monitor->startUp();
    h.clock.set(makeDateTime(2024, 3, 20, 10, 0));
    h.monitor->cycleTimerFired();  // a sound cycle through the server first

    // After one sound cycle the monitor holds an attachment that is now dead; two ticks in a row
    // check that the loss is told once, not once per cycle.
    s.server.kill();
    h.monitor->cycleTimerFired();
    h.monitor->cycleTimerFired();
    // A lost server must not end the process, stop a timer or open a message box; only the
    // observation line tells it, starting with the host text.
    EXPECT_EQ(h.process.endCount, 0);
    EXPECT_TRUE(h.ui.cycleTimer);
    EXPECT_TRUE(h.ui.disconnectTimer);
    EXPECT_TRUE(h.ui.messageBoxes.empty());
    EXPECT_EQ(h.ui.observationText.rfind("Sem conexão com o banco de dados " + s.server.hostText(), 0), 0u)
        << h.ui.observationText;
    EXPECT_NO_THROW(h.monitor->disconnectWatchFired()) << "the flag is still watched";

    // makeDue runs after the restart because it needs the server; the next tick must attach again
    // and publish in the same cycle.
    s.server.restart();
    s.makeDue();
    h.monitor->cycleTimerFired();
    EXPECT_TRUE(fs::exists(s.published / "Vendas.xlsx"));
    EXPECT_EQ(h.ui.observationText, "");

    // Destroying the monitor writes the journal: exactly two MENSAGEM lines, the loss and the
    // reconnection, although two ticks failed.
    h.monitor.reset();
    const auto messages = s.journal("MENSAGEM");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].result, "FALHA");
    EXPECT_EQ(messages[0].detail.rfind("conexão com o servidor perdida: ", 0), 0u) << messages[0].detail;
    EXPECT_EQ(messages[1].result, "OK");
    EXPECT_EQ(messages[1].detail, "conexão com o banco de dados restabelecida");
    const auto publications = s.journal("PUBLICACAO");
    ASSERT_EQ(publications.size(), 1u);
    EXPECT_EQ(publications[0].result, "OK");
}

// A restart between two cycles shows only when the old attachment is used: the cycle attaches again at once.
// One in the middle of a pass leaves no half-built workbook and the report due.
TEST(LostServer, ARestartBetweenCyclesOrDuringAPassCostsNoPublication) {
    ServedInstallation s;
    MonitorHarness& h = s.h;
    h.monitor->startUp();
    h.clock.set(makeDateTime(2024, 3, 20, 10, 0));
    h.monitor->cycleTimerFired();

    // A restart between ticks leaves no failed cycle behind, only a stale attachment; the next
    // tick must notice it on first use, attach again and still publish.
    s.server.restart();
    s.makeDue();
    h.monitor->cycleTimerFired();
    EXPECT_TRUE(fs::exists(s.published / "Vendas.xlsx"));
    fs::remove(s.published / "Vendas.xlsx");

    // The workbook in the program folder's Excel folder; its bytes from the publication just made
    // are saved to show that an interrupted pass leaves them as they were.
    const fs::path built = h.erp.programFolder() / "Excel" / "Vendas.xlsx";
    const std::string lastBuilt = test::readBytes(built);
    s.makeDue();
    h.ui.onPendingEvents = [&] { s.server.kill(); };  // within the pass, before the report is built
    h.monitor->cycleTimerFired();
    EXPECT_FALSE(fs::exists(s.published / "Vendas.xlsx"));
    EXPECT_EQ(test::readBytes(built), lastBuilt) << "the last whole workbook stays, no placeholder in its place";
    // Only Vendas.xlsx may be in that folder; any other entry is a leftover of the interrupted
    // pass.
    for (const auto& entry : fs::directory_iterator(built.parent_path())) {
        EXPECT_EQ(entry.path().filename(), "Vendas.xlsx") << "left behind: " << entry.path();
    }
    // No makeDue here: the interrupted pass must have left the report due, so the restart alone
    // leads to a publication.
    s.server.restart();
    h.monitor->cycleTimerFired();
    EXPECT_TRUE(fs::exists(s.published / "Vendas.xlsx")) << "still due, published once the server is back";

    h.monitor.reset();
    const auto messages = s.journal("MENSAGEM");
    // Three MENSAGEM lines: the reconnection after the quiet restart, whose detail names the
    // earlier loss, then the loss during the pass and its reconnection.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].result, "OK");
    EXPECT_EQ(messages[0].detail.rfind("conexão com o banco de dados restabelecida (a anterior fora perdida: ", 0), 0u)
        << messages[0].detail;
    EXPECT_EQ(messages[1].result, "FALHA");
    EXPECT_EQ(messages[2].result, "OK");
    for (const auto& line : s.journal("PUBLICACAO")) {
        EXPECT_EQ(line.result, "OK") << "a lost connection is not the report's failure: " << line.detail;
    }
}

// RefusingPort gives a local port where nothing accepts connections, and the INI points there, so
// startUp cannot attach: it must end the process with the failed status, show one closing notice
// naming the host and remove its lock.
TEST(LostServer, AServerThatIsNotThereAtStartEndsTheStartAsAFailureWithoutItsLock) {
    RefusingPort refusing;
    const int port = refusing.port();
    MonitorHarness h;
    h.erp.writeServerIni("127.0.0.1/" + std::to_string(port), h.erp.dataFolderText(),
                         h.erp.databaseFile().filename().string());

    EXPECT_THROW(h.monitor->startUp(), ProcessEnded);
    EXPECT_FALSE(h.ui.cycleTimer);
    ASSERT_EQ(h.ui.closingNotices.size(), 1u);
    EXPECT_EQ(h.ui.closingNotices[0].first.rfind("Sem conexão com o banco de dados 127.0.0.1/", 0), 0u);
    EXPECT_EQ(h.process.lastExitStatus, kFailedEndStatus);
    EXPECT_FALSE(fs::exists(h.erp.lockFile()));
}

}  // namespace
}  // namespace velmora
