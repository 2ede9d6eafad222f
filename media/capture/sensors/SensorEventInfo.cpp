/*
 * Resets a record by assigning a fresh one, whose defaults are NaN, and copies only when the
 * checked cast finds the same class on both sides.
 */
#include "media/capture/sensors/SensorEventInfo.h"

void AccelerometerEventInfo::reset()
{
    *this = AccelerometerEventInfo();
}

void AccelerometerEventInfo::assign(const SensorEventInfo& other)
{
    if (const auto* reading = dynamic_cast<const AccelerometerEventInfo*>(&other))
        *this = *reading;
}

void GeolocationEventInfo::reset()
{
    *this = GeolocationEventInfo();
}

void GeolocationEventInfo::assign(const SensorEventInfo& other)
{
    if (const auto* reading = dynamic_cast<const GeolocationEventInfo*>(&other))
        *this = *reading;
}
