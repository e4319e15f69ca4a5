#include "app/thread_settings.h"

#include <cstdio>
#include <cstdlib>

namespace velmora {

MonitorThreadSettings monitorThreadSettingsFromEnvironment() {
    MonitorThreadSettings settings;
    const char* text = std::getenv("VELMORA_WATCHDOG");
    long stall = 0;
    long giveUp = 0;
    if (text != nullptr && std::sscanf(text, "%ld,%ld", &stall, &giveUp) == 2 && stall > 0 && giveUp > stall) {
        settings.watchdog.stall = std::chrono::seconds(stall);
        settings.watchdog.giveUp = std::chrono::seconds(giveUp);
    }
    return settings;
}

}  // namespace velmora
