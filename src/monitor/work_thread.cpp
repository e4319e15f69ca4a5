/*
 * Runs posted jobs one at a time on the thread the constructor starts, and calls the idle callback
 * whenever a wait times out with nothing queued. post and postLast queue under the mutex and
 * notify; runJobs pops the front job, runs it unlocked and keeps the first failure; waitUntilIdle
 * and the destructor wait on the same condition variable.
 */
#include "monitor/work_thread.h"

#include <algorithm>

namespace velmora {

WorkThread::WorkThread(std::function<void()> idle, std::chrono::milliseconds idleEvery)
    : idle_(std::move(idle)), idleEvery_(idleEvery), thread_([this] { runJobs(); }) {}

WorkThread::~WorkThread() {
    {
        const std::lock_guard guard(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

void WorkThread::post(Kind kind, std::function<void()> job) {
    {
        const std::lock_guard guard(mutex_);
        if (stopping_ || closed_) {
            return;
        }
        // A waiting job of the same kind keeps its place in the queue and only its work is
        // replaced, so a second Cycle posted while one waits runs once, at the first one's
        // position.
        const auto same = std::find_if(waiting_.begin(), waiting_.end(), [kind](const Job& waiting) {
            return waiting.kind == kind;
        });
        if (same != waiting_.end()) {
            same->run = std::move(job);
        } else {
            waiting_.push_back({kind, std::move(job)});
        }
    }
    changed_.notify_all();
}

void WorkThread::postLast(Kind kind, std::function<void()> job) {
    {
        const std::lock_guard guard(mutex_);
        if (stopping_ || closed_) {
            return;
        }
        closed_ = true;
        waiting_.clear();
        waiting_.push_back({kind, std::move(job)});
    }
    changed_.notify_all();
}

bool WorkThread::waitUntilIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return waiting_.empty() && !running_; });
}

std::exception_ptr WorkThread::firstFailure() {
    const std::lock_guard guard(mutex_);
    return firstFailure_;
}

void WorkThread::runJobs() {
    std::unique_lock lock(mutex_);
    while (true) {
        // wait_for with a predicate returns false only on a timeout with nothing to do, so idle
        // runs after each quiet idleEvery, and never while the lock is held.
        if (!changed_.wait_for(lock, idleEvery_, [this] { return stopping_ || !waiting_.empty(); })) {
            lock.unlock();
            if (idle_) {
                idle_();
            }
            lock.lock();
            continue;
        }
        if (stopping_) {
            return;
        }
        Job job = std::move(waiting_.front());
        waiting_.pop_front();
        // running_ covers the time after the pop, so waitUntilIdle does not report idle while the
        // popped job still runs.
        running_ = true;
        lock.unlock();
        std::exception_ptr failure;
        try {
            job.run();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && !firstFailure_) {
            firstFailure_ = failure;
        }
        running_ = false;
        // Wakes waitUntilIdle, whose predicate may now hold.
        changed_.notify_all();
    }
}

}  // namespace velmora
