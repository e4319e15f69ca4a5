#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "database/connection.h"
#include "database/sql_text.h"
#include "fixtures/report_definition_builder.h"
#include "fixtures/sales_data_builder.h"
#include "program_run.h"
#include "support/firebird_server.h"
#include "support/journal_lines.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::FirebirdServer;
using test::JournalLine;
using Clock = std::chrono::steady_clock;

// The real program over a database that a server of the test's own serves, so that the server can freeze.
class StuckWork : public test::ProgramRun {
protected:
    StuckWork() {
        erp.writeServerIni(server.hostText(), erp.dataFolderText(), erp.databaseFile().filename().string());
    }

    std::vector<JournalLine> journal(const std::string& kind) {
        return fs::exists(journalFile()) ? test::journalLines(journalFile(), kind) : std::vector<JournalLine>{};
    }
    bool journalHas(const std::string& kind, const std::string& text) {
        const auto lines = journal(kind);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const JournalLine& line) { return line.detail.find(text) != std::string::npos; });
    }
    std::string endLine() {
        const auto ends = journal("FIM");
        return ends.empty() ? "(sem FIM)" : ends.back().result + " " + ends.back().detail;
    }

    FirebirdServer server;
};

// A server that accepts the connection and then answers nothing (frozen, or behind a link that lost its state):
// the monitor says what it waits for, and a stop still ends it within seconds, with its end journaled and its lock
// removed, leaving the call that waits behind.
TEST_F(StuckWork, AFrozenDatabaseIsToldAndAStopStillEndsTheMonitorWithinSeconds) {
    for (const std::string stop : {"SIGTERM", "DESCONECTAR"}) {
        fs::remove(journalFile());
        fs::remove(erp.flagFile());
        server.freeze();
        auto program = start(Screen::NoScreen, {"VELMORA_WATCHDOG=3,600"});
        ASSERT_TRUE(waitUntil([&] { return journalHas("MENSAGEM", "aguardando conexão com o banco de dados"); }))
            << stop << "\n" << test::readBytes(output);
        EXPECT_TRUE(program->running());
        EXPECT_TRUE(fs::exists(erp.lockFile()));

        const auto asked = Clock::now();
        if (stop == "SIGTERM") {
            program->signal(SIGTERM);
        } else {
            std::ofstream(erp.flagFile(), std::ios::binary) << "DESCONECTAR\r\n";
        }
        const auto status = program->waitFor(30s);
        ASSERT_TRUE(status.has_value()) << stop << "\n" << test::readBytes(output);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
        std::printf("%s: the monitor ended %.1f s after the request\n", stop.c_str(), took.count() / 1000.0);
        EXPECT_LE(took, 15s + 5s /* the flag is looked at every 5 s */) << stop;
        EXPECT_EQ(*status, 0) << stop;
        EXPECT_FALSE(fs::exists(erp.lockFile())) << stop;
        const std::string end = endLine();
        EXPECT_EQ(end.rfind("OK ", 0), 0u) << end;
        EXPECT_NE(end.find("interrompido: conexão com o banco de dados"), std::string::npos) << end;
        server.thaw();
    }
}

// Frozen between two passes: the cycle's look at the database waits, which is told; once the server answers again
// the report that is due goes out, once, and the monitor goes on as before.
TEST_F(StuckWork, ADatabaseFrozenBetweenPassesIsToldAndTheDueReportGoesOutWhenItAnswers) {
    const fs::path published = erp.root() / "Publicadas";
    fs::create_directories(published);
    {
        Connection db({server.databaseText(erp.databaseFile()), "sysdba", "plorvatec"});
        db.execute("delete from tab_relatorio");
        test::SalesData::addTo(db);
        test::ReportDefinitionBuilder(db, 1, {.name = "Vendas"}).column(1).column(25);
        db.execute("update tab_relatorio set ds_pasta_salvar = " + quotedSql(published.string() + "/") +
                   ", tp_agendamento = 1, ho_publicacao = '08:00', dh_proxima_public = '2000-01-01'"
                   " where id_relatorio = 1");
    }
    auto program = start(Screen::NoScreen, {"VELMORA_WATCHDOG=3,600"});
    ASSERT_TRUE(waitUntil([&] { return test::readBytes(output).find("DORMINDO") != std::string::npos; }))
        << test::readBytes(output);
    server.freeze();
    // The first cycle comes a minute after the start.
    ASSERT_TRUE(waitUntil([&] { return journalHas("MENSAGEM", "aguardando conexão com o banco de dados"); }, 150s))
        << test::readBytes(output);
    EXPECT_TRUE(journal("PUBLICACAO").empty());
    EXPECT_TRUE(program->running());

    server.thaw();
    ASSERT_TRUE(waitUntil([&] { return !journal("PUBLICACAO").empty(); }, 120s)) << test::readBytes(output);
    const auto published_ = journal("PUBLICACAO");
    ASSERT_EQ(published_.size(), 1u);
    EXPECT_EQ(published_[0].result, "OK") << published_[0].detail;
    EXPECT_TRUE(fs::exists(published / "Vendas.xlsx"));

    program->signal(SIGTERM);
    const auto status = program->waitFor(30s);
    ASSERT_TRUE(status.has_value()) << test::readBytes(output);
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(endLine(), "OK Sair");
}

// The service manager's socket as a systemd unit of Type=notify gives it: what the monitor says there.
class NotifySocket {
public:
    explicit NotifySocket(const fs::path& path) : path_(path) {
        descriptor_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.string().copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    }
    ~NotifySocket() {
        ::close(descriptor_);
        fs::remove(path_);
    }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    struct Said {
        Clock::time_point at;
        std::string text;
    };
    // What arrived since the last call.
    std::vector<Said> take() {
        std::vector<Said> said;
        char buffer[4096];
        while (true) {
            const ssize_t length = ::recv(descriptor_, buffer, sizeof buffer, 0);
            if (length <= 0) {
                return said;
            }
            said.push_back({Clock::now(), std::string(buffer, static_cast<std::size_t>(length))});
        }
    }

private:
    fs::path path_;
    int descriptor_ = -1;
};

std::size_t countOf(const std::vector<NotifySocket::Said>& said, const std::string& text) {
    return static_cast<std::size_t>(std::count_if(said.begin(), said.end(), [&](const NotifySocket::Said& one) {
        return one.text.find(text) != std::string::npos;
    }));
}

// Under systemd the monitor says when it runs and feeds the unit's watchdog only while its work moves; its own
// watchdog ends it as a failure once the work has been stuck past the give-up time, so that the unit starts it again.
TEST_F(StuckWork, UnderAServiceManagerTheWatchdogIsFedOnlyWhileTheWorkMovesAndAStuckMonitorEndsAsAFailure) {
    const fs::path socketPath = runtime / "notify";
    NotifySocket manager(socketPath);
    const std::vector<std::string> unit{"NOTIFY_SOCKET=" + socketPath.string(), "WATCHDOG_USEC=20000000",
                                        "INVOCATION_ID=0123456789abcdef", "VELMORA_WATCHDOG=2,8"};
    std::vector<NotifySocket::Said> said;
    {
        auto program = start(Screen::NoScreen, unit);
        ASSERT_TRUE(waitUntil([&] { return test::readBytes(output).find("DORMINDO") != std::string::npos; }))
            << test::readBytes(output);
        std::this_thread::sleep_for(12s);  // idle between cycles
        said = manager.take();
        EXPECT_EQ(countOf(said, "READY=1"), 1u);
        EXPECT_GE(countOf(said, "WATCHDOG=1"), 2u) << "a monitor that waits for its next cycle is well";
        program->signal(SIGTERM);
        ASSERT_EQ(program->waitFor(30s), std::optional<int>(0)) << test::readBytes(output);
    }

    fs::remove(journalFile());
    server.freeze();
    auto program = start(Screen::NoScreen, unit);
    const auto started = Clock::now();
    said.clear();
    std::optional<int> status;
    while (!status && Clock::now() - started < 60s) {
        status = program->waitFor(100ms);
        const auto arrived = manager.take();  // as they come, to know when each was said
        said.insert(said.end(), arrived.begin(), arrived.end());
    }
    ASSERT_TRUE(status.has_value()) << test::readBytes(output);
    EXPECT_EQ(*status, 1) << "a failure, which the unit's Restart=on-failure starts again";
    EXPECT_EQ(countOf(said, "READY=1"), 1u);
    for (const auto& one : said) {
        if (one.text.find("WATCHDOG=1") != std::string::npos) {
            EXPECT_LT(one.at - started, 2s) << "fed while the work was stuck";
        }
    }
    EXPECT_FALSE(fs::exists(erp.lockFile()));
    EXPECT_TRUE(journalHas("MENSAGEM", "aguardando conexão com o banco de dados"));
    const std::string end = endLine();
    EXPECT_NE(end.find("FALHA o monitor ficou parado, aguardando conexão com o banco de dados"), std::string::npos)
        << end;
    server.thaw();
}

}  // namespace
}  // namespace velmora
