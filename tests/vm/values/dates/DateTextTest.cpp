/*
 * Checks the conversion of time values to date text and of date text back to time values. Most
 * tests run once in each of three pinned time zones, so the same expectations are met east of UTC,
 * west of it and at UTC itself. format() and parse() carry text between std::string and the UTF-16
 * buffers of the code under test, while local() and utc() build the expected times from date
 * parts. Since local() reads the zone in force when it is called, it is used inside test bodies,
 * after the fixture has pinned one. The last test feeds single words to the word parser and needs
 * no zone.
 */
#include "tests/support/vmcore/SpecialDoubles.h"
#include "tests/vm/values/dates/ZonePin.h"

#include "vm/values/dates/DateArithmetic.h"
#include "vm/values/dates/DateText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace tolvane {
// Named rather than anonymous: the sources of a test program are compiled
// together, and this file's helpers share names with its neighbours'.
namespace date_text_test {

using special_doubles::kNaN;

// Returns "<failed>" when formatDate refuses the index, which keeps a refusal apart from "Invalid
// Date", a text that formatDate delivers as a success. Each UTF-16 unit is narrowed to a char, so
// the result is faithful only for ASCII output.
std::string format(double time, int32_t index)
{
    char16_t buffer[kDateTextCapacity];
    int32_t length = -1;
    if (!formatDate(time, buffer, index, &length))
        return "<failed>";
    std::string out;
    for (int32_t i = 0; i < length; ++i)
        out.push_back(static_cast<char>(buffer[i]));
    // The length leaves out the terminating zero, so the buffer must have room for one unit more
    // than the text.
    EXPECT_EQ(buffer[length], 0);
    return out;
}

// Widens each char to one UTF-16 unit, which is right for the ASCII texts used here, and passes
// the length explicitly; "" arrives as a length of 0.
double parse(const std::string& text)
{
    const std::u16string units(text.begin(), text.end());
    return parseDateString(units.data(), static_cast<int32_t>(units.size()));
}

// Months count from 0, so local(2021, 6, 4) is 4 July. The final false has the parts read in the
// pinned zone, which gives the same call a different result in each of them.
double local(double year, double month, double date, double h = 0, double m = 0, double s = 0)
{
    double t;
    composeDateTime(&t, year, month, date, h, m, s, 0, false);
    return t;
}

// The counterpart for parts given in UTC: utc(1970, 0, 1) is 0 whatever zone is pinned.
double utc(double year, double month, double date, double h = 0, double m = 0, double s = 0)
{
    double t;
    composeDateTime(&t, year, month, date, h, m, s, 0, true);
    return t;
}

// The seven formats of time 0 and of local midnight and noon on Sunday
// 4 July 2021, in one zone.
struct ZoneTexts {
    const char* tz;
    const char* epoch[7];
    const char* summerZone;  // "GMT+0200" and the like
};

// A POSIX TZ offset counts westwards, so "CET-1" prints as GMT+0100 and "EST5" as GMT-0500. Time 0
// in the western zone is therefore 19:00 on the day before, 31 December 1969. The seventh text is
// in UTC and reads the same in every row.
const ZoneTexts kZoneTexts[] = {
    {kZoneCET,
     {"Thu Jan 1 01:00:00 GMT+0100 1970", "Thu Jan 1 1970", "01:00:00 GMT+0100", "Thu Jan 1 1970 01:00:00 AM",
      "Thu Jan 1 1970", "01:00:00 AM", "Thu Jan 1 00:00:00 1970 UTC"},
     "GMT+0200"},
    {kZoneEST,
     {"Wed Dec 31 19:00:00 GMT-0500 1969", "Wed Dec 31 1969", "19:00:00 GMT-0500", "Wed Dec 31 1969 07:00:00 PM",
      "Wed Dec 31 1969", "07:00:00 PM", "Thu Jan 1 00:00:00 1970 UTC"},
     "GMT-0400"},
    {kZoneUTC,
     {"Thu Jan 1 00:00:00 GMT+0000 1970", "Thu Jan 1 1970", "00:00:00 GMT+0000", "Thu Jan 1 1970 12:00:00 AM",
      "Thu Jan 1 1970", "12:00:00 AM", "Thu Jan 1 00:00:00 1970 UTC"},
     "GMT+0000"},
};

using DateTextTest = ZonedTest<ZoneTexts>;

INSTANTIATE_TEST_SUITE_P(Zones, DateTextTest, ::testing::ValuesIn(kZoneTexts),
                         ZoneTestName());

TEST_P(DateTextTest, SevenFormatsOfTheEpoch)
{
    for (int32_t index = 0; index < 7; ++index)
        EXPECT_EQ(format(0, index), GetParam().epoch[index]) << index;
}

TEST_P(DateTextTest, FormatsAtLocalMidnightAndNoon)
{
    const std::string zone = GetParam().summerZone;
    // Midnight is composed in the pinned zone, so date and clock read alike in all three and only
    // the offset differs. July lies in daylight saving time, hence GMT+0200 and GMT-0400 where the
    // epoch texts have +0100 and -0500.
    const double midnight = local(2021, 6, 4);
    const double noon = local(2021, 6, 4, 12);
    EXPECT_EQ(format(midnight, 0), "Sun Jul 4 00:00:00 " + zone + " 2021");
    EXPECT_EQ(format(midnight, 1), "Sun Jul 4 2021");
    EXPECT_EQ(format(midnight, 2), "00:00:00 " + zone);
    // On the twelve-hour clock hour 0 is written as 12 AM and hour 12 as 12 PM.
    EXPECT_EQ(format(midnight, 3), "Sun Jul 4 2021 12:00:00 AM");
    EXPECT_EQ(format(midnight, 4), "Sun Jul 4 2021");
    EXPECT_EQ(format(midnight, 5), "12:00:00 AM");
    EXPECT_EQ(format(noon, 0), "Sun Jul 4 12:00:00 " + zone + " 2021");
    EXPECT_EQ(format(noon, 3), "Sun Jul 4 2021 12:00:00 PM");
    EXPECT_EQ(format(noon, 5), "12:00:00 PM");
    // 1.5 hours are 5400000 ms and 7000 ms are 7 seconds, so noon becomes 13:30:07, written as
    // 01:30:07 PM.
    EXPECT_EQ(format(noon + 1000 * 3600 * 1.5 + 7000, 5), "01:30:07 PM");
}

TEST_P(DateTextTest, InvalidDatesAndIndexes)
{
    for (int32_t index = 0; index < 7; ++index) {
        EXPECT_EQ(format(kNaN, index), "Invalid Date");
        EXPECT_EQ(format(std::numeric_limits<double>::infinity(), index), "Invalid Date");
    }
    // Valid indexes run from 0 to 6; these two lie just outside either end.
    EXPECT_EQ(format(0, 7), "<failed>");
    EXPECT_EQ(format(0, -1), "<failed>");
}

TEST_P(DateTextTest, ExtremeYearsFitTheBuffer)
{
    // The ends of the time range have the longest years, six digits and at the lower end a sign.
    // Format 6 is in UTC, so its whole text can be compared in every zone.
    EXPECT_EQ(format(-kMaxTimeValue, 6), "Tue Apr 20 00:00:00 -271821 UTC");
    EXPECT_EQ(format(kMaxTimeValue, 6), "Sat Sep 13 00:00:00 275760 UTC");
    // Formats 0 and 3 are in local time, where the day and hour depend on the zone, so only the
    // leading digits of the year are looked for.
    EXPECT_NE(format(-kMaxTimeValue, 0).find("-27182"), std::string::npos);
    EXPECT_NE(format(kMaxTimeValue, 3).find("27576"), std::string::npos);
}

TEST_P(DateTextTest, ParseGrammar)
{
    struct Case {
        const char* text;
        double expected;  // NaN: expects NaN
    };
    // Built in the test body so that local() sees the pinned zone. GMT+0530 is 5 * 60 + 30 = 330
    // minutes ahead, which puts local midnight 330 minutes before midnight UTC; a short GMT-5
    // means whole hours. A second offset is refused after GMT+0100 but accepted after GMT+0000,
    // where GMT+0200 then gives -7200000. Years below 100 count from 1900, so 5 is 1905.
    const Case cases[] = {
        {"Thu Jan 1 01:00:00 GMT+0100 1970", 0},
        {"Thu Jan 1 00:00:00 1970 UTC", 0},
        {"1/2/2003", local(2003, 0, 2)},
        {"2003/01/02", local(2003, 0, 2)},
        {"Jan 2 2003 3:04:05 PM", local(2003, 0, 2, 15, 4, 5)},
        {"Jan 2 2003 12:04:05 PM", local(2003, 0, 2, 12, 4, 5)},
        {"Jan 2, 2003 12:04 AM", local(2003, 0, 2, 0, 4)},
        {"January 2 2003", kNaN},
        {"jan 2 2003", kNaN},
        {"Jan 1 1970 12:00 AM UTC", 0},
        {"Jan 1 1970 PM", kNaN},
        {"Jan 1 1970 13:00 PM", kNaN},
        {"Jan 1 1970 GMT+0100 GMT+0200", kNaN},
        {"Jan 1 1970 GMT+0000 GMT+0200", utc(1970, 0, 1) + 2 * 3600000.0 * -1},
        {"Jan 1 1970 GMT-5", utc(1970, 0, 1, 5)},
        {"Jan 1 1970 GMT+0530", utc(1970, 0, 1) - 330 * 60000.0},
        {"12:00 AM Jan 1 1970", kNaN},
        {"1/2/69", local(1969, 0, 2)},
        {"1/2/70", local(1970, 0, 2)},
        {"1/2/5", local(1905, 0, 2)},
        {"Mar 3 1999x", kNaN},
        {"Mar 3 1999 1:2:3:4", kNaN},
        {"Mar 3 4 1999", kNaN},
        {"Mar 3 1999 1999", kNaN},
        {"Mar 1999", kNaN},
        {"", kNaN},
        {"abc", kNaN},
        {"Mar 3 1999 x", kNaN},
        {"Mar 3 1999 (", kNaN},
        {"Mar 3 1999 Sunday", kNaN},
        {"Tue Mar 3 1999", local(1999, 2, 3)},
        {"Mar 3 1999 10:20:30", local(1999, 2, 3, 10, 20, 30)},
        // A '-' before digits is a sign: two zone offsets.
        {"Mar-3-1999", kNaN},
        {"Mar 3 1999 10:00 -0500", utc(1999, 2, 3, 15)},
        {"Mar 3 1999 10:00 +2", utc(1999, 2, 3, 8)},
    };
    for (const Case& c : cases) {
        const double result = parse(c.text);
        // NaN is unequal even to itself, so an equality check could not pass for the refused
        // texts.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(result)) << c.text << " gave " << result;
        else
            EXPECT_EQ(result, c.expected) << c.text;
    }
}

TEST_P(DateTextTest, LongDigitRunsSaturate)
{
    // Twenty digits read as 2147483647: a year under the same rules.
    const double longRun = parse("Jan 1 99999999999999999999");
    // Equality also demands that neither side is NaN: the huge year still gives a number here.
    EXPECT_EQ(longRun, local(2147483647.0, 0, 1));
    EXPECT_EQ(parse("Jan 1 2147483647"), longRun);
    // Saturating does not make a malformed text acceptable: extra numbers and a second zone offset
    // are still refused.
    EXPECT_TRUE(std::isnan(parse("Jan 99999999999999999999 1970 5")));
    EXPECT_TRUE(std::isnan(parse("Jan 1 1970 GMT+99999999999999999999 GMT+1")));
}

// One fields object passes through all the checks, so their order matters: each word acts on what
// the earlier ones left behind.
TEST(DateWord, AcceptsTheTableWithExactCase)
{
    const auto word = [](const char* text, DateWordFields& fields) {
        const std::u16string units(text, text + std::char_traits<char>::length(text));
        return parseDateWord(units.data(), static_cast<int32_t>(units.size()), &fields);
    };
    DateWordFields fields;
    EXPECT_TRUE(word("Dec", fields));
    EXPECT_EQ(fields.month, 11);
    EXPECT_TRUE(word("Sat", fields));
    EXPECT_TRUE(word("GMT", fields));
    EXPECT_EQ(fields.zoneOffset, -1);
    EXPECT_TRUE(word("UTC", fields));
    EXPECT_EQ(fields.zoneOffset, 0);
    EXPECT_FALSE(word("AM", fields));  // hours unset
    // The hour is traced from here: 12 AM becomes 0, PM then adds 12 to give 12, and a second PM
    // leaves 12 as it is. An hour of 13 does not fit the twelve-hour clock, so PM is refused.
    fields.hours = 12;
    EXPECT_TRUE(word("AM", fields));
    EXPECT_EQ(fields.hours, 0);
    EXPECT_TRUE(word("PM", fields));
    EXPECT_EQ(fields.hours, 12);
    EXPECT_TRUE(word("PM", fields));
    EXPECT_EQ(fields.hours, 12);
    fields.hours = 13;
    EXPECT_FALSE(word("PM", fields));
    // The whole word must match, so "Dece" is not shortened to "Dec", just as "January" is refused
    // in the parse cases.
    for (const char* rejected : {"DEC", "dec", "Dece", "XY", "Xyz", "A1", "am"})
        EXPECT_FALSE(word(rejected, fields)) << rejected;
}

}  // namespace date_text_test
}  // namespace tolvane
