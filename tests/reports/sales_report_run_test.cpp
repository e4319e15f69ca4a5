/*
 * Runs SalesReportEngine::runSalesReport on the SalesData fixture and watches the window side
 * through RecordingSession, which logs every call as a string in the order it is made. generate()
 * runs a report for March 2024 and writes workbooks under the installation's Excel folder, named
 * after the report. The tests check the progress sequence of an interactive run, an unattended run
 * with a null session, a report without columns, a run that fails on a bad filter value, and a
 * window that throws when it is closed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/connection.h"
#include "common/utf8_path.h"
#include "fixtures/report_definition_builder.h"
#include "fixtures/sales_data_builder.h"
#include "reports/interactive_session.h"
#include "reports/report_errors.h"
#include "reports/sales_report_engine.h"
#include "support/erp_installation.h"

namespace velmora {
namespace {

using test::clientFilter;
using test::ErpInstallation;
using test::ReportDefinitionBuilder;
using test::SalesData;

// The window side of an interactive run, written down call by call.
class RecordingSession final : public InteractiveSession, public ProgressWindow {
public:
    // The session is its own progress window, so messages and progress calls land in one ordered
    // list.
    ProgressWindow& progressWindow() override { return *this; }
    void showReportMessage(const std::string& text, ReportMessageIcon) override { calls.push_back("mensagem " + text); }
    void openWorkbook(const std::filesystem::path& file) override { calls.push_back("abrir " + file.string()); }

    void openProgress() override { calls.push_back("openProgress"); }
    void startProgress(const std::string& caption, const std::string& title, const std::string& footer,
                       int minimum, int maximum) override {
        calls.push_back("startProgress " + caption + "|" + title + "|" + footer + "|" + std::to_string(minimum) +
                        "|" + std::to_string(maximum));
    }
    void advanceProgress() override { calls.push_back("advanceProgress"); }
    // The call is logged before the throw, so a failed close still appears in calls.
    void closeProgress() override {
        calls.push_back("closeProgress");
        if (failToClose) {
            throw std::runtime_error("janela presa");
        }
    }

    std::vector<std::string> calls;
    bool failToClose = false;
};

// The progress range runs from 0 to 7, one unit for each advanceProgress of a complete assembly.
const std::string kStart =
    "startProgress Aguarde ...|Obtendo dados do relatório... ...|Aguarde o processamento...|0|7";

class SalesReportRunTest : public ::testing::Test {
protected:
    void SetUp() override { SalesData::addTo(*db); }

    void generate(int reportId, InteractiveSession* interactive) {
        engine.runSalesReport(reportId, SalesData::kCompany, interactive, makeDateTime(2024, 3, 1),
                              makeDateTime(2024, 3, 31), *db, erp.programFolder());
    }
    std::filesystem::path workbook(const std::string& name) const {
        // The report name is turned into a path through utf8Path, so accented names such as "Mês"
        // find their file.
        return erp.programFolder() / "Excel" / utf8Path(name + ".xlsx");
    }

    ErpInstallation erp;
    std::unique_ptr<Connection> db = erp.connect();
    SalesReportEngine engine;
    RecordingSession session;
};

TEST_F(SalesReportRunTest, AnInteractiveRunShowsSevenStepsAndClosesTheWindowLast) {
    ReportDefinitionBuilder(*db, 1, {.name = "Vendas do Mês"}).column(2).column(40);
    generate(1, &session);
    // At least ten calls are needed: nine for opening, starting and seven advances, and then the
    // final close.
    ASSERT_GE(session.calls.size(), 10u);
    const std::vector<std::string> assembly(session.calls.begin(), session.calls.begin() + 9);
    EXPECT_EQ(assembly, (std::vector<std::string>{"openProgress", kStart, "advanceProgress", "advanceProgress",
                                                  "advanceProgress", "advanceProgress", "advanceProgress",
                                                  "advanceProgress", "advanceProgress"}));
    EXPECT_EQ(session.calls.back(), "closeProgress");
    // Exactly one close is allowed, even with the writing work that follows the assembly.
    EXPECT_EQ(std::count(session.calls.begin(), session.calls.end(), "closeProgress"), 1);
    EXPECT_TRUE(std::filesystem::exists(workbook("Vendas do Mês")));
}

TEST_F(SalesReportRunTest, AnUnattendedRunWritesTheWorkbookOfTheReportsName) {
    ReportDefinitionBuilder(*db, 1, {.name = "Vendas por Cliente"}).column(2).column(40);
    generate(1, nullptr);
    EXPECT_TRUE(std::filesystem::exists(workbook("Vendas por Cliente")));
    // The SalesData company reaches the statement as id_empresa = 1.
    EXPECT_NE(engine.statement().find(" and mc.id_empresa = 1 Group by 1"), std::string::npos);
}

TEST_F(SalesReportRunTest, AReportWithoutColumnsDoesNothingAndClosesTheWindow) {
    ReportDefinitionBuilder(*db, 1, {.name = "Sem Colunas"}).filter(clientFilter(1), "7");
    generate(1, &session);
    // Without columns the run stops after the start and never advances, and only the close
    // follows.
    EXPECT_EQ(session.calls, (std::vector<std::string>{"openProgress", kStart, "closeProgress"}));
    EXPECT_FALSE(std::filesystem::exists(workbook("Sem Colunas")));
    // The unattended run also writes nothing for the same definition.
    generate(1, nullptr);
    EXPECT_FALSE(std::filesystem::exists(workbook("Sem Colunas")));
}

TEST_F(SalesReportRunTest, AFailingRunStillClosesTheWindow) {
    ReportDefinitionBuilder(*db, 1, {.name = "Quebrado"}).column(20).filter(clientFilter(2), "x");
    EXPECT_THROW(generate(1, &session), ReportDefinitionError);
    // The bad filter value stops the run after two advances, and the window is still closed.
    EXPECT_EQ(session.calls, (std::vector<std::string>{"openProgress", kStart, "advanceProgress",
                                                       "advanceProgress", "closeProgress"}));
    EXPECT_FALSE(std::filesystem::exists(workbook("Quebrado")));
}

TEST_F(SalesReportRunTest, AWindowThatWillNotCloseChangesNoOutcome) {
    session.failToClose = true;
    ReportDefinitionBuilder(*db, 1, {.name = "Vendas do Mês"}).column(2).column(40);
    // An exception from closeProgress is not passed on, and the workbook is still written.
    EXPECT_NO_THROW(generate(1, &session));
    EXPECT_TRUE(std::filesystem::exists(workbook("Vendas do Mês")));
    ReportDefinitionBuilder(*db, 2, {.name = "Quebrado"}).column(20).filter(clientFilter(2), "x");
    // A failing run still raises its own definition error, not the close failure.
    EXPECT_THROW(generate(2, &session), ReportDefinitionError);
}

}  // namespace
}  // namespace velmora
