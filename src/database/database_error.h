#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {

// A failure reported by the database client: the client's own message text plus its error codes.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(const std::string& message, std::vector<std::intptr_t> codes = {});

    const std::vector<std::intptr_t>& codes() const { return codes_; }
    bool hasCode(std::intptr_t code) const;
    // Another user's transaction holds the row (or object) the statement wanted to change: "deadlock", "update
    // conflicts with concurrent update", "lock conflict on no wait transaction". It is free again once that
    // user saves or cancels.
    bool isRowInUse() const;

private:
    std::vector<std::intptr_t> codes_;
};

// What a user reads for a row another user holds, in place of the server's "deadlock".
inline constexpr const char* kRowInUseMessage = "O registro está sendo alterado por outro usuário do ERP.";

}  // namespace velmora
