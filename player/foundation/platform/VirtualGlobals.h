// The platform's process-wide hooks. The platform globals create it through
// the player's services when they initialise and delete it when they are
// released; each platform shell derives its own. Without a platform object
// the core globals make this default one.
#pragma once

#include <cstdint>

class VirtualGlobals {
public:
    VirtualGlobals() = default;
    virtual ~VirtualGlobals() = default;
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

    // The owning globals hand over their DPI word when they adopt the object.
    void attachScreenDPI(uint32_t* screenDPI) { m_screenDPI = screenDPI; }
    void setAccelerometerSupported(bool on) { m_accelerometerSupported = on; }
    void setGeolocationSupported(bool on) { m_geolocationSupported = on; }

private:
    uint32_t* m_screenDPI = nullptr;
    bool m_accelerometerSupported = false;
    bool m_geolocationSupported = false;
};
