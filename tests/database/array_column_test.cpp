#include <gtest/gtest.h>

#include <stdexcept>

#include "support/array_column.h"
#include "support/erp_installation.h"

namespace velmora {
namespace {

// An array is a type the monitor does not read: its query fails by the column's name before any row is read
// (whether the value is there or not), and the connection goes on serving.
TEST(ArrayColumn, AColumnOfATypeTheMonitorDoesNotReadFailsItsQueryByName) {
    test::ErpInstallation erp;
    const auto db = erp.connect();
    db->execute("create table t_array (id integer, valores integer[3])");
    db->execute("insert into t_array (id) values (1)");
    db->execute("insert into t_array (id) values (2)");
    test::fillIntegerArray(erp.connectionSettings(), "T_ARRAY", "VALORES", {7, 8, 9});
    try {
        const ResultSet rows = db->query("select id, valores from t_array");
        FAIL() << "the query should fail; it gave " << rows.field(0, "valores").asString();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "A coluna VALORES tem um tipo de dado que o monitor não lê (ARRAY); converta-a na consulta com "
                     "CAST para um número, texto ou data.");
    }
    EXPECT_EQ(db->query("select count(*) from t_array where valores is not null").field(0, 0).asInteger(), 2);
}

}  // namespace
}  // namespace velmora
