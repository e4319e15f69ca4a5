/*
 * Runs one publication pass over the active reports in name order: for each it checks the
 * settings, gives a report without a next date a date now, skips one not yet due, proves the lock,
 * then builds the workbook (sales report or price list) and uploads it by FTP or saves it to a
 * folder. Outcomes go to the run journal and to PublicationOutcomes; a distinct failure is
 * journaled once per report, and a failure notice is mailed when due. A network error ends the
 * pass and leaves the report due; any other error is the report's own and the pass goes on.
 */
#include "monitor/publication_pass.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "common/clock.h"
#include "database/connection.h"
#include "database/database_error.h"
#include "database/sql_text.h"
#include "common/utf8_path.h"
#include "monitor/erp_settings.h"
#include "monitor/failure_notice.h"
#include "monitor/monitor_services.h"
#include "monitor/work_activity.h"
#include "monitor/monitor_ui.h"
#include "monitor/network_error.h"
#include "monitor/publication_outcomes.h"
#include "monitor/publication_schedule.h"
#include "monitor/run_journal.h"
#include "reports/price_list.h"

namespace velmora {

namespace {

// Slept before each report and once after the last: a pass over 4 reports pauses 15 s in all.
constexpr std::chrono::milliseconds kPauseBetweenReports{3000};
constexpr int kSalesReport = 1;
constexpr int kFtpPublication = 2;

// Only rows with st_ativo 'S', sorted by name so each pass takes them in the same order.
std::string passStatement() {
    return " select ID_RELATORIO, NM_RELATORIO, ID_USUARIO, DT_CRIACAO, ST_EXIGIR_CATEGORIA, ST_ATIVO, HO_PUBLICACAO,"
           " ID_EMPRESA, QT_MESES_PUBLICACAO, DS_PASTA_FTP, DS_SERVIDOR_FTP, DS_USUARIO_FTP, DS_SENHA_FTP,"
           " NO_PORTA_FTP, DH_ULTIMA_PUBLIC, DH_PROXIMA_PUBLIC, ID_TP_RELATORIO, TP_PUBLICACAO, DS_PASTA_SALVAR"
           " from tab_relatorio where st_ativo = " +
           quotedSql("S") + " order by NM_RELATORIO";
}

// The cycle timer stays off while the pass runs and comes back on when it ends, also after an error.
class CycleTimerOff {
public:
    explicit CycleTimerOff(MonitorUi& ui) : ui_(ui) { ui_.setCycleTimerActive(false); }
    // Runs also when a network error leaves the pass; switching the timer on restarts its minute,
    // so the next tick comes a full minute after the pass.
    ~CycleTimerOff() { ui_.setCycleTimerActive(true); }
    CycleTimerOff(const CycleTimerOff&) = delete;
    CycleTimerOff& operator=(const CycleTimerOff&) = delete;

private:
    MonitorUi& ui_;
};

bool isRowInUse(const std::exception& error) {
    // Only a DatabaseError can say the row is in use; any other error is the report's own failure.
    const auto* database = dynamic_cast<const DatabaseError*>(&error);
    return database != nullptr && database->isRowInUse();
}

bool isEmpty(const Field& field) { return field.isNull() || field.asString().empty(); }

// The first thing a report lacks before it can be published, or nothing.
std::optional<std::string> missingSetting(const ResultSet& reports, std::size_t row) {
    // Checked in this order and only the first lack is told: months only for sales reports, all
    // five FTP fields for an FTP report, and for any other a folder that is set and exists.
    const auto field = [&](const char* name) { return reports.field(row, name); };
    const bool ftp = field("TP_PUBLICACAO").asInteger() == kFtpPublication;
    if (isEmpty(field("QT_MESES_PUBLICACAO")) && field("ID_TP_RELATORIO").asInteger() == kSalesReport) {
        return "Faltou informar a qtde de meses para publicação";
    }
    if (ftp && (isEmpty(field("DS_PASTA_FTP")) || isEmpty(field("DS_SERVIDOR_FTP")) ||
                isEmpty(field("DS_USUARIO_FTP")) || isEmpty(field("DS_SENHA_FTP")) || isEmpty(field("NO_PORTA_FTP")))) {
        return "Faltou informar os parâmetros para FTP";
    }
    if (!ftp && isEmpty(field("DS_PASTA_SALVAR"))) {
        return "Faltou informar a pasta para salvar o arquivo";
    }
    // The error_code form never throws: a folder that cannot be checked counts as not created.
    std::error_code error;
    if (!ftp && !std::filesystem::is_directory(utf8Path(field("DS_PASTA_SALVAR").asString()), error)) {
        return "Faltou criar a pasta para salvar o arquivo";
    }
    return std::nullopt;
}

}  // namespace

PublicationPass::PublicationPass(MonitorServices& services)
    : services_(services), targets_(services, services.ftp()) {}

void PublicationPass::publishDueReports() {
    MonitorUi& ui = services_.ui();
    Clock& clock = services_.clock();
    const CycleTimerOff timerOff(ui);

    const ResultSet reports = services_.database().query(passStatement());
    for (std::size_t row = 0; row < reports.rowCount(); ++row) {
        clock.sleep(kPauseBetweenReports);
        services_.setStatus(1);
        const int id = static_cast<int>(reports.field(row, "ID_RELATORIO").asInteger());
        const std::string name = reports.field(row, "NM_RELATORIO").asString();
        ui.setProcessingText(name);
        ui.setObservationText("");
        ui.processPendingEvents();

        // The lack counts as a failure, so it can bring the failure notice just as a failed upload
        // does.
        if (const auto missing = missingSetting(reports, row)) {
            ui.setObservationText(*missing);
            noteFailure(id, name, "", *missing);
            ui.processPendingEvents();
            continue;
        }
        const Field next = reports.field(row, "DH_PROXIMA_PUBLIC");
        if (next.isNull() && !scheduleNewReport(id, name)) {
            ui.processPendingEvents();
            continue;
        }
        if (clock.now() < next.asDateTime()) {
            ui.processPendingEvents();
            continue;
        }
        // Asked only for a report that is due, just before it goes out, so a pass with nothing due
        // never rewrites the lock.
        if (!services_.lockStillOwn()) {
            break;  // the rest waits for a cycle that can prove the lock
        }
        // Timed from here to the journal line: 6.4 s of work is journaled as 6 s.
        const DateTime started = clock.now();
        // Names the report for the side that watches the work.
        const auto step = services_.activity().begin("publicação do relatório " + name);
        try {
            const PublicationResult result =
                publish(id, name, static_cast<int>(reports.field(row, "ID_TP_RELATORIO").asInteger()),
                        static_cast<int>(reports.field(row, "ID_EMPRESA").asInteger()),
                        static_cast<int>(reports.field(row, "QT_MESES_PUBLICACAO").asInteger()),
                        static_cast<int>(reports.field(row, "TP_PUBLICACAO").asInteger()));
            if (result.ok) {
                noteSuccess(name, result, std::chrono::round<std::chrono::seconds>(clock.now() - started));
            } else {
                noteFailure(id, name, result.target, result.error);
            }
        } catch (const std::exception& error) {
            if (isNetworkError(error)) {
                throw;  // not this report's fault: the monitor tells the lost connection once, and it stays due
            }
            // A row in use is not a failure: it is told, but neither journaled as a failure nor
            // counted in the outcomes.
            if (!isRowInUse(error)) {
                ui.setObservationText(error.what());
                noteFailure(id, name, "", error.what());
                continue;
            }
            noteRowInUse(name);
        }
        ui.processPendingEvents();
    }

    clock.sleep(kPauseBetweenReports);
    services_.setStatus(5);
    services_.refreshGrid();
    ui.setProcessingText("");
    ui.setObservationText("");
}

PublicationResult PublicationPass::publish(int reportId, const std::string& name, int reportKind, int companyId,
                                           int months, int publicationKind) {
    // The sales report's range runs from a start worked out of today and the report's months up to
    // today, both taken at midnight.
    const Date today = dateOf(services_.clock().now());
    const Date start = publicationStartDate(today, months);
    services_.setStatus(2);
    services_.ui().processPendingEvents();

    const std::filesystem::path programFolder = utf8Path(services_.settings().programFolder());
    Connection& database = services_.database();
    if (reportKind == kSalesReport) {
        engine_.runSalesReport(reportId, companyId, nullptr, atMidnight(start), atMidnight(today), database,
                               programFolder);
        // Nothing was written: an old workbook of the same name must not go out in its place.
        if (engine_.selectList().empty()) {
            throw std::runtime_error("O relatório " + name + " não tem colunas definidas; a planilha não foi gerada.");
        }
    } else {
        generatePriceList(reportId, name, nullptr, database, programFolder);
    }
    // TP_PUBLICACAO alone picks the target; the workbook is built the same way for both.
    if (publicationKind == kFtpPublication) {
        return targets_.uploadWorkbookToFtp(reportId);
    }
    return targets_.saveWorkbookToFolder(reportId);
}

void PublicationPass::noteSuccess(const std::string& name, const PublicationResult& result,
                                  std::chrono::seconds took) {
    // The detail reads, for instance, the target followed by "; 20480 bytes; 7 s".
    services_.journal().record({JournalKind::Publication, name, true,
                                result.target + "; " + std::to_string(result.bytes) + " bytes; " +
                                    std::to_string(took.count()) + " s"});
    // Read before succeeded resets the count, or the recovery line would never be written.
    const int failedBefore = services_.outcomes().failedInARow(name);
    if (failedBefore >= PublicationOutcomes::kFailedPassesForNotice) {
        services_.journal().record(
            {JournalKind::Message, name, true,
             "publicado novamente, depois de " + std::to_string(failedBefore) + " tentativas seguidas com falha"});
    }
    services_.outcomes().succeeded(name);
    // Forgetting the last journaled problem lets the same problem be journaled again if it comes
    // back.
    problemJournaled_.erase(name);
}

void PublicationPass::noteFailure(int reportId, const std::string& name, const std::string& target,
                                  const std::string& reason) {
    const std::string detail = target.empty() ? reason : target + ": " + reason;
    // A report that lacks a setting fails every minute; once in the journal is enough.
    if (problemJournaled_[name] != detail) {
        problemJournaled_[name] = detail;
        services_.journal().record({JournalKind::Publication, name, false, detail});
    }
    // Counted every time, even when the journal line is skipped, so the streak and the notice see
    // each failure.
    services_.outcomes().failed(name, reason, services_.clock().now());
    // The journal holds a repeated failure once; this says, once per streak, that it keeps failing (and the
    // system's event log hears of it).
    if (services_.outcomes().failedInARow(name) == PublicationOutcomes::kFailedPassesForNotice) {
        // Only the third failure in a row gets here; later ones of the same streak do not, until a
        // success resets the count.
        services_.journal().record({JournalKind::Message, name, false,
                                    std::to_string(PublicationOutcomes::kFailedPassesForNotice) +
                                        " tentativas seguidas falharam; a última: " + detail});
    }
    // A notice that cannot be sent is journaled under its own subject, and the pass goes on to the
    // next report.
    try {
        sendFailureNoticeIfDue(reportId, name);
    } catch (const std::exception& error) {
        services_.journal().record({JournalKind::Message, "aviso de falha: " + name, false, error.what()});
    }
}

void PublicationPass::sendFailureNoticeIfDue(int reportId, const std::string& name) {
    const std::string address = services_.settings().failureNoticeAddress();
    // No address, no notice: the streak is not even checked.
    if (address.empty()) {
        return;
    }
    const ResultSet report = services_.database().query(
        " select TP_AGENDAMENTO, QT_HORAS_CRONOMETRO, DH_ULTIMA_PUBLIC from tab_relatorio where id_relatorio = " +
        std::to_string(reportId));
    // The row may be gone since the pass read it; then there is nothing to count from.
    if (report.empty()) {
        return;
    }
    const bool daily = report.field(0, "TP_AGENDAMENTO").asInteger() == 1;
    // TP_AGENDAMENTO 1 gives 24 hours; otherwise QT_HORAS_CRONOMETRO hours, so 6 gives 360 minutes
    // and a notice once 720 minutes pass without a publication.
    const auto interval = daily ? std::chrono::minutes{24 * 60}
                                : std::chrono::minutes{60 * report.field(0, "QT_HORAS_CRONOMETRO").asInteger()};
    const Field last = report.field(0, "DH_ULTIMA_PUBLIC");
    const std::optional<DateTime> lastPublished =
        last.isNull() ? std::nullopt : std::optional<DateTime>(last.asDateTime());
    const DateTime now = services_.clock().now();
    PublicationOutcomes& outcomes = services_.outcomes();
    if (!outcomes.noticeDue(name, lastPublished, interval, now)) {
        return;
    }
    writeFailureNotice(services_.database(),
                       {address, reportId, name, outcomes.recentErrors(name), lastPublished,
                        utf8Text(services_.settings().programPath())},
                       now);
    // Marked only after the mail is written: if writeFailureNotice throws, the next failure tries
    // again.
    outcomes.noticeSent(name);
    services_.journal().record({JournalKind::Message, "aviso de falha: " + name, true, "e-mail para " + address});
}

bool PublicationPass::scheduleNewReport(int reportId, const std::string& name) {
    try {
        schedulePublicationNow(reportId);  // the row in hand stays empty, which counts as due
        return true;
    } catch (const std::exception& error) {
        // Network errors leave the pass as those of publishing do; the report keeps its empty date
        // and is scheduled at the next pass.
        if (isNetworkError(error)) {
            throw;
        }
        if (isRowInUse(error)) {
            noteRowInUse(name);
        } else {
            services_.ui().setObservationText(error.what());
            noteFailure(reportId, name, "", error.what());
        }
        return false;
    }
}

// Not a failure: the report is published, and recorded, at the first pass after the other user is done.
void PublicationPass::noteRowInUse(const std::string& name) {
    const std::string message = "O relatório " + name +
                                " está sendo alterado por outro usuário do ERP; ele será publicado quando o registro "
                                "for liberado.";
    services_.ui().setObservationText(message);
    // Shares problemJournaled_ with noteFailure, so a row-in-use message and a failure detail that
    // alternate are each journaled again.
    if (problemJournaled_[name] != message) {
        problemJournaled_[name] = message;
        services_.journal().record({JournalKind::Message, name, true, message});
    }
}

// By the workstation's clock, which decides what is due: the server's may be ahead of it.
void PublicationPass::schedulePublicationNow(int reportId) {
    // Sets the row's next date to now, so a later pass finds the report due.
    services_.database().execute(" update tab_relatorio set dh_proxima_public = " +
                                 sqlTimestamp(services_.clock().now()) +
                                 " where id_relatorio = " + std::to_string(reportId));
}

}  // namespace velmora
