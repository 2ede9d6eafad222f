// Wall-clock conversions and the time-zone offsets, with the zone pinned by
// POSIX TZ strings (no zone database needed).
#include "player/foundation/platform/TimeZone.h"
#include "player/foundation/platform/WallClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

double epochMs(int y, unsigned m, unsigned d, int hour) {
    return (static_cast<double>(daysFromCivil(y, m, d)) * 86400.0 + hour * 3600.0) * 1000.0;
}

constexpr double kHour = 3600000.0;

class ZonePin {
public:
    explicit ZonePin(const char* zone) {
        const char* old = std::getenv("TZ");
        m_hadOld = old != nullptr;
        if (m_hadOld) {
            m_old = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZonePin() {
        if (m_hadOld) {
            setenv("TZ", m_old.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool m_hadOld = false;
    std::string m_old;
};

TEST(TimeZone, OffsetsInPinnedZones) {
    struct Case {
        const char* zone;
        double instant;
        double standard;
        double daylight;
    };
    const Case cases[] = {
        {"UTC0", epochMs(2021, 7, 15, 12), 0.0, 0.0},
        {"EST5EDT,M3.2.0,M11.1.0", epochMs(2021, 1, 15, 12), -5 * kHour, 0.0},
        {"EST5EDT,M3.2.0,M11.1.0", epochMs(2021, 7, 15, 12), -5 * kHour, kHour},
        // Southern hemisphere: saving in January, not in July.
        {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", epochMs(2021, 7, 15, 12), 10.5 * kHour, 0.0},
        // A half-hour saving still reports one whole hour, and the standard
        // offset absorbs the difference so that the sum is the real +11:00.
        {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", epochMs(2021, 1, 15, 12), 10 * kHour, kHour},
        {"<-0330>3:30", epochMs(1999, 12, 31, 23), -3.5 * kHour, 0.0},
    };
    for (const Case& c : cases) {
        ZonePin pin(c.zone);
        EXPECT_EQ(getDaylightSavingOffset(c.instant), c.daylight) << c.zone;
        EXPECT_EQ(getStandardTimeOffset(c.instant), c.standard) << c.zone;
    }
}

TEST(TimeZone, SumIsTheFullOffsetAroundTheSwitch) {
    ZonePin pin("EST5EDT,M3.2.0,M11.1.0");
    // 2021-03-14 02:00 EST (07:00 UTC) is the switch to daylight saving.
    const double switchAt = epochMs(2021, 3, 14, 7);
    EXPECT_EQ(getStandardTimeOffset(switchAt - 1000) + getDaylightSavingOffset(switchAt - 1000), -5 * kHour);
    EXPECT_EQ(getStandardTimeOffset(switchAt) + getDaylightSavingOffset(switchAt), -4 * kHour);
    // Fractions of a second before the switch still belong to the old second.
    EXPECT_EQ(getDaylightSavingOffset(switchAt - 0.5), 0.0);
}

// The zone's answer is kept for a repeated second: a new zone (TZ and
// tzset) at the same second is asked afresh, and both offsets of one query
// are those of the two getters.
TEST(TimeZone, TheSameSecondUnderAnotherZoneIsAskedAgain) {
    const double instant = epochMs(2021, 7, 15, 12) + 250;
    const struct {
        const char* zone;
        double standard;
        double daylight;
    } zones[] = {
        {"EST5EDT,M3.2.0,M11.1.0", -5 * kHour, kHour},
        {"UTC0", 0.0, 0.0},
        {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", 10.5 * kHour, 0.0},
        {"EST5EDT,M3.2.0,M11.1.0", -5 * kHour, kHour},
    };
    for (const auto& z : zones) {
        ZonePin pin(z.zone);
        for (int repeat = 0; repeat < 2; ++repeat) {
            EXPECT_EQ(getStandardTimeOffset(instant + repeat), z.standard) << z.zone;
            EXPECT_EQ(getDaylightSavingOffset(instant + repeat), z.daylight) << z.zone;
            double standard = -1;
            double saving = -1;
            getZoneOffsets(instant, &standard, &saving);
            EXPECT_EQ(standard, z.standard) << z.zone;
            EXPECT_EQ(saving, z.daylight) << z.zone;
        }
        // The next second is asked of the zone too.
        EXPECT_EQ(getStandardTimeOffset(instant + 1000) + getDaylightSavingOffset(instant + 1000),
                  z.standard + z.daylight);
    }
    double standard = -1;
    double saving = -1;
    getZoneOffsets(std::nan(""), &standard, &saving);
    EXPECT_EQ(standard, 0.0);
    EXPECT_EQ(saving, 0.0);
}

TEST(TimeZone, InstantsTheZoneCannotTellGiveZero) {
    ZonePin pin("EST5EDT,M3.2.0,M11.1.0");
    const double instants[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300};
    for (double instant : instants) {
        EXPECT_EQ(getDaylightSavingOffset(instant), 0.0) << instant;
        EXPECT_EQ(getStandardTimeOffset(instant), 0.0) << instant;
    }
}

// The library's own answer for a second: the full offset in ms and the flag.
std::pair<double, bool> libraryAnswer(long long seconds) {
    const auto when = static_cast<time_t>(seconds);
    tm local{};
    EXPECT_NE(localtime_r(&when, &local), nullptr);
    return {static_cast<double>(local.tm_gmtoff) * 1000.0, local.tm_isdst > 0};
}

std::pair<double, bool> ourAnswer(long long seconds) {
    double standard = 0;
    double saving = 0;
    getZoneOffsets(static_cast<double>(seconds) * 1000.0, &standard, &saving);
    return {standard + saving, saving != 0};
}

// From 2038 on the answers come from kept runs of each year: they must be
// the library's to the second, at random instants and on both sides of
// every change, for rules north and south of the equator, negative saving,
// odd minutes, changes past midnight and a rule that saves all year.
TEST(TimeZone, YearsAfter2037AnswerAsTheLibraryDoes) {
    const char* const rules[] = {
        "EST5EDT,M3.2.0,M11.1.0",
        "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",
        "IST-1GMT0,M10.5.0,M3.5.0/1",
        "<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45",
        "<-02>2<-01>,M3.5.0/-1,M10.5.0/0",
        "NZST-12NZDT,M9.5.0,M4.1.0/3",
        "EST5EDT,0/0,J365/25",
        "UTC0",
    };
    std::vector<std::string> zones(std::begin(rules), std::end(rules));
    // Zone files too where the machine has them: past their tables they
    // answer from their own rule, and each query moves tzname.
    for (const char* name : {"America/New_York", "Europe/Dublin", "Australia/Lord_Howe", "Antarctica/Troll"}) {
        if (access((std::string("/usr/share/zoneinfo/") + name).c_str(), R_OK) == 0) {
            zones.emplace_back(name);
        }
    }
    const long long first = daysFromCivil(2038, 1, 1) * 86400;
    const long long last = daysFromCivil(9999, 12, 31) * 86400;
    for (const std::string& zone : zones) {
        const char* rule = zone.c_str();
        ZonePin pin(rule);
        unsigned long long state = 0x9e3779b97f4a7c15ull;
        for (int k = 0; k < 4000; ++k) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            const long long seconds = first + static_cast<long long>((state >> 11) % (last - first));
            ASSERT_EQ(ourAnswer(seconds), libraryAnswer(seconds)) << rule << " at " << seconds;
        }
        // Every change of three years, found by walking hours, and the
        // seconds around it.
        for (long long at = daysFromCivil(2041, 1, 1) * 86400; at < daysFromCivil(2044, 1, 1) * 86400; at += 3600) {
            if (libraryAnswer(at) == libraryAnswer(at + 3600)) {
                continue;
            }
            for (long long s = at; s <= at + 3600; s += 1) {
                ASSERT_EQ(ourAnswer(s), libraryAnswer(s)) << rule << " at " << s;
            }
        }
    }
}

// A new rule under the same names and standard offset is not answered from
// the previous rule's kept years.
TEST(TimeZone, KeptYearsFollowTheRuleText) {
    const long long lateMarch = daysFromCivil(2050, 3, 25) * 86400 + 12 * 3600;
    {
        ZonePin pin("EST5EDT,M3.2.0,M11.1.0");
        EXPECT_EQ(ourAnswer(lateMarch), std::make_pair(-4 * kHour, true));
    }
    {
        ZonePin pin("EST5EDT,M4.1.0,M10.5.0");
        EXPECT_EQ(ourAnswer(lateMarch + 1), std::make_pair(-5 * kHour, false));
    }
}

TEST(WallClock, AbsoluteTimeCountsFrom2001) {
    EXPECT_EQ(epochMillisecondsToAbsoluteTime(epochMs(2001, 1, 1, 0)), 0.0);
    EXPECT_EQ(absoluteTimeToEpochMilliseconds(0.0), epochMs(2001, 1, 1, 0));
    EXPECT_EQ(epochMillisecondsToAbsoluteTime(0.0), -kAbsoluteTimeIntervalSince1970);

    const double values[] = {0.0, 1.0, 1234567.891, epochMs(2038, 1, 19, 3) + 7.25, -86400000.0 * 365};
    for (double ms : values) {
        const double back = absoluteTimeToEpochMilliseconds(epochMillisecondsToAbsoluteTime(ms));
        EXPECT_NEAR(back, ms, 1e-3) << ms;
    }
}

TEST(WallClock, EpochMillisecondsFollowTheRealTimeClock) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const double before = static_cast<double>(now.tv_sec) * 1000.0 + now.tv_nsec / 1e6;
    const double reading = getEpochMilliseconds();
    clock_gettime(CLOCK_REALTIME, &now);
    const double after = static_cast<double>(now.tv_sec) * 1000.0 + now.tv_nsec / 1e6;
    // The double passes through seconds since 2001, so allow a microsecond.
    EXPECT_GE(reading, before - 0.001);
    EXPECT_LE(reading, after + 0.001);
}

}  // namespace
