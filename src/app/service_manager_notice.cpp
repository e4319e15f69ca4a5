/*
 * Detects a systemd unit by a non-empty INVOCATION_ID and, when the monitor is up, sends READY=1,
 * first giving the WorkActivity a heartbeat that sends WATCHDOG=1 if systemd's watchdog is on.
 */
#include "app/service_manager_notice.h"

#include <systemd/sd-daemon.h>

#include <chrono>
#include <cstdlib>

#include "monitor/work_activity.h"

namespace velmora {

bool runsUnderServiceManager() {
    const char* invocation = std::getenv("INVOCATION_ID");
    return invocation != nullptr && *invocation != '\0';
}

void notifyServiceManagerReady(WorkActivity& activity) {
    std::uint64_t watchdogMicroseconds = 0;
    if (sd_watchdog_enabled(0, &watchdogMicroseconds) > 0) {
        // Several beats within the unit's time, as systemd advises.
        const auto every = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::microseconds(watchdogMicroseconds) / 4);
        // With WatchdogSec=60, watchdogMicroseconds is 60,000,000, so the beat comes every 15,000
        // ms.
        activity.setHeartbeat([] { sd_notify(0, "WATCHDOG=1"); }, every);
    }
    sd_notify(0, "READY=1");
}

}  // namespace velmora
