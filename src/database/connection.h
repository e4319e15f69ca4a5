#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "database/result_set.h"

namespace velmora {

struct FirebirdClient;

struct ConnectionSettings {
    std::string database;  // "host:path" for a server, a plain path for the embedded engine
    std::string userName;
    std::string password;
    const FirebirdClient* client = nullptr;  // the program's own (firebirdClient()) when not given
};

// The Firebird client the connections go through, for the journal: "<file> (<version>)". Loads it on first use;
// throws FirebirdClientMissing (firebird_loader.h) when none serves.
std::string databaseClientDescription();

class Transaction;

// The program's one database connection. Transactions are read committed, record version, no wait, and none lives
// longer than the work that needs it: one kept open would hold back the garbage collection of the ERP's database
// for as long as the monitor runs. A query runs in a read-only transaction of its own, an update in one that is
// committed at once; work that must stand or fall together runs in a unit of work (begin()). A closed
// connection attaches again on the next statement.
class Connection {
public:
    explicit Connection(ConnectionSettings settings);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& databaseName() const { return settings_.database; }

    void open();
    // Rolls back a unit of work still open and detaches; a connection already lost is just let go.
    void close();
    bool isOpen() const;

    // Runs a select (or a procedure that returns values) and fetches every row.
    ResultSet query(std::string_view sql);
    // The same, handing the rows over in batches of up to `rowsPerBatch` as they are fetched, so that a large result
    // never has to be held at once. The last batch may be smaller, and is handed over also when empty (a result
    // without rows still has its columns). An exception thrown by `onBatch` ends the fetch and reaches the caller.
    void queryInBatches(std::string_view sql, std::size_t rowsPerBatch, const std::function<void(ResultSet&&)>& onBatch);
    // Runs any other statement and commits it.
    void execute(std::string_view sql);

    // Starts a unit of work: until it is committed or dropped, every statement on this connection (also those of
    // routines that are only handed the connection) runs in it and is committed with it. Dropped uncommitted,
    // it is rolled back. One at a time.
    Transaction begin();

private:
    friend class Transaction;
    struct Handles;
    class StatementScope;
    enum class Access { ReadOnly, ReadWrite };
    void startTransaction(Access access);
    void commitTransaction();
    void rollbackTransaction();
    const FirebirdClient& client() const;

    ConnectionSettings settings_;
    std::unique_ptr<Handles> handles_;
};

// A unit of work on a connection: what its statements change is seen by others, and kept, only once commit()
// succeeds; a row another user holds makes the statement that touches it fail at once
// (DatabaseError::isRowInUse). Rolled back when dropped uncommitted, also after an error.
class Transaction {
public:
    ~Transaction();
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    ResultSet query(std::string_view sql) { return connection_->query(sql); }
    void execute(std::string_view sql) { connection_->execute(sql); }
    // Makes the work durable; a failure leaves it rolled back.
    void commit();

private:
    friend class Connection;
    explicit Transaction(Connection& connection) : connection_(&connection) {}

    Connection* connection_;
};

}  // namespace velmora
