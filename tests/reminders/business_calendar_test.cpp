/*
 * Checks the business-day functions against a real installation database. Whether the calendar is
 * in force comes from the force argument or from st_vencto_conta_pagar_receber in tab_parametro.
 * The cases show that only an upper-case "S" in either one turns it on, while lower-case, empty
 * and NULL leave plain calendar days. CalendarDatabase keeps one connection and rewrites the
 * switch before each case, so the whole table runs against one database. parameterValue is checked
 * on its own at the end.
 */
#include "reminders/business_calendar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "database/connection.h"
#include "common/ptbr_format.h"
#include "database/sql_text.h"
#include "reminders/calendar_days.h"
#include "support/erp_installation.h"

namespace velmora {
namespace {

using namespace std::chrono;
using test::day;
using test::text;

// An installation whose parameter row carries the business-day switch under test.
class CalendarDatabase {
public:
    // Row 1 is the row parameterValue reads; ParameterReader shows a value held in row 2 being
    // ignored.
    CalendarDatabase() { db_->execute("insert into tab_parametro (id_parametro) values (1)"); }

    // nullopt writes SQL null and anything else goes through quotedSql; the same connection is
    // returned for the call under test.
    Connection& switchedTo(const std::optional<std::string>& value) {
        db_->execute("update tab_parametro set st_vencto_conta_pagar_receber = " +
                     (value ? quotedSql(*value) : std::string("null")));
        return *db_;
    }

private:
    // Declared before db_, so it exists when db_'s initializer calls connect, and it is destroyed
    // after the connection.
    test::ErpInstallation erp_;
    std::unique_ptr<Connection> db_ = erp_.connect();
};

// Worked case: 2025-02-28 is a Friday. Forward 1 with the calendar skips Saturday, Sunday and
// Carnival Monday and Tuesday to reach Wednesday 03-05; without it the next day, Saturday 03-01,
// counts. Count 0 moves a non-business start to the next business day going forward (Saturday
// 06-07 to Monday 06-09) or to the previous one going backward (Friday 06-06), and keeps a
// business day. A negative count keeps the start as it is, even a Saturday.
TEST(BusinessCalendar, CountingDays) {
    enum class Way { Forward, Backward };
    const struct {
        Way way;
        int count;
        const char* force;
        std::optional<std::string> column;
        Date from;
        Date expected;
        const char* why;
    } cases[] = {
        {Way::Forward, 1, "N", "S", day(2025, 2, 28), day(2025, 3, 5), "weekend and Carnival skipped"},
        {Way::Backward, 1, "N", "S", day(2025, 3, 5), day(2025, 2, 28), "Carnival and weekend skipped backwards"},
        {Way::Forward, 1, "N", "S", day(2027, 12, 24), day(2027, 12, 27), "Christmas on a Saturday"},
        {Way::Forward, 3, "N", "S", day(2026, 3, 10), day(2026, 3, 13), "a week without holidays"},
        {Way::Backward, 3, "N", "S", day(2026, 3, 10), day(2026, 3, 5), "a week without holidays, backwards"},
        {Way::Forward, 0, "N", "S", day(2025, 6, 7), day(2025, 6, 9), "count 0 on a Saturday, forwards"},
        {Way::Backward, 0, "N", "S", day(2025, 6, 7), day(2025, 6, 6), "count 0 on a Saturday, backwards"},
        {Way::Forward, 0, "N", "S", day(2025, 6, 11), day(2025, 6, 11), "count 0 on a business day"},
        {Way::Backward, 0, "N", "S", day(2025, 6, 11), day(2025, 6, 11), "count 0 on a business day, backwards"},
        {Way::Forward, 1, "N", "S", day(2025, 12, 30), day(2026, 1, 2), "31/12 and 01/01 skipped"},
        {Way::Forward, -2, "N", "S", day(2025, 6, 7), day(2025, 6, 7), "negative count, forwards"},
        {Way::Backward, -1, "N", "S", day(2025, 6, 7), day(2025, 6, 7), "negative count, backwards"},
        {Way::Forward, 3, "N", "N", day(2025, 6, 6), day(2025, 6, 9), "calendar days from a Friday"},
        {Way::Backward, 3, "N", "N", day(2025, 6, 6), day(2025, 6, 3), "calendar days back from a Friday"},
        {Way::Forward, 1, "N", "N", day(2025, 2, 28), day(2025, 3, 1), "without the calendar a Saturday counts"},
        {Way::Forward, 0, "N", "N", day(2025, 3, 3), day(2025, 3, 3), "count 0 on Carnival without the calendar"},
        {Way::Backward, 0, "N", "s", day(2025, 6, 7), day(2025, 6, 7), "lower-case switch is off"},
        {Way::Forward, 1, "N", "", day(2025, 2, 28), day(2025, 3, 1), "empty switch is off"},
        {Way::Forward, 1, "N", std::nullopt, day(2025, 2, 28), day(2025, 3, 1), "NULL switch is off"},
        {Way::Forward, 1, "S", "N", day(2025, 2, 28), day(2025, 3, 5), "force flag puts the calendar in force"},
        {Way::Backward, 0, "S", std::nullopt, day(2025, 6, 8), day(2025, 6, 6), "force flag with a NULL switch"},
        {Way::Forward, 1, "s", "N", day(2025, 2, 28), day(2025, 3, 1), "lower-case force flag does not force"},
    };
    CalendarDatabase database;
    // The switch is rewritten before every case, so no case depends on the one before it.
    for (const auto& c : cases) {
        Connection& db = database.switchedTo(c.column);
        const Date result = c.way == Way::Forward ? addBusinessDays(c.count, c.force, db, c.from)
                                                  : subtractBusinessDays(c.count, c.force, db, c.from);
        EXPECT_EQ(text(result), text(c.expected)) << c.why << " (count " << c.count << " from " << text(c.from) << ")";
    }
}

// 2025-03-04 is Carnival Tuesday. Only a first argument of exactly "R" moves back to Friday 02-28;
// any other value moves forward to Wednesday 03-05, and with the switch off the date stays.
TEST(BusinessCalendar, AdjustingMovesOnlyWithTheCalendarInForce) {
    CalendarDatabase database;
    Connection& on = database.switchedTo("S");
    EXPECT_EQ(adjustToBusinessDay("R", "N", on, day(2025, 3, 4)), day(2025, 2, 28));
    EXPECT_EQ(adjustToBusinessDay("", "N", on, day(2025, 3, 4)), day(2025, 3, 5));
    EXPECT_EQ(adjustToBusinessDay("r", "N", on, day(2025, 3, 4)), day(2025, 3, 5)) << "only \"R\" goes back";
    Connection& off = database.switchedTo("N");
    EXPECT_EQ(adjustToBusinessDay("R", "N", off, day(2025, 3, 4)), day(2025, 3, 4));
}

// parameterValue matches the column name in either case, reads row 1 only, gives "" for a missing
// row or a NULL, and throws runtime_error for an unknown column.
TEST(BusinessCalendar, ParameterReader) {
    test::ErpInstallation erp;
    auto db = erp.connect();
    EXPECT_EQ(parameterValue("ST_VENCTO_CONTA_PAGAR_RECEBER", *db), "") << "no parameter row";
    db->execute("insert into tab_parametro (id_parametro, hr_enviar_email_vencto) values (2, '09:00')");
    db->execute("insert into tab_parametro (id_parametro, hr_enviar_email_vencto) values (1, null)");
    EXPECT_EQ(parameterValue("hr_enviar_email_vencto", *db), "") << "row 1 holds NULL";
    db->execute("update tab_parametro set hr_enviar_email_vencto = '07:30' where id_parametro = 1");
    EXPECT_EQ(parameterValue("HR_ENVIAR_EMAIL_VENCTO", *db), "07:30");
    EXPECT_THROW(parameterValue("NO_SUCH_COLUMN", *db), std::runtime_error);
    // A name that is not a bare column name is refused with invalid_argument, instead of the
    // runtime_error that an unknown column gets.
    EXPECT_THROW(parameterValue("1 from rdb$database; --", *db), std::invalid_argument);
}

}  // namespace
}  // namespace velmora
