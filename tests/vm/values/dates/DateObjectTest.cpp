/*
 * Runs the Date class and its objects inside a test toplevel, with the time zone pinned so that
 * local fields and texts are predictable. Dates are made through the class's construct call, then
 * read, changed and printed through the object's methods. Expected times are mostly composed
 * directly by the date arithmetic functions, so these tests check argument handling, defaults and
 * clipping on top of that arithmetic. Expected texts are fixed strings that hold only in the
 * pinned zone. The last test pins each zone itself and walks through its spring change.
 */
#include "tests/support/vmcore/RootedAtoms.h"
#include "tests/support/vmcore/SpecialDoubles.h"
#include "tests/support/vmcore/ToplevelTest.h"
#include "tests/vm/values/dates/ZonePin.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/PoolObject.h"
#include "vm/values/dates/DateArithmetic.h"
#include "vm/values/dates/DateClass.h"
#include "vm/values/dates/DateObject.h"
#include "vm/values/strings/StringBuffer.h"
#include "vm/values/strings/String.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using special_doubles::kNaN;

// Supplies a Date class built from the builtin pool, plus helpers that make dates and compose the
// times to compare them with.
class DateObjectTest : public ToplevelTest {
protected:
    void SetUp() override
    {
        // The base class comes first, because the runtime, pool and toplevel used below are its
        // members.
        ToplevelTest::SetUp();
        zone = std::make_unique<ZonePin>(kZoneCET);
        // The cast relies on the factory passed here, which returns what DateClass::create makes.
        dateClass = static_cast<DateClass*>(runtime->newClass(
            builtinPool->classAt(Toplevel::kDateClassIndex), nullptr,
            [](VTable* v) -> ClassClosure* { return DateClass::create(v); }));
        toplevel->setBuiltinClass(Toplevel::kDateClassIndex, dateClass);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the zone goes back before the base class is torn
        // down.
        zone.reset();
        ToplevelTest::TearDown();
    }

    // new Date(arguments...).
    DateObject* newDate(std::initializer_list<Atom> arguments)
    {
        // Slot 0 is the receiver, null here, and the arguments follow it. The count given to
        // construct leaves the receiver out, so it is one less than the vector's size.
        std::vector<Atom> argv{kNullObjectAtom};
        argv.insert(argv.end(), arguments);
        const Atom result = dateClass->construct(static_cast<int32_t>(arguments.size()), argv.data());
        auto* date = dynamic_cast<DateObject*>(atomToObject(result));
        EXPECT_NE(date, nullptr);
        return date;
    }
    // Chosen when the list holds doubles, which is why callers write 2003.0 and not 2003; lists of
    // atoms go to the overload above.
    DateObject* newDate(std::initializer_list<double> numbers)
    {
        // Each number may allocate: the ones made before it stay in the root.
        RootedAtoms argv(gc, numbers.size() + 1, kNullObjectAtom);
        // Slot 0 keeps the null receiver that the root was filled with.
        size_t i = 1;
        for (double n : numbers)
            argv.set(i++, number(n));
        const Atom result = dateClass->construct(static_cast<int32_t>(numbers.size()), argv.data());
        return dynamic_cast<DateObject*>(atomToObject(result));
    }
    Atom number(double value) { return core->doubleToAtom(value); }
    // Composes without clipping, so a value beyond the valid range would come back as a number and
    // not as NaN.
    static double local(double y, double m, double d, double h = 0, double mi = 0, double s = 0, double ms = 0)
    {
        double t;
        composeDateTime(&t, y, m, d, h, mi, s, ms, false);
        return t;
    }
    static double utc(double y, double m, double d, double h = 0)
    {
        double t;
        composeDateTime(&t, y, m, d, h, 0, 0, 0, true);
        return t;
    }

    std::unique_ptr<ZonePin> zone;
    DateClass* dateClass = nullptr;
};

TEST_F(DateObjectTest, PrototypeIsAnInvalidDate)
{
    auto* prototype = dynamic_cast<DateObject*>(dateClass->prototypePtr());
    ASSERT_NE(prototype, nullptr);
    EXPECT_TRUE(std::isnan(prototype->valueOf()));
    EXPECT_EQ(text(prototype->_toString(0)), "Invalid Date");
}

TEST_F(DateObjectTest, ConstructionFromComponents)
{
    // Months count from 0. A missing day counts as 1 and missing time parts as 0, so this is local
    // midnight on 1 January.
    EXPECT_EQ(newDate({2003.0, 0.0})->time, local(2003, 0, 1));
    EXPECT_EQ(newDate({99.0, 0.0})->getFullYear(), 1999);
    // The year 300000 lies beyond the last valid time, in 275760; the constructor clips the
    // composed value to NaN.
    EXPECT_TRUE(std::isnan(newDate({300000.0, 0.0})->time));
    // The eighth number has no component to go to and is ignored.
    EXPECT_EQ(newDate({2003.0, 1.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0})->time, local(2003, 1, 3, 4, 5, 6, 7));
    EXPECT_TRUE(std::isnan(newDate({2003.0, kNaN})->time));
    EXPECT_TRUE(std::isnan(newDate({kUndefinedAtom, integerToAtom(0)})->time));
}

TEST_F(DateObjectTest, ConstructionFromOneValue)
{
    EXPECT_TRUE(std::isnan(newDate({intern("")->toAtom()})->time));
    EXPECT_TRUE(std::isnan(newDate({intern("letters")->toAtom()})->time));
    // 01:00 at one hour ahead of UTC is exactly time 0.
    EXPECT_EQ(newDate({intern("Thu Jan 1 01:00:00 GMT+0100 1970")->toAtom()})->time, 0);
    // 8.64e15 is the largest valid time. Adding 1 is still exact in a double, so the next line
    // really tests one millisecond past the limit.
    EXPECT_EQ(newDate({8.64e15})->time, 8.64e15);
    EXPECT_TRUE(std::isnan(newDate({8.64e15 + 1})->time));
    EXPECT_EQ(newDate({1.9})->time, 1);
    // Null converts to the number 0, the epoch, whereas undefined converts to NaN.
    EXPECT_EQ(newDate({kNullObjectAtom})->time, 0);
    EXPECT_TRUE(std::isnan(newDate({kUndefinedAtom})->time));
    // A number as text is not a date text but a Number is a time.
    EXPECT_EQ(newDate({integerToAtom(5)})->time, 5);

    double before;
    currentTimeAsDouble(&before);
    // The list type is spelled out because a bare pair of braces would fit both overloads equally
    // well.
    const double now = newDate(std::initializer_list<Atom>{})->time;
    EXPECT_GE(now, before);
    EXPECT_LT(now, before + 5000);
}

TEST_F(DateObjectTest, CallingTheClassGivesTheCurrentTimeAsText)
{
    // The argument 0 must have no effect: the result is the current time, not the epoch.
    Atom argv[] = {kNullObjectAtom, integerToAtom(0)};
    double before;
    currentTimeAsDouble(&before);
    const Atom result = dateClass->call(1, argv);
    ASSERT_TRUE(isStringAtom(result));
    const double parsed = dateClass->parse(result);
    // The tolerance also covers the milliseconds that a date text leaves out.
    EXPECT_NEAR(parsed, before, 5000);
}

TEST_F(DateObjectTest, ParseAndUTC)
{
    // The month comes first, so this is 2 January, and without a zone in the text it is read as
    // local time.
    EXPECT_EQ(dateClass->parse(intern("1/2/2003")->toAtom()), local(2003, 0, 2));
    // Only text is parsed: the integer 5 gives NaN here, though the constructor takes it as a
    // time.
    EXPECT_TRUE(std::isnan(dateClass->parse(integerToAtom(5))));
    const auto utcOf = [&](std::initializer_list<double> parts) {
        // Day 1 and zeros stand in for the parts a call leaves out; the parts given overwrite the
        // slots from the year onwards.
        Atom a[7] = {kUndefinedAtom, kUndefinedAtom, integerToAtom(1), integerToAtom(0),
                     integerToAtom(0), integerToAtom(0), integerToAtom(0)};
        int i = 0;
        for (double p : parts)
            a[i++] = number(p);
        return dateClass->UTC(a[0], a[1], a[2], a[3], a[4], a[5], a[6], nullptr, 0);
    };
    EXPECT_EQ(utcOf({2000, 0}), utc(2000, 0, 1));
    EXPECT_EQ(utcOf({99, 11, 31, 23}), utc(1999, 11, 31, 23));
    EXPECT_TRUE(std::isnan(utcOf({300000, 0})));
    EXPECT_EQ(utcOf({1970, 0, 1, 0, 0, 0, -0.0}), 0);
}

TEST_F(DateObjectTest, SettersFollowTheComponentRules)
{
    DateObject* date = newDate({2004.0, 0.0, 31.0, 10.0, 20.0, 30.0, 400.0});
    // The day stays 31 while the month changes. February 2004 has 29 days, so 31 - 29 = 2 March;
    // in 2003 it has 28, which gives 3 March below.
    date->_setMonth(std::vector<Atom>{integerToAtom(1)}.data(), 1);
    EXPECT_EQ(date->getMonth(), 2);  // 31 February 2004 is 2 March
    EXPECT_EQ(date->getDate(), 2);
    DateObject* common = newDate({2003.0, 0.0, 31.0});
    Atom one = integerToAtom(1);
    common->_setMonth(&one, 1);
    EXPECT_EQ(common->getDate(), 3);

    // Minutes, seconds and milliseconds take the first three values. The fourth is ignored, and
    // the hours stay at 10.
    Atom fourArguments[] = {integerToAtom(5), integerToAtom(6), integerToAtom(7), integerToAtom(8)};
    date->_setMinutes(fourArguments, 4);
    EXPECT_EQ(date->getMinutes(), 5);
    EXPECT_EQ(date->getSeconds(), 6);
    EXPECT_EQ(date->getMilliseconds(), 7);
    EXPECT_EQ(date->getHours(), 10);

    // setUTCHours() keeps everything; setUTCHours(undefined) invalidates.
    const double kept = date->time;
    EXPECT_EQ(date->_setUTCHours(nullptr, 0), kept);
    Atom undefined = kUndefinedAtom;
    EXPECT_TRUE(std::isnan(date->_setUTCHours(&undefined, 1)));

    // setDate(1, NaN): the NaN goes to the hours and invalidates.
    DateObject* other = newDate({2004.0, 5.0, 6.0});
    Atom dateAndNaN[] = {integerToAtom(1), number(kNaN)};
    EXPECT_TRUE(std::isnan(other->_setDate(dateAndNaN, 2)));

    // Hours on an invalid date stay invalid; the full year revives it.
    Atom hours = integerToAtom(3);
    EXPECT_TRUE(std::isnan(other->_setHours(&hours, 1)));
    Atom year = integerToAtom(2000);
    // Setting a year on an invalid date starts from time zero in the matching zone, which gives 1
    // January at midnight.
    EXPECT_EQ(other->_setFullYear(&year, 1), local(2000, 0, 1));
    // The previous line made the date valid again, so it is invalidated by hand before the UTC
    // setter is tried.
    other->time = kNaN;
    EXPECT_EQ(other->_setUTCFullYear(&year, 1), utc(2000, 0, 1));
}

TEST_F(DateObjectTest, GettersTimeAndTexts)
{
    DateObject* date = newDate({2021.0, 6.0, 4.0, 13.0, 14.0, 15.0, 16.0});
    // The order is that of the field codes: 0 to 7 are the UTC fields, 8 to 15 the local ones, 16
    // the zone offset and 17 the time. In July the zone is two hours ahead, so local hour 13 is
    // UTC hour 11 and the offset is -120.
    const double expected[] = {2021, 6, 4, 0, 11, 14, 15, 16, 2021, 6, 4, 0, 13, 14, 15, 16, -120, date->time};
    const double actual[] = {date->getUTCFullYear(), date->getUTCMonth(),   date->getUTCDate(),
                             date->getUTCDay(),      date->getUTCHours(),   date->getUTCMinutes(),
                             date->getUTCSeconds(),  date->getUTCMilliseconds(), date->getFullYear(),
                             date->getMonth(),       date->getDate(),       date->getDay(),
                             date->getHours(),       date->getMinutes(),    date->getSeconds(),
                             date->getMilliseconds(), date->getTimezoneOffset(), date->getTime()};
    for (uint32_t code = 0; code < 18; ++code) {
        EXPECT_EQ(actual[code], expected[code]) << code;
        EXPECT_EQ(date->_get(code), expected[code]) << code;
    }
    EXPECT_EQ(text(date->_toString(0)), "Sun Jul 4 13:14:15 GMT+0200 2021");
    EXPECT_EQ(text(date->_toString(6)), "Sun Jul 4 11:14:15 2021 UTC");
    // Formats 7 and -1 give an empty text, even though the date is valid.
    EXPECT_EQ(text(date->_toString(7)), "");
    EXPECT_EQ(text(date->_toString(-1)), "");
    EXPECT_EQ(date->_setTime(1.7), 1);
    EXPECT_EQ(date->valueOf(), 1);
    // The failed set also leaves the object itself invalid, which the next line relies on.
    EXPECT_TRUE(std::isnan(date->_setTime(8.64e15 + 1)));
    EXPECT_EQ(text(date->_toString(3)), "Invalid Date");
}

TEST_F(DateObjectTest, DiagnosticText)
{
    DateObject* date = newDate({0.0});
    StringBuffer out(core);
    date->printDiagnostic(out);
    // Two hex digits for each byte of an atom, and the terminating zero.
    char hex[2 * sizeof(Atom) + 1];
    std::snprintf(hex, sizeof hex, "%" PRIxPTR, date->toAtom());
    EXPECT_EQ(std::string(out.c_str()), std::string("<Thu Jan 1 01:00:00 GMT+0100 1970>@") + hex);
}

// Steps a local date hour by hour through the spring change of each zone
// and prints formats 0 and 3 at each step.
TEST_F(DateObjectTest, SteppingHoursAcrossDaylightSavingInEachZone)
{
    // The expected text has one line for each step: format 0, a bar, then format 3.
    struct Walk {
        const char* tz;
        double month, date;
        const char* expected;
    };
    const Walk walks[] = {
        {kZoneCET, 2, 28,
         "Sun Mar 28 00:30:00 GMT+0100 2021|Sun Mar 28 2021 12:30:00 AM\n"
         "Sun Mar 28 01:30:00 GMT+0100 2021|Sun Mar 28 2021 01:30:00 AM\n"
         "Sun Mar 28 03:30:00 GMT+0200 2021|Sun Mar 28 2021 03:30:00 AM\n"
         "Sun Mar 28 04:30:00 GMT+0200 2021|Sun Mar 28 2021 04:30:00 AM\n"},
        {kZoneEST, 2, 14,
         "Sun Mar 14 00:30:00 GMT-0500 2021|Sun Mar 14 2021 12:30:00 AM\n"
         "Sun Mar 14 01:30:00 GMT-0500 2021|Sun Mar 14 2021 01:30:00 AM\n"
         "Sun Mar 14 03:30:00 GMT-0400 2021|Sun Mar 14 2021 03:30:00 AM\n"
         "Sun Mar 14 04:30:00 GMT-0400 2021|Sun Mar 14 2021 04:30:00 AM\n"},
        {kZoneUTC, 2, 28,
         "Sun Mar 28 00:30:00 GMT+0000 2021|Sun Mar 28 2021 12:30:00 AM\n"
         "Sun Mar 28 01:30:00 GMT+0000 2021|Sun Mar 28 2021 01:30:00 AM\n"
         "Sun Mar 28 02:30:00 GMT+0000 2021|Sun Mar 28 2021 02:30:00 AM\n"
         "Sun Mar 28 03:30:00 GMT+0000 2021|Sun Mar 28 2021 03:30:00 AM\n"},
    };
    for (const Walk& walk : walks) {
        // Pinned before the date is made, since its components are read as local time.
        ZonePin pin(walk.tz);
        DateObject* date = newDate({2021.0, walk.month, walk.date, 0.0, 30.0});
        std::string printed;
        for (int step = 0; step < 4; ++step) {
            printed += text(date->_toString(0)) + "|" + text(date->_toString(3)) + "\n";
            // The next hour is worked out from the hour read back, not from the step count. In the
            // first zone, setting 2 at 01:30 lands on 03:30, so the following step asks for 4;
            // counting steps would ask for 3 and print 03:30 twice.
            Atom next = number(date->getHours() + 1);
            date->_setHours(&next, 1);
        }
        EXPECT_EQ(printed, walk.expected) << walk.tz;
    }
}

}  // namespace
}  // namespace tolvane
