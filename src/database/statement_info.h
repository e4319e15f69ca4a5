#pragma once

#include <string_view>

namespace velmora {

// The kind of statement (isc_info_sql_stmt_*) from the client's answer to an isc_info_sql_stmt_type request;
// 0 when the answer does not carry it. An item whose length runs past the answer or does not fit an integer
// is refused rather than read beyond it.
int statementTypeFromInfo(std::string_view answer);

}  // namespace velmora
