/*
 * Runs a thread that, every lookEvery, reads the work's snapshot and measures how long its step
 * has been still. A stall is reported once per step serial; past giveUp the stuck handler runs
 * once and the thread ends. The destructor sets stopping_ under the mutex and wakes the wait so
 * the loop ends before the join.
 */
#include "monitor/watchdog.h"

namespace velmora {

std::chrono::seconds stillFor(const WorkActivity::Snapshot& seen, WorkActivity::SteadyTime now) {
    // A step captured after `now` was read would give a negative span, so that counts as zero too.
    if (!seen.busy || seen.waitingForPerson || now < seen.lastProgress) {
        return std::chrono::seconds{0};
    }
    return std::chrono::duration_cast<std::chrono::seconds>(now - seen.lastProgress);
}

Watchdog::Watchdog(WorkActivity& activity, WatchdogLimits limits, Handler stalled, Handler stuck)
    : activity_(activity), limits_(limits), stalled_(std::move(stalled)), stuck_(std::move(stuck)),
      thread_([this] { run(); }) {}

Watchdog::~Watchdog() {
    {
        const std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool Watchdog::workProgressing() const {
    return stillFor(activity_.snapshot(), std::chrono::steady_clock::now()) < limits_.giveUp;
}

void Watchdog::run() {
    std::uint64_t toldSerial = 0;
    std::unique_lock lock(mutex_);
    // The wait returns true only once stopping_ is set; each timeout runs one check.
    while (!wake_.wait_for(lock, limits_.lookEvery, [this] { return stopping_; })) {
        // Released while the handlers run, so the destructor can still set stopping_ meanwhile.
        lock.unlock();
        const WorkActivity::Snapshot seen = activity_.snapshot();
        const std::chrono::seconds still = stillFor(seen, std::chrono::steady_clock::now());
        if (still >= limits_.giveUp) {
            stuck_(seen, still);
            return;
        }
        if (still >= limits_.stall && seen.serial != toldSerial) {
            toldSerial = seen.serial;
            stalled_(seen, still);
        }
        lock.lock();
    }
}

}  // namespace velmora
