/*
 * Turns one output column that the Firebird client described into cells of a ResultSet. The
 * constructor reads the descriptor once: it records names, type, scale and length in info_, and it
 * refuses an unreadable type before any row is fetched. bufferSize tells the caller how many bytes
 * to reserve for one value. For each fetched row, append converts the bytes at sqldata according
 * to the described client type, and blob content read by the caller goes through appendBlob. Texts
 * in any character set other than OCTETS are converted from Windows-1252 to UTF-8.
 */
#include "database/column_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "common/text_encoding.h"
#include "database/column_types.h"

namespace velmora {

namespace {

constexpr int kCharsetOctets = 1;
// The fixed size of a descriptor's name field; no name length is ever taken past it.
constexpr std::size_t kNameLength = sizeof(XSQLVAR{}.sqlname);

std::string name(const ISC_SCHAR* text, ISC_SHORT length) {
    // A negative length gives an empty name, and a length above kNameLength is cut to it, so a bad
    // length never reads past the field.
    const auto size = static_cast<std::size_t>(std::clamp<int>(length, 0, static_cast<int>(kNameLength)));
    return windows1252ToUtf8(std::string_view(text, size));
}

std::string_view rightTrimmed(std::string_view text) {
    const auto end = text.find_last_not_of(' ');
    // Only trailing spaces are dropped; an empty or all-space value becomes an empty view.
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

bool isText(unsigned type) { return type == SQL_TEXT || type == SQL_VARYING; }

}  // namespace

ColumnReader::ColumnReader(const XSQLVAR& described) {
    info_.name = name(described.aliasname, described.aliasname_length);
    info_.field = name(described.sqlname, described.sqlname_length);
    info_.relation = name(described.relname, described.relname_length);
    // The low bit of sqltype is the nullable flag; clearing it keeps only the type, e.g. 449
    // becomes 448.
    clientType_ = static_cast<unsigned>(described.sqltype & ~1);
    info_.sqlType = clientType_;
    // For texts the client puts the character set (and collation) where other types have their subtype.
    info_.subType = isText(clientType_) ? 0 : described.sqlsubtype;
    info_.scale = described.sqlscale;
    // A negative described length counts as zero, so buffer sizes and cell lengths never go
    // negative.
    length_ = static_cast<std::size_t>(std::max<ISC_SHORT>(described.sqllen, 0));
    info_.length = static_cast<unsigned>(length_);
    // The low byte of a text's sqlsubtype is its character set, and only character set 1 keeps its
    // bytes raw.
    octets_ = isText(clientType_) && (described.sqlsubtype & 0xFF) == kCharsetOctets;
    // A Firebird 4 server that was not asked for the older forms sends sums of NUMERIC(18) as INT128: read as
    // BIGINT, which holds every value those sums reach in practice; a larger one fails its row.
    if (clientType_ == kSqlInt128 && length_ == 16) {
        info_.sqlType = SQL_INT64;
        info_.length = sizeof(std::int64_t);
    }
    if (!isReadableSqlType(info_.sqlType)) {
        throw UnreadableColumn(info_);
    }
}

bool ColumnReader::isBlob() const { return info_.sqlType == SQL_BLOB; }

// A VARYING value is preceded by its 2-byte length, so a column described with length 10 needs 12
// bytes.
std::size_t ColumnReader::bufferSize() const { return length_ + (clientType_ == SQL_VARYING ? 2 : 0); }

void ColumnReader::append(const XSQLVAR& fetched, ResultSet& rows) const {
    // A negative null flag means NULL; a missing sqlind counts as not null.
    if (fetched.sqlind != nullptr && *fetched.sqlind < 0) {
        rows.appendNull();
        return;
    }
    const char* data = fetched.sqldata;
    switch (clientType_) {
        case SQL_VARYING: {
            std::uint16_t length = 0;
            std::memcpy(&length, data, sizeof length);
            // The length comes with the value; never past the column's own room.
            const std::string_view bytes(data + 2, std::min<std::size_t>(length, length_));
            rows.appendCell(octets_ ? std::string(bytes) : windows1252ToUtf8(bytes));
            return;
        }
        case SQL_TEXT: {
            const std::string_view bytes(data, length_);
            rows.appendCell(octets_ ? std::string(bytes) : windows1252ToUtf8(rightTrimmed(bytes)));
            return;
        }
        case kSqlInt128: {
            std::uint64_t low = 0;
            std::int64_t high = 0;
            std::memcpy(&low, data, sizeof low);
            std::memcpy(&high, data + 8, sizeof high);
            const auto value = static_cast<std::int64_t>(low);
            // The value fits a BIGINT only when the high half is the sign extension of the low
            // half: all ones for a negative low half, zero otherwise. E.g. -5 has high -1 and
            // fits; 2^64 has low 0 and high 1 and fails its row.
            if (high != (value < 0 ? -1 : 0)) {
                throw std::runtime_error("A coluna " + info_.name +
                                         " tem um valor grande demais para o monitor (INT128 além do alcance de um BIGINT).");
            }
            // The cell holds the BIGINT's raw bytes, matching the SQL_INT64 type that info_
            // records.
            rows.appendCell(std::string_view(reinterpret_cast<const char*>(&value), sizeof value));
            return;
        }
        // Every other readable type is handed over as the raw bytes of its described length.
        default: rows.appendCell(std::string_view(data, length_));
    }
}

void ColumnReader::appendBlob(const std::string& content, ResultSet& rows) const {
    // Only blobs of subtype 1 (text) are converted to UTF-8; any other subtype keeps its bytes as
    // they are.
    rows.appendCell(info_.subType == 1 ? windows1252ToUtf8(content) : content);
}

}  // namespace velmora
