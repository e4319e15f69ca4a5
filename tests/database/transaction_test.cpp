/*
 * Exercises Connection transactions, with a second attachment in the fixture playing an ERP user
 * who sees only committed work. Connection::begin gives a Transaction that gathers the
 * connection's statements until commit and rolls them back when it is destroyed. A row another
 * attachment has updated makes an update fail with a row-in-use DatabaseError. Against a server,
 * the tests also check through mon$ tables that no transaction stays active between statements, so
 * the oldest active transaction keeps moving.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "database/connection.h"
#include "database/database_error.h"
#include "support/erp_installation.h"
#include "support/firebird_server.h"

namespace velmora {
namespace {

using test::ErpInstallation;
using test::FirebirdServer;

class TransactionTest : public ::testing::Test {
protected:
    // Each test starts with person 1 whose search name is 'Antes'. Outside a unit the insert is
    // committed at once, which is why the ERP user's attachment reads it.
    TransactionTest() {
        db->execute("insert into cad_pessoa (id_pessoa, nm_pessoa, nm_pesquisa) values (1, 'Cliente', 'Antes')");
    }

    // Reads person 1's search name through the given attachment, so each call shows what that
    // attachment's transaction can see.
    std::string name(Connection& connection) {
        return connection.query("select nm_pesquisa from cad_pessoa where id_pessoa = 1").field(0, 0).asString();
    }

    ErpInstallation erp;
    std::unique_ptr<Connection> db = erp.connect();
    std::unique_ptr<Connection> erpUser = erp.connect();  // another attachment, as an ERP user's
};

TEST_F(TransactionTest, AUnitIsSeenByOthersOnlyOnceCommittedAndIsRolledBackWhenDropped) {
    {
        // Statements sent through db after begin() run inside the unit even though they do not go
        // through the Transaction object. Leaving the block destroys the unit and rolls the update
        // back.
        Transaction unit = db->begin();
        db->execute("update cad_pessoa set nm_pesquisa = 'Desfeito' where id_pessoa = 1");
        EXPECT_EQ(name(*db), "Desfeito") << "the unit's own statements see its work";
        EXPECT_EQ(name(*erpUser), "Antes");
    }
    EXPECT_EQ(name(*db), "Antes");

    Transaction unit = db->begin();
    unit.execute("update cad_pessoa set nm_pesquisa = 'Gravado' where id_pessoa = 1");
    EXPECT_EQ(name(*erpUser), "Antes");
    unit.commit();
    EXPECT_EQ(name(*erpUser), "Gravado");
    db->execute("update cad_pessoa set nm_pesquisa = 'Depois' where id_pessoa = 1");
    EXPECT_EQ(name(*erpUser), "Depois") << "after the unit, updates are committed at once again";
}

TEST_F(TransactionTest, ARowAnotherUserHoldsIsToldAsSuchAndIsFreeOnceReleased) {
    // Runs twice, once with the holder's transaction dropped without commit and once committed.
    // Either way the row must be free for the next update.
    for (const bool holderCommits : {false, true}) {
        const std::string before = name(*db);
        std::optional<Transaction> holder(erpUser->begin());
        erpUser->execute("update cad_pessoa set nm_pesquisa = 'Na tela do ERP' where id_pessoa = 1");

        try {
            // The update must fail rather than wait: the holder is released only later on this
            // same thread, so a wait would never end. The error text is the fixed Portuguese
            // notice shown to users.
            db->execute("update cad_pessoa set nm_pesquisa = 'Monitor' where id_pessoa = 1");
            ADD_FAILURE() << "a held row was changed";
        } catch (const DatabaseError& error) {
            EXPECT_TRUE(error.isRowInUse()) << error.what();
            EXPECT_STREQ(error.what(), "O registro está sendo alterado por outro usuário do ERP.");
        }
        EXPECT_EQ(name(*db), before) << "a read is never held up";

        if (holderCommits) {
            holder->commit();
        }
        // Resetting the optional destroys the Transaction, which rolls back unless it was
        // committed, and this frees the row.
        holder.reset();
        db->execute("update cad_pessoa set nm_pesquisa = 'Monitor' where id_pessoa = 1");
        EXPECT_EQ(name(*erpUser), "Monitor");
    }
}

TEST_F(TransactionTest, AFailedStatementOfAUnitLeavesTheUnitToItsOwner) {
    Transaction unit = db->begin();
    // A failing statement inside a unit neither commits nor discards the unit's earlier update.
    // The later commit still publishes 'Na unidade'.
    db->execute("update cad_pessoa set nm_pesquisa = 'Na unidade' where id_pessoa = 1");
    EXPECT_THROW(db->execute("update tabela_que_nao_existe set x = 1"), DatabaseError);
    EXPECT_EQ(name(*erpUser), "Antes") << "nothing committed by the failure";
    unit.commit();
    EXPECT_EQ(name(*erpUser), "Na unidade");
}

// What the server counts against the other attachments: their active transactions, and whether the oldest
// active transaction is still one from before `since` (a transaction number), which holds the garbage collection
// of everything newer back.
struct ServerTransactions {
    // Active transactions (mon$state = 1) belonging to attachments other than the observer's own.
    std::int64_t othersActive = 0;
    // True when the oldest active transaction number is still below since, meaning something
    // started before since is still open.
    bool oldestFromBefore = false;
};

// mon$next_transaction is the number the next transaction will get, so it marks the point the
// oldest active one must pass.
std::int64_t nextTransaction(Connection& observer) {
    return observer.query("select mon$next_transaction from mon$database").field(0, 0).asInteger();
}

// An ERP user's saves start new transactions: the oldest active one moves past `since` unless one older stays open.
ServerTransactions observe(Connection& observer, Connection& erpUser, std::int64_t since) {
    // The ERP user's committed save is a transaction numbered at least since, so with nothing
    // older open the oldest active moves past since. For example, with since at 120, a monitor
    // transaction 115 left open keeps oldest at 115, and oldestFromBefore becomes true.
    erpUser.execute("update cad_pessoa set nm_pesquisa = nm_pesquisa");
    const ResultSet rows = observer.query(
        "select (select count(*) from mon$transactions t where t.mon$attachment_id <> current_connection"
        " and t.mon$state = 1) as others, (select mon$oldest_active from mon$database) as oldest from rdb$database");
    return {rows.field(0, "others").asInteger(), rows.field(0, "oldest").asInteger() < since};
}

// A transaction kept open by a program that runs for weeks stops the garbage collection of every record version
// the ERP's users leave behind.
TEST(TransactionsOnAServer, TheConnectionHoldsNoTransactionBetweenItsStatements) {
    FirebirdServer server;
    ErpInstallation erp;
    // All three attachments reach the same database file through the test server with the same
    // settings.
    const ConnectionSettings settings{server.databaseText(erp.databaseFile()), "sysdba", "plorvatec"};
    Connection monitor(settings);
    Connection observer(settings);
    Connection erpUser(settings);
    monitor.execute("insert into cad_pessoa (id_pessoa, nm_pessoa, nm_pesquisa) values (1, 'Cliente', 'Cliente')");

    ASSERT_EQ(monitor.query("select * from cad_pessoa").rowCount(), 1u);
    std::int64_t since = nextTransaction(observer);
    ServerTransactions seen = observe(observer, erpUser, since);
    EXPECT_EQ(seen.othersActive, 0) << "after a query";
    EXPECT_FALSE(seen.oldestFromBefore) << "after a query";

    // Thirty committed ERP updates push transaction numbers far past the monitor's last statement,
    // so any transaction the monitor kept open would show as older than since.
    for (int i = 0; i < 30; ++i) {
        erpUser.execute("update cad_pessoa set nm_pesquisa = 'Cliente " + std::to_string(i) + "'");
    }
    monitor.execute("update cad_pessoa set nm_pesquisa = 'Cliente'");
    since = nextTransaction(observer);
    seen = observe(observer, erpUser, since);
    EXPECT_EQ(seen.othersActive, 0) << "after an update";
    EXPECT_FALSE(seen.oldestFromBefore) << "after an update and the ERP's transactions";
}

}  // namespace
}  // namespace velmora
