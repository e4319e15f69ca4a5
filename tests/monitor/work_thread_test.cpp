/*
 * Checks WorkThread, which runs posted jobs one at a time on its own thread, and Watchdog, which
 * watches the step recorded in a WorkActivity and reports it through two callbacks. The WorkThread
 * tests hold a job open on a promise so that later posts pile up behind it. They then treat
 * waitUntilIdle, with a timeout, as the point after which the results may be read. The watchdog
 * tests build a WatchedSteps and sleep in real time while steps begin, move or wait, then read
 * what each callback recorded.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "common/clock.h"
#include "monitor/watchdog.h"
#include "monitor/work_thread.h"
#include "support/fake_clock.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Kind = WorkThread::Kind;

// Requests that pile up while a long job runs are served once each, in the order they came, with the report chosen
// last; the end drops whatever still waits.
TEST(WorkThread, RequestsThatPileUpDuringAJobAreServedOnceEachAfterIt) {
    // Jobs append to ran on the worker thread, so every push goes through this mutex.
    std::mutex mutex;
    std::vector<std::string> ran;
    const auto note = [&](const std::string& what) {
        const std::lock_guard guard(mutex);
        ran.push_back(what);
    };
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // started tells the test that the first job is running, and release lets that job finish,
    // since the job waits on released.
    std::promise<void> started;

    WorkThread work;
    work.post(Kind::Cycle, [&] {
        started.set_value();
        released.wait();
        note("ciclo 1");
    });
    // Waiting here puts every following post behind a running job. Without it they could be queued
    // before ciclo 1 starts, and nothing would pile up.
    started.get_future().wait();
    // Each kind keeps the place of its first waiting request but runs the job of its last. The
    // Cycle slot opened by ciclo 2 runs ciclo 3 and the PublishNow slot of publicar 7 runs
    // publicar 9, giving ciclo 3, publicar 9, avisos.
    work.post(Kind::Cycle, [&] { note("ciclo 2"); });
    work.post(Kind::PublishNow, [&] { note("publicar 7"); });
    work.post(Kind::Cycle, [&] { note("ciclo 3"); });
    work.post(Kind::PublishNow, [&] { note("publicar 9"); });
    work.post(Kind::RemindersNow, [&] { note("avisos"); });
    release.set_value();
    // ASSERT ends the test on a timeout, before ran is read while the worker might still be
    // writing it.
    ASSERT_TRUE(work.waitUntilIdle(10s));
    EXPECT_EQ(ran, (std::vector<std::string>{"ciclo 1", "ciclo 3", "publicar 9", "avisos"}));

    std::promise<void> releaseAgain;
    std::shared_future<void> releasedAgain = releaseAgain.get_future().share();
    std::promise<void> startedAgain;
    // This job records nothing, so ran keeps its four entries while the later posts wait behind
    // it.
    work.post(Kind::Cycle, [&] {
        startedAgain.set_value();
        releasedAgain.wait();
    });
    startedAgain.get_future().wait();
    work.post(Kind::Cycle, [&] { note("ciclo depois do fim"); });
    // The Cycle posted before postLast and the PublishNow posted after it are both still waiting
    // when End is queued, and neither appears in ran.
    work.postLast(Kind::End, [&] { note("fim"); });
    work.post(Kind::PublishNow, [&] { note("publicar depois do fim"); });
    releaseAgain.set_value();
    ASSERT_TRUE(work.waitUntilIdle(10s));
    EXPECT_EQ(ran.back(), "fim");
    // Four entries from the first half plus fim.
    EXPECT_EQ(ran.size(), 5u);
}

// The throwing job's exception is kept for firstFailure, and the Grid job behind it still runs.
TEST(WorkThread, AJobThatThrowsDoesNotStopTheNext) {
    std::atomic<bool> nextRan{false};
    WorkThread work;
    work.post(Kind::Cycle, [] { throw std::runtime_error("falhou"); });
    work.post(Kind::Grid, [&] { nextRan = true; });
    ASSERT_TRUE(work.waitUntilIdle(10s));
    EXPECT_TRUE(nextRan);
    EXPECT_TRUE(work.firstFailure() != nullptr);
}

// What the watching side hears of a step: once when it stops moving, never while it moves or waits for a person.
struct WatchedSteps {
    test::FakeClock clock;
    WorkActivity activity{clock};
    std::mutex mutex;
    std::vector<std::string> stalled;
    std::vector<std::string> stuck;
    // Declared after activity, mutex and both lists, so it is built after them and destroyed
    // first; its callbacks, which capture this, cannot outlive what they write to.
    Watchdog watchdog{activity, WatchdogLimits{1s, 3s, 50ms},
                      [this](const WorkActivity::Snapshot& seen, std::chrono::seconds) {
                          const std::lock_guard guard(mutex);
                          stalled.push_back(seen.step);
                      },
                      [this](const WorkActivity::Snapshot& seen, std::chrono::seconds) {
                          const std::lock_guard guard(mutex);
                          stuck.push_back(seen.step);
                      }};
    // Returns a copy taken under the lock, so the test reads a list that a callback may still be
    // extending.
    std::vector<std::string> heard(const std::vector<std::string>& list) {
        const std::lock_guard guard(mutex);
        return list;
    }
};

TEST(Watchdog, AStepThatKeepsMovingOrWaitsForAPersonIsNeverTold) {
    WatchedSteps w;
    {
        // The step object lives until the block's closing brace, across all forty progress calls.
        const auto step = w.activity.begin("envio lento");
        for (int tick = 0; tick < 40; ++tick) {  // 4 s, past the give-up time, moving all along
            std::this_thread::sleep_for(100ms);
            w.activity.progressed();
        }
    }
    {
        const auto outer = w.activity.begin("Publicar Agora");
        // The person wait is begun inside Publicar Agora, so the outer step stays open for the
        // whole 3.5 s sleep.
        const auto box = w.activity.beginWaitingForPerson("mensagem: Nenhuma planilha selecionada");
        std::this_thread::sleep_for(3500ms);
        EXPECT_TRUE(w.watchdog.workProgressing());
    }
    std::this_thread::sleep_for(3500ms);  // idle: nothing is waited on
    EXPECT_TRUE(w.heard(w.stalled).empty());
    EXPECT_TRUE(w.heard(w.stuck).empty());
}

TEST(Watchdog, AStepThatStopsMovingIsToldOnceThenTakenForStuck) {
    WatchedSteps w;
    const auto outer = w.activity.begin("publicação de relatórios");
    const auto inner = w.activity.begin("conexão com o banco de dados 127.0.0.1/3050:erp.fdb");
    // Polls every 50 ms for up to 20 s of real time until stuck has an entry, rather than relying
    // on one fixed sleep.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (w.heard(w.stuck).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    // Both callbacks name the inner step, the last one begun. Each fires only once, although
    // polling goes on after stalled is heard.
    EXPECT_EQ(w.heard(w.stalled), std::vector<std::string>{"conexão com o banco de dados 127.0.0.1/3050:erp.fdb"});
    EXPECT_EQ(w.heard(w.stuck), std::vector<std::string>{"conexão com o banco de dados 127.0.0.1/3050:erp.fdb"});
    EXPECT_FALSE(w.watchdog.workProgressing()) << "its lock must age now";
}

}  // namespace
}  // namespace velmora
