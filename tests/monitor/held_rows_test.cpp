/*
 * Tests what the publishing monitor does when an ERP user holds a row it must write. Scheduled
 * reports, FTP uploads and due-date reminders wait without counting as failed and are done once
 * when the row is released, while other work goes on. The monitor must also keep no transaction
 * open between its steps. MonitorHarness supplies the installation, monitor, settable clock and
 * recording UI, and HeldRow keeps an update uncommitted on another attachment until release.
 * Journal lines, published files and outbox files are read back to check the result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "database/connection.h"
#include "database/database_error.h"
#include "database/sql_text.h"
#include "fixtures/reminder_data_builder.h"
#include "fixtures/report_definition_builder.h"
#include "fixtures/sales_data_builder.h"
#include "monitor/publishing_targets.h"
#include "monitor_harness.h"
#include "reminders/reminder_files.h"
#include "support/file_bytes.h"
#include "support/firebird_server.h"
#include "support/ftp_test_server.h"
#include "support/held_row.h"
#include "support/journal_lines.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::HeldRow;
using test::JournalLine;
using test::MonitorHarness;

// Flattens journal lines into "subject result detail" strings, so a whole journal compares as one
// vector.
std::vector<std::string> texts(const std::vector<JournalLine>& lines) {
    std::vector<std::string> result;
    for (const auto& line : lines) {
        result.push_back(line.subject + " " + line.result + " " + line.detail);
    }
    return result;
}

// Two sales reports published into a folder, and failure notices on: the ERP users may hold either row.
struct HeldReports : MonitorHarness {
    // Replaces the reports with Vendas (id 1) and Vendas Sul (id 2), both with tp_agendamento 1
    // and an 08:00 publication time, writing into the published folder. The clock is then set to
    // 10:00 on 20 March 2024, after that time.
    HeldReports() {
        db = erp.connect();
        db->execute("delete from tab_relatorio");
        test::SalesData::addTo(*db);
        fs::create_directories(published);
        fs::create_directories(email);
        db->execute("update or insert into tab_parametro (id_parametro, nm_pasta_email) values (1, " +
                    quotedSql(email.string() + "/") + ") matching (id_parametro)");
        // The [Monitor] EmailFalhas entry turns failure notices on; these are the .cfe files
        // notices() counts in the email outbox.
        test::writeBytes(erp.serverIni(),
                         test::readBytes(erp.serverIni()) + "[Monitor]\r\nEmailFalhas=ti@empresa.com.br\r\n");
        for (const auto& [id, name] : {std::pair{1, "Vendas"}, std::pair{2, "Vendas Sul"}}) {
            test::ReportDefinitionBuilder(*db, id, {.name = name}).column(1).column(25);
            db->execute("update tab_relatorio set ds_pasta_salvar = " + quotedSql(published.string() + "/") +
                        ", tp_agendamento = 1, ho_publicacao = '08:00' where id_relatorio = " + std::to_string(id));
        }
        monitor->startUp();
        clock.set(makeDateTime(2024, 3, 20, 10, 0));
    }

    // A report counts as recorded once its last-publication stamp is no longer null.
    bool recorded(int id) {
        return !db->query("select dh_ultima_public from tab_relatorio where id_relatorio = " + std::to_string(id))
                    .field(0, 0)
                    .isNull();
    }
    // Flushes the monitor's journal first, so lines still buffered are part of what is read.
    std::vector<JournalLine> journal(const std::string& kind) {
        monitor->journal().flush();
        return test::journalLines(erp.dataFolder() / "velmoraMonitorPublicacao.log", kind);
    }
    std::size_t notices() const {
        std::size_t count = 0;
        // Only control files ending in .cfe count as notices.
        for (const auto& name : test::namesIn(email / "Caixa de Saída")) {
            count += name.ends_with(".cfe") ? 1 : 0;
        }
        return count;
    }

    std::unique_ptr<Connection> db;
    fs::path published = erp.root() / "Publicadas";
    fs::path email = erp.root() / "Email";
};

// A report row an ERP user has open: its published copy stays as it is until the record can be written with it,
// the report waits without counting as failed, and the other reports go out meanwhile. A report never published
// (no next time yet) waits the same way.
TEST(HeldRows, AReportWhoseRowIsHeldWaitsAloneAndIsPublishedAndRecordedOnceWhenFree) {
    for (const bool newReport : {false, true}) {
        SCOPED_TRACE(newReport ? "a new report" : "a due report");
        HeldReports h;
        // Report 1 is either due (next time 09:00, before the 10:00 clock) or has no next time
        // yet; both runs must wait the same way.
        h.db->execute(std::string("update tab_relatorio set dh_proxima_public = ") +
                      (newReport ? "null" : "'20.03.2024 09:00'") + " where id_relatorio = 1");
        test::writeBytes(h.published / "Vendas.xlsx", "the copy published yesterday");
        // Holds report 1's row open on a separate attachment, so any write of that row by the
        // monitor finds it in use.
        HeldRow user(h.erp.connectionSettings(),
                     "update tab_relatorio set nm_relatorio = nm_relatorio where id_relatorio = 1");

        // Four cycles a minute apart give the monitor several chances at report 1, yet the journal
        // must hold a single waiting message and no failure notice.
        for (int minute = 0; minute < 4; ++minute) {
            h.monitor->cycleTimerFired();
            h.clock.advance(std::chrono::minutes(1));
        }
        EXPECT_TRUE(test::readBytes(h.published / "Vendas.xlsx") == "the copy published yesterday")
            << "the published copy was replaced while its row was held";
        EXPECT_FALSE(h.recorded(1));
        EXPECT_TRUE(fs::exists(h.published / "Vendas Sul.xlsx")) << "another report waits for nobody";
        EXPECT_TRUE(h.recorded(2));
        EXPECT_EQ(h.notices(), 0u) << "a report that waits has not failed";
        const std::string waiting = "O relatório Vendas está sendo alterado por outro usuário do ERP; ele será "
                                    "publicado quando o registro for liberado.";
        EXPECT_EQ(texts(h.journal("MENSAGEM")), std::vector<std::string>{"Vendas OK " + waiting});
        EXPECT_NE(std::find(h.ui.observationHistory.begin(), h.ui.observationHistory.end(), waiting),
                  h.ui.observationHistory.end());

        // After release, two more cycles must publish report 1 once. That brings the PUBLICACAO
        // lines to two, one per report, both OK.
        user.release(true);
        for (int minute = 0; minute < 2; ++minute) {
            h.monitor->cycleTimerFired();
            h.clock.advance(std::chrono::minutes(1));
        }
        EXPECT_TRUE(test::readBytes(h.published / "Vendas.xlsx") != "the copy published yesterday");
        EXPECT_TRUE(h.recorded(1));
        EXPECT_EQ(texts(h.journal("PUBLICACAO")).size(), 2u) << "each report published once, no failure";
        for (const auto& line : h.journal("PUBLICACAO")) {
            EXPECT_EQ(line.result, "OK") << line.subject << ": " << line.detail;
        }
    }
}

// On an FTP server the new workbook waits under its temporary name until the row is claimed: a held row leaves
// the published copy, and nothing else, on the server.
TEST(HeldRows, AnFtpCopyIsReplacedOnlyWhenTheReportsRowCanBeRecorded) {
    MonitorHarness h{true};
    h.monitor->startUp();
    // The FTP server uses the same password the report row stores, and its Planilhas folder
    // already holds yesterday's copy.
    test::FtpTestServer server(test::FtpServerOptions{.password = "segredo"});
    const fs::path remote = server.root() / "Planilhas";
    fs::create_directories(remote);
    test::writeBytes(remote / "Vendas.xlsx", "the copy published yesterday");
    fs::create_directories(h.erp.programFolder() / "Excel");
    // The local workbook is 20,000 x bytes, so the remote file's content shows which copy ended up
    // there.
    test::writeBytes(h.erp.programFolder() / "Excel" / "Vendas.xlsx", std::string(20000, 'x'));
    Connection& db = h.monitor->database();
    db.execute("delete from tab_relatorio");
    db.execute("insert into tab_relatorio (id_relatorio, nm_relatorio, st_ativo, tp_publicacao, ds_servidor_ftp,"
               " no_porta_ftp, ds_usuario_ftp, ds_senha_ftp, ds_pasta_ftp, tp_agendamento, ho_publicacao) values (1,"
               " 'Vendas', 'S', 2, " + quotedSql(server.host()) + ", " + std::to_string(server.port()) +
               ", 'velmora', 'segredo', '/Planilhas', 1, '08:00:00')");
    // Calls the FTP upload for one report directly, outside the cycle, so its error reaches the
    // test.
    PublishingTargets targets{*h.monitor, h.monitor->ftp()};
    const auto recorded = [&] {
        return !db.query("select dh_ultima_public from tab_relatorio where id_relatorio = 1").field(0, 0).isNull();
    };

    HeldRow user(h.erp.connectionSettings(),
                 "update tab_relatorio set nm_relatorio = nm_relatorio where id_relatorio = 1");
    // With the row held the upload throws the row-in-use error. The remote folder must then hold
    // only the old file: no temporary upload is left behind.
    try {
        targets.uploadWorkbookToFtp(1);
        ADD_FAILURE() << "published while the row was held";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.isRowInUse()) << error.what();
    }
    EXPECT_EQ(test::namesIn(remote), std::vector<std::string>{"Vendas.xlsx"});
    EXPECT_EQ(test::readBytes(remote / "Vendas.xlsx"), "the copy published yesterday");
    EXPECT_FALSE(recorded());

    user.release();
    // After release the same call succeeds, replaces the remote file and stamps the report's last
    // publication.
    const PublicationResult result = targets.uploadWorkbookToFtp(1);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(test::readBytes(remote / "Vendas.xlsx"), std::string(20000, 'x'));
    EXPECT_TRUE(recorded());
}

// The journal tells the held document once, and counts what was written: nothing twice, nothing claimed.
TEST(HeldRows, ARemindersWaitIsJournaledOnceAndItsCountIsTrue) {
    // Two reminder documents, 41 and 42. Holding 42's row lets 41's reminder go out during the
    // held cycles, and 42's only after release.
    MonitorHarness h;
    const fs::path email = h.erp.root() / "Email";
    {
        auto db = h.erp.connect();
        test::ReminderData::addTo(*db, email);
        test::ReminderData::writeTemplate(email, "<documento_financeiro>");
        test::ReminderDocument{.id = 41}.addTo(*db);
        test::ReminderDocument{.id = 42}.addTo(*db);
    }
    h.monitor->startUp();
    // The monitor's clock is put at noon of today's local date, read from the system clock.
    h.clock.set(atMidnight(dateOf(localDateTime(std::chrono::system_clock::now()))) + std::chrono::hours(12));
    HeldRow user(h.erp.connectionSettings(),
                 "update mov_financeiro set no_documento = no_documento where id_financeiro = 42");
    for (int minute = 0; minute < 3; ++minute) {
        h.monitor->cycleTimerFired();
        h.clock.advance(std::chrono::minutes(1));
    }
    // One control file after the held cycles, document 41's, since 42's row could not be written.
    EXPECT_EQ(test::Outbox{email}.controlFiles().size(), 1u);
    user.release();
    for (int minute = 0; minute < 3; ++minute) {
        h.monitor->cycleTimerFired();
        h.clock.advance(std::chrono::minutes(1));
    }
    EXPECT_EQ(test::Outbox{email}.controlFiles().size(), 2u);

    h.monitor->journal().flush();
    const fs::path journal = h.erp.dataFolder() / "velmoraMonitorPublicacao.log";
    // The first run journals one message and one waiting, the later run one message: document 42
    // is written once, and its waiting notice appears once across three held cycles.
    EXPECT_EQ(texts(test::journalLines(journal, "LEMBRETE")),
              (std::vector<std::string>{"avisos de vencimento OK 1 mensagem; 1 aguardando",
                                        "avisos de vencimento OK 1 mensagem"}));
    EXPECT_EQ(texts(test::journalLines(journal, "MENSAGEM")),
              std::vector<std::string>{"avisos de vencimento OK O documento financeiro 42 está sendo alterado por "
                                       "outro usuário do ERP; o aviso de vencimento dele será gerado quando o registro "
                                       "for liberado."});
}

// The monitor runs beside the ERP for weeks: a transaction it kept open would stop the server from cleaning up
// the record versions every ERP user leaves behind.
TEST(HeldRows, TheMonitorHoldsNoTransactionBetweenItsSteps) {
    test::FirebirdServer server;
    MonitorHarness h;
    // The server INI now points at the test server, so the monitor attaches through it just as the
    // observer and the ERP user do.
    h.erp.writeServerIni(server.hostText(), h.erp.dataFolderText(), h.erp.databaseFile().filename().string());
    const ConnectionSettings settings{server.databaseText(h.erp.databaseFile()), "sysdba", "plorvatec"};
    const fs::path email = h.erp.root() / "Email";
    {
        Connection db(settings);
        db.execute("delete from tab_relatorio");
        fs::create_directories(h.erp.root() / "Publicadas");
        test::ReportDefinitionBuilder(db, 1, {.name = "Vendas"}).column(1).column(25);
        db.execute("update tab_relatorio set ds_pasta_salvar = " +
                   quotedSql((h.erp.root() / "Publicadas").string() + "/") +
                   ", tp_agendamento = 1, ho_publicacao = '08:00' where id_relatorio = 1");
        test::ReminderData::addTo(db, email);
        test::ReminderData::writeTemplate(email, "<documento_financeiro>");
        test::ReminderDocument{.id = 41}.addTo(db);
    }
    Connection observer(settings);
    Connection erpUser(settings);
    std::vector<std::string> seen;
    // What the server counts against the monitor: active transactions of other attachments, and an oldest active
    // transaction that an ERP user's save does not move past the transactions started before it.
    const auto observe = [&](const std::string& when) {
        const std::int64_t since =
            observer.query("select mon$next_transaction from mon$database").field(0, 0).asInteger();
        erpUser.execute("update tab_relatorio set nm_relatorio = nm_relatorio");
        const ResultSet rows = observer.query(
            "select (select count(*) from mon$transactions t where t.mon$attachment_id <> current_connection"
            " and t.mon$state = 1) as others, (select mon$oldest_active from mon$database) as oldest"
            " from rdb$database");
        if (rows.field(0, "others").asInteger() != 0 || rows.field(0, "oldest").asInteger() < since) {
            seen.push_back(when + ": " + rows.field(0, "others").asString() + " active, oldest " +
                           rows.field(0, "oldest").asString() + ", next before the save " + std::to_string(since));
        }
    };
    // Puts itself back into onPendingEvents each time it runs, so the check repeats at every point
    // where the monitor processes pending events during its cycle.
    std::function<void()> betweenSteps = [&] {
        observe("during the cycle");
        h.ui.onPendingEvents = betweenSteps;
    };

    h.monitor->startUp();
    observe("after the start");
    h.clock.set(atMidnight(dateOf(localDateTime(std::chrono::system_clock::now()))) + std::chrono::hours(12));
    h.ui.onPendingEvents = betweenSteps;
    h.monitor->cycleTimerFired();
    // Cleared after the cycle, so later monitor activity no longer runs the check.
    h.ui.onPendingEvents = nullptr;
    // Thirty committed ERP saves move transaction numbers well past any the monitor started during
    // its cycle.
    for (int i = 0; i < 30; ++i) {
        erpUser.execute("update tab_relatorio set nm_relatorio = nm_relatorio");
    }
    observe("after the cycle and 30 ERP transactions");

    // The cycle must have published the report and written one reminder, so the checks ran while
    // real work was done.
    EXPECT_TRUE(fs::exists(h.erp.root() / "Publicadas" / "Vendas.xlsx"));
    EXPECT_EQ(test::Outbox{email}.controlFiles().size(), 1u);
    EXPECT_EQ(seen, std::vector<std::string>{});
}

}  // namespace
}  // namespace velmora
