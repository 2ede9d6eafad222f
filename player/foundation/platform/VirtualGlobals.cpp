/*
 * The default platform hooks: an unhandled configuration line is dropped, and sensor sources are
 * made and destroyed through function pointers that are skipped while unset.
 */
#include "player/foundation/platform/VirtualGlobals.h"

void VirtualGlobals::handleOemKey(const char*, const char*, int32_t) {}

VirtualGlobals::~VirtualGlobals()
{
    if (m_destroySource) {
        m_destroySource(m_accelerometerSource);
        m_destroySource(m_geolocationSource);
    }
}

SensorEventSource* VirtualGlobals::createAccelerometerEventSource()
{
    return m_makeHostSource ? m_makeHostSource(this, false) : nullptr;
}

SensorEventSource* VirtualGlobals::createGeolocationEventSource()
{
    return m_makeHostSource ? m_makeHostSource(this, true) : nullptr;
}
