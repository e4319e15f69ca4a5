/*
 * Turns each column of a sales report's result into a cell rule, and writes field values into
 * workbook cells by that rule. fieldTypeClass sorts a column by its database type and scale.
 * salesCellRule then uses that class and the column name to pick the cell kind, a Brazilian number
 * format, and whether the totals row sums the column. writeSalesCell sets the rule's format before
 * the value, so the Workbook's default date and currency formats apply only where the rule has
 * none.
 */
#include "reports/sales_cell_rule.h"

#include <ibase.h>

#include <initializer_list>
#include <string_view>

#include "common/text.h"
#include "reports/workbook.h"

namespace velmora {

namespace {

// Case-sensitive comparison: "qt_produto" does not match "QT_PRODUTO".
bool anyExact(std::string_view name, std::initializer_list<std::string_view> candidates) {
    for (const std::string_view candidate : candidates) {
        if (name == candidate) {
            return true;
        }
    }
    return false;
}

// The name converted to upper case equals one of the (upper-case) candidates.
bool anyUpper(std::string_view name, std::initializer_list<std::string_view> candidates) {
    for (const std::string_view candidate : candidates) {
        if (equalsIgnoringCase(name, candidate)) {
            return true;
        }
    }
    return false;
}

// Names are tried in order and the first match wins. Any other decimal column becomes a currency
// cell with no format of its own, which shownNumberFormat and Workbook::setCurrency fill in. Every
// decimal column is summable.
SalesCellRule decimalRule(std::string_view name, const std::string& quantityMask, const std::string& valueMask) {
    if (anyExact(name, {"QT_PRODUTO", "QTDE_VENDA"})) {
        return {SalesCellKind::Double, quantityMask, true};
    }
    if (anyExact(name, {"QTDE_VENDA_AVALIACAO_GERAL"})) {
        return {SalesCellKind::Double, "##0,0%", true};
    }
    if (anyExact(name, {"VL_UNITARIO"})) {
        return {SalesCellKind::Double, valueMask, true};
    }
    if (anyExact(name, {"PARTICIPACAO"}) || anyUpper(name, {"VL_TOTAL_PESO_BRUT", "VL_TOTAL_PESO_LIQ"})) {
        return {SalesCellKind::Double, "###.##0,00", true};
    }
    if (anyUpper(name, {"PO_COMISSAO", "VL_PO_PRODUTO_TOTAL", "PO_ALIQ_ICMS", "PO_ALIQ_IPI"})) {
        return {SalesCellKind::Percent, "##0,00%", true};
    }
    if (anyUpper(name, {"PESO_BRUTO", "PESO_BRUTO_TOTAL"})) {
        return {SalesCellKind::Double, "###.##0,000", true};
    }
    return {SalesCellKind::Currency, std::nullopt, true};
}

// An exact decimal as the nearest double: dividing by an exact power of ten rounds once, multiplying by
// 10^-n would round twice (1.2345 would read 1.2345000000000002).
double decimalValue(const Field& field) {
    // Index n holds 10^n; the scale check below keeps the index within 1 to 18.
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                              1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    const ColumnInfo& info = field.info();
    // Only scaled integer types carry an exact decimal; floating types and out-of-range scales go
    // through asDouble.
    const bool exact = info.sqlType == SQL_SHORT || info.sqlType == SQL_LONG || info.sqlType == SQL_INT64;
    if (exact && info.scale < 0 && info.scale >= -18) {
        const ScaledInteger number = field.asScaled();
        // Example: stored 12345 with scale -4 gives 12345 / 1e4 = 1.2345.
        return static_cast<double>(number.value) / kPowersOfTen[-number.scale];
    }
    return field.asDouble();
}

}  // namespace

FieldTypeClass fieldTypeClass(const ColumnInfo& column) {
    switch (column.sqlType) {
    case SQL_TYPE_DATE:
    case SQL_TIMESTAMP: return FieldTypeClass::Date;
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_D_FLOAT: return FieldTypeClass::Decimal;
    // SQL_SHORT with scale 0 becomes Text; only the 32- and 64-bit integer types without scale
    // become Integer.
    case SQL_SHORT: return column.scale != 0 ? FieldTypeClass::Decimal : FieldTypeClass::Text;
    case SQL_LONG:
    // Example: a column stored as SQL_INT64 with scale -2 is Decimal.
    case SQL_INT64: return column.scale != 0 ? FieldTypeClass::Decimal : FieldTypeClass::Integer;
    default: return FieldTypeClass::Text;
    }
}

SalesCellRule salesCellRule(const ColumnInfo& column, const std::string& quantityMask, const std::string& valueMask) {
    switch (fieldTypeClass(column)) {
    case FieldTypeClass::Date: return {SalesCellKind::Date, std::nullopt, false};
    case FieldTypeClass::Decimal: return decimalRule(column.name, quantityMask, valueMask);
    case FieldTypeClass::Integer:
        // Among integer columns, only NO_VOLUMES (matched ignoring case) is summed.
        return {SalesCellKind::Integer, std::nullopt, equalsIgnoringCase(column.name, "NO_VOLUMES")};
    case FieldTypeClass::Text: break;
    }
    return {SalesCellKind::Text, std::nullopt, false};
}

std::optional<std::string> shownNumberFormat(const SalesCellRule& rule) {
    // A rule's own format wins; kinds other than Currency that have no format show the general
    // format.
    if (rule.numberFormat || rule.kind != SalesCellKind::Currency) {
        return rule.numberFormat;
    }
    return std::string(kCurrencyNumberFormat);
}

void writeSalesCell(Workbook& workbook, int row, int column, const Field& field, const SalesCellRule& rule) {
    // The format must come first: setCurrency and setDateTime choose their default format only
    // while the cell's format is still general.
    if (rule.numberFormat) {
        workbook.setNumberFormat(row, column, *rule.numberFormat);
    }
    switch (rule.kind) {
    case SalesCellKind::Date:
        // A day-zero value writes nothing, so the cell keeps only the format set above.
        if (const DateTime value = field.asDateTime(); value != emptyDateTime()) {
            workbook.setDateTime(row, column, value);
        }
        return;
    case SalesCellKind::Double: workbook.setNumber(row, column, decimalValue(field)); return;
    // Example: 12.5 is stored as 0.125, which a percent format shows as 12,50%.
    case SalesCellKind::Percent: workbook.setNumber(row, column, decimalValue(field) / 100.0); return;
    case SalesCellKind::Currency: workbook.setCurrency(row, column, field.asScaled()); return;
    case SalesCellKind::Integer: workbook.setInteger(row, column, field.asInteger()); return;
    // Workbook::setText drops the leading apostrophe and gives the cell the text format "@",
    // unless a format is already set.
    case SalesCellKind::Text: workbook.setText(row, column, "'" + field.asString()); return;
    }
}

}  // namespace velmora
