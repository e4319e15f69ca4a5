#pragma once

#include <chrono>
#include <exception>
#include <future>
#include <optional>
#include <thread>
#include <utility>

namespace velmora::test {

// What `action` returned, or nothing when it had not ended after `limit`: a fault that makes it wait for good fails
// its test instead of holding up the whole run. The thread is left behind then (std::async's future would wait for
// it when destroyed), so the action must own everything it uses; when it ends in time, what it owned is let go
// before the result is given, so that the test's own thread is the last to hold it.
template <class Action>
auto finishedWithin(std::chrono::seconds limit, Action action) -> std::optional<decltype(action())> {
    using Result = decltype(action());
    std::promise<Result> promise;
    std::future<Result> result = promise.get_future();
    std::thread([promise = std::move(promise), action = std::move(action)]() mutable {
        try {
            Result value = action();
            { const Action spent = std::move(action); }
            promise.set_value(std::move(value));
        } catch (...) {
            { const Action spent = std::move(action); }
            promise.set_exception(std::current_exception());
        }
    }).detach();
    if (result.wait_for(limit) != std::future_status::ready) {
        return std::nullopt;
    }
    return result.get();
}

}  // namespace velmora::test
