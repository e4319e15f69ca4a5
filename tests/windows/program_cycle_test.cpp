// The Windows program's whole cycle under Wine, against a Linux Firebird server and the FTP server of this machine
// (CTest fixtures), on an ERP installation with Windows paths and accents and the Firebird client in its program
// folder: as fbclient.dll, or (VELMORA_CYCLE_CLIENT) as gds32.dll alone, the name InterBase's sites know.
// Start-up fills the grid; the first cycle publishes into a folder and to the FTP server, writes the reminders into
// the outbox and takes up the survey files, journaling each; the disconnect flag ends it. ProgramCycle.
// SameFilesAsLinux then compares the workbooks and outbox it leaves with the Linux program's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "database/connection.h"
#include "common/platform_files.h"
#include "common/text_encoding.h"
#include "common/utf8_path.h"
#include "support/file_bytes.h"
#include "support/journal_lines.h"
#include "windows/cycle_installation.h"
#include "windows/running_program.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::readBytes;
using test::writeBytes;

// The first cycle ends with the survey upload, and the status goes back to sleeping.
bool firstCycleDone(const std::string& output) {
    const auto survey = output.find("Situação: ENVIANDO PESQUISA");
    return survey != std::string::npos && output.find("Situação: DORMINDO", survey) != std::string::npos;
}

std::vector<std::string> subjectsOf(const fs::path& journal, const std::string& kind, const std::string& result) {
    std::vector<std::string> subjects;
    for (const test::JournalLine& line : test::journalLines(journal, kind)) {
        if (line.result == result) {
            subjects.push_back(line.subject);
        }
    }
    std::sort(subjects.begin(), subjects.end());
    return subjects;
}

TEST(ProgramCycle, TheFirstCyclePublishesRemindsAndTakesUpTheSurveysThenTheFlagEndsTheProgram) {
    test::CycleInstallation erp;
    const std::vector<std::string> activeReports{"Tabela de Preços", "Vendas dos Representantes - Últimos 12 Meses",
                                                 "Vendas por Cliente e Região"};
    SetEnvironmentVariableW(L"VELMORA_TRACE", L"1");
    test::RunningProgram monitor(erp.program, {}, {}, erp.output);

    // Start-up reads the active reports from the database into the grid.
    std::vector<std::wstring> grid;
    EXPECT_TRUE(test::waitUntil([&] { return !(grid = monitor.gridFirstColumn(L"VelmoraMonitorPublicacao")).empty(); },
                          180s))
        << readBytes(erp.output);
    std::vector<std::string> gridNames;
    for (const std::wstring& name : grid) {
        gridNames.push_back(utf8Text(fs::path(name)));
    }
    EXPECT_EQ(gridNames, activeReports);

    ASSERT_TRUE(test::waitUntil([&] { return firstCycleDone(readBytes(erp.output)); }, 300s)) << readBytes(erp.output);
    writeBytes(erp.dataFolder / "Conectado.txt", "DESCONECTAR\r\n");
    EXPECT_EQ(monitor.waitForEnd(120s), DWORD{0}) << readBytes(erp.output);
    EXPECT_FALSE(fs::exists(erp.dataFolder / "velmoraMonitorPublicacao.lock"));

    // Published into the folder and to the FTP server, each the workbook the program built.
    const auto built = [&](const std::string& report) {
        return readBytes(erp.programFolder / "Excel" / utf8Path(report + ".xlsx"));
    };
    for (const std::string& report : {activeReports[0], activeReports[2]}) {
        EXPECT_EQ(readBytes(erp.publishedFolder / utf8Path(report + ".xlsx")), built(report)) << report;
    }
    EXPECT_EQ(readBytes(erp.ftpFolder / utf8Path(activeReports[1] + ".xlsx")), built(activeReports[1]));
    EXPECT_EQ(subjectsOf(erp.journal, "PUBLICACAO", "OK"), activeReports);

    // The reminders of the day in the outbox, one control file per message, as many as the journal says.
    std::size_t controlFiles = 0;
    for (const auto& entry : fs::directory_iterator(erp.emailFolder / utf8Path("Caixa de Saída"))) {
        controlFiles += entry.path().extension() == ".cfe" ? 1 : 0;
    }
    EXPECT_GT(controlFiles, 0u);
    const auto reminders = test::journalLines(erp.journal, "LEMBRETE");
    ASSERT_EQ(reminders.size(), 1u);
    EXPECT_EQ(reminders[0].result, "OK");
    EXPECT_EQ(reminders[0].detail, std::to_string(controlFiles) + " mensagens");

    // The survey step took the file up; the maker's server this build names is out of reach here, so the file
    // waits in its folder for the next cycle (the upload itself: survey_ftp_tests_windows).
    const auto surveys = test::journalLines(erp.journal, "PESQUISA");
    ASSERT_EQ(surveys.size(), 1u);
    EXPECT_EQ(surveys[0].subject, "PQS_20261210_0001.txt");
    EXPECT_EQ(surveys[0].detail.rfind("aguarda o próximo ciclo", 0), 0u) << surveys[0].detail;
    EXPECT_TRUE(fs::exists(erp.dataFolder / "PESQUISA" / "PQS_20261210_0001.txt"));

    // The update check upgraded the parameter table and the publications were rescheduled in the database.
    const auto parameters = erp.database->query("select script_rodado, versao_erp from tab_parametro");
    ASSERT_EQ(parameters.rowCount(), 1u);
    EXPECT_EQ(parameters.field(0, "SCRIPT_RODADO").asString(), "412");
    EXPECT_FALSE(parameters.field(0, "VERSAO_ERP").asString().empty());
    EXPECT_EQ(erp.database
                  ->query("select count(*) as pending from tab_relatorio where st_ativo = 'S' and "
                          "dh_ultima_public is null")
                  .field(0, "PENDING")
                  .asString(),
              "0");

    // The start names the client it took, with the version the client gives.
    const auto starts = test::journalLines(erp.journal, "INICIO");
    ASSERT_EQ(starts.size(), 1u);
    const std::string client = "cliente Firebird: " + utf8Text(erp.programFolder / erp.clientName) + " (WI-V";
    EXPECT_NE(starts[0].detail.find(client), std::string::npos) << starts[0].detail;
    EXPECT_NE(starts[0].detail.find(" Firebird 3.0)"), std::string::npos) << starts[0].detail;

    const auto ends = test::journalLines(erp.journal, "FIM");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].subject, utf8Text(erp.program));
    EXPECT_EQ(ends[0].result, "OK");
}

}  // namespace
}  // namespace velmora
