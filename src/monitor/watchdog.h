#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "monitor/work_activity.h"

namespace velmora {

struct WatchdogLimits {
    // A step that has not moved for this long is told at once, by the watching side: the work itself may be unable
    // to tell anything (a client library blocked on a server that froze).
    std::chrono::seconds stall{60};
    // Longer than any bound of the work: past it the work is taken for stuck for good and the program ends, so that
    // whatever runs it starts it again.
    std::chrono::seconds giveUp{600};
    std::chrono::milliseconds lookEvery{1000};
};

// Watches the work thread from a thread of its own.
class Watchdog {
public:
    using Handler = std::function<void(const WorkActivity::Snapshot& seen, std::chrono::seconds still)>;

    // `stalled` once per stalled step; `stuck` once, when the give-up time has passed (it is expected to end the
    // program). Both run on the watchdog's thread.
    Watchdog(WorkActivity& activity, WatchdogLimits limits, Handler stalled, Handler stuck);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // False once the work has been stuck past the give-up time: its lock must not look alive any more.
    bool workProgressing() const;

private:
    void run();

    WorkActivity& activity_;
    const WatchdogLimits limits_;
    Handler stalled_;
    Handler stuck_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

// How long a step has been without progress, as a watcher counts it: a box that waits for a person is not stuck.
std::chrono::seconds stillFor(const WorkActivity::Snapshot& seen, WorkActivity::SteadyTime now);

}  // namespace velmora
