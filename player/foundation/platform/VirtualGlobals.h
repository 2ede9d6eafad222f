// The platform's process-wide hooks. The platform globals create it through
// the player's services when they initialise and delete it when they are
// released; each platform shell derives its own. Without a platform object
// the core globals make this default one.
#pragma once

#include <cstdint>

class CoreGlobals;
class SensorEventSource;

class VirtualGlobals {
public:
    VirtualGlobals() = default;
    virtual ~VirtualGlobals();
    VirtualGlobals(const VirtualGlobals&) = delete;
    VirtualGlobals& operator=(const VirtualGlobals&) = delete;

    // A configuration line of the device maker's file whose key the core
    // does not handle: the line from its start, the entry from its first
    // letter, and the entry's length up to the line end. The default
    // ignores it.
    virtual void handleOemKey(const char* line, const char* entry, int32_t length);
    virtual bool isAccelerometerSupported() const { return m_accelerometerSupported; }
    virtual bool isGeolocationSupported() const { return m_geolocationSupported; }
    // The screen DPI of the globals that adopted this object (72 before).
    virtual uint32_t getScreenDPI() const { return m_screenDPI ? *m_screenDPI : 72; }
    virtual void setScreenDPI(uint32_t dpi)
    {
        if (m_screenDPI)
            *m_screenDPI = dpi;
    }

    // The sensor event sources (one per kind): the single source, made on
    // first use by the factory, else (when the fallback flag is set) a plain
    // source that never receives readings, else null. A source is destroyed
    // by releaseSensorEventSource when its last listener leaves. These and
    // the default factories live with the sources (media/capture/sensors).
    SensorEventSource* getAccelerometerEventSource();
    SensorEventSource* getGeolocationEventSource();
    // The default factories ask the host sources' maker, which picks the
    // source named by ZINTH_SENSORS (null before a get call installed it).
    virtual SensorEventSource* createAccelerometerEventSource();
    virtual SensorEventSource* createGeolocationEventSource();
    void releaseSensorEventSource(SensorEventSource* source);
    void setSensorFallbacks(bool accelerometer, bool geolocation)
    {
        m_accelerometerFallback = accelerometer;
        m_geolocationFallback = geolocation;
    }
    CoreGlobals* coreGlobals() const { return m_coreGlobals; }

    // The owning globals hand over their DPI word when they adopt the object.
    void attachScreenDPI(uint32_t* screenDPI) { m_screenDPI = screenDPI; }
    void attachCoreGlobals(CoreGlobals* globals) { m_coreGlobals = globals; }
    void setAccelerometerSupported(bool on) { m_accelerometerSupported = on; }
    void setGeolocationSupported(bool on) { m_geolocationSupported = on; }

private:
    uint32_t* m_screenDPI = nullptr;
    bool m_accelerometerSupported = false;
    bool m_geolocationSupported = false;
    bool m_accelerometerFallback = true;
    bool m_geolocationFallback = true;
    CoreGlobals* m_coreGlobals = nullptr;
    SensorEventSource* m_accelerometerSource = nullptr;
    SensorEventSource* m_geolocationSource = nullptr;
    // Set by the sources' library when it makes a source, so that sources
    // still held at the end are destroyed by the code that knows them.
    void (*m_destroySource)(SensorEventSource*) = nullptr;
    // The host sources' maker (false: accelerometer, true: location).
    SensorEventSource* (*m_makeHostSource)(VirtualGlobals*, bool location) = nullptr;
};
