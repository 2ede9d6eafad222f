#include "tests/support/vmcore/SpecialDoubles.h"
#include "tests/vm/values/dates/ZonePin.h"

#include "vm/values/dates/DateArithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace tolvane {
namespace {

using special_doubles::kNaN;
using special_doubles::kInf;

uint64_t bitsOf(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double field(double t, uint32_t code)
{
    return dateFieldFromTime(&t, code);
}

double utc(double year, double month, double date, double h = 0, double m = 0, double s = 0, double ms = 0)
{
    double t;
    composeDateTime(&t, year, month, date, h, m, s, ms, true);
    return t;
}

double local(double year, double month, double date, double h = 0, double m = 0, double s = 0, double ms = 0)
{
    double t;
    composeDateTime(&t, year, month, date, h, m, s, ms, false);
    return t;
}

// One zone: its standard and daylight offsets (minutes, as getTimezoneOffset
// gives them) and the local days on which daylight saving starts and ends in
// 2021 (the change happens at 02:00 local in both).
struct Zone {
    const char* tz;
    double winterOffset;
    double summerOffset;
    int springMonth, springDate, fallMonth, fallDate;
    bool hasDaylightSaving;
};

const Zone kZones[] = {
    {kZoneCET, -60, -120, 2, 28, 9, 31, true},
    {kZoneEST, 300, 240, 2, 14, 10, 7, true},
    {kZoneUTC, 0, 0, 2, 28, 9, 31, false},
};

using DateArithmeticTest = ZonedTest<Zone>;

INSTANTIATE_TEST_SUITE_P(Zones, DateArithmeticTest, ::testing::ValuesIn(kZones),
                         ZoneTestName());

TEST_P(DateArithmeticTest, UtcFieldsAtTheEdges)
{
    struct Case {
        double t;
        uint32_t code;
        double expected;
    };
    const Case cases[] = {
        {0, kDateFieldUTCFullYear, 1970},
        {-1, kDateFieldUTCFullYear, 1969},
        {-1, kDateFieldUTCMonth, 11},
        {-1, kDateFieldUTCDate, 31},
        {-1, kDateFieldUTCHours, 23},
        {-1, kDateFieldUTCMinutes, 59},
        {-1, kDateFieldUTCSeconds, 59},
        {-1, kDateFieldUTCMilliseconds, 999},
        {2678399999, kDateFieldUTCMonth, 0},
        {2678400000, kDateFieldUTCMonth, 1},
        {2678400000, kDateFieldUTCDate, 1},
        {0, kDateFieldUTCDay, 4},
        {-kMsPerDay, kDateFieldUTCDay, 3},
        {0, kDateFieldTime, 0},
        {0, 18, 0},
        {951782400000, kDateFieldUTCDate, 29},  // 29 February 2000
        {951782400000, kDateFieldUTCMonth, 1},
        {kMaxTimeValue, kDateFieldUTCFullYear, 275760},
        {-kMaxTimeValue, kDateFieldUTCFullYear, -271821},
        {-kMaxTimeValue, kDateFieldUTCMonth, 3},
        {-kMaxTimeValue, kDateFieldUTCDate, 20},
        {3599999.5, kDateFieldUTCHours, 1},  // the half millisecond added to the hours
    };
    for (const Case& c : cases)
        EXPECT_EQ(field(c.t, c.code), c.expected) << c.t << " code " << c.code;
}

// The year of a time is the one whose first millisecond is at or before it
// and whose successor's is after it: checked at random times over the whole
// clipped range and at the last and first millisecond of years of every
// kind (leap, century, 400-year), both sides of 1970.
TEST(DateArithmeticYears, EveryTimeLiesInItsYear)
{
    // (Straight from the day count: the composer reads years below 100 as
    // two-digit years.)
    const auto yearStart = [](double year) { return makeDate(makeDay(year, 0, 1), 0); };
    uint64_t state = 0x2545f4914f6cdd1dull;
    for (int k = 0; k < 200000; ++k) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double t = std::floor((static_cast<double>(state >> 11) / 9007199254740992.0 * 2 - 1) * kMaxTimeValue);
        const double year = field(t, kDateFieldUTCFullYear);
        ASSERT_LE(yearStart(year), t) << t;
        ASSERT_GT(yearStart(year + 1), t) << t;
    }
    for (double year : {-271820.0, -401.0, -400.0, -1.0, 0.0, 1.0, 1600.0, 1700.0, 1900.0, 1969.0, 1970.0, 2000.0,
                        2024.0, 2100.0, 2400.0, 275759.0}) {
        EXPECT_EQ(field(yearStart(year), kDateFieldUTCFullYear), year);
        EXPECT_EQ(field(yearStart(year) - 1, kDateFieldUTCFullYear), year - 1);
        EXPECT_EQ(field(yearStart(year) - 1, kDateFieldUTCMonth), 11);
        EXPECT_EQ(field(yearStart(year) - 1, kDateFieldUTCDate), 31);
    }
}

// The standard offset is kept for the second it was worked out in; a zone
// set within that second is still seen at once, and so is the zone before it.
TEST(DateArithmeticZones, ANewZoneWithinTheSameSecondIsSeen)
{
    const struct {
        const char* zone;
        double minutes;
    } zones[] = {{"EST5", 300}, {"<+0530>-5:30", -330}, {"UTC0", 0}, {"EST5", 300}};
    for (const auto& z : zones) {
        ZonePin pin(z.zone);
        EXPECT_EQ(field(0, kDateFieldTimezoneOffset), z.minutes) << z.zone;
        EXPECT_EQ(field(1e12, kDateFieldTimezoneOffset), z.minutes) << z.zone;
    }
}

TEST_P(DateArithmeticTest, HugeFiniteTimesEndWithoutOverflow)
{
    // Not clipped times: the fields come back (saturated), without hanging
    // and without an out-of-range conversion.
    for (double t : {1e300, -1e300, 1e20, -1e20, std::numeric_limits<double>::max()}) {
        for (uint32_t code = 0; code <= kDateFieldTime; ++code)
            EXPECT_FALSE(std::isnan(field(t, code))) << t << " code " << code;
    }
}

TEST_P(DateArithmeticTest, InvalidTimesGiveNaNForEveryCode)
{
    for (double t : {kNaN, kInf, -kInf}) {
        for (uint32_t code = 0; code <= 18; ++code)
            EXPECT_TRUE(std::isnan(field(t, code))) << t << " code " << code;
    }
}

TEST_P(DateArithmeticTest, MakeDayRollsMonthsAndKnowsLeapYears)
{
    EXPECT_EQ(makeDay(1970, 0, 1), 0);
    EXPECT_EQ(makeDay(2000, 0, 1), 10957);
    EXPECT_EQ(makeDay(2000, 1, 29) + 1, makeDay(2000, 2, 1));
    EXPECT_EQ(makeDay(2004, 1, 29) + 1, makeDay(2004, 2, 1));
    EXPECT_EQ(makeDay(1900, 1, 29), makeDay(1900, 2, 1));
    EXPECT_EQ(makeDay(2100, 1, 29), makeDay(2100, 2, 1));
    EXPECT_EQ(makeDay(1999, 12, 1), makeDay(2000, 0, 1));
    EXPECT_EQ(makeDay(2000, -1, 1), makeDay(1999, 11, 1));
    EXPECT_EQ(makeDay(2000, -13, 1), makeDay(1998, 11, 1));
    EXPECT_EQ(makeDay(2000, 1.9, 1.9), makeDay(2000, 1, 1));
    EXPECT_TRUE(std::isnan(makeDay(kNaN, 0, 1)));
    EXPECT_TRUE(std::isnan(makeDay(2000, kInf, 1)));
    EXPECT_TRUE(std::isnan(makeTime(0, 0, kNaN, 0)));
    EXPECT_EQ(makeTime(1, 2, 3, 4.7), 3723004);
    EXPECT_TRUE(std::isnan(makeDate(kInf, 0)));
}

TEST_P(DateArithmeticTest, TimeClip)
{
    EXPECT_EQ(timeClip(kMaxTimeValue), kMaxTimeValue);
    EXPECT_EQ(timeClip(-kMaxTimeValue), -kMaxTimeValue);
    EXPECT_TRUE(std::isnan(timeClip(kMaxTimeValue + 1)));
    EXPECT_TRUE(std::isnan(timeClip(kNaN)));
    EXPECT_TRUE(std::isnan(timeClip(-kInf)));
    EXPECT_EQ(bitsOf(timeClip(-0.0)), bitsOf(0.0));
    EXPECT_EQ(bitsOf(timeClip(-0.7)), bitsOf(0.0));
    EXPECT_EQ(timeClip(1.7), 1);
    EXPECT_EQ(timeClip(-1.7), -1);
}

TEST_P(DateArithmeticTest, ComposeAddsTheCenturyToTwoDigitYears)
{
    EXPECT_EQ(field(utc(99, 0, 1), kDateFieldUTCFullYear), 1999);
    EXPECT_EQ(field(utc(-1, 0, 1), kDateFieldUTCFullYear), 1899);
    EXPECT_EQ(field(utc(100, 0, 1), kDateFieldUTCFullYear), 100);
    EXPECT_EQ(utc(1970, 0, 1, 0, 0, 0, 1), 1);
    // No clipping: the composed value may lie beyond the range.
    EXPECT_GT(utc(300000, 0, 1), kMaxTimeValue);
    EXPECT_TRUE(std::isnan(utc(2000, kNaN, 1)));
    double viaApply;
    dateApplyFieldChanges(&viaApply, 2001, 1, 3, 4, 5, 6, 7, true);
    EXPECT_EQ(viaApply, utc(2001, 1, 3, 4, 5, 6, 7));
}

TEST_P(DateArithmeticTest, OffsetsInWinterAndSummer)
{
    const Zone& zone = GetParam();
    const double winter = utc(2021, 0, 15, 12);
    const double summer = utc(2021, 6, 15, 12);
    EXPECT_EQ(field(winter, kDateFieldTimezoneOffset), zone.winterOffset);
    EXPECT_EQ(field(summer, kDateFieldTimezoneOffset), zone.summerOffset);
    EXPECT_EQ(timezoneOffsetMinutes(summer), zone.summerOffset);
    EXPECT_EQ(localTZA(), -zone.winterOffset * kMsPerMinute);
    // Local fields are the UTC fields moved by the offset.
    EXPECT_EQ(field(winter, kDateFieldHours), 12 - zone.winterOffset / 60);
    EXPECT_EQ(field(summer, kDateFieldHours), 12 - zone.summerOffset / 60);
    EXPECT_EQ(field(0, kDateFieldFullYear), zone.winterOffset > 0 ? 1969 : 1970);
    EXPECT_EQ(field(0, kDateFieldDay), zone.winterOffset > 0 ? 3 : 4);
    // Local composition reads back the same local fields.
    const double t = local(2021, 6, 15, 12, 30, 45, 123);
    const double expected[] = {2021, 6, 15, 4, 12, 30, 45, 123};
    for (uint32_t code = kDateFieldFullYear; code <= kDateFieldMilliseconds; ++code)
        EXPECT_EQ(field(t, code), expected[code - kDateFieldFullYear]) << code;
    EXPECT_EQ(t, summer + 30 * kMsPerMinute + 45123 + zone.summerOffset * kMsPerMinute);
}

TEST_P(DateArithmeticTest, LocalTimesAcrossTheDaylightSavingChanges)
{
    const Zone& zone = GetParam();
    if (!zone.hasDaylightSaving)
        GTEST_SKIP() << "no daylight saving in this zone";
    // The skipped hour: 02:30 on the spring day reads as 03:30 daylight time.
    const double skipped = local(2021, zone.springMonth, zone.springDate, 2, 30);
    EXPECT_EQ(field(skipped, kDateFieldHours), 3);
    EXPECT_EQ(field(skipped, kDateFieldMinutes), 30);
    EXPECT_EQ(field(skipped, kDateFieldTimezoneOffset), zone.summerOffset);
    const double before = local(2021, zone.springMonth, zone.springDate, 1, 30);
    EXPECT_EQ(skipped - before, kMsPerHour);
    EXPECT_EQ(field(before, kDateFieldTimezoneOffset), zone.winterOffset);

    // The repeated hour: 01:30 (and 02:30 in the east) on the autumn day. The
    // hour after the change is standard time.
    const double after = local(2021, zone.fallMonth, zone.fallDate, 3, 0);
    EXPECT_EQ(field(after, kDateFieldTimezoneOffset), zone.winterOffset);
    EXPECT_EQ(field(after, kDateFieldHours), 3);
    const double earlier = local(2021, zone.fallMonth, zone.fallDate, 0, 30);
    EXPECT_EQ(field(earlier, kDateFieldTimezoneOffset), zone.summerOffset);
    EXPECT_EQ(field(earlier, kDateFieldHours), 0);
    // The whole stretch from 00:30 to 03:00 local takes one hour more than
    // the wall clock shows.
    EXPECT_EQ(after - earlier, 3.5 * kMsPerHour);

    // Stepping the hours field through the spring change.
    double t = local(2021, zone.springMonth, zone.springDate, 0, 15);
    setTimeFields(&t, 1, kNaN, kNaN, kNaN, false);
    EXPECT_EQ(field(t, kDateFieldHours), 1);
    setTimeFields(&t, 2, kNaN, kNaN, kNaN, false);
    EXPECT_EQ(field(t, kDateFieldHours), 3);
    EXPECT_EQ(field(t, kDateFieldMinutes), 15);
}

TEST_P(DateArithmeticTest, SetFieldsKeepTheOthers)
{
    double t = utc(2021, 0, 31, 10, 20, 30, 400);
    setTimeFields(&t, kNaN, 5, kNaN, kNaN, true);
    EXPECT_EQ(t, utc(2021, 0, 31, 10, 5, 30, 400));
    setTimeFields(&t, 25, kNaN, kNaN, kNaN, true);
    EXPECT_EQ(t, utc(2021, 1, 1, 1, 5, 30, 400));
    setDateFields(&t, kNaN, 1, 31, true);  // 31 February rolls into March
    EXPECT_EQ(t, utc(2021, 2, 3, 1, 5, 30, 400));
    setDateFields(&t, 2020, kNaN, kNaN, true);
    EXPECT_EQ(t, utc(2020, 2, 3, 1, 5, 30, 400));
    setTimeFields(&t, 0, 0, 0, kNaN, true);
    EXPECT_EQ(t, utc(2020, 2, 3, 0, 0, 0, 400));
    setDateFields(&t, 300000, kNaN, kNaN, true);
    EXPECT_TRUE(std::isnan(t));

    // A NaN time: a month alone leaves it NaN; a year starts from local 0.
    double invalid = kNaN;
    setDateFields(&invalid, kNaN, 3, kNaN, false);
    EXPECT_TRUE(std::isnan(invalid));
    setTimeFields(&invalid, 1, 2, 3, 4, false);
    EXPECT_TRUE(std::isnan(invalid));
    setDateFields(&invalid, 2000, kNaN, kNaN, false);
    EXPECT_EQ(invalid, local(2000, 0, 1));
    double invalidUtc = kNaN;
    setDateFields(&invalidUtc, 2000, 5, kNaN, true);
    EXPECT_EQ(invalidUtc, utc(2000, 5, 1));
}

TEST(DateArithmeticClock, CurrentTimeIsWholeMillisecondsNearTheSystemClock)
{
    double now;
    currentTimeAsDouble(&now);
    EXPECT_EQ(now, std::trunc(now));
    const double system = static_cast<double>(time(nullptr)) * kMsPerSecond;
    EXPECT_NEAR(now, system, 2000);
}

}  // namespace
}  // namespace tolvane
