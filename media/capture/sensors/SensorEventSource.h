// The sensor event sources: one per sensor kind per player globals, owned by
// the globals' VirtualGlobals. A source keeps the newest reading of its
// sensor in one record that the registered sensor objects poll from their
// own timers, the list of those objects (in registration order), the update
// interval asked of the sensor (the smallest any object requested, one day
// when none asks for less) and the mute rules. It starts its sensor at the
// first registration and stops it at the last removal, after which the
// globals destroy it. The one event it raises itself is the muted status
// after a location failure.
//
// Main thread only. Host readers that run threads of their own hand their
// readings to the main thread through a ReadingMailbox (HostSensorSources.h).
#pragma once

#include "media/capture/sensors/SensorEventInfo.h"
#include "vm/values/tables/List.h"

#include <cstdint>
#include <memory>

class CoreGlobals;
class VirtualGlobals;
class SensorEventSource;

// What a source needs of a registered sensor object.
class SensorListener {
public:
    // The update interval the object asks for, in milliseconds.
    virtual double requestedUpdateInterval() const = 0;
    // Raises the object's "status" event with the muted or unmuted code.
    virtual void dispatchStatus(bool muted) = 0;
    // The source goes while the object is still on its list (its globals
    // were torn down first; see SensorEventSource::detachListeners): the
    // object must forget it.
    virtual void sourceDestroyed(SensorEventSource* /*source*/) {}

protected:
    ~SensorListener() = default;
};

class SensorEventSource {
public:
    // One day: the interval while no listener asks for less.
    static constexpr double kMaxInterval = 86400000.0;

    SensorEventSource(CoreGlobals* globals, std::unique_ptr<SensorEventInfo> info);
    virtual ~SensorEventSource();
    SensorEventSource(const SensorEventSource&) = delete;
    SensorEventSource& operator=(const SensorEventSource&) = delete;

    // Appends the object; the first one sets the interval from its request,
    // applies it and starts the sensor.
    virtual void addListener(SensorListener* object);
    // Tells every object still on the list that the source goes (the
    // platform object destroys its sources so at teardown; a source that
    // dies with its last listener gone has nobody to tell).
    void detachListeners();
    virtual bool isMuted();
    virtual SensorEventInfo* getEventInfo() { return m_info.get(); }
    // Removes the first entry equal to the object (nothing when absent) and
    // recomputes the interval. Removing the last one stops the sensor and
    // destroys this source through the globals: the caller must not touch
    // it afterwards.
    virtual void removeListener(SensorListener* object);
    // The interval becomes the smallest request (at most one day), applied.
    virtual void recomputeInterval();
    // Copies a reading into the record.
    virtual void setReading(const SensorEventInfo& reading);
    virtual void start() {}
    // Passes the interval to the sensor.
    virtual void applyInterval() {}
    virtual bool isMutedByHost() { return false; }
    virtual bool isMutedByPlatform() = 0;
    virtual void stop() {}
    // Hands the host reader's pending readings (and failures) to the record.
    // False when that destroyed the source (a failure's status handlers
    // removed the last listener): the caller must not touch it then.
    virtual bool pump() { return true; }

    // A location failure: a denial stops the sensor; then every registered
    // object raises its muted status, in list order, and the record resets.
    // Status handlers may remove listeners: the walk goes over a copy, skips
    // objects that left meanwhile, and the source outlives the walk (when
    // the last listener left it is destroyed at the end, and the call
    // answers false: the caller must not touch it then).
    bool onLocationError(bool denied);

    CoreGlobals* globals() const { return m_globals; }
    VirtualGlobals* virtualGlobals() const;
    double interval() const { return m_interval; }
    uint32_t listenerCount() const { return m_listeners.length(); }
    uint32_t listenerCapacity() const { return m_listeners.capacity(); }
    SensorListener* listenerAt(uint32_t index) const { return m_listeners.get(index); }
    bool hasListener(const SensorListener* object) const;

protected:
    // The smallest request of the registered objects, at most one day.
    double smallestRequest() const;

    CoreGlobals* m_globals;
    tolvane::List<SensorListener*, tolvane::LIST_NonGCObjects, tolvane::ListAllocPolicy_GC> m_listeners;
    double m_interval = kMaxInterval;
    std::unique_ptr<SensorEventInfo> m_info;

private:
    // Walks in progress over the listeners; removing the last listener
    // during one only marks the release.
    int m_walks = 0;
    bool m_releasePending = false;
};

class AccelerometerEventSource : public SensorEventSource {
public:
    explicit AccelerometerEventSource(CoreGlobals* globals);
    // The administrator's "MuteAccelerometer" when set; else muted without
    // accelerometer support; else the host and platform rules.
    bool isMuted() override;
    bool isMutedByPlatform() override;
    AccelerometerEventInfo* reading() const { return static_cast<AccelerometerEventInfo*>(m_info.get()); }
};

class GeolocationEventSource : public SensorEventSource {
public:
    explicit GeolocationEventSource(CoreGlobals* globals);
    bool isMutedByPlatform() override;
    GeolocationEventInfo* reading() const { return static_cast<GeolocationEventInfo*>(m_info.get()); }
};

// The stage orientation codes: "default" 1, "upsideDown" 2, "rotatedRight" 3,
// "rotatedLeft" 4, anything else 0.
uint32_t orientationCode(const char* orientation);
// Rotates x and y of a reading from the device's axes into the stage's by
// the orientation code; codes other than 2, 3 and 4 leave them.
void adjustForOrientation(AccelerometerEventInfo& reading, uint32_t code);
