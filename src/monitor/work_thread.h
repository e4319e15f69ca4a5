#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace velmora {

// The one thread that runs the monitor's work, one job after another: a cycle, a pass or a reminder run never
// starts inside another. Of each kind at most one job waits; a newer one takes its place (the report chosen last,
// one more cycle), so that requests that pile up while a long job runs are served once, right after it.
class WorkThread {
public:
    enum class Kind { Start, Cycle, PublishNow, RemindersNow, Grid, End };

    // `idle` runs on the thread about every `idleEvery` while no job waits.
    explicit WorkThread(std::function<void()> idle = {},
                        std::chrono::milliseconds idleEvery = std::chrono::seconds{5});
    // Lets the running job finish, drops those waiting and joins: only for an orderly end (tests). The program
    // itself ends its process instead, leaving a job that cannot be interrupted behind.
    ~WorkThread();
    WorkThread(const WorkThread&) = delete;
    WorkThread& operator=(const WorkThread&) = delete;

    void post(Kind kind, std::function<void()> job);
    // Drops every job that waits and runs `job` next, once the running one ends; nothing is taken after it.
    void postLast(Kind kind, std::function<void()> job);
    std::thread::id id() const { return thread_.get_id(); }
    bool isCurrentThread() const { return std::this_thread::get_id() == thread_.get_id(); }
    // Returns once no job runs or waits, or after `limit`; true when idle. For tests.
    bool waitUntilIdle(std::chrono::milliseconds limit);
    // What the first job that threw threw; the thread goes on with the next. For tests: the monitor's jobs handle
    // their own failures.
    std::exception_ptr firstFailure();

private:
    struct Job {
        Kind kind;
        std::function<void()> run;
    };
    void runJobs();

    std::function<void()> idle_;
    const std::chrono::milliseconds idleEvery_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> waiting_;
    bool running_ = false;
    bool stopping_ = false;
    bool closed_ = false;  // the last job was posted
    std::exception_ptr firstFailure_;
    std::thread thread_;  // last: it starts with the members above in place
};

}  // namespace velmora
