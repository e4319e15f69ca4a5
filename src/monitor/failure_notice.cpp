/*
 * Composes two e-mails for the administrator, one for a report that fails to publish and one for a
 * stuck monitor that is restarted, and drops each into the ERP's outbox through
 * writeOutboxMessage. The failure notice needs the connection to find and prepare the e-mail
 * folder. The stuck notice uses a folder it is given and only creates the outbox folders. Both are
 * sent from and to the notice address, and their file names carry a stamp of now.
 */
#include "monitor/failure_notice.h"

#include <stdexcept>

#include "common/ptbr_format.h"
#include "reminders/reminder_message.h"

namespace velmora {

void writeFailureNotice(Connection& connection, const FailureNotice& notice, DateTime now) {
    std::vector<std::string> body{
        "O monitor de publicação não conseguiu publicar o relatório " + notice.report + ".",
        "",
        "Últimas falhas:",
    };
    // One line per recorded error, in the order kept in notice.errors.
    for (const auto& [when, error] : notice.errors) {
        body.push_back(formatDateTime(when, "dd/mm/yyyy hh:mm:ss") + " - " + error);
    }
    body.push_back("");
    body.push_back("Última publicação: " +
                   (notice.lastPublished ? formatDateTime(*notice.lastPublished, "dd/mm/yyyy hh:mm") : "nenhuma"));
    body.push_back("Monitor: " + notice.programPath);
    body.push_back("");
    body.push_back("Este aviso não se repete até que o relatório seja publicado de novo.");

    const Date today = dateOf(now);
    if (emailFolderSetting(connection).empty()) {
        // Written nowhere rather than into whatever folder the program runs in.
        throw std::runtime_error("A pasta de e-mail do ERP (NM_PASTA_EMAIL) não está informada; o aviso de falha "
                                 "não foi gravado.");
    }
    const std::string emailFolder = preparedEmailFolder(connection, today);
    // The report id and a yyyymmddhhmmss stamp of now keep two notices apart unless both are for
    // the same report within the same second.
    const std::string baseName = "Falha na Publicação - " + std::to_string(notice.reportId) + " - " +
                                 formatDateTime(now, "yyyymmddhhmmss");
    writeOutboxMessage(emailFolder, today, baseName,
                       {notice.address, notice.address, "Monitor de Publicação: falha em " + notice.report, body});
}

void writeStuckNotice(const StuckNotice& notice, DateTime now) {
    if (notice.emailFolder.empty()) {
        throw std::runtime_error("A pasta de e-mail do ERP (NM_PASTA_EMAIL) não é conhecida; o aviso não foi gravado.");
    }
    const Date today = dateOf(now);
    // Today's outbox folders are made here because there is no connection to prepare them.
    makeOutboxFolders(notice.emailFolder, today);
    const std::vector<std::string> body{
        "O monitor de publicação ficou parado e foi encerrado para ser iniciado de novo.",
        "",
        "Aguardava: " + notice.step,
        "Desde: " + formatDateTime(notice.since, "dd/mm/yyyy hh:mm:ss") + " (" +
            std::to_string(std::chrono::duration_cast<std::chrono::minutes>(notice.still).count()) +
            " minutos sem progresso)",
        "",
        "Monitor: " + notice.programPath,
        "",
        "Outro aviso como este não é enviado na mesma hora.",
    };
    writeOutboxMessage(notice.emailFolder, today, "Monitor Parado - " + formatDateTime(now, "yyyymmddhhmmss"),
                       {notice.address, notice.address, "Monitor de Publicação: parado e reiniciado", body});
}

}  // namespace velmora
