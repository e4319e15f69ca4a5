#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "monitor/instance_lock.h"

namespace velmora {

// A lock file left by a monitor that no longer runs (a crash, a power cut, a lost server) must not block the
// installation for good: the running monitor keeps rewriting its lock, and a start may take over one that
// nobody rewrote for a while.

inline constexpr std::chrono::minutes kAbandonedLockAge{5};
inline constexpr std::chrono::seconds kLockRefreshInterval{20};

// How long ago the lock file was last written, by the clock of the folder that holds it (the machines that
// share the server data folder may disagree about the time): a probe file is written beside the lock and the
// two times compared. Nothing when the lock or the probe cannot be looked at.
std::optional<std::chrono::seconds> lockFileAge(const std::filesystem::path& lockFile);
// The same for a time the lock was seen to be written at.
std::optional<std::chrono::seconds> lockAge(const std::filesystem::path& lockFile,
                                            std::filesystem::file_time_type writtenAt);

// How a start came to hold the installation's lock, or why it does not.
struct LockClaim {
    enum class Outcome { Written, TakenOver, Refused } outcome = Outcome::Refused;
    std::chrono::seconds abandonedFor{0};  // how long a lock taken over had not been rewritten
    std::optional<long> endedProcess;     // the process of this computer, no longer running, whose lock was taken
};
// Writes this run's lock where there is none, or takes over one that nobody rewrote for kAbandonedLockAge, or at
// once one whose writer on this computer no longer runs (a crash restarted); of several starts at once, one at most
// holds it. Throws the file error when the lock cannot be written.
LockClaim claimLock(InstanceLock& lock);

// Refreshes a lock on a thread of its own until destroyed, whatever the work thread is busy with (a long
// publication), but only while `alive` says the work still moves: the lock of a monitor stuck for good must age, so
// that another start can take over. What it finds is for the monitor to ask at its next cycle, which looks again
// itself.
class LockRefresher {
public:
    explicit LockRefresher(InstanceLock& lock, std::chrono::milliseconds interval = kLockRefreshInterval,
                           std::function<bool()> alive = {});
    ~LockRefresher();
    LockRefresher(const LockRefresher&) = delete;
    LockRefresher& operator=(const LockRefresher&) = delete;

private:
    void run();

    InstanceLock& lock_;
    const std::chrono::milliseconds interval_;
    std::function<bool()> alive_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace velmora
