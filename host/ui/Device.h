// The device: its model and system from the device profile, and how it is
// held. The front ends turn it; each turn posts "UIDeviceOrientationDid
// ChangeNotification" (with the device as object) while somebody asked for
// orientation notifications, and gives the application the chance to turn
// its interface.
#pragma once

#include "host/base/DeviceProfile.h"

#include <cstdint>
#include <string>

namespace host {

inline constexpr const char* kDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

class Device {
public:
    static Device& current();

    std::string model() const;
    std::string systemName() const;
    std::string systemVersion() const;
    InterfaceIdiom userInterfaceIdiom() const;

    int32_t orientation() const { return m_orientation; }
    // Codes outside 0 to 6 are ignored; the same orientation again changes
    // nothing.
    void setOrientation(int32_t orientation);
    // Counted: notifications flow while begins outnumber ends.
    void beginGeneratingDeviceOrientationNotifications();
    void endGeneratingDeviceOrientationNotifications();
    bool isGeneratingDeviceOrientationNotifications() const { return m_generating > 0; }

    // Unknown orientation, no requests for notifications.
    void reset();

private:
    int32_t m_orientation = 0;
    int32_t m_generating = 0;
};

}  // namespace host
