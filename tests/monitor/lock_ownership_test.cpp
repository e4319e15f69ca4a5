#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "data_share.h"
#include "database/sql_text.h"
#include "fixtures/report_definition_builder.h"
#include "fixtures/sales_data_builder.h"
#include "monitor_harness.h"
#include "support/ftp_test_server.h"
#include "support/journal_lines.h"
#include "survey/survey_account.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::MonitorHarness;
using test::ProcessEnded;

// A second monitor of the same installation, as another computer or session would start it.
struct OtherStart {
    explicit OtherStart(const test::ErpInstallation& erp)
        : update(erp.programPath(), updateHost, launcher, erp.root() / "Desktop"),
          monitor(erp.programPath(), ui, process, clock, update) {
        updateHost.setHandOverStep([this] { monitor.releaseLockForUpdate(); });
    }
    test::RecordingUi ui;
    test::RecordingProcess process;
    test::FakeClock clock;
    MonitorUpdateHost updateHost{ui, process};
    DetachedProcessLauncher launcher;
    UpdateCheck update;
    Monitor monitor;
};

// A share outage: the monitor cannot rewrite its lock, so another start may soon take it for gone. It stops
// publishing meanwhile and says so once; back on the share it goes on, and when another start did take over, it
// gives way and leaves the other's lock alone.
TEST(LockOwnership, AMonitorThatCannotProveItsLockStopsPublishingAndGivesWayToATakeOver) {
    MonitorHarness h(true);
    test::DataShare share(h.erp);
    if (share.skipReason()) {
        GTEST_SKIP() << *share.skipReason();
    }
    const fs::path lock = share.lockFile();
    h.monitor->startUp();
    h.monitor->cycleTimerFired();
    ASSERT_EQ(h.jobs->log.size(), 3u);

    share.disk.setReadOnly(true);
    h.monitor->cycleTimerFired();
    h.monitor->cycleTimerFired();
    EXPECT_EQ(h.jobs->log.size(), 3u) << "nothing published while the lock cannot be proven";
    EXPECT_NE(h.ui.observationText.find("As publicações ficam suspensas"), std::string::npos) << h.ui.observationText;
    EXPECT_TRUE(h.ui.cycleTimer);
    EXPECT_EQ(h.process.endCount, 0);

    share.disk.setReadOnly(false);
    h.monitor->cycleTimerFired();
    EXPECT_EQ(h.jobs->log.size(), 6u);

    // Another start finds the lock unrefreshed for minutes (the outage went on) and takes it over.
    fs::last_write_time(lock, fs::file_time_type::clock::now() - std::chrono::minutes(7));
    OtherStart other(h.erp);
    other.monitor.startUp();
    ASSERT_EQ(other.process.quitRequests, 0) << (other.ui.messageBoxes.empty() ? "" : other.ui.messageBoxes[0].text);
    const std::string othersLock = test::readBytes(lock);

    EXPECT_THROW(h.monitor->cycleTimerFired(), ProcessEnded);
    EXPECT_EQ(h.jobs->log.size(), 6u);
    EXPECT_EQ(h.process.lastExitStatus, kFailedEndStatus);
    EXPECT_EQ(test::readBytes(lock), othersLock) << "the lock of the monitor that runs now stays";

    EXPECT_THROW(other.monitor.quitRequested(), ProcessEnded);
    EXPECT_FALSE(fs::exists(lock));

    h.monitor.reset();
    const auto lines = test::journalLines(share.journalFile());
    std::vector<std::string> told;
    for (const auto& line : lines) {
        if (line.kind == "MENSAGEM" || line.kind == "FIM") {
            told.push_back(line.kind + " " + line.result);
        }
    }
    // Suspended once, resumed once, the takeover, the first monitor's end, the second's. Each monitor's journal
    // thread writes its own lines, so the two monitors' lines may interleave either way.
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told, (std::vector<std::string>{"FIM FALHA", "FIM OK", "MENSAGEM FALHA", "MENSAGEM OK", "MENSAGEM OK"}));
}

// Three reports due in one pass, published into a folder in name order; `afterFirst` runs once the first
// workbook is out, while the pass goes on.
struct LongPass {
    explicit LongPass(MonitorHarness& h) : h(h) {
        const auto db = h.erp.connect();
        db->execute("delete from tab_relatorio");
        test::SalesData::addTo(*db);
        fs::create_directories(published);
        for (int id = 1; id <= 3; ++id) {
            test::ReportDefinitionBuilder(*db, id, {.name = names[id - 1]}).column(1).column(25);
            db->execute("update tab_relatorio set ds_pasta_salvar = " + quotedSql(published.string() + "/") +
                        ", tp_agendamento = 1, ho_publicacao = '08:00', dh_proxima_public = '01.01.2020 08:00:00'"
                        " where id_relatorio = " + std::to_string(id));
        }
    }

    void startWatching(std::function<void()> afterFirst) {
        watch = [this, afterFirst] {
            if (fs::exists(published / "A.xlsx")) {
                afterFirst();
            } else {
                h.ui.onPendingEvents = watch;
            }
        };
        h.ui.onPendingEvents = watch;
    }
    std::vector<std::string> workbooks() const { return test::namesIn(published); }
    int recorded() const {
        return static_cast<int>(
            h.erp.connect()->query("select id_relatorio from tab_relatorio where dh_ultima_public is not null").rowCount());
    }

    MonitorHarness& h;
    const std::string names[3] = {"A", "B", "C"};
    fs::path published = h.erp.root() / "publicadas";
    std::function<void()> watch;
};

// Another start takes the lock over in the middle of a long pass (its time set back, as a share's clock that jumps
// would): the pass stops before its next report and the monitor ends, leaving the other's lock alone.
TEST(LockOwnership, ALockTakenOverDuringAPassStopsItBeforeItsNextReport) {
    MonitorHarness h;
    LongPass pass(h);
    h.monitor->startUp();
    std::unique_ptr<OtherStart> other;
    pass.startWatching([&] {
        fs::last_write_time(h.erp.lockFile(), fs::file_time_type::clock::now() - std::chrono::minutes(7));
        other = std::make_unique<OtherStart>(h.erp);
        other->monitor.startUp();
    });

    EXPECT_THROW(h.monitor->cycleTimerFired(), ProcessEnded);

    ASSERT_TRUE(other);
    EXPECT_EQ(other->process.quitRequests, 0);
    EXPECT_EQ(pass.workbooks(), std::vector<std::string>{"A.xlsx"});
    EXPECT_EQ(pass.recorded(), 1);
    EXPECT_EQ(h.process.lastExitStatus, kFailedEndStatus);
    const std::string othersLock = test::readBytes(h.erp.lockFile());
    h.monitor.reset();
    EXPECT_EQ(test::readBytes(h.erp.lockFile()), othersLock) << "the lock of the monitor that runs now stays";
    EXPECT_THROW(other->monitor.quitRequested(), ProcessEnded);
}

// The share turns read-only in the middle of a pass: nothing more goes out from the next report on, and once the
// lock can be rewritten again the reports left go out.
TEST(LockOwnership, ALockThatCannotBeRewrittenStopsAPassWithinOneReportUntilItCanBe) {
    MonitorHarness h;
    test::DataShare share(h.erp);
    if (share.skipReason()) {
        GTEST_SKIP() << *share.skipReason();
    }
    LongPass pass(h);
    h.monitor->startUp();
    pass.startWatching([&] { share.disk.setReadOnly(true); });

    h.monitor->cycleTimerFired();
    EXPECT_EQ(pass.workbooks(), std::vector<std::string>{"A.xlsx"});
    EXPECT_EQ(pass.recorded(), 1);
    EXPECT_NE(h.ui.observationText.find("As publicações ficam suspensas"), std::string::npos) << h.ui.observationText;
    EXPECT_TRUE(h.ui.cycleTimer);
    EXPECT_EQ(h.process.endCount, 0);

    share.disk.setReadOnly(false);
    h.monitor->cycleTimerFired();
    EXPECT_EQ(pass.workbooks(), (std::vector<std::string>{"A.xlsx", "B.xlsx", "C.xlsx"}));
    EXPECT_EQ(pass.recorded(), 3);
}

// The survey upload proves the lock before each file: a lock taken over after the first file keeps the second
// where it is.
TEST(LockOwnership, TheSurveyUploadProvesTheLockBeforeEachFile) {
    test::FtpTestServer server;
    fs::create_directories(server.root() / "PESQUISA_VELMORA");
    MonitorHarness h;
    const fs::path queue = h.erp.dataFolder() / "PESQUISA";
    fs::create_directories(queue);
    std::ofstream(queue / "PQS_1.txt", std::ios::binary) << "resposta 1";
    std::ofstream(queue / "PQS_2.txt", std::ios::binary) << "resposta 2";
    h.monitor->setSurveyAccount(
        SurveyAccount{server.host(), server.port(), server.options().user, server.options().password});
    h.monitor->startUp();
    std::function<void()> watch = [&] {
        if (fs::exists(queue / "PQS_1.txt")) {
            h.ui.onPendingEvents = watch;
        } else {
            std::ofstream(h.erp.lockFile(), std::ios::binary) << "lock of another monitor\r\n";
        }
    };
    h.ui.onPendingEvents = watch;

    EXPECT_THROW(h.monitor->cycleTimerFired(), ProcessEnded);

    EXPECT_TRUE(fs::exists(server.root() / "PESQUISA_VELMORA" / "PQS_1.txt"));
    EXPECT_FALSE(fs::exists(server.root() / "PESQUISA_VELMORA" / "PQS_2.txt"));
    EXPECT_TRUE(fs::exists(queue / "PQS_2.txt"));
    EXPECT_EQ(test::readBytes(h.erp.lockFile()), "lock of another monitor\r\n");
}

}  // namespace
}  // namespace velmora
