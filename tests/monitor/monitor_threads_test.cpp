#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>

#include "monitor/monitor_threads.h"
#include "monitor/window_thread_ui.h"
#include "monitor_harness.h"
#include "support/journal_lines.h"
#include "common/text_encoding.h"
#include "database/sql_text.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ProcessEnded;

// The window's thread of a test: the test's own thread, running what was posted to it whenever it pumps.
class PostedCalls {
public:
    void post(std::function<void()> call) {
        const std::lock_guard guard(mutex_);
        calls_.push_back(std::move(call));
    }
    // Runs posted calls until `done` holds or `limit` passes; true when it held.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            std::deque<std::function<void()>> due;
            {
                const std::lock_guard guard(mutex_);
                due.swap(calls_);
            }
            for (auto& call : due) {
                call();
            }
            if (done()) {
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
};

// Records the end the monitor asked for, from whichever thread it came.
class EndingProcess final : public ProcessControl {
public:
    [[noreturn]] void endProcess(int exitStatus) override {
        int none = -1;
        status.compare_exchange_strong(none, exitStatus);
        throw ProcessEnded{};
    }
    void requestQuit() override { ++quitRequests; }

    std::atomic<int> status{-1};
    std::atomic<int> quitRequests{0};
};

// Jobs whose publication can be held, as a database call on a server that froze holds it.
class HeldJobs final : public MonitorJobs {
public:
    void publishDueReports() override {
        entered.set_value();
        released.wait();
    }
    void schedulePublicationNow(int) override {}
    void writeDueReminders() override {}
    void uploadSurveys() override {}

    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
};

// A monitor over a throwaway installation, run by its threads as the program runs it.
struct ThreadedMonitor {
    explicit ThreadedMonitor(test::ErpInstallation& installation, MonitorThreadSettings settings = {})
        : erp(installation) {
        test::provideUpdateFolder(erp);
        monitor = std::make_unique<Monitor>(erp.programPath(), ui, process, clock, update,
                                             [this](MonitorServices&) {
                                                 auto owned = std::make_unique<HeldJobs>();
                                                 jobs = owned.get();
                                                 return owned;
                                             });
        updateHost.showThrough(monitor->ui());
        threads = std::make_unique<MonitorThreads>(*monitor, ui, settings);
        threads->setStartAgain([this] { ++startsAgain; });
        threads->startUp();
        EXPECT_TRUE(window.pumpUntil([this] { return recording.cycleTimer; })) << "start-up done";
    }
    ~ThreadedMonitor() {
        jobs->release.set_value();  // the held job may finish now, so that the threads can be joined
        threads.reset();
    }

    // Starts a cycle and waits until its publication is held.
    void holdPublication() {
        threads->cycleTimerFired();
        ASSERT_EQ(jobs->entered.get_future().wait_for(30s), std::future_status::ready);
    }
    bool pumpUntilEnded(std::chrono::milliseconds limit = 40s) {
        return window.pumpUntil([this] { return process.status.load() != -1; }, limit);
    }
    fs::path journal() const { return erp.dataFolder() / "velmoraMonitorPublicacao.log"; }

    test::ErpInstallation& erp;
    test::RecordingUi recording;
    PostedCalls window;
    WindowThreadUi ui{recording, [this](std::function<void()> call) { window.post(std::move(call)); }};
    EndingProcess process;
    test::FakeClock clock;
    MonitorUpdateHost updateHost{ui, process};
    DetachedProcessLauncher launcher;
    UpdateCheck update{erp.programPath(), updateHost, launcher, erp.root() / "Desktop"};
    HeldJobs* jobs = nullptr;
    std::atomic<int> startsAgain{0};
    std::unique_ptr<Monitor> monitor;
    std::unique_ptr<MonitorThreads> threads;
};

std::string lastEndDetail(const fs::path& journal) {
    const auto ends = test::journalLines(journal, "FIM");
    return ends.empty() ? std::string("(sem FIM)") : ends.back().result + " " + ends.back().detail;
}

// Sair, a signal, the service's stop and the disconnect flag are obeyed within seconds while the work waits on
// something that does not answer: the end is journaled, the lock removed, the status 0, the step left behind.
TEST(MonitorThreads, AStopIsObeyedWithinSecondsWhileTheWorkIsHeld) {
    enum class Request { Quit, Stop, Flag };
    for (const Request request : {Request::Quit, Request::Stop, Request::Flag}) {
        test::ErpInstallation erp;
        MonitorThreadSettings settings;
        settings.stopGrace = 2s;
        ThreadedMonitor m(erp, settings);
        ASSERT_TRUE(fs::exists(erp.lockFile()));
        m.holdPublication();

        const auto asked = std::chrono::steady_clock::now();
        switch (request) {
        case Request::Quit: m.threads->quitRequested(); break;
        case Request::Stop: m.threads->stop("serviço parado pelo gerenciador de serviços do Windows"); break;
        case Request::Flag:
            std::ofstream(erp.flagFile(), std::ios::binary) << "DESCONECTAR\r\n";
            m.threads->disconnectWatchFired();  // the window's tick
            break;
        }
        ASSERT_TRUE(m.pumpUntilEnded()) << static_cast<int>(request);
        const auto took = std::chrono::steady_clock::now() - asked;
        EXPECT_EQ(m.process.status.load(), 0);
        EXPECT_GE(took, 2s) << "the work had its grace to end by itself";
        EXPECT_FALSE(fs::exists(erp.lockFile()));
        EXPECT_TRUE(m.threads->stopFlag().load()) << "what still runs is told to stop (an FTP transfer)";
        const std::string end = lastEndDetail(m.journal());
        EXPECT_NE(end.find("OK"), std::string::npos) << end;
        EXPECT_NE(end.find("interrompido: relatórios"), std::string::npos) << end;
        if (request == Request::Flag) {
            EXPECT_NE(end.find("DESCONECTAR"), std::string::npos) << end;
        }
    }
}

// A stop that finds the work free ends at once, through the work thread, as before.
TEST(MonitorThreads, AStopBetweenCyclesEndsAtOnce) {
    test::ErpInstallation erp;
    ThreadedMonitor m(erp);
    m.threads->quitRequested();
    ASSERT_TRUE(m.pumpUntilEnded(5s)) << "well before the grace of 8 s";
    EXPECT_EQ(m.process.status.load(), 0);
    EXPECT_FALSE(fs::exists(erp.lockFile()));
    const std::string end = lastEndDetail(m.journal());
    EXPECT_NE(end.find("Sair"), std::string::npos) << end;
    EXPECT_EQ(end.find("interrompido"), std::string::npos) << end;
}

// Work that does not move is told by the watching side, and past the give-up time the monitor ends as a failure,
// so that it is started again: its lock removed, a fresh copy asked for, the administrator told by e-mail once an
// hour however often it happens.
TEST(MonitorThreads, WorkStuckForGoodIsToldThenEndedAsAFailureToBeStartedAgain) {
    test::ErpInstallation erp;
    const fs::path email = erp.root() / "Email";
    fs::create_directories(email);
    erp.connect()->execute("update or insert into tab_parametro (id_parametro, nm_pasta_email) values (1, " +
                           quotedSql(email.string() + "/") + ") matching (id_parametro)");
    test::writeBytes(erp.serverIni(),
                     test::readBytes(erp.serverIni()) + "[Monitor]\r\nEmailFalhas=ti@empresa.com.br\r\n");
    const auto controlFiles = [&] {
        std::vector<std::string> names;
        for (const auto& name : test::namesIn(email / "Caixa de Saída")) {
            if (name.ends_with(".cfe")) {
                names.push_back(name);
            }
        }
        return names;
    };

    for (int round = 1; round <= 2; ++round) {
        MonitorThreadSettings settings;
        settings.watchdog = {2s, 5s, 100ms};
        ThreadedMonitor m(erp, settings);
        m.holdPublication();
        ASSERT_TRUE(m.pumpUntilEnded()) << "round " << round;
        EXPECT_EQ(m.process.status.load(), kFailedEndStatus);
        EXPECT_EQ(m.startsAgain.load(), 1);
        EXPECT_FALSE(fs::exists(erp.lockFile()));

        const auto messages = test::journalLines(m.journal(), "MENSAGEM");
        const auto stall = std::find_if(messages.begin(), messages.end(), [](const test::JournalLine& line) {
            return line.detail.find("aguardando relatórios desde") != std::string::npos;
        });
        ASSERT_NE(stall, messages.end()) << "the stall is journaled before the end";
        EXPECT_EQ(stall->result, "FALHA");
        const std::string end = lastEndDetail(m.journal());
        EXPECT_NE(end.find("FALHA"), std::string::npos) << end;
        EXPECT_NE(end.find("ficou parado, aguardando relatórios"), std::string::npos) << end;
        EXPECT_EQ(controlFiles().size(), 1u) << "round " << round << ": told once within the hour";
    }
    ASSERT_EQ(controlFiles().size(), 1u);
    const std::string control = windows1252ToUtf8(test::readBytes(email / "Caixa de Saída" / controlFiles()[0]));
    EXPECT_NE(control.find("Para: ti@empresa.com.br\r\nAssunto: Monitor de Publicação: parado e reiniciado\r\n"),
              std::string::npos)
        << control;
}

}  // namespace
}  // namespace velmora
