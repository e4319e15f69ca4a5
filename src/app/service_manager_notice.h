#pragma once

namespace velmora {

class WorkActivity;

// True when a service manager runs the program and starts it again after a failure (a systemd unit).
bool runsUnderServiceManager();
// Tells a systemd unit of Type=notify that the monitor runs, and keeps its watchdog fed, but only from work that
// moves: a monitor stuck for good goes quiet and is restarted even if its own watchdog could not end it.
void notifyServiceManagerReady(WorkActivity& activity);

}  // namespace velmora
