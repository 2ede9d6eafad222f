/*
 * Answers null for every owner, sensor and kind, so no device source is made.
 */
#include "media/capture/sensors/HostSensorSources.h"

SensorEventSource* makeDeviceSensorSource(VirtualGlobals*, bool, const char*)
{
    return nullptr;
}
