#include "shell/ios/platform/CTVirtualGlobals.h"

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
    const double x = reading.x;
    const double y = reading.y;
    switch (interfaceOrientation) {
    case 2:
        reading.x = -x;
        reading.y = -y;
        break;
    case 3:
        reading.x = -y;
        reading.y = x;
        break;
    case 4:
        reading.x = y;
        reading.y = -x;
        break;
    default:
        break;
    }
}
