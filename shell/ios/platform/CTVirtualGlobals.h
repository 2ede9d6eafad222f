// The device's part of the player's process-wide globals: the accelerometer
// and geolocation are reported as supported, and their event sources are
// made here. Until the sensors' sources exist both factories answer null.
#pragma once

#include "player/foundation/platform/VirtualGlobals.h"

#include <cstdint>

class CTAccelerometerEventSource;
class CTGeolocationEventSource;
class CTGlobals;

class CTVirtualGlobals : public VirtualGlobals {
public:
    explicit CTVirtualGlobals(CTGlobals* owner);
    ~CTVirtualGlobals() override = default;

    bool isAccelerometerSupported() const override { return true; }
    bool isGeolocationSupported() const override { return true; }

    // A new source for the owner on each call (null while the device has
    // no sources).
    SensorEventSource* createAccelerometerEventSource() override;
    SensorEventSource* createGeolocationEventSource() override;

    CTGlobals* owner() const { return m_owner; }

private:
    CTGlobals* m_owner;
    uint8_t m_reserved[10];
};

// An accelerometer reading turned from the device's axes into the
// interface's: orientation 2 negates x and y, 3 gives (-y, x), 4 (y, -x);
// any other value leaves the reading.
struct AccelerationReading {
    double x = 0;
    double y = 0;
    double z = 0;
};
void orientAcceleration(AccelerationReading& reading, int32_t interfaceOrientation);
