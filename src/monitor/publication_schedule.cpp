/*
 * Works out when a report is next published and records it. nextPublicationTime gives today at the
 * stored time for a daily schedule, or now plus the interval in hours for any other kind.
 * storeNextPublication moves a time already passed today on to tomorrow, then writes it together
 * with the moment of this publication. publicationStartDate gives the first day of the period a
 * report covers.
 */
#include "monitor/publication_schedule.h"

#include <chrono>
#include <stdexcept>

#include "common/clock.h"
#include "database/connection.h"
#include "common/ptbr_format.h"
#include "database/sql_text.h"

namespace velmora {

namespace {

constexpr int kDaily = 1;

// Throws runtime_error carrying what as its message when the text does not parse.
DateTime fromText(const std::string& text, const std::string& what) {
    const auto value = parseDateTime(text);
    if (!value) {
        throw std::runtime_error(what);
    }
    return *value;
}

}  // namespace

DateTime nextPublicationTime(const ReportSchedule& schedule, const Clock& clock) {
    const DateTime now = clock.now();
    if (schedule.scheduleKind == kDaily) {
        return fromText(formatDateTime(now, "dd/mm/yyyy") + " " + schedule.publicationTime,
                        "Horário de publicação inválido: \"" + schedule.publicationTime + "\"");
    }
    // Through the text form, as the schedule is written to the second.
    const DateTime next = now + std::chrono::hours(schedule.intervalHours);
    return fromText(formatDateTime(next, "dd/mm/yyyy hh:mm:ss"), "Intervalo de publicação inválido");
}

void storeNextPublication(int reportId, DateTime next, Connection& connection, const Clock& clock) {
    const DateTime now = clock.now();
    // Zero-padded hh:mm texts compare in time order, so a daily 08:00 stored at 09:30 the same day
    // becomes 08:00 the next day.
    if (formatDateTime(now, "hh:mm") >= formatDateTime(next, "hh:mm") &&
        formatDateTime(now, "dd.mm.yyyy") == formatDateTime(next, "dd.mm.yyyy")) {
        next += std::chrono::days(1);
    }
    connection.execute(" update tab_relatorio set dh_proxima_public = " +
                       quotedSql(formatDateTime(next, "dd.mm.yyyy hh:mm:ss")) + "," +
                       " dh_ultima_public = current_timestamp" + " where id_relatorio = " + std::to_string(reportId));
}

Date publicationStartDate(Date today, int months) {
    // The 16th of this month, then 30 days per month back, then the first of the month reached.
    const auto dayOfMonth = [](Date day) {
        return static_cast<int>(static_cast<unsigned>(std::chrono::year_month_day(day).day()));
    };
    // On the 10th with months 2, x is 60 days before the 16th of this month, and the result is the
    // first day of x's month.
    const Date x = today - std::chrono::days(dayOfMonth(today)) + std::chrono::days(16) -
                   std::chrono::days(30LL * months);
    return x - std::chrono::days(dayOfMonth(x)) + std::chrono::days(1);
}

}  // namespace velmora
