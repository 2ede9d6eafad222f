// Pins the process's local time zone to a POSIX TZ string (no zone database
// needed) for the life of the object, then restores the previous one.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ctime>
#include <string>

namespace tolvane {

class ZonePin {
public:
    explicit ZonePin(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) {
            m_hadOld = true;
            m_old = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZonePin()
    {
        if (m_hadOld)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ZonePin(const ZonePin&) = delete;
    ZonePin& operator=(const ZonePin&) = delete;

private:
    bool m_hadOld = false;
    std::string m_old;
};

// The three zones the date tests run in: east with daylight saving, west
// with daylight saving, and UTC.
inline constexpr const char* kZoneCET = "CET-1CEST,M3.5.0,M10.5.0/3";
inline constexpr const char* kZoneEST = "EST5EDT,M3.2.0,M11.1.0";
inline constexpr const char* kZoneUTC = "UTC0";

// A test run once per zone: Param names its zone in a member tz, pinned for
// each test.
template <class Param>
class ZonedTest : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override { m_pin = std::make_unique<ZonePin>(this->GetParam().tz); }
    void TearDown() override { m_pin.reset(); }

private:
    std::unique_ptr<ZonePin> m_pin;
};

// The name of a zone's instantiation: the first three letters of its TZ.
struct ZoneTestName {
    template <class Info>
    std::string operator()(const Info& info) const
    {
        return std::string(info.param.tz).substr(0, 3);
    }
};

}  // namespace tolvane
