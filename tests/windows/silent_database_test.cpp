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
#include <thread>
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

// A port of 127.0.0.1 that takes every connection and never answers nor closes it, as a frozen server's machine
// does.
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
        taker_ = std::thread([this] {
            while (true) {
                const SOCKET taken = ::accept(socket_, nullptr, nullptr);
                if (taken == INVALID_SOCKET) {
                    return;  // the listening socket was closed
                }
                taken_.push_back(taken);
            }
        });
    }
    ~SilentPort() {
        ::closesocket(socket_);
        taker_.join();
        for (const SOCKET taken : taken_) {
            ::closesocket(taken);
        }
        WSACleanup();
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    int port() const { return port_; }

private:
    SOCKET socket_ = INVALID_SOCKET;
    int port_ = 0;
    std::vector<SOCKET> taken_;
    std::thread taker_;
};

// The cycle's installation, its server INI pointed at the silent port; the stall told after 3 s.
struct SilentInstallation {
    explicit SilentInstallation(const std::string& name) : erp(name) {
        writeBytes(erp.dataFolder / "velmora.ini",
                   utf8ToWindows1252("[Database]\r\nServidor=127.0.0.1/" + std::to_string(silent.port()) +
                                     "\r\npath=/nada/\r\nname=velmora.fdb\r\n"));
        // A tray program started from here inherits it: the wait told after 3 s, a stop's grace 2 s. (The client
        // gives up an attach that is not answered after 20 s.)
        SetEnvironmentVariableW(L"VELMORA_WATCHDOG", L"3,600,2");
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
    EXPECT_LE(Clock::now() - asked, 15s) << "the flag's look every 5 s, then the grace";
    EXPECT_FALSE(fs::exists(s.erp.dataFolder / "velmoraMonitorPublicacao.lock"));
    const std::string end = s.lastEnd();
    EXPECT_EQ(end.rfind("OK ", 0), 0u) << end;
    EXPECT_NE(end.find("interrompido: conexão com o banco de dados"), std::string::npos) << end;
}

// The service's stop, while its start waits on the database, ends the service within seconds, its lock removed.
// A service inherits nothing from here: the stop comes as soon as the start-up has taken its lock, well within the
// client's own 20 s for the attach.
TEST(WindowsService, AStopWhileTheDatabaseDoesNotAnswerEndsTheServiceWithinSeconds) {
    SilentInstallation s("windows-service-silent");
    const fs::path commandOutput = s.erp.root / "command-output.txt";
    const fs::path lock = s.erp.dataFolder / "velmoraMonitorPublicacao.lock";
    const test::InstalledService cleanUp(s.erp.program, commandOutput);
    test::CommandResult result = test::run(s.erp.program, {L"/instalar-servico"}, commandOutput);
    ASSERT_EQ(result.exitCode, DWORD{0}) << result.output;
    result = test::net(L"start", commandOutput);
    ASSERT_EQ(result.exitCode, DWORD{0}) << result.output;
    ASSERT_TRUE(test::waitUntil([&] { return fs::exists(lock); }, 120s)) << readBytes(s.erp.journal);

    const auto asked = Clock::now();
    result = test::net(L"stop", commandOutput);
    EXPECT_EQ(result.exitCode, DWORD{0}) << result.output;
    ASSERT_TRUE(test::waitUntil([&] { return s.lastEnd() != "(sem FIM)"; }, 60s)) << readBytes(s.erp.journal);
    EXPECT_LE(Clock::now() - asked, 15s) << readBytes(s.erp.journal);
    EXPECT_TRUE(test::waitUntil([&] { return !fs::exists(lock); }, 30s));
    const std::string end = s.lastEnd();
    EXPECT_EQ(end.rfind("OK serviço parado pelo gerenciador de serviços do Windows", 0), 0u) << end;
    EXPECT_NE(end.find("interrompido: conexão com o banco de dados"), std::string::npos) << end;
}

}  // namespace
}  // namespace velmora
