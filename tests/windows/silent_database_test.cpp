// The Windows program over a database address that accepts the connection and then answers nothing (a server that
// froze, a link that lost the connection's state), under Wine: the wait is told, and a stop still ends the program
// within seconds, as the tray program through the disconnect flag and as a service through the service manager.
#include <winsock2.h>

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
#include "windows/cycle_installation.h"
#include "windows/running_program.h"
#include "windows/service_commands.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::readBytes;
using test::writeBytes;
using Clock = std::chrono::steady_clock;

// A port of 127.0.0.1 whose connections the system accepts (its backlog) and nobody ever answers.
class SilentPort {
public:
    SilentPort() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(socket_, 16), 0);
        int length = sizeof address;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentPort() {
        ::closesocket(socket_);
        WSACleanup();
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    int port() const { return port_; }

private:
    SOCKET socket_ = INVALID_SOCKET;
    int port_ = 0;
};

// The cycle's installation, its server INI pointed at the silent port; the stall told after 3 s.
struct SilentInstallation {
    explicit SilentInstallation(const std::string& name) : erp(name) {
        writeBytes(erp.dataFolder / "velmora.ini",
                   utf8ToWindows1252("[Database]\r\nServidor=127.0.0.1/" + std::to_string(silent.port()) +
                                     "\r\npath=/nada/\r\nname=velmora.fdb\r\n"));
        SetEnvironmentVariableW(L"VELMORA_WATCHDOG", L"3,600");  // the program started from here inherits it
    }
    ~SilentInstallation() { SetEnvironmentVariableW(L"VELMORA_WATCHDOG", nullptr); }

    bool stallTold() const {
        if (!fs::exists(erp.journal)) {
            return false;
        }
        const auto messages = test::journalLines(erp.journal, "MENSAGEM");
        return std::any_of(messages.begin(), messages.end(), [](const test::JournalLine& line) {
            return line.detail.find("aguardando conexão com o banco de dados") != std::string::npos;
        });
    }
    std::string lastEnd() const {
        const auto ends = test::journalLines(erp.journal, "FIM");
        return ends.empty() ? "(sem FIM)" : ends.back().result + " " + ends.back().detail;
    }

    SilentPort silent;
    test::CycleInstallation erp;
};

TEST(SilentDatabase, TheTrayProgramTellsTheWaitAndTheDisconnectFlagStillEndsItWithinSeconds) {
    SilentInstallation s("windows-silent");
    test::RunningProgram program(s.erp.program, {}, {}, s.erp.output);
    ASSERT_TRUE(test::waitUntil([&] { return s.stallTold(); }, 120s)) << readBytes(s.erp.output);
    ASSERT_TRUE(fs::exists(s.erp.dataFolder / "velmoraMonitorPublicacao.lock"));

    writeBytes(s.erp.dataFolder / "Conectado.txt", "DESCONECTAR\r\n");
    const auto asked = Clock::now();
    const auto exitCode = program.waitForEnd(60s);
    ASSERT_TRUE(exitCode.has_value()) << readBytes(s.erp.output);
    EXPECT_EQ(*exitCode, DWORD{0});
    EXPECT_LE(Clock::now() - asked, 25s) << "the flag's look every 5 s, then at most 15 s";
    EXPECT_FALSE(fs::exists(s.erp.dataFolder / "velmoraMonitorPublicacao.lock"));
    const std::string end = s.lastEnd();
    EXPECT_EQ(end.rfind("OK ", 0), 0u) << end;
    EXPECT_NE(end.find("interrompido: conexão com o banco de dados"), std::string::npos) << end;
}

// The service's stop, while its start waits on the database, ends the service as a stop (status 0: no restart by
// its recovery actions) within seconds, its lock removed.
TEST(WindowsService, AStopWhileTheDatabaseDoesNotAnswerEndsTheServiceWithinSeconds) {
    SilentInstallation s("windows-service-silent");
    const fs::path commandOutput = s.erp.root / "command-output.txt";
    const test::InstalledService cleanUp(s.erp.program, commandOutput);
    test::CommandResult result = test::run(s.erp.program, {L"/instalar-servico"}, commandOutput);
    ASSERT_EQ(result.exitCode, DWORD{0}) << result.output;
    result = test::net(L"start", commandOutput);
    ASSERT_EQ(result.exitCode, DWORD{0}) << result.output;
    ASSERT_TRUE(test::waitUntil([&] { return s.stallTold(); }, 180s)) << readBytes(s.erp.journal);

    const auto asked = Clock::now();
    result = test::net(L"stop", commandOutput);
    EXPECT_EQ(result.exitCode, DWORD{0}) << result.output;
    ASSERT_TRUE(test::waitUntil([&] { return s.lastEnd() != "(sem FIM)"; }, 60s)) << readBytes(s.erp.journal);
    EXPECT_LE(Clock::now() - asked, 30s);
    EXPECT_TRUE(test::waitUntil([&] { return !fs::exists(s.erp.dataFolder / "velmoraMonitorPublicacao.lock"); }, 30s));
    const std::string end = s.lastEnd();
    EXPECT_EQ(end.rfind("OK serviço parado pelo gerenciador de serviços do Windows", 0), 0u) << end;
    EXPECT_NE(end.find("interrompido: conexão com o banco de dados"), std::string::npos) << end;
}

}  // namespace
}  // namespace velmora
