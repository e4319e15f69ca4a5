#include "database/statement_info.h"

#include <ibase.h>

#include <stdexcept>

namespace velmora {

int statementTypeFromInfo(std::string_view answer) {
    if (answer.empty() || answer[0] != isc_info_sql_stmt_type) {
        return 0;
    }
    const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(answer[index]); };
    // Item, two bytes of length (least significant first), then the value in as many bytes.
    const std::size_t length = answer.size() >= 3 ? (byte(1) | (byte(2) << 8)) : 0;
    if (answer.size() < 3 || length == 0 || length > sizeof(int) || 3 + length > answer.size()) {
        throw std::runtime_error("O servidor do banco de dados deu uma resposta inválida sobre a instrução.");
    }
    unsigned value = 0;
    for (std::size_t i = length; i-- > 0;) {
        value = (value << 8) | byte(3 + i);
    }
    return static_cast<int>(value);
}

}  // namespace velmora
