/*
 * Answers both event source factories with null and turns an accelerometer reading through the
 * rotation that the sensor sources use.
 */
#include "shell/ios/platform/CTVirtualGlobals.h"

#include "media/capture/sensors/SensorEventSource.h"

#include <cstring>

CTVirtualGlobals::CTVirtualGlobals(CTGlobals* owner) : m_owner(owner)
{
    std::memset(m_reserved, 0, sizeof m_reserved);
}

SensorEventSource* CTVirtualGlobals::createAccelerometerEventSource()
{
    return nullptr;
}

SensorEventSource* CTVirtualGlobals::createGeolocationEventSource()
{
    return nullptr;
}

void orientAcceleration(AccelerationReading& reading, int32_t interfaceOrientation)
{
    // The sensor sources' rotation, on the shell's reading.
    AccelerometerEventInfo info;
    info.x = reading.x;
    info.y = reading.y;
    // Only x and y pass through: orientation 3 turns (0.5, 0.2) into (-0.2, 0.5), and z stays
    // untouched.
    adjustForOrientation(info, static_cast<uint32_t>(interfaceOrientation));
    reading.x = info.x;
    reading.y = info.y;
}
