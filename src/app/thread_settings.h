#pragma once

#include "monitor/monitor_threads.h"

namespace velmora {

// The watchdog's times: the defaults, or VELMORA_WATCHDOG="<stall seconds>,<give-up seconds>[,<stop grace seconds>]"
// for a test of the whole program that cannot wait ten minutes.
MonitorThreadSettings monitorThreadSettingsFromEnvironment();

}  // namespace velmora
