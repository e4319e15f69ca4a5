// The program as a Windows service under Wine's service control manager: installed by the program itself, started
// and stopped with `net`, on the whole-cycle installation (a Linux Firebird server and the FTP server of this
// machine, CTest fixtures); the tray program refused while the service runs; an INI behind a drive letter the
// program cannot see told with what to do.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/text_encoding.h"
#include "common/utf8_path.h"
#include "support/file_bytes.h"
#include "support/journal_lines.h"
#include "support/scratch_folder.h"
#include "windows/cycle_installation.h"
#include "windows/running_program.h"
#include "windows/service_commands.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::readBytes;
using test::writeBytes;
using test::run;
using test::net;
using test::CommandResult;
using test::InstalledService;

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(WindowsService, InstalledStartedAndStoppedThroughTheServiceManagerItRunsTheCycleAndEndsTheOrderlyWay) {
    test::CycleInstallation erp("windows-service");
    const fs::path commandOutput = erp.root / "command-output.txt";
    const InstalledService cleanUp(erp.program, commandOutput);

    CommandResult result = run(erp.program, {L"/instalar-servico"}, commandOutput);
    ASSERT_EQ(result.exitCode, DWORD{0}) << result.output;
    EXPECT_TRUE(holds(result.output, "O serviço velmoraMonitorPublicacao foi instalado")) << result.output;
    EXPECT_TRUE(holds(result.output, "conta LocalSystem")) << result.output;
    EXPECT_TRUE(holds(result.output, utf8Text(erp.program))) << result.output;
    result = run(erp.program, {L"/instalar-servico"}, commandOutput);
    EXPECT_EQ(result.exitCode, DWORD{1}) << result.output;
    EXPECT_TRUE(holds(result.output, "já está instalado")) << result.output;

    result = net(L"start", commandOutput);
    ASSERT_EQ(result.exitCode, DWORD{0}) << result.output;
    ASSERT_TRUE(test::waitUntil([&] { return fs::exists(erp.dataFolder / "velmoraMonitorPublicacao.lock"); }, 120s))
        << readBytes(erp.journal);

    // A user's start while the service runs is told so, in a notice that closes by itself, and ends.
    {
        test::RunningProgram tray(erp.program);
        const auto notice = tray.waitForNotice(L"o monitor está sendo executado como serviço neste computador", 120s);
        EXPECT_TRUE(notice.has_value());
        EXPECT_EQ(tray.waitForEnd(60s), DWORD{0});
    }

    // The first cycle ends with the survey step.
    ASSERT_TRUE(test::waitUntil([&] { return !test::journalLines(erp.journal, "PESQUISA").empty(); }, 300s))
        << readBytes(erp.journal);
    result = net(L"stop", commandOutput);
    EXPECT_EQ(result.exitCode, DWORD{0}) << result.output;
    EXPECT_TRUE(test::waitUntil([&] { return !fs::exists(erp.dataFolder / "velmoraMonitorPublicacao.lock"); }, 60s));

    result = run(erp.program, {L"/remover-servico"}, commandOutput);
    EXPECT_EQ(result.exitCode, DWORD{0}) << result.output;
    // "foi removido", or "foi parado e removido" while the stop was still under way.
    EXPECT_TRUE(holds(result.output, "O serviço velmoraMonitorPublicacao foi ") && holds(result.output, "removido."))
        << result.output;
    result = run(erp.program, {L"/remover-servico"}, commandOutput);
    EXPECT_EQ(result.exitCode, DWORD{1}) << result.output;
    EXPECT_TRUE(holds(result.output, "não está instalado")) << result.output;

    // Published into the folder and to the FTP server, the reminders written: the whole cycle, as the tray runs it.
    const std::vector<std::string> activeReports{"Tabela de Preços", "Vendas dos Representantes - Últimos 12 Meses",
                                                 "Vendas por Cliente e Região"};
    const auto built = [&](const std::string& report) {
        return readBytes(erp.programFolder / "Excel" / utf8Path(report + ".xlsx"));
    };
    for (const std::string& report : {activeReports[0], activeReports[2]}) {
        EXPECT_EQ(readBytes(erp.publishedFolder / utf8Path(report + ".xlsx")), built(report)) << report;
    }
    EXPECT_EQ(readBytes(erp.ftpFolder / utf8Path(activeReports[1] + ".xlsx")), built(activeReports[1]));
    std::vector<std::string> published;
    for (const auto& line : test::journalLines(erp.journal, "PUBLICACAO")) {
        EXPECT_EQ(line.result, "OK") << line.subject << ": " << line.detail;
        published.push_back(line.subject);
    }
    std::sort(published.begin(), published.end());
    EXPECT_EQ(published, activeReports);
    const auto reminders = test::journalLines(erp.journal, "LEMBRETE");
    ASSERT_EQ(reminders.size(), 1u);
    EXPECT_EQ(reminders[0].result, "OK");
    EXPECT_FALSE(fs::is_empty(erp.emailFolder / utf8Path("Caixa de Saída")));

    // The service's run says it was one; the tray's refusal and the service's stop each end with their reason.
    const auto messages = test::journalLines(erp.journal, "MENSAGEM");
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const test::JournalLine& line) {
        return line.subject == "serviço velmoraMonitorPublicacao" &&
               line.detail.rfind("iniciado pelo gerenciador de serviços, na conta ", 0) == 0;
    }));
    std::vector<std::string> ends;
    for (const auto& line : test::journalLines(erp.journal, "FIM")) {
        EXPECT_EQ(line.result, "OK") << line.detail;
        ends.push_back(line.detail);
    }
    EXPECT_EQ(ends, (std::vector<std::string>{"o monitor está sendo executado como serviço neste computador",
                                              "serviço parado pelo gerenciador de serviços do Windows"}));
    EXPECT_EQ(test::journalLines(erp.journal, "INICIO").size(), 2u);
}

// The server INI named through a drive letter this program cannot see (as a service cannot see a user's mapped
// drive), or on a share it cannot open (as LocalSystem may not), is told with the path and what to do instead.
TEST(WindowsService, AServerIniBehindADriveLetterThatIsNotThereOrAShareThatDoesNotOpenIsToldWithWhatToDo) {
    const struct {
        std::string serverIni;
        std::vector<std::string> told;
    } cases[] = {
        {"S:\\Dados\\velmora.ini",
         {"Não foi encontrado o arquivo de inicialização dentro da pasta velmora Empresa: S:\\Dados\\velmora.ini. "
          "A unidade S: não existe para a conta ",
          "Um serviço não vê as unidades de rede mapeadas pelos usuários: escreva no arquivo INI o caminho de rede "
          "completo (\\\\servidor\\compartilhamento\\...)"}},
        {"\\\\servidor-ausente\\velmora\\Dados\\velmora.ini",
         {"Não foi encontrado o arquivo de inicialização dentro da pasta velmora Empresa: "
          "\\\\servidor-ausente\\velmora\\Dados\\velmora.ini. O compartilhamento \\\\servidor-ausente\\velmora\\ "
          "não pôde ser aberto pela conta ",
          "Um serviço na conta Sistema Local (LocalSystem) acessa a rede como a conta do computador (",
          "$): dê a ela acesso ao compartilhamento, ou instale o serviço com uma conta do domínio que o alcance."}},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        const fs::path program = folder / "ERP" / "velmoraMonitorPublicacao.exe";
        fs::create_directories(program.parent_path());
        fs::copy_file(utf8Path(VELMORA_PROGRAM), program);
        writeBytes(program.parent_path() / "velmoraempresa.ini",
                   "[IniServidor]\r\nnomearquivo=" + c.serverIni + "\r\n");

        test::RunningProgram monitor(program);
        // In a notice that closes by itself: a start that cannot go on waits for nobody.
        const auto notice = monitor.waitForNotice(utf8Path(c.serverIni).wstring(), 120s);
        ASSERT_TRUE(notice.has_value()) << c.serverIni;
        const std::string text = utf8Text(fs::path(*notice));
        for (const std::string& part : c.told) {
            EXPECT_TRUE(holds(text, part)) << text;
        }
        EXPECT_EQ(monitor.waitForEnd(120s), DWORD{1}) << c.serverIni;
    }
}

}  // namespace
}  // namespace velmora
