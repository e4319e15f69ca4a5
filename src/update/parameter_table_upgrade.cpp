#include "update/parameter_table_upgrade.h"

#include <thread>

#include "database/connection.h"
#include "database/database_error.h"
#include "database/sql_text.h"

namespace velmora {

namespace {

constexpr std::chrono::seconds kRetryInterval{1};

// The first row's value as text; a table without rows leaves it empty.
std::string firstValue(const ResultSet& rows, std::string_view column) {
    return rows.empty() ? std::string() : rows.field(0, column).asString();
}

bool columnExists(Connection& connection, const char* column) {
    return !connection
                .query(" sELECT r.* FROM RDB$RELATION_fields r                where                                 "
                       "               r.RDB$relation_name =" +
                       quotedSql("TAB_PARAMETRO") + " and  r.RDB$field_name = " + quotedSql(column))
                .empty();
}

// Runs `step` again while another user holds what it changes, for at most `patience`; false when it was still
// held then.
template <typename Step>
bool doneUnlessHeld(std::chrono::seconds patience, Step step) {
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    for (;;) {
        try {
            step();
            return true;
        } catch (const DatabaseError& error) {
            if (!error.isRowInUse()) {
                throw;
            }
            if (std::chrono::steady_clock::now() + kRetryInterval > giveUp) {
                return false;
            }
            std::this_thread::sleep_for(kRetryInterval);
        }
    }
}

// Both columns empty in a row: the columns were added by a start that could not fill them.
bool fillPending(Connection& connection) {
    return connection.query(" select count(*) from tab_parametro a where a.VERSAO_ERP is null and a.script_rodado is null")
               .field(0, 0)
               .asInteger() > 0;
}

// Both values in one statement, so that a row holds both or neither: a row without either is one still to fill.
void fillColumns(Connection& connection) {
    connection.execute(
        " update tab_parametro a set a.script_rodado = (select max(l.no_log_atualizacao) from mov_log_atualizacao l),"
        " a.VERSAO_ERP = " +
        quotedSql(kInitialErpVersion) + " where a.VERSAO_ERP is null and a.script_rodado is null");
}

const char* const kUnfinished =
    "Os parâmetros do ERP (tab_parametro) estão sendo alterados por outro usuário do ERP; as colunas script_rodado e "
    "VERSAO_ERP serão preenchidas no próximo início do monitor.";

}  // namespace

ErpVersionInfo upgradeParameterTable(Connection& connection, std::chrono::seconds patience) {
    ErpVersionInfo info;
    if (!columnExists(connection, "VERSAO_ERP")) {
        // Both columns or neither. Firebird applies a column change at commit, so they are filled afterwards.
        const bool added = doneUnlessHeld(patience, [&connection] {
            Transaction unit = connection.begin();
            connection.execute("alter table tab_parametro add script_rodado integer");
            connection.execute("alter table tab_parametro add VERSAO_ERP varchar(30)");
            unit.commit();
        });
        info.erpVersion = kInitialErpVersion;
        if (!added || !doneUnlessHeld(patience, [&connection] { fillColumns(connection); })) {
            info.unfinished = kUnfinished;
        }
        return info;
    }
    if (fillPending(connection) && !doneUnlessHeld(patience, [&connection] { fillColumns(connection); })) {
        info.unfinished = kUnfinished;
    }
    info.erpVersion = firstValue(connection.query(" sELECT coalesce(VERSAO_ERP," + quotedSql(kInitialErpVersion) +
                                                  ") as coalesce from  TAB_PARAMETRO            "),
                                 "coalesce");
    info.scriptRun = firstValue(connection.query(" select script_rodado from tab_parametro"), "script_rodado");
    return info;
}

}  // namespace velmora
