/*
 * Writes an integer array into one column of every row through the Firebird client's C API, on an
 * attachment of its own. It looks up the column's array bounds, stores the values as an array
 * slice, and then runs an UPDATE whose single parameter is the resulting array id, all in one
 * transaction that is then committed. Each call's status is checked at once, so the first failure
 * throws with that step's name.
 */
#include "support/array_column.h"

#include <ibase.h>

#include <stdexcept>

namespace velmora::test {

namespace {
void check(const ISC_STATUS* status, const std::string& step) {
    // The status vector holds 1 first and a nonzero code second only when the call failed, and
    // that code goes into the message.
    if (status[0] == 1 && status[1] != 0) {
        throw std::runtime_error(step + " failed with code " + std::to_string(status[1]));
    }
}

// One parameter-buffer entry: the tag, one byte of length, then the text, so user "SYSDBA" becomes
// the tag, 6 and the six characters.
std::string item(char tag, const std::string& text) { return std::string{tag, static_cast<char>(text.size())} + text; }
}  // namespace

void fillIntegerArray(const ConnectionSettings& settings, const std::string& table, const std::string& column,
                      std::vector<int> values) {
    ISC_STATUS_ARRAY status{};
    const std::string dpb = std::string{isc_dpb_version1} + item(isc_dpb_user_name, settings.userName) +
                            item(isc_dpb_password, settings.password);
    isc_db_handle db = 0;
    isc_attach_database(status, 0, settings.database.c_str(), &db, static_cast<short>(dpb.size()), dpb.data());
    check(status, "attach");
    isc_tr_handle tr = 0;
    isc_start_transaction(status, &tr, 1, &db, 0, nullptr);
    check(status, "start");

    ISC_ARRAY_DESC desc{};
    isc_array_lookup_bounds(status, &db, &tr, table.c_str(), column.c_str(), &desc);
    check(status, "lookup bounds");
    ISC_QUAD id{};
    // The slice length is in bytes, so three values take 12 bytes when an int is 4 bytes.
    ISC_LONG size = static_cast<ISC_LONG>(values.size() * sizeof(int));
    // The id starts zeroed, so the call stores a new array and writes its id back into `id` for
    // the update below.
    isc_array_put_slice(status, &db, &tr, &id, &desc, values.data(), &size);
    check(status, "put slice");

    XSQLDA input{};
    input.version = SQLDA_VERSION1;
    input.sqln = input.sqld = 1;
    input.sqlvar[0].sqltype = SQL_ARRAY;
    // The parameter's value is the array id itself, not the integers.
    input.sqlvar[0].sqllen = sizeof id;
    input.sqlvar[0].sqldata = reinterpret_cast<ISC_SCHAR*>(&id);
    const std::string update = "update " + table + " set " + column + " = ?";
    isc_dsql_execute_immediate(status, &db, &tr, 0, update.c_str(), SQL_DIALECT_V6, &input);
    check(status, "update");
    isc_commit_transaction(status, &tr);
    check(status, "commit");
    isc_detach_database(status, &db);
}

}  // namespace velmora::test
