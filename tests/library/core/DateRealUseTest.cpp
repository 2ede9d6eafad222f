// Dates in real use through the builtin block's entry points, in the three
// pinned zones: a Date constructed from local components, stepped an hour at
// a time across both daylight-saving changes of the year (d.hours = d.hours
// + 1, which is d.setHours(h + 1)), every format printed after each step.
// The texts are compared with a checked-in file whose rows are computed
// without this code: date_real_use.py makes them from the zone database's
// rules (and CTest checks the file with it).
#include "tests/library/core/StartedCore.h"
#include "tests/library/core/CoreValues.h"

#include "builtin.ids.h"
#include "tests/vm/values/dates/ZonePin.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace tolvane {
namespace {

namespace builtin = aot::builtin;

class DateRealUseTest : public StartedCore {
protected:
    // One zone's walk: two starts (spring and autumn changes of 2026), four
    // hourly steps from each.
    void walk(std::ostringstream& out, const char* zone)
    {
        ZonePin pin(zone);
        out << "zone " << zone << '\n';
        const Atom dateClass = global("Date");
        const int32_t changes[][3] = {{2026, 2, 8}, {2026, 2, 29}, {2026, 9, 25}, {2026, 10, 1}};
        for (const auto& day : changes) {
            const Atom date = construct(dateClass, {integerToAtom(day[0]), integerToAtom(day[1]), integerToAtom(day[2]),
                                                    integerToAtom(0), integerToAtom(30)});
            for (int step = 0; step < 5; ++step) {
                if (step > 0)
                    set(date, "hours", number(numberOf(core, get(date, "hours")) + 1));
                out << text(get(date, "time")) << " offset " << text(get(date, "timezoneOffset"));
                for (const char* format : {"toString", "toDateString", "toTimeString", "toLocaleString",
                                           "toLocaleDateString", "toLocaleTimeString", "toUTCString"})
                    out << " | " << text(callMethod(date, format));
                out << '\n';
            }
        }
    }
};

TEST_F(DateRealUseTest, HourlyStepsAcrossTheDaylightSavingChangesInEveryFormat)
{
    std::ostringstream actual;
    for (const char* zone : {kZoneCET, kZoneEST, kZoneUTC})
        walk(actual, zone);
    const std::string path = std::string(ZINTH_LIBRARY_CORE_EXPECTED_DIR) + "/date_real_use.txt";
    std::ifstream file(path);
    ASSERT_TRUE(file.good()) << path;
    std::stringstream expected;
    expected << file.rdbuf();
    EXPECT_EQ(actual.str(), expected.str());
}

}  // namespace
}  // namespace tolvane
