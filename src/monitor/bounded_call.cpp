/*
 * Waits a bounded time for a call run on a detached thread, which shares a finished flag with the
 * waiter.
 */
#include "monitor/bounded_call.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace velmora {

bool finishesWithin(std::chrono::milliseconds limit, std::function<void()> call) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };
    // Shared ownership keeps the mutex and flag alive for the thread after a timed-out wait has
    // returned.
    auto shared = std::make_shared<Shared>();
    std::thread([shared, call = std::move(call)] {
        try {
            call();
        } catch (...) {
        }
        {
            const std::lock_guard guard(shared->mutex);
            shared->finished = true;
        }
        shared->done.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    return shared->done.wait_for(lock, limit, [&] { return shared->finished; });
}

}  // namespace velmora
