#include "monitor/reminder_job.h"

#include <optional>
#include <set>
#include <string>
#include <utility>

#include "monitor/monitor_services.h"
#include "monitor/monitor_ui.h"
#include "monitor/run_journal.h"
#include "reminders/reminder_run.h"

namespace velmora {

namespace {

class WindowReminderView final : public ReminderRunView {
public:
    explicit WindowReminderView(MonitorServices& services) : services_(services) {}

    void setStatus(unsigned code) override { services_.setStatus(code); }
    void processPendingEvents() override { services_.ui().processPendingEvents(); }

private:
    MonitorServices& services_;
};

}  // namespace

void ReminderJob::writeDueReminders() {
    WindowReminderView view(services_);
    // A failure reaches the monitor, which journals it once until it changes.
    const std::optional<ReminderRunOutcome> outcome =
        ReminderRun(services_.database(), services_.clock(), view).writeDueReminders();
    if (!outcome) {
        return;
    }
    // A held row is retried every minute: it is told when it begins to wait, and the count when it changes.
    std::set<std::string> waiting;
    for (const std::string& held : outcome->waiting) {
        if (!waitingTold_.contains(held)) {
            services_.journal().record({JournalKind::Message, "avisos de vencimento", true, held});
            services_.ui().setObservationText(held);
        }
        waiting.insert(held);
    }
    waitingTold_ = std::move(waiting);
    if (outcome->written > 0 || outcome->waiting.empty()) {
        const int written = outcome->written;
        services_.journal().record(
            {JournalKind::Reminder, "avisos de vencimento", true,
             std::to_string(written) + (written == 1 ? " mensagem" : " mensagens") +
                 (outcome->waiting.empty() ? "" : "; " + std::to_string(outcome->waiting.size()) + " aguardando")});
    }
}

}  // namespace velmora
