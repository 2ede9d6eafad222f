#include "player/foundation/platform/TimeZone.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

namespace {

constexpr double kOneHourMilliseconds = 3600000.0;
// Instants beyond this many seconds from 1970 (about 2.9 million years) are
// not asked of the C library: the broken-down year would overflow.
constexpr double kLargestZoneQuerySeconds = 9.0e13;

// The zone's answer for one second, kept per thread: callers ask the same
// instant several times in a row (a date's getters each ask for local time,
// and local time asks for both offsets), and the C library's query is the
// costly part. The answer is reused only for the same second under the same
// zone as the C library holds it: the names and the standard offset that
// tzset took from TZ. (The C library itself sees a new TZ only at tzset;
// two zones with the same names and standard offset that differ in their
// rules could, at the same second, share the cached answer.)
struct ZoneAnswer {
    bool valid = false;
    double seconds = 0;
    const char* names[2] = {nullptr, nullptr};
    long westSeconds = 0;
    int hasDaylight = 0;
    long gmtOffset = 0;
    bool daylight = false;
};

thread_local ZoneAnswer lastAnswer;

bool isCurrentZone(const ZoneAnswer& answer) {
    return answer.names[0] == tzname[0] && answer.names[1] == tzname[1] && answer.westSeconds == timezone &&
           answer.hasDaylight == ::daylight;
}

// The C library's answer for one second; false when it cannot tell.
bool askLibrary(int64_t seconds, long* gmtOffset, bool* daylight) {
    const auto when = static_cast<time_t>(seconds);
    tm local{};
    if (!localtime_r(&when, &local)) {
        return false;
    }
    *gmtOffset = local.tm_gmtoff;
    *daylight = local.tm_isdst > 0;
    return true;
}

// From 2038 on every instant lies past the table of a zone file: the C
// library works the answer out from the zone's rule, and reads that rule
// again on every query, which costs far more than the table lookup. A rule
// changes the offset at most twice a year, months apart, so a year's
// answers are a few runs of seconds. Each such year is found once — the
// library asked weekly, each change pinned to its second by bisection — and
// its runs are kept per thread, so a date's fields in any year after 2037
// cost one library query per change instead of one per date. Under a rule
// that changed twice within a week the weekly samples could miss the pair;
// the zone rules in use keep their changes months apart.
constexpr int64_t kFirstRuleOnlySeconds = 2145916800;  // 2038-01-01 00:00:00 UTC
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kSampleStride = 7 * kSecondsPerDay;
constexpr int kMaxYearRuns = 6;
constexpr size_t kYearRecordSlots = 1024;

struct YearRuns {
    bool valid = false;
    int64_t year = 0;
    int count = 0;
    int64_t starts[kMaxYearRuns] = {};
    long gmtOffsets[kMaxYearRuns] = {};
    bool daylights[kMaxYearRuns] = {};
};

// The zone the kept years belong to: TZ's text, as tzset took it (a new
// zone takes setenv and tzset; the library's tzname, timezone and daylight
// cannot tell zones apart, since each query of a zone file sets them to the
// names and offsets in force at the instant asked).
struct YearZone {
    std::string rule;
    bool ruleSet = false;
};

struct YearCache {
    YearZone zone;
    YearRuns slots[kYearRecordSlots];
};

thread_local std::unique_ptr<YearCache> yearCache;

// Days from 1970-01-01 to January 1st of a (proleptic Gregorian) year.
int64_t daysToYearStart(int64_t year) {
    const int64_t y = year - 1;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + 306 - 719468;
}

int64_t utcYearOf(int64_t seconds) {
    // An estimate from the mean year, then corrected by the true starts.
    int64_t year = 1970 + seconds / 31556952;
    while (daysToYearStart(year) * kSecondsPerDay > seconds) {
        --year;
    }
    while (daysToYearStart(year + 1) * kSecondsPerDay <= seconds) {
        ++year;
    }
    return year;
}

bool zoneMatches(const YearZone& zone) {
    const char* rule = std::getenv("TZ");
    return zone.ruleSet == (rule != nullptr) && (!rule || zone.rule == rule);
}

void takeCurrentZone(YearCache* cache) {
    const char* rule = std::getenv("TZ");
    cache->zone.ruleSet = rule != nullptr;
    cache->zone.rule = rule ? rule : "";
    for (YearRuns& runs : cache->slots) {
        runs.valid = false;
    }
}

// Appends the run that starts at `start`; false when the year has more runs
// than a rule can make (the caller then asks the library directly).
bool addRun(YearRuns* runs, int64_t start, long gmtOffset, bool daylight) {
    if (runs->count == kMaxYearRuns) {
        return false;
    }
    runs->starts[runs->count] = start;
    runs->gmtOffsets[runs->count] = gmtOffset;
    runs->daylights[runs->count] = daylight;
    ++runs->count;
    return true;
}

bool buildYear(int64_t year, YearRuns* runs) {
    runs->valid = false;
    runs->year = year;
    runs->count = 0;
    const int64_t start = daysToYearStart(year) * kSecondsPerDay;
    const int64_t end = daysToYearStart(year + 1) * kSecondsPerDay;  // first second of the next year
    long offset = 0;
    bool daylight = false;
    if (!askLibrary(start, &offset, &daylight) || !addRun(runs, start, offset, daylight)) {
        return false;
    }
    int64_t at = start;
    while (at < end - 1) {
        const int64_t next = std::min(at + kSampleStride, end - 1);
        long nextOffset = 0;
        bool nextDaylight = false;
        if (!askLibrary(next, &nextOffset, &nextDaylight)) {
            return false;
        }
        if (nextOffset != offset || nextDaylight != daylight) {
            // The first second that answers otherwise lies in (at, next].
            int64_t same = at;
            int64_t other = next;
            while (other - same > 1) {
                const int64_t mid = same + (other - same) / 2;
                long midOffset = 0;
                bool midDaylight = false;
                if (!askLibrary(mid, &midOffset, &midDaylight)) {
                    return false;
                }
                if (midOffset == offset && midDaylight == daylight) {
                    same = mid;
                } else {
                    other = mid;
                }
            }
            long changed = 0;
            bool changedDaylight = false;
            if (!askLibrary(other, &changed, &changedDaylight) || !addRun(runs, other, changed, changedDaylight)) {
                return false;
            }
            offset = changed;
            daylight = changedDaylight;
            if (other != next) {
                // Continue from the change: the stretch after it may hold
                // another.
                at = other;
                continue;
            }
        }
        at = next;
    }
    runs->valid = true;
    return true;
}

// The answer for a second from 2038 on, from the kept runs of its year;
// false when the year could not be made into runs.
bool ruleOnlyAnswer(int64_t seconds, long* gmtOffset, bool* daylight) {
    if (!yearCache) {
        yearCache = std::make_unique<YearCache>();
        takeCurrentZone(yearCache.get());
    } else if (!zoneMatches(yearCache->zone)) {
        takeCurrentZone(yearCache.get());
    }
    const int64_t year = utcYearOf(seconds);
    YearRuns& runs = yearCache->slots[static_cast<size_t>(year) % kYearRecordSlots];
    if ((!runs.valid || runs.year != year) && !buildYear(year, &runs)) {
        return false;
    }
    int index = 0;
    while (index + 1 < runs.count && runs.starts[index + 1] <= seconds) {
        ++index;
    }
    *gmtOffset = runs.gmtOffsets[index];
    *daylight = runs.daylights[index];
    return true;
}

// The zone's full offset (seconds east) and daylight flag at the instant;
// false when the instant is out of range or the zone cannot tell.
bool zoneAt(double epochMilliseconds, long* gmtOffset, bool* daylight) {
    const double seconds = std::floor(epochMilliseconds / 1000.0);
    if (!(std::fabs(seconds) <= kLargestZoneQuerySeconds)) {
        return false;  // NaN, infinite or out of the calendar's range
    }
    ZoneAnswer& answer = lastAnswer;
    if (!answer.valid || answer.seconds != seconds || !isCurrentZone(answer)) {
        answer.valid = false;
        const auto whole = static_cast<int64_t>(seconds);
        long offset = 0;
        bool saving = false;
        const bool known = (whole >= kFirstRuleOnlySeconds && ruleOnlyAnswer(whole, &offset, &saving)) ||
                           askLibrary(whole, &offset, &saving);
        if (!known) {
            return false;
        }
        answer.seconds = seconds;
        answer.names[0] = tzname[0];
        answer.names[1] = tzname[1];
        answer.westSeconds = timezone;
        answer.hasDaylight = ::daylight;
        answer.gmtOffset = offset;
        answer.daylight = saving;
        answer.valid = true;
    }
    *gmtOffset = answer.gmtOffset;
    *daylight = answer.daylight;
    return true;
}

}  // namespace

double getDaylightSavingOffset(double epochMilliseconds) {
    long gmtOffset = 0;
    bool daylight = false;
    if (!zoneAt(epochMilliseconds, &gmtOffset, &daylight)) {
        return 0.0;
    }
    return daylight ? kOneHourMilliseconds : 0.0;
}

double getStandardTimeOffset(double epochMilliseconds) {
    long gmtOffset = 0;
    bool daylight = false;
    if (!zoneAt(epochMilliseconds, &gmtOffset, &daylight)) {
        return 0.0;
    }
    return static_cast<double>(gmtOffset) * 1000.0 - (daylight ? kOneHourMilliseconds : 0.0);
}

void getZoneOffsets(double epochMilliseconds, double* standard, double* saving) {
    long gmtOffset = 0;
    bool daylight = false;
    if (!zoneAt(epochMilliseconds, &gmtOffset, &daylight)) {
        *standard = 0.0;
        *saving = 0.0;
        return;
    }
    *saving = daylight ? kOneHourMilliseconds : 0.0;
    *standard = static_cast<double>(gmtOffset) * 1000.0 - *saving;
}
