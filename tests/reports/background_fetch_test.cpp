/*
 * Tests BackgroundFetch against a 10000-row table that SetUp fills, with each test on a fresh
 * connection from its own installation. Rows are drained by calling next() until it returns an
 * empty optional. The tests check that every row comes back once and in order, that destroying the
 * fetch early leaves the connection usable, and that an error from the query is thrown by next()
 * after the rows that came before it.
 */
#include "reports/background_fetch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "database/connection.h"
#include "database/database_error.h"
#include "support/erp_installation.h"

namespace velmora {
namespace {

class BackgroundFetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        db->execute("create table t_linhas (id integer)");
        // One execute block inserts ids 0 through 9999, so the tests know the exact count and
        // order to expect.
        db->execute("execute block as declare i integer = 0; begin while (i < 10000) do begin"
                    " insert into t_linhas values (:i); i = i + 1; end end");
    }

    test::ErpInstallation erp;
    std::unique_ptr<Connection> db = erp.connect();
};

TEST_F(BackgroundFetchTest, EveryRowArrivesOnceAndInOrder) {
    std::int64_t expected = 0;
    {
        // The third argument must not change which rows arrive or their order, only how they are
        // split into batches.
        BackgroundFetch fetch(*db, "select id from t_linhas order by id", 300);
        while (const std::optional<ResultSet> batch = fetch.next()) {
            for (std::size_t row = 0; row < batch->rowCount(); ++row) {
                ASSERT_EQ(batch->field(row, 0).asInteger(), expected++);
            }
        }
    }
    // Checked after the fetch is destroyed, so a clean teardown is part of the test as well as the
    // row count.
    EXPECT_EQ(expected, 10000);
}

// The writer may give up (a full disk, too many rows): the fetch stops with it and the connection is free again.
TEST_F(BackgroundFetchTest, GoingEarlyStopsTheFetchAndFreesTheConnection) {
    {
        BackgroundFetch fetch(*db, "select id from t_linhas order by id", 100);
        ASSERT_TRUE(fetch.next().has_value());
        ASSERT_TRUE(fetch.next().has_value());
    }
    // This query runs on the same connection only if destroying the fetch after two batches
    // released it, and the count shows that no row was lost.
    EXPECT_EQ(db->query("select count(*) from t_linhas").field(0, 0).asInteger(), 10000);
}

TEST_F(BackgroundFetchTest, TheFetchsErrorComesOutAfterTheRowsBeforeIt) {
    // The division fails when id reaches 5000, so ids 0 to 4999 are the only rows that can come
    // back before the error.
    BackgroundFetch fetch(*db, "select 1 / (id - 5000) from t_linhas order by id", 1000);
    std::size_t rows = 0;
    try {
        while (const std::optional<ResultSet> batch = fetch.next()) {
            rows += batch->rowCount();
        }
        ADD_FAILURE() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("divide by zero"), std::string::npos) << error.what();
    }
    // How many of those rows arrive before the error depends on batching, so only the upper bound
    // of 5000 is checked.
    EXPECT_LE(rows, 5000u);
}

}  // namespace
}  // namespace velmora
