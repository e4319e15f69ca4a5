/*
 * Checks SalesReportEngine against its catalogue tables and the SalesData rows that SetUp adds.
 * The fixture's run() assembles the statement for one report, using the SalesData company over
 * March 2024, and executes it on the same connection. The tests cover each catalogued field used
 * alone as both column and sort key, each filter kind used alone with the result count it should
 * give, and exact values for document-level and item-level columns. A separate test builds the
 * demo database with an external script and runs its stored reports over the months each one
 * covers.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "database/connection.h"
#include "fixtures/report_definition_builder.h"
#include "fixtures/sales_data_builder.h"
#include "reports/sales_report_engine.h"
#include "support/erp_installation.h"
#include "support/scratch_folder.h"

namespace velmora {
namespace {

using test::clientFilter;
using test::ErpInstallation;
using test::operationFilter;
using test::productFilter;
using test::ReportDefinitionBuilder;
using test::SalesData;
using test::sellerFilter;

class ReportCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override { SalesData::addTo(*db); }

    // Callers build the report definition first with ReportDefinitionBuilder under the same id,
    // then call this.
    ResultSet run(int reportId) {
        const auto statement =
            engine.assembleStatement(reportId, SalesData::kCompany, makeDateTime(2024, 3, 1),
                                     makeDateTime(2024, 3, 31), *db);
        // An absent statement becomes an exception so that the callers' catch blocks report it
        // together with engine.statement().
        if (!statement) {
            throw std::runtime_error("no statement");
        }
        return db->query(*statement);
    }

    ErpInstallation erp;
    std::unique_ptr<Connection> db = erp.connect();
    SalesReportEngine engine;
};

// Every id the engine's joins and grouping know of.
const std::set<int> kKnownFieldIds = {
    1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  25,  26,  27,
    28,  29,  30,  31,  32,  33,  34,  37,  39,  40,  41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,
    53,  58,  59,  60,  61,  62,  63,  64,  65,  76,  77,  78,  79,  82,  84,  85,  87,  88,  89,  90,  91,  92,
    93,  94,  95,  96,  97,  98,  99,  100, 101, 102, 103, 106, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126,
    128, 129, 130, 132, 135, 145, 150, 151, 152, 153, 154, 155, 157, 158, 160, 161, 162, 163, 164, 165, 166, 167,
    168, 169, 170, 171, 174};

// Each field gets its own report id, 1000 plus the field id, so the definitions never share an id.
TEST_F(ReportCatalogueTest, EveryFieldAloneGivesAStatementThatRuns) {
    const ResultSet fields =
        db->query("select id_relatorio_campo, id_relatorio_tabela from fix_relatorio_campo order by 1");
    std::set<int> catalogued;
    for (std::size_t row = 0; row < fields.rowCount(); ++row) {
        // The field id is also recorded in catalogued, which is checked against kKnownFieldIds
        // after the loop.
        const int fieldId = static_cast<int>(fields.field(row, "id_relatorio_campo").asInteger());
        catalogued.insert(fieldId);
        SCOPED_TRACE("field " + std::to_string(fieldId));
        // Sorting by the field itself also checks that the expression survives losing its alias.
        ReportDefinitionBuilder(*db, 1000 + fieldId).column(fieldId).sortKey(fieldId, true);
        try {
            const ResultSet result = run(1000 + fieldId);
            EXPECT_EQ(result.columnCount(), 1u);
            EXPECT_GE(result.rowCount(), 1u);
        } catch (const std::exception& error) {
            // engine.statement() holds the text assembled last, which is the one that failed.
            ADD_FAILURE() << error.what() << "\n" << engine.statement();
        }
        // The statement reads from the item table exactly when the catalogue row's
        // id_relatorio_tabela is 2; any other value must give a statement without that source.
        const bool itemLevel = engine.statement().find(" From  mov_nf_comercio_item mci ") != std::string::npos;
        EXPECT_EQ(itemLevel, fields.field(row, "id_relatorio_tabela").asInteger() == 2);
    }
    // This is the opposite check: catalogue ids missing from kKnownFieldIds are not flagged here,
    // but every id that is in the set must appear in the catalogue.
    for (const int fieldId : kKnownFieldIds) {
        EXPECT_TRUE(catalogued.contains(fieldId)) << "field " << fieldId << " is missing from the catalogue";
    }
}

// documents is the row count that run() must return when column 20 is the only column.
struct FilterCase {
    int filterId;
    std::string option;  // id_opcao_filtro, st_disponivel_venda or sg_estado by the filter's kind
    std::size_t documents;
};

// Some filter ids appear twice with different options, so that more than one value of the same
// kind is checked.
TEST_F(ReportCatalogueTest, EveryFilterKindAloneGivesAStatementThatRunsAndFilters) {
    const std::vector<FilterCase> cases = {
        {clientFilter(0), "1", 2},    {clientFilter(0), "2", 1},    {clientFilter(1), "7", 1},
        {clientFilter(2), "1", 1},    {clientFilter(3), "1", 1},    {clientFilter(4), "1", 1},
        {clientFilter(5), "", 1},     {clientFilter(6), "1", 1},    {clientFilter(6), "2", 1},
        {clientFilter(7), "SP", 1},   {clientFilter(7), "RJ", 1},   {clientFilter(8), "1", 1},
        {clientFilter(9), "100", 1},  {productFilter(0), "300", 2}, {productFilter(1), "1", 2},
        {productFilter(2), "1", 2},   {productFilter(3), "2", 2},   {productFilter(4), "1", 2},
        {productFilter(5), "S", 1},   {productFilter(5), "N", 2},   {productFilter(6), "500", 1},
        {sellerFilter(0), "SP", 1},   {sellerFilter(1), "1", 1},    {sellerFilter(2), "202", 2},
        {sellerFilter(3), "1", 1},    {sellerFilter(4), "201", 2},  {operationFilter(0), "1", 1},
        {operationFilter(1), "5", 1}, {operationFilter(2), "2", 2}, {operationFilter(3), "2", 1},
    };
    const ResultSet kinds = db->query("select id_relatorio_filtro from fix_relatorio_filtro");
    std::set<int> covered;
    // The pre-increment gives the first case report id 2001.
    int reportId = 2000;
    for (const FilterCase& c : cases) {
        SCOPED_TRACE("filter " + std::to_string(c.filterId) + " value " + c.option);
        covered.insert(c.filterId);
        ReportDefinitionBuilder report(*db, ++reportId);
        report.column(20);
        // Four filter kinds take their values through dedicated builder calls: a date range (whose
        // case leaves option empty), a sale flag, and two state filters. All the others take
        // option as a plain filter value.
        if (c.filterId == clientFilter(5)) {
            report.dateFilter(c.filterId, makeDateTime(2020, 1, 1), makeDateTime(2020, 12, 31));
        } else if (c.filterId == productFilter(5)) {
            report.saleFilter(c.filterId, c.option);
        } else if (c.filterId == clientFilter(7) || c.filterId == sellerFilter(0)) {
            report.stateFilter(c.filterId, c.option);
        } else {
            report.filter(c.filterId, c.option);
        }
        try {
            EXPECT_EQ(run(reportId).rowCount(), c.documents);
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what() << "\n" << engine.statement();
        }
    }
    // Repeated filter ids collapse in the set, so this compares distinct ids with the catalogue's
    // row count.
    EXPECT_EQ(covered.size(), kinds.rowCount()) << "every catalogue filter has a case";
}

TEST_F(ReportCatalogueTest, OnlySoldDocumentsOfTheRangeAndCompanyCount) {
    // Report 1 is sorted by column 20, so the two rows come back in the order 4521 then 4522.
    ReportDefinitionBuilder(*db, 1).column(20).column(40).column(130).sortKey(20);
    const ResultSet rows = run(1);
    ASSERT_EQ(rows.rowCount(), 2u);
    EXPECT_EQ(rows.field(0, "NO_NOTA").asInteger(), 4521);
    // The scaled value is read at two decimal places, so 60100 stands for 601.00.
    EXPECT_EQ(rows.field(0, "VL_TOTAL_NF").asScaled().rescaled(2), 60100);
    EXPECT_EQ(rows.field(0, "NO_VOLUMES").asInteger(), 3);
    EXPECT_EQ(rows.field(1, "NO_NOTA").asInteger(), 4522);

    // The same definition with company 2 must return nothing, which shows that the company
    // argument filters the documents.
    const auto otherCompany =
        engine.assembleStatement(1, 2, makeDateTime(2024, 3, 1), makeDateTime(2024, 3, 31), *db);
    EXPECT_TRUE(db->query(*otherCompany).empty());
}

TEST_F(ReportCatalogueTest, ItemLevelAggregatesSumTheItems) {
    ReportDefinitionBuilder(*db, 1).column(27).column(37).column(39).column(151).sortKey(27);
    const ResultSet rows = run(1);
    ASSERT_EQ(rows.rowCount(), 2u);
    EXPECT_EQ(rows.field(0, "NM_PRODUTO").asString(), "Martelo de unha 27 mm");
    // Quantities are read with no decimal places and money with two, so 19500 is 195.00 and 3900
    // is 39.00.
    EXPECT_EQ(rows.field(0, "QTDE_VENDA").asScaled().rescaled(0), 10);
    EXPECT_EQ(rows.field(1, "VL_TOTAL_VENDIDO").asScaled().rescaled(2), 19500);
    EXPECT_EQ(rows.field(1, "VL_UNITARIO").asScaled().rescaled(2), 3900);
}

#ifndef _WIN32  // the demo database is built by a Linux script
// The demo's report definitions find sales in the demo's data, over the months each report publishes.
TEST(DemoReportsTest, ReturnRowsOnTheDemoData) {
    const ScratchFolder folder;
    const std::string fixtures = VELMORA_FIXTURES_DIR;
    // The database file lives in a scratch folder, so every run starts from a freshly built copy.
    const std::string database = (folder.path() / "demo.fdb").string();
    const std::string command = fixtures + "/create-database " + database + " " + fixtures +
                                "/report_catalogue.sql " + fixtures + "/sample_data.sql " + fixtures +
                                "/sample_reports.sql";
    // A non-zero exit status from the build script ends the test before it tries to connect.
    ASSERT_EQ(std::system(command.c_str()), 0);
    Connection db(ConnectionSettings{database, "sysdba", "plorvatec"});
    SalesReportEngine engine;
    const DateTime today = localDateTime(std::chrono::system_clock::now());
    for (const auto& [reportId, months] : {std::pair{1, 6}, std::pair{3, 12}, std::pair{5, 1}}) {
        SCOPED_TRACE("report " + std::to_string(reportId));
        const ResultSet report = db.query("select id_empresa from tab_relatorio where id_relatorio = " +
                                          std::to_string(reportId));
        // Each report is run for the company stored on its own tab_relatorio row.
        const auto statement = engine.assembleStatement(
            reportId, static_cast<int>(report.field(0, "id_empresa").asInteger()),
            atMidnight(dateOf(today) - std::chrono::days{31 * months}), today, db);
        ASSERT_TRUE(statement);
        EXPECT_GE(db.query(*statement).rowCount(), 2u) << *statement;
    }
}
#endif

}  // namespace
}  // namespace velmora
