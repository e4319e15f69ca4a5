/*
 * Runs a batched query on its own thread and passes the result batches to next() through a bounded
 * queue, guarded by one mutex and one condition variable. The worker waits while kWaitingBatches
 * batches are queued. next() takes batches in order and wakes the worker. The destructor sets
 * abandoned_, which makes the batch callback throw FetchAbandoned out of queryInBatches. A
 * database error is kept in failure_ and rethrown only after every queued batch was handed out.
 */
#include "reports/background_fetch.h"

#include <utility>

#include "database/connection.h"

namespace velmora {

namespace {

// Ends the fetch when nobody waits for its rows any more.
struct FetchAbandoned {};

}  // namespace

BackgroundFetch::BackgroundFetch(Connection& connection, std::string statement, std::size_t rowsPerBatch)
    : thread_([this, &connection, statement = std::move(statement), rowsPerBatch] {
          run(connection, statement, rowsPerBatch);
      }) {}

BackgroundFetch::~BackgroundFetch() {
    {
        const std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void BackgroundFetch::run(Connection& connection, const std::string& statement, std::size_t rowsPerBatch) {
    std::exception_ptr failure;
    try {
        connection.queryInBatches(statement, rowsPerBatch, [this](ResultSet&& batch) {
            std::unique_lock lock(mutex_);
            // The wait also ends on abandoned_, so a destructor can stop a worker that is blocked
            // on a full queue.
            changed_.wait(lock, [this] { return abandoned_ || batches_.size() < kWaitingBatches; });
            if (abandoned_) {
                throw FetchAbandoned{};
            }
            batches_.push_back(std::move(batch));
            lock.unlock();
            changed_.notify_all();
        });
    } catch (const FetchAbandoned&) {
    } catch (...) {
        failure = std::current_exception();
    }
    {
        const std::lock_guard lock(mutex_);
        finished_ = true;
        failure_ = failure;
    }
    changed_.notify_all();
}

std::optional<ResultSet> BackgroundFetch::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !batches_.empty() || finished_; });
    if (!batches_.empty()) {
        ResultSet batch = std::move(batches_.front());
        batches_.pop_front();
        lock.unlock();
        changed_.notify_all();
        return batch;
    }
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    return std::nullopt;
}

}  // namespace velmora
