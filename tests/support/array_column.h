#pragma once

#include <string>
#include <vector>

#include "database/connection.h"

namespace velmora::test {

// Fills an INTEGER array column of every row of `table` with `values`. Plain SQL cannot write an array; the
// client's array calls can, on an attachment of their own (Linux only: they are called directly).
void fillIntegerArray(const ConnectionSettings& settings, const std::string& table, const std::string& column,
                      std::vector<int> values);

}  // namespace velmora::test
