/*
 * Runs the daily reminder pass: writeDueReminders checks the parameter row, and when due
 * writeTodaysReminders selects the documents within the horizon, hands each to remindOnce and
 * finally records the day. remindOnce claims the document's mark and writes its files inside one
 * transaction, removing the files when a database error escapes the unit. The view's status is set
 * around the whole pass and its events are pumped between documents.
 */
#include "reminders/reminder_run.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "database/connection.h"
#include "database/database_error.h"
#include "common/ptbr_format.h"
#include "database/sql_text.h"
#include "reminders/business_calendar.h"
#include "reminders/reminder_message.h"

namespace velmora {

namespace {

constexpr unsigned kGeneratingEmail = 6;
constexpr unsigned kMonitoring = 1;

// Open documents of the listed movement types whose payment type asks for reminders, with dt_baixa
// and the reminder mark both empty and a billing contact holding a non-empty address; a document
// with several such contacts comes once per contact.
std::string selectionStatement(const std::string& today, const std::string& emissionLimit,
                               const std::string& dueLimit) {
    return " select mf.id_financeiro from mov_financeiro mf inner join fix_tp_pagto ftp on (ftp.id_tp_pagto = "
           "mf.id_tp_pagto) inner join cad_pessoa pe on (pe.id_pessoa = mf.id_pessoa) inner join cad_contato_pessoa "
           "ccp on (ccp.id_pessoa = pe.id_pessoa and ccp.st_contato_cobranca = " +
           quotedSql("S") + ")" + " where mf.id_tp_mov_financ in (2, 8)" +
           " and ftp.st_enviar_email_aviso_vencto = " + quotedSql("S") + " and mf.dt_baixa is null" +
           " and mf.dt_emissao <= " + emissionLimit + " and ((mf.dt_vencto >= " + today + ") and (mf.dt_vencto <= " +
           dueLimit + "))" + " and mf.dt_email_enviado_aviso_vencto is null" + " and Coalesce(ccp.nm_e_mail, " +
           quotedSql("") + ") <> " + quotedSql("");
}

// One entry per document: the selection repeats a document for each of its debtor's billing contacts.
std::vector<std::int64_t> distinctDocuments(const ResultSet& rows) {
    std::vector<std::int64_t> documents;
    for (std::size_t row = 0; row < rows.rowCount(); ++row) {
        // Keeps the first-seen order; the search is linear for each row.
        const std::int64_t id = rows.field(row, 0).asInteger();
        if (std::find(documents.begin(), documents.end(), id) == documents.end()) {
            documents.push_back(id);
        }
    }
    return documents;
}

}  // namespace

std::optional<ReminderRunOutcome> ReminderRun::writeDueReminders() {
    view_.setStatus(kGeneratingEmail);
    std::optional<ReminderRunOutcome> outcome;
    try {
        if (isReminderRunDue()) {
            outcome = writeTodaysReminders();
        }
    } catch (...) {
        // The status returns to monitoring before the error leaves, as on the normal path.
        view_.setStatus(kMonitoring);
        throw;
    }
    view_.setStatus(kMonitoring);
    return outcome;
}

ReminderRunOutcome ReminderRun::writeTodaysReminders() {
    const Date today = dateOf(clock_.now());
    const int days = reminderHorizonDays();
    // "N" never forces the calendar, so the stored switch alone decides. With it off and a horizon
    // of 3: documents issued up to three days ago or earlier and due from today to three days
    // ahead. A horizon of 0 leaves both limits at today, each adjusted to a business day (back and
    // forward) when the calendar is on.
    const Date emissionLimit = subtractBusinessDays(days, "N", connection_, today);
    const Date dueLimit = addBusinessDays(days, "N", connection_, today);

    const ResultSet selected = connection_.query(selectionStatement(
        sqlDate(atMidnight(today)), sqlDate(atMidnight(emissionLimit)), sqlDate(atMidnight(dueLimit))));
    ReminderRunOutcome outcome;
    for (const std::int64_t document : distinctDocuments(selected)) {
        switch (remindOnce(document, today)) {
        case Reminded::Written:
            ++outcome.written;
            break;
        case Reminded::Held:
            outcome.waiting.push_back("O documento financeiro " + std::to_string(document) +
                                      " está sendo alterado por outro usuário do ERP; o aviso de vencimento dele "
                                      "será gerado quando o registro for liberado.");
            break;
        case Reminded::NothingToWrite:
        case Reminded::AlreadyMarked:
            break;
        }
        // Lets the window handle clicks and timers between documents, since the loop does not
        // return to it until the end.
        view_.processPendingEvents();
    }
    // A day recorded while a document waits would leave that document without its reminder for good; the runs
    // that follow take up only what is still unmarked, so nothing goes out twice.
    if (outcome.waiting.empty() && !recordReminderDay(today)) {
        outcome.waiting.push_back(
            "Os parâmetros do ERP (tab_parametro) estão sendo alterados por outro usuário do ERP; o dia dos avisos "
            "de vencimento será registrado quando o registro for liberado.");
    }
    return outcome;
}

// The document's row is claimed before its message is written and the message is taken back unless the mark is
// committed: a document is reminded once, also when another ERP user holds its row for a while.
ReminderRun::Reminded ReminderRun::remindOnce(std::int64_t documentId, Date today) {
    std::optional<OutboxFiles> written;
    try {
        Transaction unit = connection_.begin();
        // A refused claim means the document was marked since it was selected; the transaction is
        // left without a commit.
        if (!claimDocument(documentId, today)) {
            return Reminded::AlreadyMarked;
        }
        written = writeReminderEmail(connection_, clock_, documentId);
        unit.commit();
    } catch (const DatabaseError& error) {
        // written is set only once writeReminderEmail returned, so a failure inside it leaves
        // nothing here to remove; errors that are not DatabaseError pass on without any removal.
        if (written) {
            removeOutboxMessage(*written);
        }
        if (error.isRowInUse()) {
            return Reminded::Held;
        }
        throw;
    }
    // NothingToWrite still commits the mark, so a document whose address was rejected is not tried
    // again by later runs.
    return written ? Reminded::Written : Reminded::NothingToWrite;
}

bool ReminderRun::claimDocument(std::int64_t documentId, Date today) {
    const std::string id = std::to_string(documentId);
    if (connection_
            .query(" select mf.id_financeiro from mov_financeiro mf where mf.id_financeiro = " + id +
                   " and mf.dt_email_enviado_aviso_vencto is null with lock")
            .empty()) {
        // No row: the document is missing or its mark is already set.
        return false;
    }
    connection_.execute(" update mov_financeiro mf set mf.DT_EMAIL_ENVIADO_AVISO_VENCTO = " +
                        sqlDate(atMidnight(today)) + " where mf.id_financeiro = " + id);
    return true;
}

bool ReminderRun::isReminderRunDue() {
    const ResultSet rows = connection_.query(
        " select tp.st_enviar_email_aviso_vencto, tp.dt_ultimo_email_aviso_enviado, tp.hr_enviar_email_vencto"
        " from tab_parametro tp");
    if (rows.empty()) {
        return false;
    }
    if (rows.field(0, "st_enviar_email_aviso_vencto").asString() != "S") {
        return false;
    }
    const DateTime now = clock_.now();
    // A run recorded today, or on a later day, stops here; only dates are compared.
    if (!(dateOf(now) > dateOf(rows.field(0, "dt_ultimo_email_aviso_enviado").asDateTime()))) {
        return false;
    }
    // The "hh:mm" text compares like the time when the stored hour has the same zero-padded form:
    // at "08:05" a configured "08:00" is due, at exactly "08:00" not yet.
    return formatDateTime(now, "hh:mm") > rows.field(0, "hr_enviar_email_vencto").asString();
}

int ReminderRun::reminderHorizonDays() {
    const ResultSet rows = connection_.query(" select tp.QT_DIAS_ENVIAR_EMAIL_VENCTO from tab_parametro tp");
    return rows.empty() ? 0 : static_cast<int>(rows.field(0, "QT_DIAS_ENVIAR_EMAIL_VENCTO").asInteger());
}

// The workstation's date, the one the daily test compares with: a server whose clock is a day or two apart
// would otherwise make the run happen every minute, or not for days.
bool ReminderRun::recordReminderDay(Date today) {
    try {
        connection_.execute(" update tab_parametro mf set mf.DT_ULTIMO_EMAIL_AVISO_ENVIADO = " +
                            sqlDate(atMidnight(today)));
        return true;
    } catch (const DatabaseError& error) {
        if (error.isRowInUse()) {
            // A held parameter row becomes false, so the caller queues its message; any other
            // error goes on to the caller.
            return false;
        }
        throw;
    }
}

}  // namespace velmora
