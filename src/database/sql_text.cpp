/*
 * Turns texts and moments into quoted SQL literals; dates and timestamps use day.month.year order.
 */
#include "database/sql_text.h"

#include "common/ptbr_format.h"
#include "common/text.h"

namespace velmora {

// Doubling quotes turns it's into 'it''s'.
std::string quotedSql(std::string_view text) { return "'" + replaceAll(text, "'", "''") + "'"; }

std::string sqlDate(DateTime value) { return quotedSql(formatDateTime(value, "dd.mm.yyyy")); }

std::string sqlTimestamp(DateTime value) { return quotedSql(formatDateTime(value, "dd.mm.yyyy hh:mm:ss")); }

}  // namespace velmora
