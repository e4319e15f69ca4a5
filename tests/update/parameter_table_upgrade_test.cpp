/*
 * Tests upgradeParameterTable against a throwaway ERP installation whose tab_parametro starts with
 * two rows and whose update log holds three script numbers. Each test runs the upgrade on a
 * separate connection and then inspects the catalogue and rows through the fixture's own
 * connection db. The upgrade is expected to add script_rodado and versao_erp when both are missing
 * and fill each row, to only read them when both exist, and to throw when only one exists. Tests
 * call db->close() before reading after an upgrade, so that the next read runs in a new
 * transaction that sees the added columns.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "database/connection.h"
#include "database/database_error.h"
#include "support/erp_installation.h"
#include "support/held_row.h"
#include "update/parameter_table_upgrade.h"

namespace velmora {
namespace {

using test::ErpInstallation;

// The ERP's parameter table as it may be found: two parameter rows and an update log.
class ParameterTableUpgrade : public ::testing::Test {
protected:
    ParameterTableUpgrade() {
        db->execute("insert into tab_parametro (id_parametro, fm_mascara_valor) values (1, '#.##0,00')");
        db->execute("insert into tab_parametro (id_parametro, fm_mascara_valor) values (2, '#.##0,0000')");
        // The scripts are seeded as 410, 412, 411, so the expected 412 is the highest logged
        // number, not the last one inserted.
        for (const int script : {410, 412, 411}) {
            db->execute("insert into mov_log_atualizacao (no_log_atualizacao) values (" + std::to_string(script) + ")");
        }
    }

    // The monitor's connection of the run: a fresh attachment, as at a start.
    ErpVersionInfo upgrade() {
        // The monitor connection is local and is dropped when the call returns, so each call to
        // upgrade() acts as a separate start.
        auto monitor = erp.connect();
        return upgradeParameterTable(*monitor);
    }

    // Column type as the catalogue has it ("INTEGER", "VARCHAR(30)"), empty when the column is missing.
    std::string columnType(const std::string& column) {
        // Joins each relation field to its field definition to get the type code and character
        // length; callers pass the column name in upper case, as the catalogue stores it.
        const ResultSet rows = db->query(
            "select f.rdb$field_type as t, f.rdb$character_length as l from rdb$relation_fields r "
            "join rdb$fields f on f.rdb$field_name = r.rdb$field_source "
            "where r.rdb$relation_name = 'TAB_PARAMETRO' and r.rdb$field_name = '" + column + "'");
        if (rows.empty()) {
            return {};
        }
        // Code 8 maps to "INTEGER" and 37 to VARCHAR with its length, so a 30-character column
        // gives "VARCHAR(30)"; any other code yields "other <code>", which makes an unexpected
        // type visible in the failure message.
        switch (rows.field(0, "t").asInteger()) {
            case 8: return "INTEGER";
            case 37: return "VARCHAR(" + rows.field(0, "l").asString() + ")";
            default: return "other " + rows.field(0, "t").asString();
        }
    }

    // Changes with every alteration of the table, and only then.
    std::int64_t tableFormat() {
        return db->query("select rdb$format from rdb$relations where rdb$relation_name = 'TAB_PARAMETRO'")
            .field(0, 0)
            .asInteger();
    }

    // Each row, ordered by id_parametro, becomes its columns joined with "|", with null written as
    // "null"; row 1 with 412 and the default version gives "1|412|Versao Inicial".
    std::vector<std::string> rows(const std::string& columns) {
        const ResultSet result = db->query("select " + columns + " from tab_parametro order by id_parametro");
        std::vector<std::string> lines;
        for (std::size_t row = 0; row < result.rowCount(); ++row) {
            std::string line;
            for (std::size_t column = 0; column < result.columnCount(); ++column) {
                const Field field = result.field(row, column);
                line += (column ? "|" : "") + (field.isNull() ? std::string("null") : field.asString());
            }
            lines.push_back(line);
        }
        return lines;
    }

    // erp is declared before db because members initialise in declaration order, and db connects
    // to that installation.
    ErpInstallation erp;
    std::unique_ptr<Connection> db = erp.connect();
};

// The first run returns the default version and an empty script number, yet it writes 412 into
// every row; reading the columns back on a later start is what returns "412".
TEST_F(ParameterTableUpgrade, MissingColumnsAreAddedAndFilledInEveryRow) {
    const ErpVersionInfo kept = upgrade();

    EXPECT_EQ(kept.erpVersion, "Versao Inicial");
    EXPECT_EQ(kept.scriptRun, "");
    db->close();  // a new transaction sees the new columns
    EXPECT_EQ(columnType("SCRIPT_RODADO"), "INTEGER");
    EXPECT_EQ(columnType("VERSAO_ERP"), "VARCHAR(30)");
    EXPECT_EQ(rows("id_parametro, script_rodado, versao_erp"),
              (std::vector<std::string>{"1|412|Versao Inicial", "2|412|Versao Inicial"}));
}

// With no log entries, script_rodado stays null in each row while versao_erp is still written.
TEST_F(ParameterTableUpgrade, AnEmptyUpdateLogLeavesTheScriptNumberNull) {
    db->execute("delete from mov_log_atualizacao");
    upgrade();
    db->close();
    EXPECT_EQ(rows("script_rodado, versao_erp"), (std::vector<std::string>{"null|Versao Inicial",
                                                  "null|Versao Inicial"}));
}

// Each case stores values in columns that already exist: a null stored version reads as "Versao
// Inicial", and a null script reads as "". Both the table format and every row must be unchanged
// afterwards.
TEST_F(ParameterTableUpgrade, PresentColumnsAreOnlyRead) {
    struct Case {
        const char* storedErpVersion;  // SQL value
        const char* script;
        const char* keptErpVersion;
        const char* keptScript;
    };
    const Case cases[] = {
        {"null", "7", "Versao Inicial", "7"},
        {"'5.3.1'", "415", "5.3.1", "415"},
        {"'5.3.1'", "null", "5.3.1", ""},
    };
    db->execute("alter table tab_parametro add script_rodado integer");
    db->execute("alter table tab_parametro add versao_erp varchar(30)");
    for (const auto& c : cases) {
        // There is no where clause, so both rows get the case's values.
        db->execute(std::string("update tab_parametro set script_rodado = ") + c.script +
                    ", versao_erp = " + c.storedErpVersion);
        // Ends the fixture's transaction before the format and rows are captured and before the
        // monitor's connection reads the table.
        db->close();
        const auto format = tableFormat();
        const auto before = rows("*");

        const ErpVersionInfo kept = upgrade();

        EXPECT_EQ(kept.erpVersion, c.keptErpVersion) << c.storedErpVersion;
        EXPECT_EQ(kept.scriptRun, c.keptScript) << c.script;
        db->close();
        EXPECT_EQ(tableFormat(), format) << "the table was altered";
        EXPECT_EQ(rows("*"), before);
    }
}

// The second run finds both columns that the first one added, reads 412 back, and must not alter
// the table again.
TEST_F(ParameterTableUpgrade, ASecondStartReadsWhatTheFirstAdded) {
    upgrade();
    db->close();
    const auto format = tableFormat();

    const ErpVersionInfo kept = upgrade();

    EXPECT_EQ(kept.erpVersion, "Versao Inicial");
    EXPECT_EQ(kept.scriptRun, "412");
    db->close();
    EXPECT_EQ(tableFormat(), format);
}

// An ERP user with the parameters open at the first start: the start goes on and says why the upgrade waits,
// and a later start completes it; a row released within the wait lets the same start complete it.
TEST_F(ParameterTableUpgrade, AParameterRowInUseIsWaitedForAndTheUpgradeIsCompletedWhole) {
    // A no-op update from another connection locks row 1 without changing its value.
    auto user = std::make_unique<test::HeldRow>(
        erp.connectionSettings(), "update tab_parametro set fm_mascara_valor = fm_mascara_valor where id_parametro = 1");
    auto monitor = erp.connect();
    // The 2-second wait is expected to run out: unfinished names the other ERP user, and row 2
    // stays null as well, so no row is filled while another is still pending.
    const ErpVersionInfo first = upgradeParameterTable(*monitor, std::chrono::seconds(2));
    EXPECT_EQ(first.erpVersion, "Versao Inicial");
    EXPECT_NE(first.unfinished.find("outro usuário do ERP"), std::string::npos) << first.unfinished;
    EXPECT_EQ(rows("versao_erp, script_rodado"), (std::vector<std::string>{"null|null", "null|null"}))
        << "a row is filled whole or not at all";

    // The columns were already added by the first call, so this format must hold through the later
    // call.
    const auto format = tableFormat();
    // The lock is released 1 s into the later call's 60 s wait, so that same call is expected to
    // complete the upgrade.
    std::thread release([&user] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        user->release();
    });
    const ErpVersionInfo later = upgradeParameterTable(*monitor, std::chrono::seconds(60));
    // The join comes before the assertions; the thread captures user by reference, so the thread
    // must finish while user is still alive.
    release.join();
    EXPECT_EQ(later.unfinished, "");
    EXPECT_EQ(later.erpVersion, "Versao Inicial");
    EXPECT_EQ(later.scriptRun, "412");
    EXPECT_EQ(rows("id_parametro, script_rodado, versao_erp"),
              (std::vector<std::string>{"1|412|Versao Inicial", "2|412|Versao Inicial"}));
    EXPECT_EQ(tableFormat(), format) << "nothing added twice";
}

// With both columns present but no rows, the info is empty strings rather than the default
// version.
TEST_F(ParameterTableUpgrade, AnEmptyParameterTableReadsAsEmpty) {
    db->execute("alter table tab_parametro add script_rodado integer");
    db->execute("alter table tab_parametro add versao_erp varchar(30)");
    db->execute("delete from tab_parametro");
    const ErpVersionInfo kept = upgrade();
    EXPECT_EQ(kept.erpVersion, "");
    EXPECT_EQ(kept.scriptRun, "");
}

// Each case adds only one of the two columns. The upgrade must throw DatabaseError, leave the
// format unchanged, and not add the missing column. A fresh installation per case keeps the first
// case's column out of the second.
TEST_F(ParameterTableUpgrade, HalfPresentColumnsAreErrorsAndAddNothing) {
    struct Case {
        const char* present;
        const char* missing;
    };
    for (const Case c : {Case{"versao_erp varchar(30)", "SCRIPT_RODADO"}, Case{"script_rodado integer",
         "VERSAO_ERP"}}) {
        ErpInstallation fresh;
        auto own = fresh.connect();
        own->execute(std::string("alter table tab_parametro add ") + c.present);
        own->close();
        const auto format = own->query("select rdb$format from rdb$relations where rdb$relation_name = 'TAB_PARAMETRO'")
                                .field(0, 0)
                                .asInteger();
        // Closing again means the reads after the failed upgrade run in a new transaction.
        own->close();

        auto monitor = fresh.connect();
        EXPECT_THROW(upgradeParameterTable(*monitor), DatabaseError) << c.present;
        // The monitor connection is dropped before own reads the catalogue again.
        monitor.reset();

        const ResultSet after = own->query(
            "select rdb$format from rdb$relations where rdb$relation_name = 'TAB_PARAMETRO'");
        EXPECT_EQ(after.field(0, 0).asInteger(), format) << c.present;
        EXPECT_TRUE(own->query(std::string("select 1 from rdb$relation_fields where rdb$relation_name = "
                                           "'TAB_PARAMETRO' and rdb$field_name = '") +
                               c.missing + "'")
                        .empty())
            << c.present;
    }
}

}  // namespace
}  // namespace velmora
