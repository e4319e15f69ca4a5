#pragma once

#include <optional>
#include <string>

#include "monitor/run_journal.h"

namespace velmora {

// An entry of the system's event log (the Application log on Windows), where the monitoring tools of a site look.
struct SystemEvent {
    enum class Level { Information, Warning, Error };
    // One identifier per kind, so that a tool can watch for one: starts, ends, messages.
    static constexpr unsigned kStartId = 1;
    static constexpr unsigned kEndId = 2;
    static constexpr unsigned kMessageId = 3;

    unsigned id = kMessageId;
    Level level = Level::Information;
    std::string text;
};

// What of the run journal also goes to the event log: every start and end and every message (what a box said, the
// database lost and back, the lock's problems, a report that keeps failing), not the routine lines of each minute.
// A failed message is a warning, a failed end an error.
std::optional<SystemEvent> systemEventFor(const JournalEntry& entry);

}  // namespace velmora
