// The VirtualGlobals' sensor source operations, which live with the sources.
#include "media/capture/sensors/HostSensorSources.h"

#include "player/foundation/platform/VirtualGlobals.h"

#include <cstdlib>
#include <cstring>

namespace {
void destroySource(SensorEventSource* source)
{
    if (!source)
        return;
    // The listeners are told first, because the delete leaves any pointer they still keep to the
    // source dangling.
    source->detachListeners();
    delete source;
}

// The slot is the owner's member passed by reference, so a source made here is the one later calls
// return. If nothing could be made the slot stays null and the next call tries again.
SensorEventSource* obtain(VirtualGlobals* owner, SensorEventSource*& slot, bool location, bool fallback)
{
    if (slot)
        return slot;
    SensorEventSource* made = location ? owner->createGeolocationEventSource() : owner->createAccelerometerEventSource();
    if (!made && fallback) {
        if (location)
            made = new GeolocationEventSource(owner->coreGlobals());
        else
            made = new AccelerometerEventSource(owner->coreGlobals());
    }
    slot = made;
    return made;
}
} // namespace

SensorEventSource* makeHostSensorSource(VirtualGlobals* owner, bool location)
{
    // Without the variable no host source is made; "synthetic" uses the installed scripts, and any
    // other value goes on to the device readers as the kind.
    const char* kind = std::getenv("ZINTH_SENSORS");
    if (!kind)
        return nullptr;
    if (std::strcmp(kind, "synthetic") == 0) {
        SyntheticSensorScripts scripts = SyntheticSensorScripts::installed();
        if (location)
            return new SyntheticGeolocationEventSource(owner->coreGlobals(), scripts.geolocation, scripts.clock);
        return new SyntheticAccelerometerEventSource(owner->coreGlobals(), scripts.accelerometer, scripts.clock);
    }
    return makeDeviceSensorSource(owner, location, kind);
}

SensorEventSource* VirtualGlobals::getAccelerometerEventSource()
{
    m_destroySource = destroySource;
    // A maker that is already set stays in place, while the destroy hook above is written on each
    // call.
    if (!m_makeHostSource)
        m_makeHostSource = makeHostSensorSource;
    return obtain(this, m_accelerometerSource, false, m_accelerometerFallback);
}

SensorEventSource* VirtualGlobals::getGeolocationEventSource()
{
    m_destroySource = destroySource;
    if (!m_makeHostSource)
        m_makeHostSource = makeHostSensorSource;
    return obtain(this, m_geolocationSource, true, m_geolocationFallback);
}

void VirtualGlobals::releaseSensorEventSource(SensorEventSource* source)
{
    if (!source)
        return;
    // The slot is cleared before the delete, so the globals are not left with a pointer to a dead
    // source. A pointer found in neither slot is not deleted.
    if (source == m_accelerometerSource)
        m_accelerometerSource = nullptr;
    else if (source == m_geolocationSource)
        m_geolocationSource = nullptr;
    else
        return;
    delete source;
}
