/*
 * Builds the WHERE fragments for a report's chosen filters, one filter group per call of
 * reportFilters. FilterValues reads the catalogue filters of one table kind and hands each chosen
 * value row, with its filter kind, to the group's handler. The handler sorts values into lists or
 * condition chains, and the group function then joins them into " and ..." fragments. Values
 * become plain numbers, quoted text or checked column names before entering the statement; a bad
 * value throws ReportDefinitionError naming the report.
 */
#include "reports/report_filters.h"

#include <functional>

#include "database/connection.h"
#include "database/sql_text.h"
#include "common/text.h"
#include "reports/report_definition.h"
#include "reports/report_errors.h"
#include "reports/report_sql_values.h"

namespace velmora {

namespace {

// The report's chosen values of every catalogue filter of one table kind, with the checks that keep them safe.
class FilterValues {
public:
    FilterValues(int reportId, Connection& connection) : reportId_(reportId), connection_(connection) {}

    using Handler = std::function<void(std::int64_t kind, const ResultSet& values, std::size_t row)>;

    // Runs one catalogue query, plus one value query per catalogue filter. The handler is called
    // once per chosen value row, filter by filter, and within each filter in the order the values
    // were entered.
    void forEach(ReportTableKind table, const Handler& handler) {
        const ResultSet filters = connection_.query(
            " select frf.id_relatorio_filtro, frf.no_item_combo from fix_relatorio_filtro frf where "
            "frf.id_relatorio_tabela = " +
            std::to_string(table));
        for (std::size_t filter = 0; filter < filters.rowCount(); ++filter) {
            // Rows in the order they were entered, so that "the last one counts" means the last one entered. The
            // ERP's table has no key column to sort by; the record's storage position gives that order.
            const ResultSet values = connection_.query(
                " select * from tab_relatorio_parametro where id_relatorio_filtro = " +
                std::to_string(filters.field(filter, "id_relatorio_filtro").asInteger()) +
                " and id_relatorio = " + std::to_string(reportId_) + " order by rdb$db_key");
            // no_item_combo is the kind that each group's handler switches on.
            const std::int64_t kind = filters.field(filter, "no_item_combo").asInteger();
            for (std::size_t row = 0; row < values.rowCount(); ++row) {
                handler(kind, values, row);
            }
        }
    }

    // id_opcao_filtro as it may go into the statement: a whole number in plain decimal.
    std::string optionId(const ResultSet& values, std::size_t row) {
        // Text that wholeNumber rejects throws. Accepted text is rewritten through std::to_string,
        // so the stored text itself never reaches the statement.
        const std::string text = values.field(row, "id_opcao_filtro").asString();
        const auto number = wholeNumber(text);
        if (!number) {
            throw ReportDefinitionError(reportLabel() + " tem um valor de filtro que não é um código numérico: \"" +
                                        text + "\".");
        }
        return std::to_string(*number);
    }

    // The flag column that a category or operation-type row names, checked to be a plain column name.
    std::string catalogueColumn(const std::string& sql, const std::string& id, const std::string& what) {
        // sql ends just before the compared value, so the id is appended to it; the callers pass
        // ids from optionId, which are already plain numbers.
        const ResultSet rows = connection_.query(sql + id);
        if (rows.empty()) {
            throw ReportDefinitionError(reportLabel() + " usa " + what + " " + id + ", que não existe no catálogo.");
        }
        // Reads column 0 by position, the only column the callers' statements select, and trims it
        // so surrounding spaces do not fail the identifier check.
        const std::string name = trimmed(rows.field(0, std::size_t{0}).asString());
        // The name goes into the statement unquoted, as a column, so anything other than a plain
        // identifier is refused.
        if (!isPlainIdentifier(name)) {
            throw ReportDefinitionError(reportLabel() + " usa " + what + " " + id + ", cujo nome de coluna \"" +
                                        name + "\" não é um nome de coluna válido.");
        }
        return name;
    }

    int reportId() const { return reportId_; }
    Connection& connection() { return connection_; }

private:
    // Used only to build error messages, so its query runs only when a check fails. It gives, for
    // example, "O relatório \"Vendas\" (7)", or "O relatório 7" when the report has no name.
    std::string reportLabel() {
        const std::string name = reportName(reportId_, connection_);
        const std::string id = std::to_string(reportId_);
        return name.empty() ? "O relatório " + id : "O relatório \"" + name + "\" (" + id + ")";
    }

    int reportId_;
    Connection& connection_;
};

// prefix + values + suffix, when there are values.
template <typename Values>
void appendWhenAny(std::string& text, const Values& values, const std::string& prefix, const std::string& suffix) {
    if (!values.empty()) {
        text += prefix + values.text() + suffix;
    }
}

std::string productFilters(FilterValues& filters) {
    SqlValueList manufacturers, types, groups, activities, costCentres, products;
    SqlConditionChain saleConditions;
    // Kinds 0 to 4 and 6 are numeric ids; kind 5 adds an availability condition instead of a
    // value.
    filters.forEach(kProductTable, [&](std::int64_t kind, const ResultSet& values, std::size_t row) {
        switch (kind) {
            case 0: manufacturers.add(filters.optionId(values, row)); break;
            case 1: types.add(filters.optionId(values, row)); break;
            case 2: groups.add(filters.optionId(values, row)); break;
            case 3: activities.add(filters.optionId(values, row)); break;
            case 4: costCentres.add(filters.optionId(values, row)); break;
            case 5: {
                const bool available = values.field(row, "st_disponivel_venda").asString() == "S";
                // Each chosen availability is an alternative joined by or, so choosing both 'S'
                // and 'N' accepts either.
                saleConditions.add(available ? " pro.st_venda = 'S'" : " pro.st_venda = 'N'", " or ");
                break;
            }
            case 6: products.add(filters.optionId(values, row)); break;
            default: break;
        }
    });
    // A product list replaces every other product filter.
    if (!products.empty()) {
        return " and mci.id_produto in(" + products.text() + ")";
    }
    std::string text;
    appendWhenAny(text, manufacturers, " and pro.id_fabrica in(", ")");
    appendWhenAny(text, types, " and pro.id_tp_produto in(", ")");
    appendWhenAny(text, groups, " and pro.id_gr_produto in(", ")");
    appendWhenAny(text, activities, " and pro.id_atividade in(", ")");
    appendWhenAny(text, costCentres, " and pro.id_centro_custo in(", ")");
    // One condition stands alone; several are alternatives and need their own parentheses.
    if (saleConditions.size() == 1) {
        text += " and " + saleConditions.text();
    } else {
        appendWhenAny(text, saleConditions, " and (", ")");
    }
    return text;
}

std::string clientFilters(FilterValues& filters) {
    // When st_exigir_categoria is 'S', all chosen categories are required (and); otherwise any one
    // is enough (or). A missing report row means any one.
    const ResultSet report = filters.connection().query(
        " select st_exigir_categoria from tab_relatorio where id_relatorio = " + std::to_string(filters.reportId()));
    const bool allCategories = !report.empty() && report.field(0, "st_exigir_categoria").asString() == "S";

    SqlValueList potentials, regions, activities, companyGroups, cities, clients;
    SqlConditionChain categories, active, states;
    std::string registration;
    filters.forEach(kClientTable, [&](std::int64_t kind, const ResultSet& values, std::size_t row) {
        switch (kind) {
            case 0: {
                const std::string column = filters.catalogueColumn(
                    " Select NM_CATEGORIA from fix_relatorio_categoria where id_relatorio_categoria = ",
                    filters.optionId(values, row), "a categoria de cliente");
                // The checked flag column of each chosen category is compared with 'S' on the
                // client row.
                categories.add("cp_cli." + column + " = 'S'", allCategories ? " and " : " or ");
                break;
            }
            case 1: potentials.add(filters.optionId(values, row)); break;
            case 2: regions.add(filters.optionId(values, row)); break;
            case 3: activities.add(filters.optionId(values, row)); break;
            case 4: companyGroups.add(filters.optionId(values, row)); break;
            case 5:
                // Only one registration range is kept: a later row replaces an earlier one, which
                // is why forEach follows the order of entry.
                registration = sqlDate(values.field(row, "dt_inicial").asDateTime()) + " and " +
                               sqlDate(values.field(row, "dt_final").asDateTime());
                break;
            case 6: {
                // Only option 1 means active; the option is compared, never written.
                const bool isActive = wholeNumber(values.field(row, "id_opcao_filtro").asString()) == 1;
                const std::string flag = isActive ? "'S'" : "'N'";
                active.add((active.empty() ? " " : "") + std::string("cp_cli.st_ativo_inativo = ") + flag, " or ");
                break;
            }
            case 7:
                // States are text codes, so they go through quotedSql instead of optionId.
                states.add("tc_cli.sg_estado = " + quotedSql(values.field(row, "sg_estado").asString()), " or ");
                break;
            case 8: cities.add(filters.optionId(values, row)); break;
            case 9: clients.add(filters.optionId(values, row)); break;
            default: break;
        }
    });
    // A client list replaces every other client filter.
    if (!clients.empty()) {
        return " and mc.id_destinatario_remetente in (" + clients.text() + ")";
    }
    std::string text;
    appendWhenAny(text, categories, " and (", ")");
    appendWhenAny(text, potentials, " and cp_cli.id_potencial in(", ")");
    appendWhenAny(text, regions, " and cp_cli.id_regiao_venda in(", ")");
    appendWhenAny(text, activities, " and cp_cli.id_atividade in(", ")");
    appendWhenAny(text, companyGroups, " and cp_cli.id_grupo_empresa in(", ")");
    if (!registration.empty()) {
        // The two sqlDate values form the between range, and SQL between includes both ends.
        text += " and cp_cli.dt_cadastro between " + registration;
    }
    appendWhenAny(text, active, " and (", ")");
    appendWhenAny(text, states, " and (", ")");
    appendWhenAny(text, cities, " and tc_cli.id_cidade in (", ")");
    return text;
}

std::string sellerFilters(FilterValues& filters) {
    SqlValueList states, cities, representatives, regions, sellers;
    filters.forEach(kSellerTable, [&](std::int64_t kind, const ResultSet& values, std::size_t row) {
        switch (kind) {
            // State codes go through quotedSql; every other seller value is an id.
            case 0: states.add(quotedSql(values.field(row, "sg_estado").asString())); break;
            case 1: cities.add(filters.optionId(values, row)); break;
            case 2: representatives.add(filters.optionId(values, row)); break;
            case 3: regions.add(filters.optionId(values, row)); break;
            case 4: sellers.add(filters.optionId(values, row)); break;
            default: break;
        }
    });
    if (!sellers.empty()) {
        // A document counts for a seller in any of its five seller slots.
        const std::string& list = sellers.text();
        // The same id list is tested against each of the five seller columns, joined by or.
        return " and ( ( mc.id_vendedor in (" + list + ") ) or " + "( mc.id_vendedor2 in (" + list + ") ) or " +
               "( mc.id_vendedor3 in (" + list + ") ) or " + "( mc.id_vendedor4 in (" + list + ") ) or " +
               "( mc.id_vendedor5 in (" + list + ") ) " + " ) ";
    }
    std::string text;
    // Each fragment carries its own parentheses; the order of these calls changes only the text,
    // not which rows match.
    appendWhenAny(text, regions, " and ( cp_ven.id_regiao_venda in(", ") ) ");
    appendWhenAny(text, representatives, " and ( cp_ven.id_representante in(", ") ) ");
    appendWhenAny(text, states, " and ( tc_ven.sg_estado in( ", ") ) ");
    appendWhenAny(text, cities, " and ( tc_ven.id_cidade in (", ") ) ");
    return text;
}

std::string operationFilters(FilterValues& filters) {
    SqlValueList classes, movementTypes, natures;
    SqlConditionChain operationTypes;
    filters.forEach(kOperationTable, [&](std::int64_t kind, const ResultSet& values, std::size_t row) {
        switch (kind) {
            case 0: classes.add(filters.optionId(values, row)); break;
            case 1: {
                const std::string column = filters.catalogueColumn(
                    " Select NM_TP_OPERACAO from fix_relatorio_tp_operacao where id_relatorio_tp_operacao = ",
                    filters.optionId(values, row), "o tipo de operação");
                // Operation types are alternatives: a document matches when the flag column of any
                // chosen type is 'S' on tno.
                operationTypes.add("tno." + column + " = 'S'", " or ");
                break;
            }
            case 2: movementTypes.add(filters.optionId(values, row)); break;
            case 3: natures.add(filters.optionId(values, row)); break;
            default: break;
        }
    });
    // A nature list replaces the class, operation-type and movement-type filters.
    if (!natures.empty()) {
        return " and mc.id_nat_operacao in(" + natures.text() + ")";
    }
    std::string text;
    appendWhenAny(text, classes, " and tco.id_classe_operacao in(", ")");
    appendWhenAny(text, operationTypes, " and (", ")");
    appendWhenAny(text, movementTypes, " and tno.id_tp_mov_estoque in(", ")");
    return text;
}

}  // namespace

std::string reportFilters(int group, int reportId, Connection& connection) {
    FilterValues filters(reportId, connection);
    // Any group other than 1, 3, 4 and 5 gives an empty string.
    switch (group) {
        case 1: return productFilters(filters);
        case 3: return clientFilters(filters);
        case 4: return sellerFilters(filters);
        case 5: return operationFilters(filters);
        default: return {};
    }
}

}  // namespace velmora
