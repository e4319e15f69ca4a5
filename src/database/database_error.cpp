/*
 * Keeps the client's error codes with a DatabaseError and tests them. isRowInUse is true when any
 * of four codes that mark a conflict with another transaction is among them.
 */
#include "database/database_error.h"

#include <algorithm>

namespace velmora {

DatabaseError::DatabaseError(const std::string& message, std::vector<std::intptr_t> codes)
    : std::runtime_error(message), codes_(std::move(codes)) {}

bool DatabaseError::hasCode(std::intptr_t code) const {
    // A linear search over the codes; the order of the codes and any duplicates do not change the
    // answer.
    return std::find(codes_.begin(), codes_.end(), code) != codes_.end();
}

bool DatabaseError::isRowInUse() const {
    constexpr std::intptr_t kDeadlock = 335544336;
    constexpr std::intptr_t kLockConflict = 335544345;
    constexpr std::intptr_t kUpdateConflict = 335544451;
    constexpr std::intptr_t kConcurrentTransaction = 335544878;
    return hasCode(kDeadlock) || hasCode(kLockConflict) || hasCode(kUpdateConflict) ||
           hasCode(kConcurrentTransaction);
}

}  // namespace velmora
