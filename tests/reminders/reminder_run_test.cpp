/*
 * Checks ReminderRun. isReminderRunDue decides from the parameter row whether today's run is due.
 * writeDueReminders selects the due receivables, writes a message for each, sets each one's
 * dt_email_enviado_aviso_vencto to today and records the day in dt_ultimo_email_aviso_enviado. The
 * fixture's clock reads today at noon, so the current_date queries below see the run's marks. The
 * tests cover the daily schedule, selection and marking each document once. They also cover runs
 * that stop on a missing template, a row another connection holds, a refused commit, or a server
 * clock days apart.
 */
#include "reminders/reminder_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ptbr_format.h"
#include "database/connection.h"
#include "database/database_error.h"
#include "fixtures/reminder_data_builder.h"
#include "reminder_files.h"
#include "support/erp_installation.h"
#include "support/fake_clock.h"
#include "support/held_row.h"

namespace velmora {
namespace {

using test::ReminderData;
using test::ReminderDocument;

// Records the status codes in order and counts the event rounds, for the tests that check what the
// run reported.
class RecordingView final : public ReminderRunView {
public:
    void setStatus(unsigned code) override { codes.push_back(code); }
    void processPendingEvents() override { ++pendingRounds; }

    std::vector<unsigned> codes;
    int pendingRounds = 0;
};

// Reads the real local date so that the fake clock and the server's current_date fall on the same
// day.
DateTime todayAt(unsigned hour, unsigned minute) {
    const DateTime now = localDateTime(std::chrono::system_clock::now());
    return atMidnight(dateOf(now)) + std::chrono::hours(hour) + std::chrono::minutes(minute);
}

// An installation with the reminder settings, a template and a run whose clock reads today, so that the
// workstation's date and the database server's current_date agree.
class ReminderRunTest : public ::testing::Test {
protected:
    ReminderRunTest() {
        ReminderData::addTo(*db, outbox.emailFolder);
        // With only the document number in the template, each body is just that number.
        ReminderData::writeTemplate(outbox.emailFolder, "<documento_financeiro>");
    }

    // Every update of a document leaves a row, so a document marked twice shows twice.
    void auditMarks() {
        db->execute("create table mark_log (id_financeiro integer)");
        // The trigger fires after each update of mov_financeiro, so mark_log gets one row per
        // update, not one per document.
        db->execute(
            "create trigger mark_audit for mov_financeiro after update as"
            " begin insert into mark_log values (new.id_financeiro); end");
    }
    std::vector<int> ids(const std::string& sql) {
        const ResultSet rows = db->query(sql);
        std::vector<int> result;
        for (std::size_t row = 0; row < rows.rowCount(); ++row) {
            result.push_back(static_cast<int>(rows.field(row, 0).asInteger()));
        }
        return result;
    }
    std::vector<int> markedToday() {
        return ids("select id_financeiro from mov_financeiro where dt_email_enviado_aviso_vencto = current_date"
                   " order by 1");
    }
    // Reads the id after the fixed prefix of each control file name, since stoi stops at the " - "
    // that follows it: "Aviso de Vencto - 101 - …" gives 101.
    std::vector<int> remindedByFile() const {
        std::vector<int> result;
        for (const auto& name : outbox.controlFiles()) {
            result.push_back(std::stoi(name.substr(std::string("Aviso de Vencto - ").size())));
        }
        std::sort(result.begin(), result.end());
        return result;
    }
    // True only when the single parameter row holds today's server date.
    bool dayRecorded() {
        return db->query("select count(*) from tab_parametro where dt_ultimo_email_aviso_enviado = current_date")
                   .field(0, 0)
                   .asInteger() == 1;
    }

    test::ErpInstallation erp;
    std::unique_ptr<Connection> db = erp.connect();
    test::Outbox outbox{erp.root() / "Email"};
    test::FakeClock clock{todayAt(12, 0)};
    RecordingView view;
    // Declared last, so db, clock and view exist when the run is built with them.
    ReminderRun run{*db, clock, view};
};

// The last-run dates here are compared with the fake clock's 10.03.2026, not with the server's
// date. A run is due only with the flag exactly 'S', a last run before that day and a time past
// the configured hour: at 08:00 it is not due, at 08:01 it is. An empty or NULL hour makes the
// first tick of the day, 00:00, due.
TEST_F(ReminderRunTest, DailyTest) {
    const struct {
        const char* flag;
        const char* lastRun;
        const char* hour;
        unsigned h, m;
        bool due;
        const char* why;
    } cases[] = {
        {"'S'", "null", "'08:00'", 8, 0, false, "at the configured minute"},
        {"'S'", "null", "'08:00'", 8, 1, true, "a minute after it"},
        {"'S'", "null", "''", 0, 0, true, "empty hour: first tick of the day"},
        {"'S'", "null", "null", 0, 0, true, "NULL hour: first tick of the day"},
        {"'S'", "'09.03.2026'", "'08:00'", 12, 0, true, "last run yesterday"},
        {"'S'", "'10.03.2026'", "'08:00'", 12, 0, false, "run already done today"},
        {"'S'", "'11.03.2026'", "'08:00'", 12, 0, false, "last run dated later"},
        {"'s'", "null", "'08:00'", 12, 0, false, "lower-case flag"},
        {"'N'", "null", "'08:00'", 12, 0, false, "flag N"},
        {"null", "null", "'08:00'", 12, 0, false, "NULL flag"},
    };
    for (const auto& c : cases) {
        db->execute(std::string("update tab_parametro set st_enviar_email_aviso_vencto = ") + c.flag +
                    ", dt_ultimo_email_aviso_enviado = " + c.lastRun + ", hr_enviar_email_vencto = " + c.hour);
        clock.set(makeDateTime(2026, 3, 10, c.h, c.m));
        EXPECT_EQ(run.isReminderRunDue(), c.due) << c.why;
    }
    db->execute("delete from tab_parametro");
    EXPECT_FALSE(run.isReminderRunDue()) << "no parameter row";
}

TEST_F(ReminderRunTest, SelectionMarkingAndTheDay) {
    // Set up before the run, so mark_log counts every update the run makes.
    auditMarks();
    ReminderData::addDebtor(*db, 30, "SEM E-MAIL", "Contato", "");
    db->execute("insert into cad_pessoa (id_pessoa, nm_pessoa) values (31, 'SO COMERCIAL')");
    db->execute("insert into cad_contato_pessoa (id_pessoa, nm_e_mail, st_contato_cobranca) values (31, 'a@bc.de', 'N')");
    ReminderData::addDebtor(*db, 32, "DOIS CONTATOS", "Primeiro", "primeiro@doisc.com.br");
    db->execute("insert into cad_contato_pessoa (id_pessoa, nm_e_mail, st_contato_cobranca)"
                " values (32, 'segundo@doisc.com.br', 'S')");
    ReminderData::addDebtor(*db, 33, "HOTEL", "Tesouraria", "Cobranca@Hotel.com.br");

    // Expected outcome: 101, 103, 105, 108 and 114 get a file, and 115 is marked without one. The
    // rest are left alone, including 113 and 116, which have no address to write to and stay
    // unmarked, and 112, which keeps its mark from five days ago.
    const std::vector<ReminderDocument> documents = {
        {.id = 101, .due = "current_date"},                         // due today
        {.id = 102, .due = "current_date - 1"},                     // due yesterday
        {.id = 103, .due = "current_date + 3"},                     // at the horizon
        {.id = 104, .due = "current_date + 4"},                     // beyond it
        {.id = 105, .issued = "current_date - 3"},                  // issued at the emission limit
        {.id = 106, .issued = "current_date - 2"},                  // issued too recently
        {.id = 107, .movementType = 1},                             // payable
        {.id = 108, .movementType = 8},
        {.id = 109, .movementType = 3},
        {.id = 110, .paymentType = ReminderData::kWithoutReminders},
        {.id = 111, .settled = "current_date - 1"},
        {.id = 112, .reminded = "current_date - 5"},
        {.id = 113, .debtor = 30},  // billing contact without e-mail
        {.id = 116, .debtor = 31},  // no billing contact
        {.id = 114, .debtor = 32},  // two billing contacts: one message
        {.id = 115, .debtor = 33},  // address rejected: marked without a message
    };
    for (const auto& document : documents) {
        document.addTo(*db);
    }

    run.writeDueReminders();

    EXPECT_EQ(remindedByFile(), (std::vector<int>{101, 103, 105, 108, 114}));
    EXPECT_EQ(markedToday(), (std::vector<int>{101, 103, 105, 108, 114, 115}));
    EXPECT_EQ(ids("select id_financeiro from mark_log order by 1"), (std::vector<int>{101, 103, 105, 108, 114, 115}))
        << "each document marked once";
    EXPECT_EQ(ids("select id_financeiro from mov_financeiro where dt_email_enviado_aviso_vencto = current_date - 5"),
              std::vector<int>{112});
    EXPECT_TRUE(dayRecorded());
    EXPECT_EQ(view.codes, (std::vector<unsigned>{6, 1}));
    EXPECT_EQ(view.pendingRounds, 6);

    // The same day again, also after the day's mark was taken back by hand: nothing is selected twice.
    clock.advance(std::chrono::hours(1));
    run.writeDueReminders();
    db->execute("update tab_parametro set dt_ultimo_email_aviso_enviado = null");
    run.writeDueReminders();
    EXPECT_EQ(remindedByFile(), (std::vector<int>{101, 103, 105, 108, 114}));
    EXPECT_EQ(ids("select count(*) from mark_log"), std::vector<int>{6});
    EXPECT_TRUE(dayRecorded());
}

// An empty selection still records the day, so the run is not repeated that day, and no outbox
// folder is made.
TEST_F(ReminderRunTest, ARunWithoutDocumentsStillRecordsTheDay) {
    run.writeDueReminders();
    EXPECT_TRUE(dayRecorded());
    EXPECT_TRUE(run.isReminderRunDue() == false) << "no second run that day";
    EXPECT_EQ(view.codes, (std::vector<unsigned>{6, 1}));
    EXPECT_FALSE(std::filesystem::exists(outbox.folder()));
}

TEST_F(ReminderRunTest, ZeroAndNegativeHorizonsRemindOnlyWhatFallsDueToday) {
    // Only document 1, issued and due today, is selected, at horizon 0 and at -2 alike: document 2
    // falls due a day too late and document 3 is issued tomorrow.
    ReminderDocument{.id = 1, .issued = "current_date", .due = "current_date"}.addTo(*db);
    ReminderDocument{.id = 2, .issued = "current_date", .due = "current_date + 1"}.addTo(*db);
    ReminderDocument{.id = 3, .issued = "current_date + 1", .due = "current_date"}.addTo(*db);
    for (const int days : {0, -2}) {
        // Marks and the day are cleared before each pass, so the second pass can select again.
        db->execute("update mov_financeiro set dt_email_enviado_aviso_vencto = null");
        db->execute("update tab_parametro set dt_ultimo_email_aviso_enviado = null, qt_dias_enviar_email_vencto = " +
                    std::to_string(days));
        run.writeDueReminders();
        EXPECT_EQ(markedToday(), std::vector<int>{1}) << days << " days";
    }
}

TEST_F(ReminderRunTest, AFailedMessageStopsTheRunAndLeavesItsDocumentForTheNextRun) {
    ReminderDocument{.id = 301}.addTo(*db);
    // With the template gone, the first message fails.
    std::filesystem::remove(outbox.emailFolder / "Textos" / "Email Aviso.txt");

    // The run reports status 6 and then 1 and throws, marks nothing and leaves the day unrecorded,
    // so a later tick tries again.
    EXPECT_THROW(run.writeDueReminders(), std::runtime_error);
    EXPECT_EQ(view.codes, (std::vector<unsigned>{6, 1}));
    EXPECT_TRUE(markedToday().empty());
    EXPECT_FALSE(dayRecorded());

    ReminderData::writeTemplate(outbox.emailFolder, "<documento_financeiro>");
    // A minute later, with the template back, the same document is written and marked.
    clock.advance(std::chrono::minutes(1));
    run.writeDueReminders();
    EXPECT_EQ(remindedByFile(), std::vector<int>{301});
    EXPECT_EQ(markedToday(), std::vector<int>{301});
    EXPECT_TRUE(dayRecorded());
}

// An ERP user who has a receivable open on screen holds its row; the run must neither send its reminder without
// the mark nor forget it.
TEST_F(ReminderRunTest, ADocumentAnotherUserHoldsWaitsAndIsRemindedOnceWhenFree) {
    auditMarks();
    ReminderDocument{.id = 5002}.addTo(*db);
    ReminderDocument{.id = 5003}.addTo(*db);
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "the user saves" : "the user cancels");
        // Each pass starts with no marks, no recorded day, an empty mark_log and no outbox.
        db->execute("update mov_financeiro set dt_email_enviado_aviso_vencto = null");
        db->execute("update tab_parametro set dt_ultimo_email_aviso_enviado = null");
        db->execute("delete from mark_log");
        std::filesystem::remove_all(outbox.folder());
        test::HeldRow user(erp.connectionSettings(),
                           "update mov_financeiro set no_documento = no_documento where id_financeiro = 5002");

        // Three runs a minute apart: none writes 5002 while it is held, and 5003 is written once.
        for (int minute = 0; minute < 3; ++minute) {
            run.writeDueReminders();
            clock.advance(std::chrono::minutes(1));
        }
        EXPECT_EQ(remindedByFile(), std::vector<int>{5003});
        EXPECT_EQ(markedToday(), std::vector<int>{5003});
        EXPECT_FALSE(dayRecorded()) << "the held document would never get its reminder";

        user.release(saved);
        // 5003 has exactly one row from the three runs, so it was marked once.
        EXPECT_EQ(ids("select id_financeiro from mark_log where id_financeiro = 5003"), std::vector<int>{5003});
        db->execute("delete from mark_log");  // the user's own save
        // Two runs after the release: the first writes and marks 5002 and the second finds nothing
        // left, so 5002 shows once in mark_log and the day is recorded.
        run.writeDueReminders();
        clock.advance(std::chrono::minutes(1));
        run.writeDueReminders();
        EXPECT_EQ(remindedByFile(), (std::vector<int>{5002, 5003}));
        EXPECT_EQ(markedToday(), (std::vector<int>{5002, 5003}));
        EXPECT_EQ(ids("select id_financeiro from mark_log"), std::vector<int>{5002}) << "marked once";
        EXPECT_TRUE(dayRecorded());
    }
}

// A mark that cannot be committed takes its message back out of the outbox: the document goes out with a later
// run, once.
TEST_F(ReminderRunTest, AMarkThatCannotBeCommittedTakesItsMessageBack) {
    ReminderDocument{.id = 401}.addTo(*db);
    db->execute("create exception commit_refused 'commit refused'");
    // The after-update trigger notes in the transaction's context that a mark was made, and the
    // commit trigger raises commit_refused when it sees that note. Any transaction that marks a
    // document therefore fails at commit.
    db->execute("create trigger note_mark for mov_financeiro after update as"
                " begin rdb$set_context('USER_TRANSACTION', 'marked', '1'); end");
    db->execute("create trigger refuse_commit on transaction commit as"
                " begin if (rdb$get_context('USER_TRANSACTION', 'marked') = '1') then exception commit_refused; end");

    // The refused commit surfaces as a DatabaseError, and no control file, body or mark remains
    // afterwards.
    EXPECT_THROW(run.writeDueReminders(), DatabaseError);
    EXPECT_TRUE(outbox.controlFiles().empty());
    EXPECT_TRUE(test::namesIn(outbox.monthFolder(formatDateTime(clock.now(), "yyyy-mm"))).empty());
    EXPECT_TRUE(markedToday().empty());

    // With the commit trigger dropped, the next run a minute later writes and marks 401 once.
    db->execute("drop trigger refuse_commit");
    clock.advance(std::chrono::minutes(1));
    run.writeDueReminders();
    EXPECT_EQ(remindedByFile(), std::vector<int>{401});
    EXPECT_EQ(markedToday(), std::vector<int>{401});
}

// The day of the last run is written and compared on the workstation's clock alone: a database server a few days
// apart neither repeats the run every minute nor holds it back for days.
TEST_F(ReminderRunTest, TheDailyRunHappensOnceADayWhateverTheServersClockSays) {
    // The clock is set two days after, then two days before, the server's date. The run happens on
    // the first of the three minutes only, and again a day later. The test counts a call as a run
    // when its result has a value.
    for (const int daysApart : {2, -2}) {
        SCOPED_TRACE(daysApart);
        // Clearing the day makes the first call of each pass due.
        db->execute("update tab_parametro set dt_ultimo_email_aviso_enviado = null");
        clock.set(todayAt(12, 0) + std::chrono::days(daysApart));
        std::vector<bool> ran;
        for (int minute = 0; minute < 3; ++minute) {
            ran.push_back(run.writeDueReminders().has_value());
            clock.advance(std::chrono::minutes(1));
        }
        clock.advance(std::chrono::days(1));
        ran.push_back(run.writeDueReminders().has_value());
        EXPECT_EQ(ran, (std::vector<bool>{true, false, false, true}));
    }
}

}  // namespace
}  // namespace velmora
