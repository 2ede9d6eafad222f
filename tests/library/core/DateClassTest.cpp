// Date through the started core: the class's constant and construction, the
// receiver checks of the 41 prototype functions and their non-enumerability,
// the text conversions, the set methods (arguments counted, NaN ending the
// conversions), the accessors and setTime. Dates are read in the east zone
// with daylight saving unless a test says otherwise.
#include "tests/library/core/StartedCore.h"
#include "tests/library/core/CoreValues.h"

#include "builtin.ids.h"
#include "tests/support/vmcore/SpecialDoubles.h"
#include "tests/vm/values/dates/ZonePin.h"

#include "vm/compiled/AotAbcInfo.h"
#include "vm/objects/AbcEnv.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/dates/DateObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>

namespace tolvane {
namespace {

namespace builtin = aot::builtin;

using special_doubles::kNaN;
// 2004-01-31T10:20:30.400Z and 2003-01-31T10:20:30.400Z.
constexpr double kJan31Leap = 1075544430400.0;
// Same day and time of day as kJan31Leap one year earlier, so between the two only the length of
// February differs: setMonth(1) turns 31 January into "31 February", which is two days past the
// 29th in 2004 and three days past the 28th in 2003.
constexpr double kJan31Common = 1044008430400.0;

// Fixture that runs the started core inside one pinned time zone. Its helpers reach a Date
// function in three ways: by late-bound call on an object, by fetching the prototype's function
// and calling it with a chosen receiver, and by entering the compiled body directly through
// setDirectly and direct.
class DateClassTest : public StartedCore {
protected:
    // The pin is made before the core starts and dropped in TearDown after the core has ended, so
    // the core's whole life lies inside the pinned zone. Swapping either pair would let part of
    // the start or the end run in the machine's own zone.
    void SetUp() override
    {
        m_zone = std::make_unique<ZonePin>(kZoneCET);
        StartedCore::SetUp();
    }
    void TearDown() override
    {
        StartedCore::TearDown();
        m_zone.reset();
    }

    Atom dateClass() { return global("Date"); }
    Atom datePrototype() { return get(dateClass(), "prototype"); }
    Atom newDate(std::initializer_list<Atom> args) { return construct(dateClass(), args); }
    Atom dateAt(double time) { return newDate({number(time)}); }
    // Reads the time through the AS3 method, so the result does not depend on the prototype
    // function of the same name.
    double timeOf(Atom date) { return numberOf(core, callMethod(date, as3("getTime"))); }
    // Fetches the function from Date.prototype and calls it with any receiver. A plain object or
    // an integer has no getTime of its own to call, so callMethod could not bring such receivers
    // to the coercion under test.
    Atom prototypeCall(const char* name, Atom receiver, std::initializer_list<Atom> args = {})
    {
        return call(get(datePrototype(), name), receiver, args);
    }
    // An object whose conversion to a number raises TypeError 1034.
    Atom unconvertible()
    {
        // Converting this plain object to a number calls its valueOf, which is Date's getTime.
        // That function coerces its receiver to Date, and the receiver is this plain object, hence
        // 1034. Tests use the error as a sign that a conversion took place.
        const Atom object = toplevel->objectClass->newScriptObjectInstance()->toAtom();
        set(object, "valueOf", get(datePrototype(), "getTime"));
        return object;
    }
    // A set method's body entered directly with its arguments as the rest
    // triple, as the invoker passes them: the AS3 method or the prototype
    // function.
    double setDirectly(bool viaAs3, Atom date, const char* name, std::initializer_list<Atom> args);
    // The set methods receive their arguments array, which needs the Array
    // class object built (not its placeholder).
    // The environment through which the block calls a body directly.
    static MethodEnv* direct(uint32_t method) { return (*builtin::kAbcInfo.abcEnvCell)->methodForDirectCall(method); }

private:
    // Held by pointer so that SetUp and TearDown decide when the pin begins and ends, instead of
    // the fixture's construction and destruction.
    std::unique_ptr<ZonePin> m_zone;
};

// The parameter slots of a set method: the arguments, then undefined.
Atom argumentAt(std::initializer_list<Atom> args, size_t i)
{
    // An omitted argument and an explicit undefined give the same slot value. For setMonth(1) the
    // slots are 1 and undefined with a count of 1; for setMonth(1, undefined) the slots are the
    // same and the count is 2.
    return i < args.size() ? args.begin()[i] : kUndefinedAtom;
}

// Picks the body by name and enters it with the fixed slots first, then the rest pointer, the
// count and the environment. The bodies thus see both the padded slots and the true number of
// arguments. The date must be a Date atom, because the cast to DateObject is unchecked.
double DateClassTest::setDirectly(bool viaAs3, Atom date, const char* name, std::initializer_list<Atom> args)
{
    const Atom* rest = args.size() ? args.begin() : nullptr;
    const auto count = static_cast<uint32_t>(args.size());
    auto* self = static_cast<DateObject*>(atomToObject(date));
    const Atom a0 = argumentAt(args, 0), a1 = argumentAt(args, 1), a2 = argumentAt(args, 2), a3 = argumentAt(args, 3);
    // Compared as a std::string, since == on two char pointers would compare addresses. It also
    // needs a name different from the macro's parameter, which replaces every "name" inside the
    // macro body.
    const std::string n = name;
// The one token serves as the text to compare, as the C++ function and as the method id. A row
// that matches returns from setDirectly, and one that does not falls through to the next.
#define ZINTH_SET_BODY(name, ...)                                                                               \
    if (n == #name)                                                                                             \
        return viaAs3 ? builtin::Date::name(self, __VA_ARGS__, rest, count, nullptr, direct(builtin::Date::method::name)) \
                   : builtin::Date::prototype::name(date, __VA_ARGS__, rest, count, nullptr,                    \
                                                    direct(builtin::Date::prototypeMethod::name));
    // The number of slots listed must match the parameters of the body. Surplus arguments travel
    // in the rest pointer alone: setDate(1, 5) passes a0 = 1 as its slot, and the 5 is visible
    // through rest with a count of 2.
    ZINTH_SET_BODY(setFullYear, a0, a1, a2)
    ZINTH_SET_BODY(setMonth, a0, a1)
    ZINTH_SET_BODY(setDate, a0)
    ZINTH_SET_BODY(setHours, a0, a1, a2, a3)
    ZINTH_SET_BODY(setMinutes, a0, a1, a2)
    ZINTH_SET_BODY(setUTCFullYear, a0, a1, a2)
    ZINTH_SET_BODY(setUTCHours, a0, a1, a2, a3)
#undef ZINTH_SET_BODY
    if (n == "setTime")
        return viaAs3 ? builtin::Date::setTime(self, a0, direct(builtin::Date::method::setTime))
                   : builtin::Date::prototype::setTime(date, a0, direct(builtin::Date::prototypeMethod::setTime));
    // A setter without a row above ends here. The failure is recorded but the test goes on with 0,
    // so a new setter name in a test needs its row first.
    ADD_FAILURE() << "no body for " << name;
    return 0;
}

// The array takes its size from the list, and the first test checks that size against 41. Adding
// or removing a name means changing both expectations there.
const char* const kPrototypeNames[] = {
    "setTime", "valueOf", "toString", "toDateString", "toTimeString", "toLocaleString", "toLocaleDateString",
    "toLocaleTimeString", "toUTCString", "getUTCFullYear", "getUTCMonth", "getUTCDate", "getUTCDay",
    "getUTCHours", "getUTCMinutes", "getUTCSeconds", "getUTCMilliseconds", "getFullYear", "getMonth", "getDate",
    "getDay", "getHours", "getMinutes", "getSeconds", "getMilliseconds", "getTimezoneOffset", "getTime",
    "setFullYear", "setMonth", "setDate", "setHours", "setMinutes", "setSeconds", "setMilliseconds",
    "setUTCFullYear", "setUTCMonth", "setUTCDate", "setUTCHours", "setUTCMinutes", "setUTCSeconds",
    "setUTCMilliseconds"};

TEST_F(DateClassTest, LengthAndTheFortyOneHiddenPrototypeFunctions)
{
    EXPECT_EQ(get(dateClass(), "length"), integerToAtom(7));
    EXPECT_EQ(std::size(kPrototypeNames), 41u);
    // Atoms of two names that share one function object would be equal and collapse into one
    // entry, so the final size counts distinct function objects.
    std::set<Atom> functions;
    for (const char* name : kPrototypeNames) {
        const Atom function = get(datePrototype(), name);
        EXPECT_TRUE(isNonNullObject(function)) << name;
        functions.insert(function);
    }
    // Every name has a closure of its own.
    EXPECT_EQ(functions.size(), 41u);
    EXPECT_EQ(forInNames(core, datePrototype()), "");
    const Atom date = dateAt(0);
    set(date, "note", integerToAtom(1));
    // The one enumerable property is listed, with the space that follows a name. This shows that
    // the empty result above is not a failure to enumerate, and that a Date does not bring in its
    // prototype's functions.
    EXPECT_EQ(forInNames(core, date), "note ");
}

TEST_F(DateClassTest, ThePrototypeIsAnInvalidDate)
{
    // The cast tells a real DateObject from a plain object that merely carries the functions. The
    // getTime call below would raise 1034 on the latter.
    EXPECT_NE(dynamic_cast<DateObject*>(atomToObject(datePrototype())), nullptr);
    EXPECT_EQ(text(prototypeCall("toString", datePrototype())), "Invalid Date");
    EXPECT_TRUE(std::isnan(numberOf(core, prototypeCall("getTime", datePrototype()))));
}

TEST_F(DateClassTest, PrototypeFunctionsCoerceTheirReceiver)
{
    // The two tests of this file that compare message text attach a debugger; those that check
    // only error ids do without it.
    const AttachedDebugger debugger(core);
    const Atom plain = toplevel->objectClass->newScriptObjectInstance()->toAtom();
    for (const char* name : kPrototypeNames) {
        // No arguments are passed, so for the set functions too the receiver alone causes the
        // error. The string "2000" is refused like the others and not parsed into a date.
        for (Atom receiver : {plain, integerToAtom(3), str("2000")}) {
            const RaisedError e = raised([&] { prototypeCall(name, receiver); });
            EXPECT_EQ(e.className, "TypeError") << name;
            EXPECT_EQ(e.id, 1034) << name;
        }
    }
    const RaisedError e = raised([&] { prototypeCall("getTime", plain); });
    // rfind with position 0 can match at the start only, so this is a test for the prefix. The
    // part that names the value is left open.
    EXPECT_EQ(e.message.rfind("Error #1034: Type Coercion failed: cannot convert ", 0), 0u) << e.message;
    EXPECT_NE(e.message.find(" to Date."), std::string::npos) << e.message;
    // A Date passes; the receiver of valueOf is boxed by its time.
    EXPECT_EQ(prototypeCall("getTime", dateAt(0)), integerToAtom(0));
    EXPECT_EQ(prototypeCall("valueOf", dateAt(1.5)), integerToAtom(1));
    // 536870912 is 2 to the 29th. It is a whole number like 0 and 1 above, yet it is expected back
    // as a double atom.
    EXPECT_EQ(atomKind(prototypeCall("valueOf", dateAt(536870912.0))), kDoubleType);
    EXPECT_TRUE(std::isnan(numberOf(core, prototypeCall("valueOf", dateAt(kNaN)))));
}

TEST_F(DateClassTest, ANullReceiverIsTheNullReceiverError)
{
    // The class (and with it the prototype functions) made first.
    ASSERT_TRUE(isNonNullObject(dateClass()));
    // Undefined gives the same 1009 as null and not the 1034 of a wrong type. The bodies are
    // entered directly, so these atoms reach them without a call in between that could put another
    // receiver in their place.
    for (Atom nothing : {kNullObjectAtom, kUndefinedAtom}) {
        EXPECT_EQ(raised([&] { builtin::Date::prototype::getTime(nothing, direct(builtin::Date::prototypeMethod::getTime)); }).id,
                  1009);
        EXPECT_EQ(raised([&] { builtin::Date::prototype::toUTCString(nothing, direct(builtin::Date::prototypeMethod::toUTCString)); }).id,
                  1009);
    }
    EXPECT_EQ(raised([&] { builtin::Date::toString(nullptr, direct(builtin::Date::method::toString)); }).id, 1009);
    EXPECT_EQ(raised([&] { builtin::Date::get_fullYear(nullptr, direct(builtin::Date::method::get_fullYear)); }).id, 1009);
    // setTime converts its argument before the null check.
    const RaisedError e = raised([&] {
        // Both the receiver and the argument are bad here, so the error id shows which is looked
        // at first: 1034 from the conversion, not 1009 from the receiver.
        builtin::Date::prototype::setTime(kNullObjectAtom, unconvertible(),
                                          direct(builtin::Date::prototypeMethod::setTime));
    });
    EXPECT_EQ(e.id, 1034);
}

TEST_F(DateClassTest, TheSevenTextsOfAnInvalidDateAndTheDateTexts)
{
    const char* const methods[] = {"toString", "toDateString", "toTimeString", "toLocaleString",
                                   "toLocaleDateString", "toLocaleTimeString", "toUTCString"};
    const Atom invalid = dateAt(kNaN);
    for (const char* method : methods) {
        // Each text is asked for twice, by the AS3 name here and by the public name on the next
        // line, which leads to the prototype function.
        EXPECT_EQ(text(callMethod(invalid, as3(method))), "Invalid Date") << method;
        EXPECT_EQ(text(callMethod(invalid, method)), "Invalid Date") << method;
    }
    // Months count from 0, so this is local midnight of 2 January 2003. One hour east of Greenwich
    // that is 23:00 UTC on 1 January, which is why toUTCString shows the day before.
    const Atom date = newDate({integerToAtom(2003), integerToAtom(0), integerToAtom(2)});
    EXPECT_EQ(text(callMethod(date, "toDateString")), text(callMethod(date, "toLocaleDateString")));
    EXPECT_EQ(text(callMethod(date, "toDateString")), "Thu Jan 2 2003");
    EXPECT_EQ(text(callMethod(date, "toString")), "Thu Jan 2 00:00:00 GMT+0100 2003");
    EXPECT_EQ(text(callMethod(date, "toUTCString")), "Wed Jan 1 23:00:00 2003 UTC");
    // Called as a function, Date answers the current time as text.
    EXPECT_NE(text(call(dateClass(), kNullObjectAtom, {integerToAtom(1)})).find("GMT+0100"),
              std::string::npos);
}

TEST_F(DateClassTest, ConstructionFromComponentsAndUTC)
{
    const AttachedDebugger debugger(core);
    struct Case {
        int32_t year;
        double fullYear;
    };
    // A year of 99 is read as 1999, while 2003 stands as it is. Only year and month are passed, so
    // the checks also show the day defaulting to 1 and the hours to 0.
    for (const Case& c : {Case{2003, 2003}, Case{99, 1999}}) {
        const Atom date = newDate({integerToAtom(c.year), integerToAtom(0)});
        EXPECT_EQ(numberOf(core, get(date, "fullYear")), c.fullYear) << c.year;
        EXPECT_EQ(numberOf(core, get(date, "month")), 0.0);
        EXPECT_EQ(numberOf(core, get(date, "date")), 1.0);
        EXPECT_EQ(numberOf(core, get(date, "hours")), 0.0);
    }
    // Beyond the range of time values the date is invalid.
    EXPECT_TRUE(std::isnan(timeOf(newDate({integerToAtom(300000), integerToAtom(0)}))));
    // The year alone is too few for UTC. The month is required as well, as the call with two
    // arguments below shows.
    const RaisedError e = raised([&] { callMethod(dateClass(), "UTC", {integerToAtom(2000)}); });
    EXPECT_EQ(e.className, "ArgumentError");
    EXPECT_EQ(e.id, 1063);
    EXPECT_EQ(e.message.rfind("Error #1063: Argument count mismatch on ", 0), 0u) << e.message;
    const double defaults = numberOf(core, callMethod(dateClass(), "UTC", {integerToAtom(2000), integerToAtom(0)}));
    EXPECT_EQ(defaults, 946684800000.0);
    // The values that the two-argument call fills in, spelled out: day 1 and zeros for the time.
    // They are passed one by one because an initializer list cannot be made from an array.
    const Atom all[] = {integerToAtom(2000), integerToAtom(0), integerToAtom(1), integerToAtom(0),
                        integerToAtom(0),    integerToAtom(0), integerToAtom(0)};
    EXPECT_EQ(numberOf(core, callMethod(dateClass(), "UTC", {all[0], all[1], all[2], all[3], all[4], all[5], all[6]})), defaults);
    // Arguments past the seventh have no effect. Had the "x" been used as a number, the result
    // would be NaN.
    EXPECT_EQ(numberOf(core, callMethod(dateClass(), "UTC", {all[0], all[1], all[2], all[3], all[4], all[5], all[6],
                                                 integerToAtom(9), str("x")})),
              defaults);
    EXPECT_EQ(numberOf(core, callMethod(dateClass(), "parse", {str("Sat Jan 1 00:00:00 GMT+0000 2000")})), defaults);
    EXPECT_TRUE(std::isnan(numberOf(core, callMethod(dateClass(), "parse", {kUndefinedAtom}))));
}

TEST_F(DateClassTest, UTCConvertsItsComponentsInOrder)
{
    // Two objects whose conversions raise different errors: the first one
    // converted decides.
    const Atom raises1034 = unconvertible();
    // Number's valueOf refuses a receiver that is no Number with 1004, so this object can be told
    // apart from the one that raises 1034.
    const Atom raises1004 = toplevel->objectClass->newScriptObjectInstance()->toAtom();
    const Atom numberPrototype = get(global("Number"), "prototype");
    set(raises1004, "valueOf", get(numberPrototype, "valueOf"));
    EXPECT_EQ(raised([&] { callMethod(dateClass(), "UTC", {raises1004, raises1034}); }).id, 1004);
    EXPECT_EQ(raised([&] { callMethod(dateClass(), "UTC", {raises1034, raises1004}); }).id, 1034);
    // The order holds at the end of the list too: after five plain integers the seconds raise 1034
    // before the milliseconds could raise 1004.
    EXPECT_EQ(raised([&] { callMethod(dateClass(), "UTC", {integerToAtom(1), integerToAtom(2), integerToAtom(3),
                                                     integerToAtom(4), integerToAtom(5), raises1034, raises1004}); })
                  .id,
              1034);
}

TEST_F(DateClassTest, OptionalArgumentsAreCountedNotDefaulted)
{
    ASSERT_TRUE(isNonNullObject(dateClass()));
    const double start = 1000000000000.0;
    for (bool viaAs3 : {true, false}) {
        const Atom date = dateAt(start);
        // With a count of 0 nothing is converted and the time stays. The call two lines down fills
        // the first slot with the same undefined but has a count of 1, so undefined is converted
        // to NaN and the date becomes invalid. A body that looked at the slots alone could not
        // tell the two calls apart.
        EXPECT_EQ(setDirectly(viaAs3, date, "setUTCHours", {}), start);
        EXPECT_EQ(timeOf(date), start);
        EXPECT_TRUE(std::isnan(setDirectly(viaAs3, date, "setUTCHours", {kUndefinedAtom})));
        EXPECT_TRUE(std::isnan(timeOf(date)));
    }
}

TEST_F(DateClassTest, SetMethodsThroughTheAS3MethodsAndThePrototype)
{
    ASSERT_TRUE(isNonNullObject(dateClass()));
    for (bool viaAs3 : {true, false}) {
        auto invoke = [&](Atom date, const char* name, std::initializer_list<Atom> args) {
            return number(setDirectly(viaAs3, date, name, args));
        };
        // setMonth(1) keeps the day: 31 January becomes 2 March in a leap
        // year, 3 March in a common one.
        struct MonthCase {
            double start;
            double date;
        };
        for (const MonthCase& c : {MonthCase{kJan31Leap, 2}, MonthCase{kJan31Common, 3}}) {
            const Atom date = dateAt(c.start);
            invoke(date, "setMonth", {integerToAtom(1)});
            EXPECT_EQ(numberOf(core, get(date, "month")), 2.0) << viaAs3;
            EXPECT_EQ(numberOf(core, get(date, "date")), c.date) << viaAs3;
            // The date now stands in March. Passing the day together with the month gives 1
            // February, so the two are applied together and the old day causes no overflow.
            invoke(date, "setMonth", {integerToAtom(1), integerToAtom(1)});
            EXPECT_EQ(numberOf(core, get(date, "month")), 1.0) << viaAs3;
            EXPECT_EQ(numberOf(core, get(date, "date")), 1.0) << viaAs3;
        }
        // The fourth argument of setMinutes lies past the milliseconds.
        const Atom minutes = dateAt(kJan31Leap);
        // The body has three slots, so the 8 arrives through rest only. The hours stay at 11,
        // which is 10:20 UTC read one hour further east.
        invoke(minutes, "setMinutes", {integerToAtom(5), integerToAtom(6), integerToAtom(7), integerToAtom(8)});
        EXPECT_EQ(numberOf(core, get(minutes, "minutes")), 5.0);
        EXPECT_EQ(numberOf(core, get(minutes, "seconds")), 6.0);
        EXPECT_EQ(numberOf(core, get(minutes, "milliseconds")), 7.0);
        EXPECT_EQ(numberOf(core, get(minutes, "hours")), 11.0);
        // setDate(1, 5) leaves the hours; setDate(1, NaN) invalidates.
        const Atom day = dateAt(kJan31Leap);
        invoke(day, "setDate", {integerToAtom(1), integerToAtom(5)});
        EXPECT_EQ(numberOf(core, get(day, "date")), 1.0);
        EXPECT_EQ(numberOf(core, get(day, "hours")), 11.0);
        // The second argument is no field of setDate, yet it is converted: a 5 changes nothing, a
        // NaN makes the date invalid.
        EXPECT_TRUE(std::isnan(numberOf(core, invoke(day, "setDate", {integerToAtom(1), number(kNaN)}))));
        // Invalid dates: only the year setters revive them, from time 0.
        EXPECT_TRUE(std::isnan(numberOf(core, invoke(day, "setDate", {integerToAtom(1)}))));
        // Time 0 is taken as a local time here. The result is midnight of 1 January; had time 0
        // first been shifted into the zone, the hour would read 01:00.
        invoke(day, "setFullYear", {integerToAtom(2000)});
        EXPECT_EQ(text(callMethod(day, "toString")), "Sat Jan 1 00:00:00 GMT+0100 2000");
        // 24 hours UTC is midnight UTC of the next day.
        const Atom utc = dateAt(kJan31Leap);
        // Only the hours are replaced, so 10:20:30 on 31 January becomes 24:20:30, which is
        // 00:20:30 on 1 February.
        invoke(utc, "setUTCHours", {integerToAtom(24)});
        EXPECT_EQ(text(callMethod(utc, "toUTCString")), "Sun Feb 1 00:20:30 2004 UTC");
        // setTime() invalidates; a number revives.
        EXPECT_TRUE(std::isnan(numberOf(core, invoke(utc, "setTime", {}))));
        // The fraction is cut off, not rounded: 12.9 gives 12.
        EXPECT_EQ(numberOf(core, invoke(utc, "setTime", {number(12.9)})), 12.0);
    }
}

TEST_F(DateClassTest, ANaNArgumentStopsTheConversionOfTheLaterOnes)
{
    ASSERT_TRUE(isNonNullObject(dateClass()));
    for (const char* setter : {"setHours", "setUTCFullYear", "setMonth"}) {
        for (bool viaAs3 : {true, false}) {
            const Atom date = dateAt(kJan31Leap);
            // Had the second argument been converted, the call would raise 1034. Returning NaN
            // proves that it was left alone. The counterpart below starts with 1, so the
            // conversion goes on and does raise; it uses a new date because this one is invalid by
            // then.
            EXPECT_TRUE(std::isnan(setDirectly(viaAs3, date, setter, {number(kNaN), unconvertible()}))) << setter;
            EXPECT_TRUE(std::isnan(timeOf(date)));
            const Atom other = dateAt(kJan31Leap);
            EXPECT_EQ(raised([&] { setDirectly(viaAs3, other, setter, {integerToAtom(1), unconvertible()}); }).id, 1034)
                << setter;
        }
    }
}

TEST_F(DateClassTest, AccessorsReadAndSetOneField)
{
    ASSERT_TRUE(isNonNullObject(dateClass()));
    const Atom date = dateAt(kJan31Leap);
    // East of Greenwich the offset is negative.
    EXPECT_EQ(numberOf(core, get(date, "timezoneOffset")), -60.0);
    EXPECT_EQ(numberOf(core, get(date, "day")), 6.0);
    EXPECT_EQ(numberOf(core, get(date, "dayUTC")), 6.0);
    EXPECT_EQ(numberOf(core, get(date, "time")), kJan31Leap);
    set(date, "fullYear", integerToAtom(2000));
    EXPECT_EQ(numberOf(core, get(date, "fullYear")), 2000.0);
    EXPECT_EQ(numberOf(core, get(date, "month")), 0.0);
    EXPECT_EQ(numberOf(core, get(date, "date")), 31.0);
    EXPECT_EQ(numberOf(core, get(date, "hours")), 11.0);
    set(date, "hoursUTC", integerToAtom(1));
    // 01:00 UTC is 02:00 in the pinned zone in January, so a field set in UTC is seen shifted
    // through the local accessor.
    EXPECT_EQ(numberOf(core, get(date, "hours")), 2.0);
    set(date, "time", number(1.9));
    EXPECT_EQ(timeOf(date), 1.0);
    const struct {
        const char* accessor;
        double value;
    } fields[] = {{"month", 5},        {"date", 9},       {"minutes", 44},   {"seconds", 3},    {"milliseconds", 999},
                  {"fullYearUTC", 1987}, {"monthUTC", 11}, {"dateUTC", 30},   {"minutesUTC", 1}, {"secondsUTC", 59},
                  {"millisecondsUTC", 7}};
    // The fields are set one after another on the same date, and the order matters. Both months
    // are set while the day is early in the month; setting a month after day 30 could overflow
    // into the next one, as setMonth does from 31 January, and the value would not read back.
    for (const auto& f : fields) {
        set(date, f.accessor, number(f.value));
        EXPECT_EQ(numberOf(core, get(date, f.accessor)), f.value) << f.accessor;
    }
    // An invalid date reads NaN everywhere.
    set(date, "time", number(kNaN));
    for (const char* accessor : {"fullYear", "dayUTC", "timezoneOffset", "time", "milliseconds"})
        EXPECT_TRUE(std::isnan(numberOf(core, get(date, accessor)))) << accessor;
}

// Late-bound, the arguments array is built by the invoker from exactly the
// arguments passed.
TEST_F(DateClassTest, SetMethodsReachedLateBound)
{
    const double start = 1000000000000.0;
    const Atom date = dateAt(start);
    EXPECT_EQ(numberOf(core, callMethod(date, as3("setUTCHours"))), start);
    EXPECT_EQ(numberOf(core, callMethod(date, "setUTCHours")), start);
    callMethod(date, as3("setMinutes"), {integerToAtom(5), integerToAtom(6), integerToAtom(7), integerToAtom(8)});
    EXPECT_EQ(numberOf(core, get(date, "milliseconds")), 7.0);
    // This call comes last because the counted undefined leaves the date invalid.
    EXPECT_TRUE(std::isnan(numberOf(core, callMethod(date, "setUTCHours", {kUndefinedAtom}))));
}

}  // namespace
}  // namespace tolvane
