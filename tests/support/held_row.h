#pragma once

#include <memory>
#include <optional>
#include <string>

#include "database/connection.h"

namespace velmora::test {

// An ERP user editing a row: an uncommitted update from an attachment of its own, until released (saved or
// cancelled).
class HeldRow {
public:
    HeldRow(ConnectionSettings settings, const std::string& update)
        : connection_(std::make_unique<Connection>(std::move(settings))), unit_(connection_->begin()) {
        connection_->execute(update);
    }

    void release(bool save = false) {
        if (unit_ && save) {
            unit_->commit();
        }
        unit_.reset();
        connection_.reset();
    }

private:
    std::unique_ptr<Connection> connection_;
    std::optional<Transaction> unit_;
};

}  // namespace velmora::test
