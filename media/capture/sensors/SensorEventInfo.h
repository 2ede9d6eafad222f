// The reading records the sensor event sources keep: one per source, written
// in place by the source's reader and polled by the sensor objects' timers.
// Every value is a double and NaN until a reading arrives (and after reset).
#pragma once

#include <limits>

class SensorEventInfo {
public:
    static constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();

    SensorEventInfo() = default;
    virtual ~SensorEventInfo() = default;
    SensorEventInfo(const SensorEventInfo&) = default;
    SensorEventInfo& operator=(const SensorEventInfo&) = default;

    // Every value NaN.
    virtual void reset() { timestamp = kUnset; }
    // Copies every value of another record of the same class; a record of
    // another class leaves this one unchanged.
    virtual void assign(const SensorEventInfo& other) { timestamp = other.timestamp; }

    // Milliseconds on the reader's clock.
    double timestamp = kUnset;
};

class AccelerometerEventInfo final : public SensorEventInfo {
public:
    void reset() override;
    void assign(const SensorEventInfo& other) override;

    double x = kUnset;
    double y = kUnset;
    double z = kUnset;
};

class GeolocationEventInfo final : public SensorEventInfo {
public:
    void reset() override;
    void assign(const SensorEventInfo& other) override;

    double latitude = kUnset;
    double longitude = kUnset;
    double altitude = kUnset;
    double horizontalAccuracy = kUnset;
    double verticalAccuracy = kUnset;
    double speed = kUnset;
    double heading = kUnset;
};
