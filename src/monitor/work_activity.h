#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/date_time.h"

namespace velmora {

class Clock;

// What the work thread is doing and when it last moved, for the sides that watch it: the watchdog, the lock's
// refresher and the service manager's heartbeat. Steps nest; the innermost is what the work waits on. Every call
// is safe from any thread.
class WorkActivity {
public:
    using SteadyTime = std::chrono::steady_clock::time_point;

    struct Snapshot {
        bool busy = false;              // inside a step
        bool waitingForPerson = false;  // a box waits for a click: nothing is stuck
        std::string step;               // the innermost, as the journal names it
        DateTime startedAt{};           // by the monitor's clock, for "desde"
        SteadyTime lastProgress{};
        std::uint64_t serial = 0;       // another for every step begun, so that each stall is told once
    };

    // Marks a step from its beginning to its end, however it ends.
    class Step {
    public:
        Step(WorkActivity& activity, std::uint64_t serial) : activity_(&activity), serial_(serial) {}
        ~Step() {
            if (activity_ != nullptr) {
                activity_->end(serial_);
            }
        }
        Step(Step&& other) noexcept : activity_(other.activity_), serial_(other.serial_) { other.activity_ = nullptr; }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;
        Step& operator=(Step&&) = delete;

    private:
        WorkActivity* activity_;
        std::uint64_t serial_;
    };

    explicit WorkActivity(const Clock& clock) : clock_(clock) {}

    [[nodiscard]] Step begin(std::string what);
    [[nodiscard]] Step beginWaitingForPerson(std::string what);
    // Something moved (bytes on a connection, a row written): the step is alive.
    void progressed();
    Snapshot snapshot() const;

    // Called on the working thread at most every `every` while it begins steps or moves: the service manager's
    // heartbeat comes only from work that moves.
    void setHeartbeat(std::function<void()> beat, std::chrono::milliseconds every);
    // For the work thread's idle loop, which moves by waiting.
    void beat();

private:
    struct Entry {
        std::string what;
        DateTime startedAt;
        std::uint64_t serial;
        bool waitingForPerson;
    };
    Step push(std::string what, bool waitingForPerson);
    void end(std::uint64_t serial);

    const Clock& clock_;
    mutable std::mutex mutex_;
    std::vector<Entry> steps_;
    SteadyTime lastProgress_ = std::chrono::steady_clock::now();
    std::uint64_t nextSerial_ = 1;
    std::function<void()> heartbeat_;
    std::chrono::milliseconds heartbeatEvery_{0};
    SteadyTime lastHeartbeat_{};
};

}  // namespace velmora
