/*
 * Keeps the listeners of one sensor and ties its running to them: the first to register starts it,
 * the last to leave stops it and has the owner release it. The update interval follows the
 * smallest request among them. Listeners may come and go while an error is being reported, so
 * m_walks holds a release back until the outermost walk ends. The mute tests and orientation
 * helpers serve the accelerometer and location sources.
 */
#include "media/capture/sensors/SensorEventSource.h"

#include "player/core/globals/CoreGlobals.h"
#include "player/foundation/platform/VirtualGlobals.h"

#include <algorithm>
#include <cstring>
#include <vector>

SensorEventSource::SensorEventSource(CoreGlobals* globals, std::unique_ptr<SensorEventInfo> info)
    : m_globals(globals), m_info(std::move(info))
{
}

SensorEventSource::~SensorEventSource() = default;

void SensorEventSource::detachListeners()
{
    for (uint32_t i = 0; i < m_listeners.length(); ++i)
        m_listeners.get(i)->sourceDestroyed(this);
}

VirtualGlobals* SensorEventSource::virtualGlobals() const
{
    return m_globals ? m_globals->virtualGlobals() : nullptr;
}

bool SensorEventSource::hasListener(const SensorListener* object) const
{
    for (uint32_t i = 0; i < m_listeners.length(); ++i) {
        if (m_listeners.get(i) == object)
            return true;
    }
    return false;
}

double SensorEventSource::smallestRequest() const
{
    // kMaxInterval caps the result and is also the answer when there are no listeners.
    double interval = kMaxInterval;
    for (uint32_t i = 0; i < m_listeners.length(); ++i)
        interval = std::min(interval, m_listeners.get(i)->requestedUpdateInterval());
    return interval;
}

void SensorEventSource::addListener(SensorListener* object)
{
    m_listeners.add(object);
    // Only the first listener sets the interval and starts the sensor here; a later one's request
    // counts when recomputeInterval or a removal runs.
    if (m_listeners.length() != 1)
        return;
    m_interval = std::min(kMaxInterval, object->requestedUpdateInterval());
    applyInterval();
    start();
}

void SensorEventSource::removeListener(SensorListener* object)
{
    uint32_t index = 0;
    while (index < m_listeners.length() && m_listeners.get(index) != object)
        ++index;
    if (index == m_listeners.length())
        return;
    m_listeners.removeAt(index);
    m_interval = smallestRequest();
    applyInterval();
    if (m_listeners.length() != 0)
        return;
    stop();
    // A handler called from onLocationError removed the last listener. Releasing now would destroy
    // the source under that loop, so it is left for the end of the walk.
    if (m_walks > 0) {
        m_releasePending = true;
        return;
    }
    if (VirtualGlobals* owner = virtualGlobals())
        owner->releaseSensorEventSource(this);
}

void SensorEventSource::recomputeInterval()
{
    m_interval = smallestRequest();
    applyInterval();
}

void SensorEventSource::setReading(const SensorEventInfo& reading)
{
    m_info->assign(reading);
}

bool SensorEventSource::isMuted()
{
    return isMutedByHost() || isMutedByPlatform();
}

bool SensorEventSource::onLocationError(bool denied)
{
    if (denied)
        stop();
    // Handlers may change the list, so the walk uses a copy. hasListener compares the pointer
    // without following it, because a listener removed meanwhile may no longer exist.
    const std::vector<SensorListener*> walk(m_listeners.data(), m_listeners.data() + m_listeners.length());
    ++m_walks;
    for (SensorListener* object : walk) {
        if (hasListener(object))
            object->dispatchStatus(true);
    }
    --m_walks;
    // Reset after the walk, so the record keeps its last values while the handlers run.
    m_info->reset();
    if (m_walks == 0 && m_releasePending) {
        m_releasePending = false;
        if (m_listeners.length() == 0) {
            if (VirtualGlobals* owner = virtualGlobals()) {
                owner->releaseSensorEventSource(this);
                // No member may be touched after the release; false passes that on to the caller.
                return false;
            }
        } else {
            // A handler registered again: the sensor runs for the newcomers.
            start();
        }
    }
    return true;
}

AccelerometerEventSource::AccelerometerEventSource(CoreGlobals* globals)
    : SensorEventSource(globals, std::make_unique<AccelerometerEventInfo>())
{
}

bool AccelerometerEventSource::isMuted()
{
    // The setting wins over the support and host checks: -1 leaves the choice to them, 0 means
    // unmuted and any other value muted.
    if (m_globals && m_globals->config().muteAccelerometer != -1)
        return m_globals->config().muteAccelerometer != 0;
    const VirtualGlobals* owner = virtualGlobals();
    if (!owner || !owner->isAccelerometerSupported())
        return true;
    return isMutedByHost() || isMutedByPlatform();
}

bool AccelerometerEventSource::isMutedByPlatform()
{
    const VirtualGlobals* owner = virtualGlobals();
    return !owner || !owner->isAccelerometerSupported();
}

GeolocationEventSource::GeolocationEventSource(CoreGlobals* globals)
    : SensorEventSource(globals, std::make_unique<GeolocationEventInfo>())
{
}

bool GeolocationEventSource::isMutedByPlatform()
{
    const VirtualGlobals* owner = virtualGlobals();
    return !owner || !owner->isGeolocationSupported();
}

uint32_t orientationCode(const char* orientation)
{
    static constexpr const char* kNames[] = {"default", "upsideDown", "rotatedRight", "rotatedLeft"};
    if (!orientation)
        return 0;
    for (uint32_t i = 0; i < 4; ++i) {
        // The match is exact and codes start at 1: "rotatedRight" at index 2 gives 3.
        if (std::strcmp(orientation, kNames[i]) == 0)
            return i + 1;
    }
    return 0;
}

void adjustForOrientation(AccelerometerEventInfo& reading, uint32_t code)
{
    // Both are copied first, since the first assignment overwrites a value the second needs: code
    // 4 turns x 0.5, y 1 into x 1, y -0.5.
    const double x = reading.x;
    const double y = reading.y;
    switch (code) {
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
