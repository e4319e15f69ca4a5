/*
 * Reads the active reports, ordered by name, into grid rows. The publication kind comes back as
 * text, and the last and next publication times are formatted for showing.
 */
#include "monitor/reports_grid.h"

#include <ibase.h>

#include "database/connection.h"
#include "common/ptbr_format.h"
#include "database/sql_text.h"

namespace velmora {

namespace {
// A null field shows empty, and timestamp and date columns show as dd/mm/yyyy hh:mm. A column of
// any other type shows its text as it is.
std::string shownTimestamp(const Field& field) {
    if (field.isNull()) {
        return {};
    }
    const unsigned type = field.info().sqlType;
    if (type == SQL_TIMESTAMP || type == SQL_TYPE_DATE) {
        return formatDateTime(field.asDateTime(), "dd/mm/yyyy hh:mm");
    }
    return field.asString();
}
}  // namespace

std::string gridStatement() {
    // Kind 1 reads as saving to the folder; any other kind, null included, reads as sending by
    // FTP.
    return " select ID_RELATORIO, NM_RELATORIO, (case TP_PUBLICACAO when 1 then " + quotedSql("Salvar na Pasta") +
           " else " + quotedSql("Enviar por FTP") + " end) as DS_PUBLICACAO," +
           " DH_ULTIMA_PUBLIC, DH_PROXIMA_PUBLIC, TP_PUBLICACAO" + " from tab_relatorio" +
           " where st_ativo = " + quotedSql("S") + " order by NM_RELATORIO";
}

std::vector<ReportRow> readGridRows(Connection& connection) {
    const ResultSet result = connection.query(gridStatement());
    std::vector<ReportRow> rows;
    rows.reserve(result.rowCount());
    for (std::size_t row = 0; row < result.rowCount(); ++row) {
        // The row's last member is left empty here.
        rows.push_back(ReportRow{static_cast<int>(result.field(row, "ID_RELATORIO").asInteger()),
                                 result.field(row, "NM_RELATORIO").asString(),
                                 result.field(row, "DS_PUBLICACAO").asString(),
                                 shownTimestamp(result.field(row, "DH_ULTIMA_PUBLIC")),
                                 shownTimestamp(result.field(row, "DH_PROXIMA_PUBLIC")),
                                 static_cast<int>(result.field(row, "TP_PUBLICACAO").asInteger()),
                                 {}});
    }
    return rows;
}

}  // namespace velmora
