// The host's sensor sources: an accelerometer and a location source that
// take readings in the device's terms (seconds, device axes) and store them
// the way content sees them, and the synthetic pair that plays scripted
// readings on an injected clock. The IIO and gpsd readers (IioAccelerometer.h,
// GpsdLocation.h) run threads of their own and hand their readings over
// through a ReadingMailbox, which the source drains in pump on the main
// thread before its record is read.
#pragma once

#include "media/capture/sensors/SensorEventSource.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// An accelerometer reading in the device's axes (g), timestamp in seconds.
struct RawAcceleration {
    double seconds = 0;
    double x = 0;
    double y = 0;
    double z = 0;
};

// A location fix; timestamp in seconds.
struct LocationFix {
    double seconds = 0;
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    double horizontalAccuracy = 0;
    double verticalAccuracy = 0;
    double speed = 0;
};

// One value handed from a reader thread to the main thread under one lock.
// Readings are not queued: a newer one overwrites one not yet taken.
template <class Reading>
class ReadingMailbox {
public:
    void post(const Reading& reading)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_pending = reading;
        m_full = true;
        ++m_posted;
    }
    // Takes the pending reading; false when none arrived since the last take.
    bool take(Reading* out)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_full)
            return false;
        *out = m_pending;
        m_full = false;
        return true;
    }
    uint64_t posted() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_posted;
    }

private:
    mutable std::mutex m_lock;
    Reading m_pending{};
    bool m_full = false;
    uint64_t m_posted = 0;
};

// The stage orientation code of the globals' first player (1 when there is
// no player).
uint32_t currentOrientation(CoreGlobals* globals);

class HostAccelerometerEventSource : public AccelerometerEventSource {
public:
    // The orientation code is read at construction and at every start.
    explicit HostAccelerometerEventSource(CoreGlobals* globals);

    // A reading from the device: dropped while no object listens; else the
    // timestamp in ms and every axis negated, then rotated to the stage.
    void onAcceleration(const RawAcceleration& reading);
    // Copies a reading and rotates it to the stage.
    void setReading(const SensorEventInfo& reading) override;
    void start() override;
    void stop() override;

    bool running() const { return m_running; }
    uint32_t orientation() const { return m_orientation; }
    // The stage rotated.
    void viewDidRotate() { m_orientation = currentOrientation(m_globals); }
    void setOrientation(uint32_t code) { m_orientation = code; }

protected:
    virtual void startHost() {}
    virtual void stopHost() {}

private:
    uint32_t m_orientation;
    bool m_running = false;
};

class HostGeolocationEventSource : public GeolocationEventSource {
public:
    explicit HostGeolocationEventSource(CoreGlobals* globals);

    // A new fix: the heading keeps its value. Dropped while no object listens.
    void onLocation(const LocationFix& fix);
    // A new true heading: the other values stay.
    void onHeading(double seconds, double trueHeading);
    // A failure: code 1 (access denied) stops the source; every listener gets
    // the muted status and the record becomes NaN. False when the source
    // was destroyed meanwhile (its last listener left in a status handler).
    bool onLocationFailure(int code);
    // Muted while stopped (as the device's own source) or after a denial.
    bool isMutedByPlatform() override;
    void start() override;
    void stop() override;

    bool running() const { return m_running; }

protected:
    virtual void startHost() {}
    virtual void stopHost() {}

private:
    bool m_running = false;
    bool m_denied = false;
};

// A scripted reading: due at ms after the source started.
struct SyntheticStep {
    enum Kind { kAcceleration, kLocation, kHeading, kFailure };
    double atMs = 0;
    Kind kind = kAcceleration;
    RawAcceleration acceleration;
    LocationFix fix;
    double heading = 0;
    int failureCode = 0;
};

// The scripts and the clock synthetic sources take when they are made
// (through ZINTH_SENSORS=synthetic). The clock answers milliseconds.
struct SyntheticSensorScripts {
    std::vector<SyntheticStep> accelerometer;
    std::vector<SyntheticStep> geolocation;
    std::function<double()> clock;
    static void install(SyntheticSensorScripts scripts);
    static SyntheticSensorScripts installed();
};

// A script played on a clock from its last restart.
class SyntheticScript {
public:
    SyntheticScript(std::vector<SyntheticStep> steps, std::function<double()> clock);
    void restart();
    // The next step due by now (null when none is).
    const SyntheticStep* nextDue();

private:
    std::vector<SyntheticStep> m_steps;
    std::function<double()> m_clock;
    size_t m_next = 0;
    double m_startMs = 0;
};

class SyntheticAccelerometerEventSource final : public HostAccelerometerEventSource {
public:
    SyntheticAccelerometerEventSource(CoreGlobals* globals, std::vector<SyntheticStep> script,
                                      std::function<double()> clock);
    bool pump() override;

private:
    void startHost() override { m_script.restart(); }
    SyntheticScript m_script;
};

class SyntheticGeolocationEventSource final : public HostGeolocationEventSource {
public:
    SyntheticGeolocationEventSource(CoreGlobals* globals, std::vector<SyntheticStep> script,
                                    std::function<double()> clock);
    bool pump() override;

private:
    void startHost() override { m_script.restart(); }
    SyntheticScript m_script;
};

// The host sources the factories make: ZINTH_SENSORS names them ("synthetic",
// "iio", "gpsd"; unset or anything else: none).
SensorEventSource* makeHostSensorSource(VirtualGlobals* owner, bool location);
// The device readers' sources ("iio", "gpsd"); null for another kind or
// for a kind that reads no such sensor.
SensorEventSource* makeDeviceSensorSource(VirtualGlobals* owner, bool location, const char* kind);
