// The steps of a synthetic sensor script, as the sensor tests write them:
// an acceleration (x, y, z in g) or a location fix at a time of the script,
// or a failure with its code (1: the user denied location).
#pragma once

#include "media/capture/sensors/HostSensorSources.h"

namespace sensor_test {

inline SyntheticStep acceleration(double atMs, double x, double y, double z)
{
    SyntheticStep step;
    step.atMs = atMs;
    step.acceleration = {atMs / 1000.0, x, y, z};
    return step;
}

inline SyntheticStep location(double atMs, double latitude, double longitude)
{
    SyntheticStep step;
    step.kind = SyntheticStep::kLocation;
    step.atMs = atMs;
    step.fix = {atMs / 1000.0, latitude, longitude, 100, 5, 10, 1};
    return step;
}

inline SyntheticStep failure(double atMs, int code)
{
    SyntheticStep step;
    step.kind = SyntheticStep::kFailure;
    step.atMs = atMs;
    step.failureCode = code;
    return step;
}

}  // namespace sensor_test
