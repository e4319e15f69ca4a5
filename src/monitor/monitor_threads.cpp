/*
 * Runs the monitor's handlers on one work thread while the window's thread only posts to it;
 * hiding and opening are the exceptions, which the monitor serves on the window's thread. A thread
 * of its own reads the disconnect flag each time the watch timer fires. Every stop goes through
 * stop, which queues the monitor's end last and starts a grace thread that ends the process if the
 * work thread has not done so within stopGrace. The destructor wakes and joins both threads.
 */
#include "monitor/monitor_threads.h"

#include "common/work_progress.h"
#include "monitor/instance_lock.h"
#include "monitor/monitor.h"
#include "monitor/window_thread_ui.h"

namespace velmora {

namespace {

// The handlers end the program through the process; in tests the recording process throws instead, which must not
// take a watching thread down.
template <typename Call>
void ending(Call&& call) {
    // An exception escaping a std::thread's function ends the whole program through
    // std::terminate, so every exception stops here.
    try {
        call();
    } catch (...) {
    }
}

}  // namespace

// Members are built in declaration order, so the watchdog starts last; its end handler reads
// startAgain_ only when it fires, so a later setStartAgain still counts.
MonitorThreads::MonitorThreads(Monitor& monitor, WindowThreadUi& ui, MonitorThreadSettings settings)
    : monitor_(monitor),
      ui_(ui),
      settings_(settings),
      progressHeard_(monitor.activity()),
      work_([&monitor] { monitor.activity().beat(); }),
      watchdog_(
          monitor.activity(), settings.watchdog,
          [&monitor](const WorkActivity::Snapshot& seen, std::chrono::seconds still) { monitor.noteStalled(seen, still); },
          [this](const WorkActivity::Snapshot& seen, std::chrono::seconds still) {
              ending([&] { monitor_.endStuck(seen, still, startAgain_); });
          }) {
    monitor_.setStuckAfter(settings.watchdog.giveUp);
    ui_.attachWork(work_.id(), monitor_.activity(), stopRequested_);
    // A request to a server that does not answer would hold the stop back for its whole time-out.
    monitor_.ftp().setCancelCheck([this] { return stopRequested_.load(); });
    // A slow upload that keeps moving is slow, not stuck.
    monitor_.ftp().setProgressNotice([&activity = monitor_.activity()] { activity.progressed(); });
    flagWatch_ = std::thread([this] { watchFlag(); });
}

MonitorThreads::~MonitorThreads() {
    {
        const std::lock_guard guard(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    flagWatch_.join();
    if (grace_.joinable()) {
        grace_.join();
    }
}

// A long workbook is long, not stuck.
MonitorThreads::ProgressHeard::ProgressHeard(WorkActivity& activity) {
    setWorkProgressListener([&activity] { activity.progressed(); });
}

MonitorThreads::ProgressHeard::~ProgressHeard() { setWorkProgressListener({}); }

void MonitorThreads::startUp() {
    work_.post(WorkThread::Kind::Start, [this] { monitor_.startUp(); });
}

void MonitorThreads::refuseStart(const std::string& notice, const std::string& endReason) {
    work_.post(WorkThread::Kind::Start, [this, notice, endReason] { monitor_.refuseStart(notice, endReason); });
}

void MonitorThreads::stop(const std::string& reason) {
    // Only the first stop acts: later ones, such as the flag watch and a service stop together,
    // return here.
    if (stopRequested_.exchange(true)) {
        return;
    }
    ui_.setCycleTimerActive(false);
    ui_.setDisconnectTimerActive(false);
    work_.postLast(WorkThread::Kind::End, [this, reason] { monitor_.endRequested(reason); });
    const std::lock_guard guard(mutex_);
    // stop may run on several threads at once; the mutex keeps it to one grace thread, and to none
    // once the destructor has begun.
    if (!grace_.joinable() && !closing_) {
        grace_ = std::thread([this, reason] { endAfterGrace(reason); });
    }
}

void MonitorThreads::endAfterCurrentJob() {
    work_.postLast(WorkThread::Kind::End, [this] { monitor_.endProgram(); });
}

void MonitorThreads::endAfterGrace(std::string reason) {
    std::unique_lock lock(mutex_);
    // Only the destructor wakes this early, and then nothing is ended.
    if (wake_.wait_for(lock, settings_.stopGrace, [this] { return closing_; })) {
        return;
    }
    lock.unlock();
    ending([&] { monitor_.endLeavingWorkBehind(reason); });
}

void MonitorThreads::watchFlag() {
    std::unique_lock lock(mutex_);
    while (true) {
        // A bool, not a count: ticks that come while a look is running make one more look, not one
        // each.
        wake_.wait(lock, [this] { return closing_ || flagLookWanted_; });
        if (closing_) {
            return;
        }
        flagLookWanted_ = false;
        // Unlocked while the flag is read and stop runs: stop takes the same mutex, and the window
        // thread must still be able to ask for the next look.
        lock.unlock();
        if (!stopRequested_ && monitor_.isDisconnectRequested()) {
            stop(std::string("sinal de desconexão (") + kDisconnectWord + " em " + kDisconnectFlagName + ")");
        }
        lock.lock();
    }
}

void MonitorThreads::windowShown() {
    work_.post(WorkThread::Kind::Grid, [this] { monitor_.windowShown(); });
}

void MonitorThreads::hideRequested() { monitor_.hideRequested(); }

void MonitorThreads::openRequested() { monitor_.openRequested(); }

void MonitorThreads::quitRequested() { stop("Sair"); }

void MonitorThreads::cycleTimerFired() {
    work_.post(WorkThread::Kind::Cycle, [this] { monitor_.cycleTimerFired(); });
}

void MonitorThreads::disconnectWatchFired() {
    {
        const std::lock_guard guard(mutex_);
        flagLookWanted_ = true;
    }
    wake_.notify_all();
}

void MonitorThreads::publishNowRequested() {
    // The row chosen at the click, not whichever is current when the work gets to it.
    ui_.noteSelectedReport(ui_.selectedReportId());
    work_.post(WorkThread::Kind::PublishNow, [this] { monitor_.publishNowRequested(); });
}

void MonitorThreads::remindersNowRequested() {
    work_.post(WorkThread::Kind::RemindersNow, [this] { monitor_.remindersNowRequested(); });
}

}  // namespace velmora
