/*
 * Keeps a stack of the work's open steps and a last-progress time, both guarded by mutex_. begin
 * and beginWaitingForPerson push a step with a new serial, end removes it together with any step
 * opened after it, and progressed only refreshes the time. snapshot gives the watchdog the
 * innermost step and whether any open step waits for a person. Each change then calls beat, which
 * runs the heartbeat at most once per heartbeatEvery_.
 */
#include "monitor/work_activity.h"

#include <algorithm>

#include "common/clock.h"

namespace velmora {

WorkActivity::Step WorkActivity::begin(std::string what) { return push(std::move(what), false); }

WorkActivity::Step WorkActivity::beginWaitingForPerson(std::string what) { return push(std::move(what), true); }

WorkActivity::Step WorkActivity::push(std::string what, bool waitingForPerson) {
    // The clock is read before the lock is taken, so it is never called while mutex_ is held.
    const DateTime now = clock_.now();
    std::uint64_t serial = 0;
    {
        const std::lock_guard guard(mutex_);
        serial = nextSerial_++;
        steps_.push_back({std::move(what), now, serial, waitingForPerson});
        lastProgress_ = std::chrono::steady_clock::now();
    }
    beat();
    return Step(*this, serial);
}

void WorkActivity::end(std::uint64_t serial) {
    {
        const std::lock_guard guard(mutex_);
        const auto found = std::find_if(steps_.begin(), steps_.end(),
                                        [serial](const Entry& entry) { return entry.serial == serial; });
        // With serials 4, 5 and 6 open, end(5) removes 5 and 6; an unknown serial erases nothing,
        // yet still counts as progress.
        steps_.erase(found, steps_.end());  // with any left open inside it
        lastProgress_ = std::chrono::steady_clock::now();
    }
    beat();
}

void WorkActivity::progressed() {
    {
        const std::lock_guard guard(mutex_);
        lastProgress_ = std::chrono::steady_clock::now();
    }
    beat();
}

WorkActivity::Snapshot WorkActivity::snapshot() const {
    const std::lock_guard guard(mutex_);
    Snapshot seen;
    seen.lastProgress = lastProgress_;
    if (!steps_.empty()) {
        const Entry& innermost = steps_.back();
        seen.busy = true;
        seen.step = innermost.what;
        seen.startedAt = innermost.startedAt;
        seen.serial = innermost.serial;
        seen.waitingForPerson = std::any_of(steps_.begin(), steps_.end(),
                                            [](const Entry& entry) { return entry.waitingForPerson; });
    }
    return seen;
}

void WorkActivity::setHeartbeat(std::function<void()> beat, std::chrono::milliseconds every) {
    const std::lock_guard guard(mutex_);
    heartbeat_ = std::move(beat);
    heartbeatEvery_ = every;
}

void WorkActivity::beat() {
    std::function<void()> heartbeat;
    {
        const std::lock_guard guard(mutex_);
        const auto now = std::chrono::steady_clock::now();
        // With no heartbeat set, or the last one less than heartbeatEvery_ ago, nothing runs.
        if (!heartbeat_ || now - lastHeartbeat_ < heartbeatEvery_) {
            return;
        }
        lastHeartbeat_ = now;
        heartbeat = heartbeat_;
    }
    // Run outside the lock, so the heartbeat may itself call snapshot or progressed without
    // deadlock.
    heartbeat();
}

}  // namespace velmora
