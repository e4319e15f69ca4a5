#pragma once

#include <functional>
#include <thread>

namespace velmora {

// SIGTERM, SIGINT and SIGHUP (logout, shutdown, kill) end the monitor the orderly way. The Firebird client
// catches these signals itself and would only shut the connections down, leaving the monitor running without a
// database; its shutdown callback hands them to us instead. A thread of its own takes them from a pipe, so that a
// request is heard whatever the window's thread and the work thread are doing.
class TerminationRequest {
public:
    // `onRequest` runs on that thread.
    explicit TerminationRequest(std::function<void()> onRequest);
    ~TerminationRequest();
    TerminationRequest(const TerminationRequest&) = delete;
    TerminationRequest& operator=(const TerminationRequest&) = delete;

private:
    void listen();

    std::function<void()> onRequest_;
    std::thread listener_;
};

}  // namespace velmora
