#pragma once

#include <stdexcept>
#include <string>

#include "database/result_set.h"

namespace velmora {

// SQL types of Firebird 4 and newer, which older clients' ibase.h does not name. A server hands them over only
// when it is not asked for the older forms (see Connection::open).
inline constexpr unsigned kSqlTimestampTzEx = 32748;
inline constexpr unsigned kSqlTimeTzEx = 32750;
inline constexpr unsigned kSqlInt128 = 32752;
inline constexpr unsigned kSqlTimestampTz = 32754;
inline constexpr unsigned kSqlTimeTz = 32756;
inline constexpr unsigned kSqlDecFloat16 = 32760;
inline constexpr unsigned kSqlDecFloat34 = 32762;

// Whether Field reads values of this type (integers, exact decimals, floats, dates and times, texts, blobs,
// booleans).
bool isReadableSqlType(unsigned sqlType);
// The type as SQL names it, e.g. "INT128" or "TIMESTAMP WITH TIME ZONE"; a code it does not know by number.
std::string sqlTypeName(unsigned sqlType);

// A column of a type the monitor does not read; the message names the column and its type.
class UnreadableColumn : public std::runtime_error {
public:
    explicit UnreadableColumn(const ColumnInfo& column);
};

}  // namespace velmora
