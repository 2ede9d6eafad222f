// The natives of zinth.sensors.Accelerometer and zinth.sensors.Geolocation:
// one implementation (SensorObject) that registers with the player's sensor
// event source while it has listeners, polls the source's reading on a
// repeating timer of its own at the requested interval, and dispatches each
// newer reading as an "update" event on the getTimer scale, anchored at its
// own first update. The subclasses name their source, event and status
// codes. Included by the compiled class library.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "media/capture/sensors/SensorEventSource.h"
#include "player/core/tick/IntervalMgr.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>

class CorePlayer;

namespace tolvane {

class CodeContext;

class SensorObject : public EventDispatcherObject, public SensorListener {
public:
    static constexpr int32_t kInvalidArgument = 1508;
    static constexpr int32_t kApplicationOnly = 3205;
    static constexpr double kDefaultInterval = 100;

    // The repeating timer that drives one object's polling.
    class UpdateInterval final : public IntervalMgr::Interval {
    public:
        UpdateInterval(SensorObject* owner, double period, CorePlayer* player, ScriptPlayer* movie,
                       SecurityContext* context)
            : Interval(period, true, player, movie, context), owner(owner)
        {
        }
        // The interval manager deletes its timers with the player, which
        // may go before the collector finalizes the object: the object
        // forgets a timer that is gone.
        ~UpdateInterval() override
        {
            if (owner && owner->m_updateInterval == this)
                owner->m_updateInterval = nullptr;
        }
        void fire() override
        {
            if (owner)
                owner->onUpdateInterval();
        }
        void checkAlive() override
        {
            if (!owner)
                m_removed = true;
        }
        void ownerUnloaded(ScriptPlayer*) override { owner = nullptr; }

        // Cleared when the timer is cancelled.
        SensorObject* owner;
        double id = 0;
    };

    // SecurityError 3205 outside the application and runtime sandboxes.
    SensorObject(VTable* vtable, ScriptObject* delegate);
    ~SensorObject() override;

    // ---- Natives
    bool get_muted();
    // ArgumentError 1508 for a negative interval; else whole milliseconds
    // (saturated, NaN 0), at least the player's minimum; restarts a running
    // timer and tells the source.
    void setRequestedUpdateInterval(double interval);

    bool addEventListener(String* type, ScriptObject* listener, bool useCapture, int32_t priority,
                          bool useWeakReference) override;
    bool removeEventListener(String* type, ScriptObject* listener, bool useCapture) override;

    // ---- The source's side
    double requestedUpdateInterval() const override { return m_requestedInterval; }
    // "status" with the muted or unmuted code, level "status".
    void dispatchStatus(bool muted) override;
    void sourceDestroyed(SensorEventSource* source) override;

    // ---- The timer
    void startUpdateInterval();
    void stopUpdateInterval();
    // One step: dispatches the source's reading when it is newer than the
    // last one dispatched and the source is not muted.
    void onUpdateInterval();

    SensorEventSource* source() const { return m_source; }
    bool registered() const { return m_registered; }
    UpdateInterval* timer() const { return m_updateInterval; }
    int32_t statusListeners() const { return m_statusListeners; }
    int32_t updateListeners() const { return m_updateListeners; }

protected:
    virtual void dispatchUpdate(SensorEventInfo* /*reading*/) {}
    virtual SensorEventSource* getEventSource() = 0;
    virtual const char* statusCode(bool muted) const = 0;

    CorePlayer* m_player = nullptr;
    CodeContext* m_codeContext = nullptr;

private:
    // The source's record for this step (null when there is none), after
    // the host reader's pending readings were handed over.
    SensorEventInfo* pumpedReading();

    // Set while registered; an unregistered object fetches the source anew
    // for each query and keeps no link (a source is destroyed when its last
    // registered object leaves).
    SensorEventSource* m_source = nullptr;
    UpdateInterval* m_updateInterval = nullptr;
    double m_timeBase = 0;
    double m_requestedInterval = kDefaultInterval;
    double m_firstTimestamp = 0;
    double m_lastTimestamp = 0;
    int32_t m_statusListeners = 0;
    // Listeners of every type other than "status": the source registration
    // counts these with the status ones.
    int32_t m_updateListeners = 0;
    // Listeners of type "update" alone: the timer runs while there are any.
    int32_t m_updateTypeListeners = 0;
    bool m_firstUpdate = true;
    bool m_registered = false;
};

class AccelerometerObject final : public SensorObject {
public:
    using SensorObject::SensorObject;

protected:
    void dispatchUpdate(SensorEventInfo* reading) override;
    SensorEventSource* getEventSource() override;
    const char* statusCode(bool muted) const override { return muted ? "Accelerometer.Muted" : "Accelerometer.Unmuted"; }
};

class GeolocationObject final : public SensorObject {
public:
    using SensorObject::SensorObject;

protected:
    void dispatchUpdate(SensorEventInfo* reading) override;
    SensorEventSource* getEventSource() override;
    const char* statusCode(bool muted) const override { return muted ? "Geolocation.Muted" : "Geolocation.Unmuted"; }
};

// The platform's sensor hooks of a player: its globals' VirtualGlobals (null
// without a player or globals).
VirtualGlobals* sensorPlatformOf(CorePlayer* player);

class AccelerometerClass final : public ClassClosure {
public:
    explicit AccelerometerClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    bool get_isSupported();
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<AccelerometerObject>(ivtable, prototype);
    }
};

class GeolocationClass final : public ClassClosure {
public:
    explicit GeolocationClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    bool get_isSupported();
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<GeolocationObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
