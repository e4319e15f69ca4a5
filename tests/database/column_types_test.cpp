#include <gtest/gtest.h>
#include <ibase.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "database/column_reader.h"
#include "database/column_types.h"
#include "database/statement_info.h"

namespace velmora {
namespace {

// A column as the client describes and fills it: the descriptor points at the test's own bytes.
struct DescribedColumn {
    std::vector<char> data;
    short nullFlag = 0;
    XSQLVAR var{};

    DescribedColumn(unsigned sqlType, std::vector<char> bytes, short sqlLength, short scale = 0) : data(std::move(bytes)) {
        var.sqltype = static_cast<ISC_SHORT>(sqlType | 1);
        var.sqllen = sqlLength;
        var.sqlscale = scale;
        const std::string alias = "TOTAL";
        std::memcpy(var.aliasname, alias.data(), alias.size());
        var.aliasname_length = static_cast<ISC_SHORT>(alias.size());
        var.sqldata = data.data();
        var.sqlind = &nullFlag;
    }
};

template <class T>
std::vector<char> bytesOf(T value) {
    std::vector<char> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

std::vector<char> int128(std::int64_t low, std::int64_t high) {
    std::vector<char> bytes = bytesOf(low);
    const std::vector<char> upper = bytesOf(high);
    bytes.insert(bytes.end(), upper.begin(), upper.end());
    return bytes;
}

// What a value turns into once fetched, through the same path the connection takes.
ResultSet fetched(const DescribedColumn& column) {
    const ColumnReader reader(column.var);
    ResultSet rows({reader.info()});
    reader.append(column.var, rows);
    return rows;
}

std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no failure";
}

// Firebird 4's types and the ones no query of the ERP should give: refused when the column is described, with
// the column and the type named, before a row is fetched.
TEST(ColumnTypes, TypesTheMonitorDoesNotReadAreRefusedByColumnAndTypeName) {
    const struct {
        unsigned type;
        short length;
        const char* name;
    } cases[] = {
        {kSqlDecFloat16, 8, "DECFLOAT(16)"},
        {kSqlDecFloat34, 16, "DECFLOAT(34)"},
        {kSqlTimestampTz, 10, "TIMESTAMP WITH TIME ZONE"},
        {kSqlTimestampTzEx, 12, "TIMESTAMP WITH TIME ZONE"},
        {kSqlTimeTz, 6, "TIME WITH TIME ZONE"},
        {kSqlTimeTzEx, 8, "TIME WITH TIME ZONE"},
        {kSqlInt128, 8, "INT128"},  // not the 16 bytes an INT128 takes
        {SQL_ARRAY, 8, "ARRAY"},
        {SQL_QUAD, 8, "QUAD"},
        {SQL_NULL, 0, "NULL"},
        {12346, 4, "código 12346"},
    };
    for (const auto& c : cases) {
        const DescribedColumn column(c.type, std::vector<char>(16, '\x7f'), c.length);
        EXPECT_EQ(failureOf([&] { ColumnReader{column.var}; }),
                  std::string("A coluna TOTAL tem um tipo de dado que o monitor não lê (") + c.name +
                      "); converta-a na consulta com CAST para um número, texto ou data.");
    }
}

// A result handed a column of such a type anyway answers every read with the same message: none may go round
// between the numeric readings until the stack runs out.
TEST(ColumnTypes, EveryReadingOfAnUnknownTypeFailsWithTheColumnsName) {
    for (const unsigned type : {kSqlInt128, kSqlDecFloat34, kSqlTimestampTz, kSqlTimeTz, unsigned{SQL_ARRAY},
                                unsigned{SQL_QUAD}, unsigned{SQL_NULL}}) {
        ColumnInfo info;
        info.name = "TOTAL";
        info.sqlType = type;
        ResultSet rows({info});
        rows.appendCell(std::string(16, '\x01'));
        const Field field = rows.field(0, 0);
        const std::string expected = UnreadableColumn(info).what();
        EXPECT_EQ(failureOf([&] { field.asScaled(); }), expected);
        EXPECT_EQ(failureOf([&] { field.asDouble(); }), expected);
        EXPECT_EQ(failureOf([&] { field.asInteger(); }), expected);
        EXPECT_EQ(failureOf([&] { field.asString(); }), expected);
        EXPECT_EQ(failureOf([&] { field.asDateTime(); }), expected);
    }
}

TEST(ColumnTypes, BooleansAndInt128sThatFitABigintAreRead) {
    const ResultSet yes = fetched(DescribedColumn(SQL_BOOLEAN, {'\x01'}, 1));
    EXPECT_EQ(yes.field(0, 0).asInteger(), 1);
    EXPECT_EQ(yes.field(0, 0).asString(), "True");
    EXPECT_DOUBLE_EQ(fetched(DescribedColumn(SQL_BOOLEAN, {'\0'}, 1)).field(0, 0).asDouble(), 0.0);

    // A sum of NUMERIC(18,4) from a Firebird 4 server not asked for the older forms.
    const ResultSet sum = fetched(DescribedColumn(kSqlInt128, int128(-12345678, -1), 16, -4));
    const Field total = sum.field(0, 0);
    EXPECT_EQ(total.info().sqlType, static_cast<unsigned>(SQL_INT64));
    EXPECT_EQ(total.info().scale, -4);
    EXPECT_EQ(total.asScaled().value, -12345678);
    EXPECT_EQ(total.asString(), "-1234,5678");
    EXPECT_EQ(fetched(DescribedColumn(kSqlInt128, int128(INT64_MAX, 0), 16)).field(0, 0).asInteger(), INT64_MAX);

    DescribedColumn nothing(kSqlInt128, int128(0, 0), 16);
    nothing.nullFlag = -1;
    EXPECT_TRUE(fetched(nothing).field(0, 0).isNull());
}

TEST(ColumnTypes, AnInt128BeyondABigintFailsItsRowByName) {
    for (const auto& bytes : {int128(0, 1), int128(-1, 0), int128(0, -2), int128(1, -1)}) {
        const DescribedColumn column(kSqlInt128, bytes, 16);
        EXPECT_EQ(failureOf([&] { fetched(column); }),
                  "A coluna TOTAL tem um valor grande demais para o monitor (INT128 além do alcance de um BIGINT).");
    }
}

// The length in front of a VARCHAR's value comes from the server: it never takes more than the column's room.
TEST(ColumnTypes, AVaryingLengthBeyondTheColumnIsCutToIt) {
    const struct {
        std::uint16_t length;
        const char* expected;
    } cases[] = {{0, ""}, {3, "abc"}, {5, "abcde"}, {6, "abcde"}, {0xFFFF, "abcde"}};
    for (const auto& c : cases) {
        std::vector<char> bytes = bytesOf(c.length);
        for (const char ch : std::string("abcdeXYZ")) {
            bytes.push_back(ch);  // bytes after the column's five are another column's
        }
        EXPECT_EQ(fetched(DescribedColumn(SQL_VARYING, bytes, 5)).field(0, 0).asString(), c.expected)
            << "length " << c.length;
    }
}

TEST(StatementInfo, TheStatementTypeIsReadOnlyWithinTheAnswer) {
    const auto answer = [](std::initializer_list<int> bytes) {
        std::string text;
        for (const int byte : bytes) {
            text += static_cast<char>(byte);
        }
        return text;
    };
    const char item = isc_info_sql_stmt_type;
    EXPECT_EQ(statementTypeFromInfo(answer({item, 4, 0, isc_info_sql_stmt_select, 0, 0, 0, isc_info_end})),
              isc_info_sql_stmt_select);
    EXPECT_EQ(statementTypeFromInfo(answer({item, 1, 0, isc_info_sql_stmt_exec_procedure, isc_info_end})),
              isc_info_sql_stmt_exec_procedure);
    EXPECT_EQ(statementTypeFromInfo(answer({isc_info_truncated, 0, 0, 0})), 0);
    EXPECT_EQ(statementTypeFromInfo(""), 0);

    const std::string malformed[] = {
        answer({item}),                        // no length
        answer({item, 4}),                     // half a length
        answer({item, 0, 0, 1}),               // no value
        answer({item, 4, 0, 1, 0}),            // value runs past the answer
        answer({item, 5, 0, 1, 0, 0, 0, 0}),   // longer than an integer
        answer({item, 0xFF, 0xFF, 1, 0, 0}),   // length 65535
    };
    for (const std::string& text : malformed) {
        EXPECT_EQ(failureOf([&] { statementTypeFromInfo(text); }),
                  "O servidor do banco de dados deu uma resposta inválida sobre a instrução.");
    }
}

}  // namespace
}  // namespace velmora
