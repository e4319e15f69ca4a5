#pragma once

// Only the database classes and their tests include this header: it needs the client's ibase.h.

#include <ibase.h>

#include <cstddef>
#include <string>

#include "database/result_set.h"

namespace velmora {

// How one output column that the client described becomes cells of a result. A type the monitor does not read
// is refused here, before any row is fetched, with a message naming the column and the type (UnreadableColumn).
class ColumnReader {
public:
    explicit ColumnReader(const XSQLVAR& described);

    // What the result records about the column. An INT128 is recorded as the BIGINT it is read as.
    const ColumnInfo& info() const { return info_; }
    bool isBlob() const;
    // Bytes the client writes for one value of the column.
    std::size_t bufferSize() const;

    // Appends the value the client fetched into `fetched` (the descriptor above, with its data and null flag);
    // a blob's content is read by the caller and handed to appendBlob.
    void append(const XSQLVAR& fetched, ResultSet& rows) const;
    void appendBlob(const std::string& content, ResultSet& rows) const;

private:
    ColumnInfo info_;
    unsigned clientType_ = 0;  // the type as described, before INT128 became BIGINT
    std::size_t length_ = 0;   // the column's length as described (never negative)
    bool octets_ = false;      // a text of character set OCTETS: bytes kept as they are
};

}  // namespace velmora
