#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/date_time.h"

namespace velmora {

class Clock;
class Connection;

// What the reminder run shows while it works; the main window provides it.
class ReminderRunView {
public:
    virtual ~ReminderRunView() = default;
    // The status word by its code: 6 "GERANDO EMAIL" while the run works, 1 "MONITORANDO" when it ends.
    virtual void setStatus(unsigned code) = 0;
    // Lets waiting clicks and timer events run between two documents.
    virtual void processPendingEvents() = 0;
};

// What a run that was due did.
struct ReminderRunOutcome {
    int written = 0;  // messages
    // What another ERP user was changing, in words, each waiting for a later run: the day is recorded only once
    // nothing waits.
    std::vector<std::string> waiting;
};

// The daily due-date reminder run: once a day, after the configured hour, one message for each open
// receivable that falls due within the horizon and was not reminded yet. A message and its document's mark are
// one unit: the row is claimed first, and the message stays only when the mark is committed. The day is recorded
// once no document was left waiting. "Today" is the workstation's, for the daily test and for the dates written.
class ReminderRun {
public:
    ReminderRun(Connection& connection, const Clock& clock, ReminderRunView& view)
        : connection_(connection), clock_(clock), view_(view) {}

    // The whole run; errors reach the caller after the status went back to "MONITORANDO". None when the run was
    // not due.
    std::optional<ReminderRunOutcome> writeDueReminders();

    // True when the reminders are enabled, today's run was not done and the configured hour has passed.
    bool isReminderRunDue();
    int reminderHorizonDays();

private:
    enum class Reminded { Written, NothingToWrite, AlreadyMarked, Held };

    ReminderRunOutcome writeTodaysReminders();
    Reminded remindOnce(std::int64_t documentId, Date today);
    bool claimDocument(std::int64_t documentId, Date today);
    // False when another user holds the parameter row.
    bool recordReminderDay(Date today);

    Connection& connection_;
    const Clock& clock_;
    ReminderRunView& view_;
};

}  // namespace velmora
