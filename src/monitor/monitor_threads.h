#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "monitor/watchdog.h"
#include "monitor/window_events.h"
#include "monitor/work_thread.h"

namespace velmora {

class Monitor;
class WindowThreadUi;

struct MonitorThreadSettings {
    WatchdogLimits watchdog{};
    // How long a stop waits for the work thread to end the program itself before the step in hand is left behind.
    std::chrono::milliseconds stopGrace{std::chrono::seconds{8}};
};

// The monitor at work in a program. Its handlers run on one work thread; the window's thread only shows state and
// passes requests, so the window never stops answering; the disconnect flag is watched from a thread of its own,
// so that the flag is obeyed while the work waits on a server; a watchdog tells a step that does not move and ends
// a monitor stuck for good. A stop is obeyed within seconds whatever the work is doing.
class MonitorThreads final : public WindowEvents {
public:
    // Made on the window's thread, around a monitor whose window is `ui`.
    MonitorThreads(Monitor& monitor, WindowThreadUi& ui, MonitorThreadSettings settings = {});
    // Only for an orderly end (tests): the program ends its process instead.
    ~MonitorThreads() override;
    MonitorThreads(const MonitorThreads&) = delete;
    MonitorThreads& operator=(const MonitorThreads&) = delete;

    // Where no service manager starts the monitor again after the watchdog ended it: starts a fresh copy.
    void setStartAgain(std::function<void()> startAgain) { startAgain_ = std::move(startAgain); }

    void startUp();
    // Instead of startUp: a start that must not run (see Monitor::refuseStart).
    void refuseStart(const std::string& notice, const std::string& endReason);
    // An end asked for from outside, from any thread: the service's stop, the system's shutdown, a signal, the
    // disconnect flag. The work thread ends the program after its step; a step that does not end in time is left
    // behind.
    void stop(const std::string& reason);
    // The end the monitor asked for itself (a start refused, a folder that went away): after the job in hand.
    void endAfterCurrentJob();
    const std::atomic<bool>& stopFlag() const { return stopRequested_; }
    WorkThread& work() { return work_; }

    // WindowEvents, on the window's thread.
    void windowShown() override;
    void hideRequested() override;
    void openRequested() override;
    void quitRequested() override;
    void cycleTimerFired() override;
    void disconnectWatchFired() override;
    void publishNowRequested() override;
    void remindersNowRequested() override;

private:
    void watchFlag();
    void endAfterGrace(std::string reason);

    Monitor& monitor_;
    WindowThreadUi& ui_;
    const MonitorThreadSettings settings_;
    std::function<void()> startAgain_;
    std::atomic<bool> stopRequested_{false};

    std::mutex mutex_;
    std::condition_variable wake_;
    bool flagLookWanted_ = false;
    bool closing_ = false;  // the destructor runs
    std::thread flagWatch_;
    std::thread grace_;

    // What the libraries' long loops say reaches the work's activity while the work thread runs.
    struct ProgressHeard {
        explicit ProgressHeard(WorkActivity& activity);
        ~ProgressHeard();
        ProgressHeard(const ProgressHeard&) = delete;
        ProgressHeard& operator=(const ProgressHeard&) = delete;
    } progressHeard_;
    WorkThread work_;
    Watchdog watchdog_;  // last: it may end the program as soon as it runs
};

}  // namespace velmora
