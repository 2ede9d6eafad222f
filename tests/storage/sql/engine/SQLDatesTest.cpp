// Dates as Julian day numbers: binding by fields and reading back the fields
// agree with the engine's own julianday() at the epoch and at both ends of
// the calendar the API allows.
#include "tests/storage/sql/engine/SQLEngineTestSupport.h"

#include "storage/sql/engine/SQLDates.h"

#include <cstdio>
#include <string>

namespace sql_engine_test {

// Runs one table of calendar dates through the engine in both directions. dateText turns a row
// into a literal for julianday(); one test compares that value with the bound date inside SQL, and
// another splits it back into fields with julianDayFields. The last test binds outside the
// statement's positions. Months count from 1 on both sides.
struct DateCase {
    int year, month, day, hours, minutes, seconds, milliseconds;
};

// 1969-12-31 23:59:59.001 lies 999 ms before the epoch, 2000-02-29 is the leap day of a century
// year, and 1582-10-15 is the first day of the Gregorian calendar.
const DateCase kDates[] = {
    {1970, 1, 1, 0, 0, 0, 0},       {1, 1, 1, 0, 0, 0, 0},          {9999, 12, 31, 23, 59, 59, 999},
    {2000, 2, 29, 12, 30, 15, 250}, {1582, 10, 15, 1, 2, 3, 4},     {1969, 12, 31, 23, 59, 59, 1},
    {2024, 3, 1, 0, 0, 0, 500},     {1, 12, 31, 23, 59, 59, 998},
};

std::string dateText(const DateCase& date)
{
    char text[64];
    // SQLite parses date text by fixed-width fields, so the padding is needed: year 1 must become
    // 0001-01-01 00:00:00.000.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", date.year, date.month, date.day,
                  date.hours, date.minutes, date.seconds, date.milliseconds);
    return text;
}

class SQLDatesTest : public MemoryDatabaseTest {};

TEST_F(SQLDatesTest, BoundDatesEqualTheEnginesJulianDay)
{
    for (const DateCase& date : kDates) {
        // Both uses of ?1 are one parameter, so a single bind feeds the comparison and the second
        // column, which is read only for the failure message.
        std::string sql = "select julianday('" + dateText(date) + "') = ?1, ?1";
        int result = 0;
        SQLCompiledStatement* statement = compileRestricted(sql, &result);
        ASSERT_NE(nullptr, statement) << sql;
        ASSERT_EQ(kSQLOk, bindDate(statement, 1, date.year, date.month, date.day, date.hours, date.minutes,
                                   date.seconds, date.milliseconds));
        ASSERT_EQ(kSQLRow, statement->step());
        EXPECT_EQ(1, statement->columnValue(0).integer) << dateText(date) << " bound as " << statement->columnValue(1).real;
        statement->finalize();
    }
}

TEST_F(SQLDatesTest, FieldsOfAJulianDayRoundTrip)
{
    for (const DateCase& date : kDates) {
        std::string sql = "select julianday('" + dateText(date) + "')";
        // The day number travels as text here, so that text must keep enough digits to tell
        // milliseconds apart; one is about 1.2e-8 of a day.
        double julianDay = std::stod(firstText(m_db, sql.c_str()));
        double fields[7];
        julianDayFields(julianDay, &fields[0], &fields[1], &fields[2], &fields[3], &fields[4], &fields[5], &fields[6]);
        const int expected[7] = {date.year, date.month, date.day, date.hours, date.minutes, date.seconds, date.milliseconds};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(double(expected[i]), fields[i]) << dateText(date) << " field " << i;
    }
}

TEST_F(SQLDatesTest, PositionsAreCheckedLikeEveryBind)
{
    int result = 0;
    SQLCompiledStatement* statement = compileRestricted("select ?", &result);
    ASSERT_NE(nullptr, statement);
    // One parameter makes 1 the only valid position, so 2 is the first past the end.
    EXPECT_EQ(kSQLRange, bindDate(statement, 2, 1970, 1, 1, 0, 0, 0, 0));
    EXPECT_EQ(2090, lastDetail().detailId);
    statement->finalize();
}

}  // namespace sql_engine_test
