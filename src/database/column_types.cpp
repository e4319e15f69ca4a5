/*
 * Decides which SQL type codes the monitor reads, and names every code for messages. ColumnReader
 * applies isReadableSqlType as a gate to each described column. sqlTypeName turns a code,
 * including the Firebird 4 codes the header declares, into its SQL name. UnreadableColumn combines
 * both into a message that names the column and its type.
 */
#include "database/column_types.h"

#include <ibase.h>

namespace velmora {

bool isReadableSqlType(unsigned sqlType) {
    switch (sqlType) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
        case SQL_BOOLEAN:
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
        case SQL_TIMESTAMP:
        case SQL_TEXT:
        case SQL_VARYING:
        case SQL_BLOB: return true;
        default: return false;
    }
}

std::string sqlTypeName(unsigned sqlType) {
    switch (sqlType) {
        case SQL_SHORT: return "SMALLINT";
        case SQL_LONG: return "INTEGER";
        case SQL_INT64: return "BIGINT";
        case SQL_BOOLEAN: return "BOOLEAN";
        case SQL_FLOAT: return "FLOAT";
        case SQL_DOUBLE: return "DOUBLE PRECISION";
        case SQL_D_FLOAT: return "D_FLOAT";
        case SQL_TYPE_DATE: return "DATE";
        case SQL_TYPE_TIME: return "TIME";
        case SQL_TIMESTAMP: return "TIMESTAMP";
        case SQL_TEXT: return "CHAR";
        case SQL_VARYING: return "VARCHAR";
        case SQL_BLOB: return "BLOB";
        case SQL_ARRAY: return "ARRAY";
        case SQL_QUAD: return "QUAD";
        case SQL_NULL: return "NULL";
        case kSqlInt128: return "INT128";
        case kSqlDecFloat16: return "DECFLOAT(16)";
        case kSqlDecFloat34: return "DECFLOAT(34)";
        // Both forms of each time zone type share one name, since a user only needs the SQL type.
        case kSqlTimestampTz:
        case kSqlTimestampTzEx: return "TIMESTAMP WITH TIME ZONE";
        case kSqlTimeTz:
        case kSqlTimeTzEx: return "TIME WITH TIME ZONE";
        // An unknown code is shown by its number, so the message still says which type was found.
        default: return "código " + std::to_string(sqlType);
    }
}

namespace {
std::string unreadableMessage(const ColumnInfo& column) {
    // The alias names the column as the query shows it; when the alias is empty, the field name is
    // used instead.
    const std::string& name = column.name.empty() ? column.field : column.name;
    return "A coluna " + name + " tem um tipo de dado que o monitor não lê (" + sqlTypeName(column.sqlType) +
           "); converta-a na consulta com CAST para um número, texto ou data.";
}
}  // namespace

UnreadableColumn::UnreadableColumn(const ColumnInfo& column) : std::runtime_error(unreadableMessage(column)) {}

}  // namespace velmora
