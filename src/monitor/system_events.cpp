#include "monitor/system_events.h"

namespace velmora {

std::optional<SystemEvent> systemEventFor(const JournalEntry& entry) {
    unsigned id = 0;
    switch (entry.kind) {
    case JournalKind::Start:
        id = SystemEvent::kStartId;
        break;
    case JournalKind::End:
        id = SystemEvent::kEndId;
        break;
    case JournalKind::Message:
        id = SystemEvent::kMessageId;
        break;
    case JournalKind::Publication:
    case JournalKind::Reminder:
    case JournalKind::Survey:
        return std::nullopt;
    }
    // A failed message is trouble the monitor goes on through; a failed end is one it could not.
    const SystemEvent::Level level = entry.ok                          ? SystemEvent::Level::Information
                                     : entry.kind == JournalKind::End ? SystemEvent::Level::Error
                                                                      : SystemEvent::Level::Warning;
    // The journal's own words, so that the event and the journal's line can be told to be the same.
    std::string text = std::string(journalKindText(entry.kind)) + " " + (entry.ok ? "OK" : "FALHA") + ": " +
                       entry.subject;
    if (!entry.detail.empty()) {
        text += "\r\n" + entry.detail;
    }
    return SystemEvent{id, level, std::move(text)};
}

}  // namespace velmora
