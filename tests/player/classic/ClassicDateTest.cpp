// The classic Date of class 103 under time zones the tests set: the
// constructor's fields and single value, the getters and setters with their
// content-version rules, Date.UTC, the text form, the receivers and indexes
// that answer nothing, the fields of times before 1970; and 10,000 random
// times and field sets against node's Date in the same zone.
#include "bench/NodePeer.h"
#include "player/classic/natives/ClassicConversionNatives.h"
#include "player/classic/natives/ClassicDate.h"
#include "tests/player/classic/NativesTest.h"
#include "tests/player/classic/ScopedTimeZone.h"

#include <cmath>
#include <limits>
#include <random>
#include <sstream>

namespace classic_date_test {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr uintptr_t kUTC = classicdate::kUTCForm;

using namespace classicdate;  // the method indexes

bool sameNumber(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

class ClassicDateTest : public NativesTest {
protected:
    void SetUp() override {
        NativesTest::SetUp();
        setVersion(8);
    }
    std::vector<ScriptAtom> numbers(const std::vector<double>& values) {
        std::vector<ScriptAtom> atoms;
        for (const double v : values) {
            atoms.push_back(num(v));
        }
        return atoms;
    }
    ScriptObject* newDateOf(std::vector<ScriptAtom> arguments) {
        ScriptObject* made = newObject();
        Call c;
        c.thisValue = atomOf(made);
        c.arguments = std::move(arguments);
        c.constructing = true;
        EXPECT_TRUE(callTable(103, kConstructor, c).isUndefined()) << "the constructor sets no result";
        return made;
    }
    ScriptObject* newDate(const std::vector<double>& fields) { return newDateOf(numbers(fields)); }
    ScriptAtom dateCall(uintptr_t index, ScriptAtom receiver, std::vector<ScriptAtom> arguments = {}) {
        Call c;
        c.thisValue = receiver;
        c.arguments = std::move(arguments);
        return callTable(103, index, c);
    }
    double dateNumber(uintptr_t index, ScriptObject* date, const std::vector<double>& arguments = {}) {
        const ScriptAtom answer = dateCall(index, atomOf(date), numbers(arguments));
        EXPECT_TRUE(answer.isNumberType()) << "index " << index;
        return classicNumberOf(player.get(), answer);
    }
};

// ---- The edge list, under the zone five hours behind UTC

class ClassicDateNewYorkTest : public ClassicDateTest {
protected:
    ScopedTimeZone zone{"America/New_York"};
};

TEST_F(ClassicDateNewYorkTest, ConstructorsSettersAndGetters) {
    struct Step {
        uintptr_t index;
        std::vector<double> arguments;
    };
    struct Expect {
        uintptr_t getter;
        double value;
    };
    struct Case {
        const char* what;
        int version;
        std::vector<double> constructed;
        std::vector<Step> steps;
        std::vector<Expect> expected;
    };
    // 946684800000 is 2000-01-01 00:00 UTC; New York is five hours behind
    // in winter and four in summer.
    const Case cases[] = {
        {"(2000, 0): local midnight of 1 January 2000", 8, {2000, 0}, {},
         {{kGetTime, 946684800000.0 + 5 * 3600000}, {kGetDate, 1}, {kGetHours, 0}, {kGetDay, 6}}},
        {"(99, 11, 31): 31 December 1999", 8, {99, 11, 31}, {},
         {{kGetFullYear, 1999}, {kGetYear, 99}, {kGetMonth, 11}, {kGetDate, 31}, {kGetHours, 0}}},
        {"(-5, 0): January 1895", 8, {-5, 0}, {}, {{kGetFullYear, 1895}, {kGetMonth, 0}, {kGetDate, 1}}},
        {"a month past the year's end moves the year", 8, {2000, 13, 1}, {},
         {{kGetFullYear, 2001}, {kGetMonth, 1}}},
        {"the single value 8.64e15 + 1 is not clipped", 8, {8.64e15 + 1}, {}, {{kGetTime, 8.64e15 + 1}}},
        {"setTime of 8.64e15 + 1 is invalid", 8, {0}, {{kSetTime, {8.64e15 + 1}}},
         {{kGetTime, kNaN}, {kGetFullYear, kNaN}}},
        {"setTime truncates toward zero", 8, {0}, {{kSetTime, {-1.9}}}, {{kGetTime, -1}}},
        {"setMonth(1) on 31 January of a leap year at 7: 29 February", 7, {2000, 0, 31}, {{kSetMonth, {1}}},
         {{kGetMonth, 1}, {kGetDate, 29}}},
        {"setMonth(1) on 31 January of a leap year at 6: 2 March", 6, {2000, 0, 31}, {{kSetMonth, {1}}},
         {{kGetMonth, 2}, {kGetDate, 2}}},
        {"setMonth(1, 31) keeps the given date at 7", 7, {2000, 0, 31}, {{kSetMonth, {1, 31}}},
         {{kGetMonth, 2}, {kGetDate, 2}}},
        {"setMonth(NaN) is month 0", 8, {2000, 5, 10}, {{kSetMonth, {kNaN}}}, {{kGetMonth, 0}, {kGetDate, 10}}},
        {"setMinutes(NaN) sets the minutes to 0", 8, {2000, 0, 1, 10, 30}, {{kSetMinutes, {kNaN}}},
         {{kGetMinutes, 0}, {kGetHours, 10}}},
        {"setHours(NaN) makes the date invalid", 8, {2000, 0, 1, 10, 30}, {{kSetHours, {kNaN}}},
         {{kGetTime, kNaN}, {kGetHours, kNaN}}},
        {"setDate(0) is the last day of the month before", 8, {2000, 2, 15}, {{kSetDate, {0}}},
         {{kGetMonth, 1}, {kGetDate, 29}}},
        {"setFullYear(2001) of 29 February is 1 March", 8, {2000, 1, 29}, {{kSetFullYear, {2001}}},
         {{kGetMonth, 2}, {kGetDate, 1}}},
        {"setYear(99) is 1999", 8, {2000, 3, 4}, {{kSetYear, {99}}}, {{kGetFullYear, 1999}, {kGetDate, 4}}},
        {"setYear(-5) stays -5", 8, {2000, 3, 4}, {{kSetYear, {-5}}}, {{kGetFullYear, -5}}},
        {"setYear(2005) as it is", 8, {2000, 3, 4}, {{kSetYear, {2005}}}, {{kGetFullYear, 2005}}},
        {"setHours keeps the fields not given", 8, {2000, 0, 1, 10, 20, 30, 400}, {{kSetHours, {5}}},
         {{kGetHours, 5}, {kGetMinutes, 20}, {kGetSeconds, 30}, {kGetMilliseconds, 400}}},
        {"setMilliseconds(1500) carries a second", 8, {2000, 0, 1, 10, 20, 30, 400}, {{kSetMilliseconds, {1500}}},
         {{kGetSeconds, 31}, {kGetMilliseconds, 500}}},
        {"the UTC hours half a millisecond before 01:00 are 1", 8, {3600000 - 0.5}, {}, {{kUTC + kGetHours, 1}}},
        // The fields of a time before 1970 are the non-negative remainders.
        {"new Date(-1): 23:59:59.999 UTC", 8, {-1}, {},
         {{kUTC + kGetMilliseconds, 999}, {kUTC + kGetSeconds, 59}, {kUTC + kGetMinutes, 59},
          {kUTC + kGetHours, 23}, {kUTC + kGetDate, 31}, {kUTC + kGetFullYear, 1969}}},
        {"setUTCSeconds(0) keeps the 999 ms", 8, {-1}, {{kUTC + kSetSeconds, {0}}},
         {{kUTC + kGetMilliseconds, 999}, {kUTC + kGetSeconds, 0}, {kGetTime, -59001}}},
        {"setUTCHours(5) keeps the 999 ms", 8, {-1}, {{kUTC + kSetHours, {5}}},
         {{kUTC + kGetMilliseconds, 999}, {kUTC + kGetMinutes, 59}, {kUTC + kGetDate, 31}}},
        // The time within the day of a negative value: raised at 8, kept
        // negative below (31535999999 is 1970-12-31 23:59:59.999 UTC).
        {"setUTCFullYear(1970) of -1 at 8", 8, {-1}, {{kUTC + kSetFullYear, {1970}}}, {{kGetTime, 31535999999.0}}},
        {"setUTCFullYear(1970) of -1 at 7", 7, {-1}, {{kUTC + kSetFullYear, {1970}}},
         {{kGetTime, 31535999999.0 - 86400000}}},
        {"getTimezoneOffset in winter", 8, {2000, 0, 1}, {}, {{kGetTimezoneOffset, 300}}},
        {"getTimezoneOffset in summer", 8, {2000, 6, 1}, {}, {{kGetTimezoneOffset, 240}}},
        {"getters of an invalid date", 8, {kNaN}, {},
         {{kGetFullYear, kNaN}, {kGetMilliseconds, kNaN}, {kUTC + kGetHours, kNaN}, {kGetTimezoneOffset, kNaN}}},
        {"a setter of an invalid date", 8, {kNaN}, {{kSetHours, {1}}}, {{kGetTime, kNaN}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setVersion(c.version);
        ScriptObject* date = newDate(c.constructed);
        for (const Step& s : c.steps) {
            const double stored = dateNumber(s.index, date, s.arguments);
            EXPECT_TRUE(sameNumber(stored, dateNumber(kGetTime, date))) << "a setter answers what it stored";
        }
        for (const Expect& e : c.expected) {
            const double got = dateNumber(e.getter, date);
            EXPECT_TRUE(sameNumber(got, e.value)) << "getter " << e.getter << ": " << got << ", not " << e.value;
        }
    }
}

TEST_F(ClassicDateNewYorkTest, ArgumentsDateUTCAndWhatAnswersNothing) {
    // The first undefined argument ends the list: one argument, a value.
    ScriptObject* d = newDateOf({num(2000), ScriptAtom::undefined(), num(5)});
    EXPECT_EQ(dateNumber(kGetTime, d), 2000);
    // Text is not parsed as a date: it converts to a number.
    EXPECT_EQ(dateNumber(kGetTime, newDateOf({str("12")})), 12);
    EXPECT_TRUE(std::isnan(dateNumber(kGetTime, newDateOf({str("2000-01-01")}))));

    struct Utc {
        std::vector<double> fields;
        double value;
    };
    const Utc utc[] = {
        {{2000, 0}, 946684800000.0},
        {{99, 0}, 915148800000.0},
        {{2000, 0, 1, 0, 0, 0, 1}, 946684800001.0},
        {{1970, 0, 1, 0, 0, 0, 8.64e15 + 1}, 8.64e15 + 1},
    };
    for (const Utc& u : utc) {
        const ScriptAtom got = dateCall(kDateUTC, ScriptAtom::undefined(), numbers(u.fields));
        EXPECT_EQ(classicNumberOf(player.get(), got), u.value) << u.fields[0];
    }
    EXPECT_TRUE(dateCall(kDateUTC, ScriptAtom::undefined(), numbers({2000})).isUndefined()) << "one field";

    // Receivers that are no date, and indexes no method has.
    ScriptObject* plain = newObject();
    ScriptObject* date = newDate(std::vector<double>{0});
    const std::pair<ScriptAtom, uintptr_t> nothing[] = {
        {atomOf(plain), kGetFullYear}, {atomOf(plain), kSetTime},    {ScriptAtom::undefined(), kGetTime},
        {num(5), kToString},           {atomOf(date), 21},           {atomOf(date), kUTC + kGetTime},
        {atomOf(date), kUTC + kSetYear}, {atomOf(date), 300},
    };
    for (const auto& [receiver, index] : nothing) {
        EXPECT_TRUE(dateCall(index, receiver, {num(1)}).isUndefined()) << index;
    }
    EXPECT_EQ(dateNumber(kGetTime, date), 0) << "no index above changed the date";
    Call noReceiver;
    noReceiver.constructing = true;
    EXPECT_TRUE(callTable(103, kConstructor, noReceiver).isUndefined());

    // The current time: an integer from 8 on; Date() as a function is text.
    const double now = dateNumber(kGetTime, newDateOf({}));
    EXPECT_EQ(now, std::floor(now));
    EXPECT_GT(now, 1.7e12);
    const ScriptAtom asFunction = dateCall(kConstructor, ScriptAtom::undefined());
    ASSERT_TRUE(asFunction.isStringType());
    EXPECT_NE(text(asFunction).find("GMT-0"), std::string::npos) << text(asFunction);
}

TEST_F(ClassicDateTest, TextForms) {
    struct Case {
        const char* zone;
        double t;
        const char* expected;
    };
    // -5364662400000 is 1800-01-01 00:00 UTC: New York's local mean time
    // then, 4:56:02 behind, shows as whole minutes.
    const Case cases[] = {
        {"Europe/Paris", 0, "Thu Jan 1 01:00:00 GMT+0100 1970"},
        {"America/New_York", 946684800000.0 + 5 * 3600000, "Sat Jan 1 00:00:00 GMT-0500 2000"},
        {"America/New_York", 962424000000.0, "Sat Jul 1 00:00:00 GMT-0400 2000"},
        {"America/New_York", -5364662400000.0, "Tue Dec 31 19:03:58 GMT-0456 1799"},
        {"Asia/Kolkata", 0, "Thu Jan 1 05:30:00 GMT+0530 1970"},
        {"UTC", -1, "Wed Dec 31 23:59:59 GMT+0000 1969"},
        {"UTC", kNaN, "Invalid Date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const ScopedTimeZone zone(c.zone);
        ScriptObject* date = newDate(std::vector<double>{c.t});
        EXPECT_EQ(text(dateCall(kToString, atomOf(date))), c.expected);
    }
}

// ---- Against node's Date

// Random integer times of the years -10000 to 10000, every getter of each
// (local and UTC) and one field set of each (local or UTC, one to four
// fields, some outside their usual range), compared with node's Date under
// the same zone. Rules of the classic Date that differ from node's are left
// out:
//  - the half millisecond of HourFromTime cannot matter for integer times;
//  - years 0 to 99 of the constructor (only the single-value constructor
//    is used here);
//  - setMonth without a date at 7 and later (it is always given a date);
//  - the local time of a set that lands within three hours of an offset
//    change (the start or end of daylight saving, the end of local mean
//    time): the classic UTC() takes the daylight saving at the standard
//    time's instant, node the offset before the change;
//  - getTimezoneOffset of local mean time: node answers whole minutes, the
//    classic formula the fraction (4:56:02 is 296.0333...); it is compared
//    truncated.
TEST_F(ClassicDateTest, RandomTimesAndFieldSetsAgreeWithNode) {
    const ScopedTimeZone zone("America/New_York");
    constexpr int kCount = 10000;
    constexpr int kGetters = 9;
    constexpr int kAnswers = 2 * kGetters + 2;
    const double first = classicdate::DayFromYear(-10000) * classicdate::kMsPerDay;
    const double last = classicdate::DayFromYear(10001) * classicdate::kMsPerDay - 1;
    std::mt19937_64 random(103);
    std::uniform_real_distribution<double> anyTime(first, last);

    struct Sample {
        double t;
        uintptr_t setter;
        bool utc;
        std::vector<double> fields;
    };
    static constexpr int kMaxFields[] = {3, 2, 1, 4, 3, 2, 1};
    std::vector<Sample> samples;
    std::ostringstream input;
    input.precision(17);
    for (int k = 0; k < kCount; ++k) {
        Sample s;
        s.t = std::floor(anyTime(random));
        const int which = static_cast<int>(random() % 7);
        s.setter = kSetFullYear + static_cast<uintptr_t>(which);
        s.utc = (random() & 1) != 0;
        const int count = s.setter == kSetMonth ? 2 : 1 + static_cast<int>(random() % kMaxFields[which]);
        for (int f = 0; f < count; ++f) {
            const bool year = s.setter == kSetFullYear && f == 0;
            const int span = year ? 20000 : (f == 0 && s.setter >= kSetHours ? 80 : 60);
            s.fields.push_back(static_cast<double>(static_cast<int>(random() % static_cast<unsigned>(span)) -
                                                   (year ? 10000 : 20)));
        }
        input << s.t << ' ' << which << ' ' << (s.utc ? 1 : 0) << ' ' << s.fields.size();
        for (const double f : s.fields) {
            input << ' ' << f;
        }
        input << '\n';
        samples.push_back(std::move(s));
    }
    static constexpr const char* kScript = R"js(
const lines = require("fs").readFileSync(process.argv[2], "utf8").trim().split("\n");
const local = ["getFullYear", "getYear", "getMonth", "getDate", "getDay", "getHours", "getMinutes",
               "getSeconds", "getMilliseconds"];
const universal = ["getUTCFullYear", "getUTCFullYear", "getUTCMonth", "getUTCDate", "getUTCDay", "getUTCHours",
                   "getUTCMinutes", "getUTCSeconds", "getUTCMilliseconds"];
const setters = ["FullYear", "Month", "Date", "Hours", "Minutes", "Seconds", "Milliseconds"];
const out = [];
for (const line of lines) {
  const [t, which, utc, count, ...fields] = line.split(" ").map(Number);
  const d = new Date(t);
  for (const g of local) out.push(g === "getYear" ? d.getFullYear() - 1900 : d[g]());
  for (const g of universal) out.push(d[g]());
  out.push(d.getTimezoneOffset());
  out.push(d[(utc ? "setUTC" : "set") + setters[which]](...fields.slice(0, count)));
}
console.log(out.join("\n"));
)js";
    const std::vector<double> peer = benchpeer::runNodeScript(kScript, "", {}, {input.str()});
    if (peer.empty()) {
        GTEST_SKIP() << "node is not installed: the comparison with node is left out";
    }
    ASSERT_EQ(peer.size(), static_cast<size_t>(kCount * kAnswers));

    // An offset change within three hours of a local-to-UTC result.
    auto nearOffsetChange = [](double t) {
        const double hours = 3 * 3600000.0;
        return classicdate::timeZoneOffsetMinutes(t - hours) != classicdate::timeZoneOffsetMinutes(t + hours);
    };
    int mismatches = 0;
    int setsLeftOut = 0;
    for (int k = 0; k < kCount; ++k) {
        const Sample& s = samples[static_cast<size_t>(k)];
        const double* expected = &peer[static_cast<size_t>(k * kAnswers)];
        ScriptObject* date = newDate(std::vector<double>{s.t});
        std::vector<double> ours;
        for (uintptr_t g = 0; g < kGetters; ++g) {
            ours.push_back(dateNumber(g, date));
        }
        for (uintptr_t g = 0; g < kGetters; ++g) {
            ours.push_back(g == kGetYear ? dateNumber(kUTC + kGetFullYear, date) : dateNumber(kUTC + g, date));
        }
        ours.push_back(std::trunc(dateNumber(kGetTimezoneOffset, date)));
        ours.push_back(dateNumber((s.utc ? kUTC : 0) + s.setter, date, s.fields));
        const bool leaveSetOut = !s.utc && (nearOffsetChange(ours.back()) || nearOffsetChange(expected[kAnswers - 1]));
        setsLeftOut += leaveSetOut ? 1 : 0;
        for (int a = 0; a < kAnswers; ++a) {
            if (a == kAnswers - 1 && leaveSetOut) {
                continue;
            }
            if (!sameNumber(ours[static_cast<size_t>(a)], expected[a]) && ++mismatches <= 10) {
                ADD_FAILURE() << "t " << s.t << " answer " << a << " (setter " << s.setter << (s.utc ? " UTC" : "")
                              << "): " << ours[static_cast<size_t>(a)] << ", node " << expected[a];
            }
        }
        if (k % 500 == 0) {
            gc->collect();
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_LT(setsLeftOut, kCount / 50) << "only sets near an offset change are left out";
}

}  // namespace classic_date_test
