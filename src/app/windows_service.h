#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace velmora {

inline constexpr wchar_t kServiceName[] = L"velmoraMonitorPublicacao";
// The argument the service control manager starts the program with.
inline constexpr wchar_t kServiceArgument[] = L"/servico";

// What /instalar-servico or /remover-servico did, or why not, in words for the administrator.
struct ServiceCommandOutcome {
    bool done = false;
    std::string message;
};

// Registers the service that runs `program` with kServiceArgument: automatic start, delayed after the system's
// start, restarted a minute after a failure (also a start that failed), as `account` (LocalSystem when empty) with
// `password`; the program's event source comes with it.
ServiceCommandOutcome installService(const std::filesystem::path& program, const std::wstring& account,
                                     const std::wstring& password);
// Stops the service if it runs, waiting for its end, and removes it with its event source.
ServiceCommandOutcome removeService();
// Whether the service runs (or is starting) on this computer; false when the system cannot be asked.
bool serviceRunsOnThisComputer();

// The program's side of the service control manager while it runs as the service.
class ServiceSession {
public:
    using Body = std::function<void(ServiceSession&)>;
    // Hands this process to the service control manager, which runs `body` on a thread of its own; returns only when
    // the process was not started by the manager (false) or every service of it has stopped (true).
    static bool run(Body body);

    ServiceSession();
    ~ServiceSession();
    ServiceSession(const ServiceSession&) = delete;
    ServiceSession& operator=(const ServiceSession&) = delete;

    // Takes the manager's requests from now on, and tells it the service is starting; false when it cannot.
    bool registerHandler();
    // Runs on the manager's thread when a stop or the system's shutdown is asked for; set before reportRunning.
    void setStopHandler(std::function<void(bool systemShutdown)> onStop) { onStop_ = std::move(onStop); }
    // From now on stops and shutdowns are taken.
    void reportRunning();
    // Already true while the monitor is still busy (an upload), before the request reaches it.
    bool stopRequested() const { return stopRequested_; }
    // The end, with the program's exit status: non-zero is a failure, which the recovery actions restart.
    void reportStopped(int exitStatus);

    DWORD handleControl(DWORD control);

private:
    void report(DWORD state, DWORD controlsAccepted, DWORD waitHint);
    void keepReportingStopPending(std::stop_token stop);

    SERVICE_STATUS_HANDLE handle_ = nullptr;
    std::mutex statusMutex_;
    SERVICE_STATUS status_{};
    std::atomic<bool> stopRequested_{false};
    std::function<void(bool)> onStop_;
    std::mutex controlMutex_;  // a stop request against the end the monitor reached by itself
    bool ended_ = false;
    std::mutex pacingMutex_;
    std::condition_variable_any pacingWake_;
    std::jthread stopPending_;  // last: stopped before the rest goes
};

}  // namespace velmora
