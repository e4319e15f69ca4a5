/*
 * Reads VELMORA_WATCHDOG into MonitorThreadSettings and keeps each default whose given values fail
 * their check.
 */
#include "app/thread_settings.h"

#include <cstdio>
#include <cstdlib>

namespace velmora {

MonitorThreadSettings monitorThreadSettingsFromEnvironment() {
    MonitorThreadSettings settings;
    const char* text = std::getenv("VELMORA_WATCHDOG");
    long stall = 0;
    long giveUp = 0;
    long grace = 0;
    const int given = text != nullptr ? std::sscanf(text, "%ld,%ld,%ld", &stall, &giveUp, &grace) : 0;
    // "30,90,5" gives given 3, a stall of 30 s and a give-up of 90 s; "30,20" fails giveUp > stall
    // and keeps both defaults.
    if (given >= 2 && stall > 0 && giveUp > stall) {
        settings.watchdog.stall = std::chrono::seconds(stall);
        settings.watchdog.giveUp = std::chrono::seconds(giveUp);
    }
    // Grace counts only when all three numbers are given and it lies in 1..8 s.
    if (given == 3 && grace > 0 && grace <= 8) {
        settings.stopGrace = std::chrono::seconds(grace);
    }
    return settings;
}

}  // namespace velmora
