#include "database/connection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/work_progress.h"
#include "database/column_reader.h"
#include "database/database_path.h"
#include "database/firebird_client.h"
#include "database/statement_info.h"
#include "common/text_encoding.h"

namespace velmora {

namespace {

constexpr unsigned short kDialect = 3;
constexpr int kConnectTimeoutSeconds = 20;
constexpr short kFirstGuessOfColumns = 32;
constexpr ISC_STATUS kEndOfRows = 100;
// isc_dpb_set_bind of Firebird 4 and newer, which older clients' ibase.h does not name.
constexpr char kDpbSetBind = 93;
// Firebird 4's INT128, DECFLOAT and times with time zone in the forms of Firebird 3 (BIGINT, DOUBLE PRECISION,
// plain times in the session's zone), which the monitor reads.
constexpr std::string_view kLegacyTypes = "int128 to legacy;decfloat to legacy;time zone to legacy";

bool failed(const ISC_STATUS* status) { return status[0] == 1 && status[1] != 0; }

void throwIfFailed(const FirebirdClient& client, const ISC_STATUS* status) {
    if (failed(status)) {
        throw toDatabaseError(client, status);
    }
}

// Parameter blocks of the classic interface: a version byte, then items of a tag, a length byte and the value.
class ParameterBlock {
public:
    explicit ParameterBlock(char version) : bytes_(1, version) {}
    void add(char tag) {  // an item that is its own value
        bytes_ += tag;
        bytes_ += '\0';
    }
    void add(char tag, std::string_view text) {
        if (text.size() > 255) {
            throw std::runtime_error("Valor longo demais para a conexão com o banco de dados.");
        }
        bytes_ += tag;
        bytes_ += static_cast<char>(text.size());
        bytes_ += text;
    }
    void add(char tag, std::int32_t value) {
        bytes_ += tag;
        bytes_ += static_cast<char>(4);
        for (int shift = 0; shift < 32; shift += 8) {
            bytes_ += static_cast<char>((static_cast<std::uint32_t>(value) >> shift) & 0xFF);
        }
    }
    const char* data() const { return bytes_.data(); }
    short size() const { return static_cast<short>(bytes_.size()); }

private:
    std::string bytes_;
};

// An output descriptor (XSQLDA) with room for `columns` columns.
class OutputDescriptor {
public:
    explicit OutputDescriptor(short columns) { resize(columns); }
    XSQLDA* get() { return reinterpret_cast<XSQLDA*>(storage_.data()); }
    void resize(short columns) {
        storage_.assign((XSQLDA_LENGTH(columns) + sizeof(Word) - 1) / sizeof(Word), Word{});
        get()->version = SQLDA_VERSION1;
        get()->sqln = columns;
    }

private:
    using Word = std::max_align_t;
    std::vector<Word> storage_;
};

}  // namespace

struct Connection::Handles {
    isc_db_handle database = 0;
    isc_tr_handle transaction = 0;
    bool unitOpen = false;  // a Transaction holds `transaction`
};

// The transaction one statement runs in: its own, committed when the statement has done its work and rolled back
// when it fails, or the open unit of work's.
class Connection::StatementScope {
public:
    StatementScope(Connection& connection, Access access)
        : connection_(connection), own_(!connection.handles_->unitOpen) {
        if (own_) {
            connection_.startTransaction(access);
        }
    }
    ~StatementScope() {
        if (own_ && connection_.handles_->transaction != 0) {
            connection_.rollbackTransaction();
        }
    }
    StatementScope(const StatementScope&) = delete;
    StatementScope& operator=(const StatementScope&) = delete;

    void commit() {
        if (own_) {
            connection_.commitTransaction();
        }
    }

private:
    Connection& connection_;
    const bool own_;
};

namespace {

// One prepared statement, dropped when it goes out of scope, also after a failure.
class Statement {
public:
    Statement(const FirebirdClient& client, isc_db_handle* database) : client_(client) {
        ISC_STATUS_ARRAY status{};
        client_.isc_dsql_allocate_statement(status, database, &handle_);
        throwIfFailed(client_, status);
    }
    ~Statement() {
        ISC_STATUS_ARRAY status{};
        client_.isc_dsql_free_statement(status, &handle_, DSQL_drop);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    isc_stmt_handle* handle() { return &handle_; }

    // The kind of statement, as isc_info_sql_stmt_* says.
    int type() {
        ISC_STATUS_ARRAY status{};
        const char item = isc_info_sql_stmt_type;
        std::array<char, 16> answer{};
        client_.isc_dsql_sql_info(status, &handle_, 1, &item, static_cast<short>(answer.size()), answer.data());
        throwIfFailed(client_, status);
        return statementTypeFromInfo(std::string_view(answer.data(), answer.size()));
    }

private:
    const FirebirdClient& client_;
    isc_stmt_handle handle_ = 0;
};

// Room for one row of a described output: each column's value and null flag, aligned for its type.
struct RowBuffer {
    std::vector<std::max_align_t> storage;
    std::vector<short> nullFlags;

    void bind(XSQLDA* columns, const std::vector<ColumnReader>& readers) {
        std::size_t size = 0;
        std::vector<std::size_t> offsets;
        for (const ColumnReader& reader : readers) {
            size = (size + 7) & ~std::size_t{7};
            offsets.push_back(size);
            size += reader.bufferSize();
        }
        storage.assign(size / sizeof(std::max_align_t) + 1, std::max_align_t{});
        nullFlags.assign(static_cast<std::size_t>(columns->sqld), 0);
        auto* base = reinterpret_cast<ISC_SCHAR*>(storage.data());
        for (short i = 0; i < columns->sqld; ++i) {
            XSQLVAR& column = columns->sqlvar[i];
            column.sqldata = base + offsets[static_cast<std::size_t>(i)];
            column.sqlind = &nullFlags[static_cast<std::size_t>(i)];
            column.sqltype |= 1;  // every column gets its null flag, nullable or not
        }
    }
};

std::string readBlob(const FirebirdClient& client, isc_db_handle* database, isc_tr_handle* transaction, ISC_QUAD id) {
    ISC_STATUS_ARRAY status{};
    isc_blob_handle blob = 0;
    client.isc_open_blob2(status, database, transaction, &blob, &id, 0, nullptr);
    throwIfFailed(client, status);
    std::string data;
    std::array<char, 32768> chunk{};
    for (;;) {
        unsigned short got = 0;
        const ISC_STATUS result =
            client.isc_get_segment(status, &blob, &got, static_cast<unsigned short>(chunk.size()), chunk.data());
        if (result == 0 || result == isc_segment) {
            data.append(chunk.data(), std::min<std::size_t>(got, chunk.size()));
            continue;
        }
        const bool atEnd = result == isc_segstr_eof;
        ISC_STATUS_ARRAY readError{};
        std::memcpy(readError, status, sizeof readError);
        ISC_STATUS_ARRAY closing{};
        client.isc_close_blob(closing, &blob);
        if (!atEnd) {
            throw toDatabaseError(client, readError);
        }
        return data;
    }
}

}  // namespace

std::string databaseClientDescription() { return firebirdClient().description(); }

Connection::Connection(ConnectionSettings settings)
    : settings_(std::move(settings)), handles_(std::make_unique<Handles>()) {}

Connection::~Connection() { close(); }

const FirebirdClient& Connection::client() const {
    return settings_.client != nullptr ? *settings_.client : firebirdClient();
}

bool Connection::isOpen() const { return handles_->database != 0; }

void Connection::open() {
    if (isOpen()) {
        return;
    }
    const FirebirdClient& client = this->client();
    ParameterBlock dpb(isc_dpb_version1);
    dpb.add(isc_dpb_user_name, settings_.userName);
    dpb.add(isc_dpb_password, settings_.password);
    dpb.add(isc_dpb_lc_ctype, "WIN1252");
    dpb.add(isc_dpb_sql_dialect, static_cast<std::int32_t>(kDialect));
    // A server machine that is switched off would hold the window for the client's default three minutes.
    dpb.add(isc_dpb_connect_timeout, kConnectTimeoutSeconds);
    // The path reaches the engine as the file system names it, accents included; converted to the ANSI
    // code page it could name another file. Clients older than Firebird 2.5 only know the ANSI code page.
    std::string name = settings_.database;
    if (client.takesUtf8FileNames()) {
        dpb.add(isc_dpb_utf8_filename);
    } else {
        name = databasePathForAnsiClient(settings_.database, client.description());
    }
    // Servers before Firebird 4 pass over the request for the older forms; one that refuses it is attached to
    // without it.
    ParameterBlock withLegacyTypes = dpb;
    withLegacyTypes.add(kDpbSetBind, kLegacyTypes);
    ISC_STATUS_ARRAY status{};
    isc_db_handle database = 0;
    client.isc_attach_database(status, static_cast<short>(name.size()), name.c_str(), &database,
                               withLegacyTypes.size(), withLegacyTypes.data());
    if (failed(status) && (status[1] == isc_bad_dpb_content || status[1] == isc_bad_dpb_form)) {
        std::fill(std::begin(status), std::end(status), ISC_STATUS{0});
        database = 0;
        client.isc_attach_database(status, static_cast<short>(name.size()), name.c_str(), &database, dpb.size(),
                                   dpb.data());
    }
    throwIfFailed(client, status);
    handles_->database = database;
}

void Connection::close() {
    if (!isOpen()) {
        return;
    }
    if (handles_->transaction != 0) {
        rollbackTransaction();
    }
    // A link that is gone already is just let go of.
    ISC_STATUS_ARRAY status{};
    client().isc_detach_database(status, &handles_->database);
    handles_->database = 0;
}

// A read-only read committed transaction is not counted among the active ones by the server, so even a long
// fetch holds back no garbage collection.
void Connection::startTransaction(Access access) {
    open();
    const FirebirdClient& client = this->client();
    const char tpb[] = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait,
                        access == Access::ReadOnly ? char{isc_tpb_read} : char{isc_tpb_write}};
    ISC_STATUS_ARRAY status{};
    client.isc_start_transaction(status, &handles_->transaction, static_cast<short>(1), &handles_->database,
                                 static_cast<unsigned short>(sizeof tpb), tpb);
    if (failed(status)) {
        handles_->transaction = 0;
        throw toDatabaseError(client, status);
    }
}

void Connection::commitTransaction() {
    const FirebirdClient& client = this->client();
    ISC_STATUS_ARRAY status{};
    client.isc_commit_transaction(status, &handles_->transaction);
    if (failed(status)) {
        rollbackTransaction();
        throw toDatabaseError(client, status);
    }
    handles_->transaction = 0;
}

// Also what is left of a transaction whose link is gone: the server drops it with the attachment.
void Connection::rollbackTransaction() {
    ISC_STATUS_ARRAY status{};
    client().isc_rollback_transaction(status, &handles_->transaction);
    handles_->transaction = 0;
}

Transaction Connection::begin() {
    if (handles_->unitOpen) {
        throw std::logic_error("Uma unidade de trabalho já está aberta nesta conexão.");
    }
    startTransaction(Access::ReadWrite);
    handles_->unitOpen = true;
    return Transaction(*this);
}

Transaction::Transaction(Transaction&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction::~Transaction() {
    if (connection_ != nullptr && connection_->handles_->unitOpen) {
        connection_->handles_->unitOpen = false;
        if (connection_->handles_->transaction != 0) {
            connection_->rollbackTransaction();
        }
    }
}

void Transaction::commit() {
    Connection::Handles& handles = *connection_->handles_;
    if (!handles.unitOpen) {
        throw std::logic_error("A unidade de trabalho já foi encerrada.");
    }
    handles.unitOpen = false;
    if (handles.transaction == 0) {
        throw DatabaseError("A conexão com o banco de dados foi encerrada antes de a alteração ser gravada.");
    }
    connection_->commitTransaction();
}

ResultSet Connection::query(std::string_view sql) {
    ResultSet all;
    queryInBatches(sql, std::numeric_limits<std::size_t>::max(), [&all](ResultSet&& rows) { all = std::move(rows); });
    return all;
}

void Connection::queryInBatches(std::string_view sql, std::size_t rowsPerBatch,
                                const std::function<void(ResultSet&&)>& onBatch) {
    StatementScope scope(*this, Access::ReadOnly);
    const FirebirdClient& client = this->client();
    isc_db_handle* database = &handles_->database;
    isc_tr_handle* transaction = &handles_->transaction;
    ISC_STATUS_ARRAY status{};
    const auto check = [&] { throwIfFailed(client, status); };

    Statement statement(client, database);
    const std::string textOfStatement = utf8ToWindows1252(sql);
    OutputDescriptor output(kFirstGuessOfColumns);
    client.isc_dsql_prepare(status, transaction, statement.handle(), 0, textOfStatement.c_str(), kDialect, output.get());
    check();
    if (output.get()->sqld > output.get()->sqln) {
        output.resize(output.get()->sqld);
        client.isc_dsql_describe(status, statement.handle(), kDialect, output.get());
        check();
    }
    XSQLDA* described = output.get();
    const short count = described->sqld;

    std::vector<ColumnReader> readers;
    std::vector<ColumnInfo> columns;
    for (short i = 0; i < count; ++i) {
        readers.emplace_back(described->sqlvar[i]);
        columns.push_back(readers.back().info());
    }
    RowBuffer row;
    row.bind(described, readers);

    ResultSet result(columns);
    const auto appendRow = [&] {
        for (short i = 0; i < count; ++i) {
            const XSQLVAR& column = described->sqlvar[i];
            const ColumnReader& reader = readers[static_cast<std::size_t>(i)];
            if (reader.isBlob() && *column.sqlind >= 0) {
                ISC_QUAD id;
                std::memcpy(&id, column.sqldata, sizeof id);
                reader.appendBlob(readBlob(client, database, transaction, id), result);
            } else {
                reader.append(column, result);
            }
        }
    };

    if (statement.type() == isc_info_sql_stmt_exec_procedure) {
        client.isc_dsql_execute2(status, transaction, statement.handle(), kDialect, nullptr,
                                 count > 0 ? described : nullptr);
        check();
        if (count > 0) {
            appendRow();
        }
    } else {
        client.isc_dsql_execute(status, transaction, statement.handle(), kDialect, nullptr);
        check();
        for (;;) {
            const ISC_STATUS fetched = client.isc_dsql_fetch(status, statement.handle(), SQLDA_VERSION1, described);
            if (fetched == kEndOfRows) {
                break;
            }
            check();
            appendRow();
            if (result.rowCount() >= rowsPerBatch) {
                noteWorkProgress();
                onBatch(std::move(result));
                result = ResultSet(columns);
            }
        }
    }
    onBatch(std::move(result));
    scope.commit();
}

void Connection::execute(std::string_view sql) {
    StatementScope scope(*this, Access::ReadWrite);
    const FirebirdClient& client = this->client();
    ISC_STATUS_ARRAY status{};
    const auto check = [&] { throwIfFailed(client, status); };
    {
        Statement statement(client, &handles_->database);
        const std::string textOfStatement = utf8ToWindows1252(sql);
        client.isc_dsql_prepare(status, &handles_->transaction, statement.handle(), 0, textOfStatement.c_str(),
                                kDialect, nullptr);
        check();
        client.isc_dsql_execute(status, &handles_->transaction, statement.handle(), kDialect, nullptr);
        check();
    }
    scope.commit();
}

}  // namespace velmora
