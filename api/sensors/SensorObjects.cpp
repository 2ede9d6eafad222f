#include "api/sensors/SensorObjects.h"

#include "api/net/PackageFunctions.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/foundation/platform/VirtualGlobals.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "vm/core/MethodFrame.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"

#include <cmath>

namespace tolvane {

namespace {

bool isType(String* type, const char* name)
{
    return type && type->equalsLatin1(name);
}

// Whole milliseconds: the fraction dropped, saturated to 32 bits, NaN 0.
uint32_t wholeMilliseconds(double interval)
{
    if (std::isnan(interval) || interval <= 0)
        return 0;
    if (interval >= 4294967295.0)
        return 4294967295u;
    return static_cast<uint32_t>(interval);
}

}  // namespace

VirtualGlobals* sensorPlatformOf(CorePlayer* player)
{
    CoreGlobals* globals = player ? player->coreGlobals() : nullptr;
    return globals ? globals->virtualGlobals() : nullptr;
}

SensorObject::SensorObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate)
{
    m_player = PlayerAvmCore::of(core())->corePlayer();
    m_codeContext = core()->currentCodeContext();
    captureStackTrace();
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    SecurityContext* context = top->getActiveSecurityContext();
    const int32_t sandbox = context ? context->sandboxType() : -1;
    if (sandbox != kSandboxApplication && sandbox != kSandboxRuntime)
        ErrorClass::throwError(top->securityErrorClass(), kApplicationOnly);
}

SensorObject::~SensorObject()
{
    stopUpdateInterval();
    if (m_registered && m_source) {
        SensorEventSource* source = m_source;
        m_source = nullptr;
        m_registered = false;
        source->removeListener(this);
    }
    m_source = nullptr;
}

void SensorObject::sourceDestroyed(SensorEventSource* source)
{
    if (m_source != source)
        return;
    m_source = nullptr;
    m_registered = false;
}

bool SensorObject::get_muted()
{
    // An unregistered object keeps no link: the source it would hold is
    // destroyed when the registered objects leave.
    SensorEventSource* source = m_registered ? m_source : getEventSource();
    return source ? source->isMuted() : true;
}

void SensorObject::setRequestedUpdateInterval(double interval)
{
    if (interval < 0) {
        ErrorClass::throwError(toplevel()->argumentErrorClass(), kInvalidArgument,
                               core()->internConstantCString("interval"));
    }
    const int32_t minimum = m_player ? m_player->minimumSensorUpdateInterval() : 0;
    uint32_t count = wholeMilliseconds(interval);
    if (minimum > 0 && count < static_cast<uint32_t>(minimum))
        count = static_cast<uint32_t>(minimum);
    m_requestedInterval = count;
    if (m_updateInterval)
        stopUpdateInterval();
    if (m_updateTypeListeners != 0)
        startUpdateInterval();
    if (m_registered && m_source)
        m_source->recomputeInterval();
}

bool SensorObject::addEventListener(String* type, ScriptObject* listener, bool useCapture, int32_t priority,
                                    bool useWeakReference)
{
    if (!EventDispatcherObject::addEventListener(type, listener, useCapture, priority, useWeakReference))
        return false;
    const bool status = isType(type, "status");
    const bool firstUpdateListener = isType(type, "update") && m_updateTypeListeners == 0;
    if (!m_registered) {
        m_source = getEventSource();
        if (m_source) {
            m_registered = true;
            m_source->addListener(this);
        }
    }
    if (status)
        ++m_statusListeners;
    else
        ++m_updateListeners;
    if (isType(type, "update"))
        ++m_updateTypeListeners;
    if (firstUpdateListener)
        startUpdateInterval();
    return true;
}

bool SensorObject::removeEventListener(String* type, ScriptObject* listener, bool useCapture)
{
    if (!EventDispatcherObject::removeEventListener(type, listener, useCapture) || !m_registered)
        return false;
    const bool lastUpdateListener = isType(type, "update") && m_updateTypeListeners == 1;
    if (isType(type, "status"))
        --m_statusListeners;
    else
        --m_updateListeners;
    if (isType(type, "update"))
        --m_updateTypeListeners;
    if (lastUpdateListener)
        stopUpdateInterval();
    if (m_statusListeners == 0 && m_updateListeners == 0) {
        SensorEventSource* source = m_source;
        m_source = nullptr;
        m_registered = false;
        source->removeListener(this);
    }
    return true;
}

void SensorObject::dispatchStatus(bool muted)
{
    dispatchStatusEvent(core()->internConstantCString("status"), false, false, statusCode(muted), "status");
}

void SensorObject::startUpdateInterval()
{
    if (!m_player)
        return;
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    auto* interval = new UpdateInterval(this, m_requestedInterval, m_player, top->getActiveScriptPlayer(),
                                        top->getActiveSecurityContext());
    m_updateInterval = interval;
    if (!m_player->intervalManager()->addInterval(interval, &interval->id)) {
        m_updateInterval = nullptr;
        delete interval;
    }
}

void SensorObject::stopUpdateInterval()
{
    if (!m_updateInterval)
        return;
    m_updateInterval->owner = nullptr;
    m_updateInterval->m_removed = true;
    m_updateInterval = nullptr;
}

SensorEventInfo* SensorObject::pumpedReading()
{
    if (!m_registered || !m_source)
        return nullptr;
    if (!m_source->pump()) {
        // The host's failure emptied and destroyed the source.
        m_source = nullptr;
        m_registered = false;
        return nullptr;
    }
    return (m_registered && m_source) ? m_source->getEventInfo() : nullptr;
}

void SensorObject::onUpdateInterval()
{
    SensorEventInfo* reading = pumpedReading();
    if (!reading)
        return;
    if (!(reading->timestamp > m_lastTimestamp))
        return;
    if (m_source->isMuted() || m_updateListeners == 0)
        return;
    m_lastTimestamp = reading->timestamp;
    if (m_firstUpdate) {
        m_firstUpdate = false;
        m_timeBase = static_cast<double>(static_cast<uint32_t>(ZinthUtilScript::getTimer(this)));
        m_firstTimestamp = reading->timestamp;
        reading->timestamp = m_timeBase;
    } else {
        reading->timestamp = m_timeBase + (reading->timestamp - m_firstTimestamp);
    }
    const double platformTime = m_lastTimestamp;
    SensorEventSource* source = m_source;
    dispatchUpdate(reading);
    // A handler may have removed the last listener, which destroys the
    // source: restore only a record that is still there.
    if (m_registered && m_source == source)
        reading->timestamp = platformTime;
}

void AccelerometerObject::dispatchUpdate(SensorEventInfo* reading)
{
    const auto& values = static_cast<const AccelerometerEventInfo&>(*reading);
    MethodFrameGuard frame(core(), m_codeContext);
    dispatchAccelerometerEvent(core()->internConstantCString("update"), false, false, values.x, values.y, values.z,
                               values.timestamp);
}

SensorEventSource* AccelerometerObject::getEventSource()
{
    VirtualGlobals* platform = sensorPlatformOf(m_player);
    return platform ? platform->getAccelerometerEventSource() : nullptr;
}

void GeolocationObject::dispatchUpdate(SensorEventInfo* reading)
{
    const auto& values = static_cast<const GeolocationEventInfo&>(*reading);
    MethodFrameGuard frame(core(), m_codeContext);
    dispatchGeolocationEvent(core()->internConstantCString("update"), false, false, values.latitude,
                             values.longitude, values.altitude, values.horizontalAccuracy, values.verticalAccuracy,
                             values.speed, values.heading, values.timestamp);
}

SensorEventSource* GeolocationObject::getEventSource()
{
    VirtualGlobals* platform = sensorPlatformOf(m_player);
    return platform ? platform->getGeolocationEventSource() : nullptr;
}

bool AccelerometerClass::get_isSupported()
{
    VirtualGlobals* platform = sensorPlatformOf(PlayerAvmCore::of(core())->corePlayer());
    return platform && platform->isAccelerometerSupported();
}

bool GeolocationClass::get_isSupported()
{
    VirtualGlobals* platform = sensorPlatformOf(PlayerAvmCore::of(core())->corePlayer());
    return platform && platform->isGeolocationSupported();
}

}  // namespace tolvane
