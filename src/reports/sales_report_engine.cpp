/*
 * Assembles the SQL for a sales report from the definition stored for reportId. assembleStatement
 * clears every part, then fills the select list, FROM clause, joins, filters, grouping and
 * ordering through thin wrappers around the report-definition helpers. It then glues them onto a
 * fixed filter on date, return flag and invoice status. The parts live in members, so clear() must
 * run first, and buildFrom must run before the other joins and filters are appended to what it
 * set.
 */
#include "reports/sales_report_engine.h"

#include "database/sql_text.h"
#include "common/text.h"
#include "reports/interactive_session.h"
#include "reports/report_definition.h"
#include "reports/report_filters.h"
#include "reports/report_joins.h"

namespace velmora {

std::optional<std::string> SalesReportEngine::assembleStatement(int reportId, int companyId, DateTime start,
                                                                DateTime end, Connection& connection,
                                                                ProgressWindow* progress) {
    // The progress window is optional; with a null one, the seven steps just skip advancing it.
    auto advance = [progress] {
        if (progress) {
            progress->advanceProgress();
        }
    };
    clear();
    selectList_ = buildSelectList(reportId, connection);
    // A report that selects no columns yields nullopt, and nothing else is built.
    if (selectList_.empty()) {
        return std::nullopt;
    }
    // For item-level reports, buildFrom already assigns joins_ and filters_, which is why every
    // later group is appended with +=.
    from_ = buildFrom(reportId, connection);
    advance();
    // The order of these calls fixes the order in which the join groups appear in the statement
    // text.
    joins_ += buildJoins(2, reportId, connection);
    advance();
    joins_ += buildJoins(3, reportId, connection);
    filters_ += buildFilters(3, reportId, connection);
    advance();
    joins_ += buildJoins(4, reportId, connection);
    filters_ += buildFilters(4, reportId, connection);
    advance();
    joins_ += buildJoins(5, reportId, connection);
    filters_ += buildFilters(5, reportId, connection);
    joins_ += buildJoins(7, reportId, connection);
    advance();
    groupBy_ = buildGrouping(reportId, connection);
    advance();
    orderBy_ = buildOrdering(reportId, connection);
    advance();

    // The period includes both ends, as SQL's BETWEEN does.
    statement_ = " select " + selectList_ + " From " + from_ + joins_ + " where 0=0" + " and mc.dt_emissao between " +
                 sqlDate(start) + " and " + sqlDate(end) + " and mc.st_devolvido <> " + "'S'" +
                 " and ( (mc.id_st_nf = 3) or (mc.id_st_nf = 5) )";
    // A company id of 0 selects every company.
    if (companyId != 0) {
        statement_ += " and mc.id_empresa = " + std::to_string(companyId);
    }
    // No blank in front: the first "and" follows the closing parenthesis or the company id directly.
    statement_ += trimmed(filters_);
    if (!groupBy_.empty()) {
        statement_ += " Group by " + trimmed(groupBy_);
    }
    if (!orderBy_.empty()) {
        statement_ += " Order by " + trimmed(orderBy_);
    }
    return statement_;
}

std::string SalesReportEngine::buildSelectList(int reportId, Connection& connection) const {
    return reportSelectList(reportId, connection);
}

std::string SalesReportEngine::buildFrom(int reportId, Connection& connection) {
    if (!reportIsItemLevel(reportId, connection)) {
        return documentLevelFrom();
    }
    // Assigns rather than appends, because these are the first joins and filters of the run.
    joins_ = buildJoins(1, reportId, connection);
    filters_ = buildFilters(1, reportId, connection);
    return itemLevelFrom();
}

std::string SalesReportEngine::readReportName(int reportId, Connection& connection) const {
    return reportName(reportId, connection);
}

std::string SalesReportEngine::buildJoins(int group, int reportId, Connection& connection) const {
    return reportJoins(group, reportId, connection);
}

std::string SalesReportEngine::buildFilters(int group, int reportId, Connection& connection) const {
    return reportFilters(group, reportId, connection);
}

std::string SalesReportEngine::buildGrouping(int reportId, Connection& connection) const {
    return reportGroupBy(reportId, connection);
}

std::string SalesReportEngine::buildOrdering(int reportId, Connection& connection) const {
    return reportOrderBy(reportId, connection);
}

// Also empties statement_, so an assembly that stops early leaves no text from an earlier run.
void SalesReportEngine::clear() {
    selectList_.clear();
    from_.clear();
    joins_.clear();
    filters_.clear();
    groupBy_.clear();
    orderBy_.clear();
    statement_.clear();
}

}  // namespace velmora
