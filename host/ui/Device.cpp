/*
 * Answers the device's identity from the current profile and passes each accepted turn on, first
 * to notification observers, then to the application.
 */
#include "host/ui/Device.h"

#include "host/runloop/NotificationCenter.h"
#include "host/ui/Application.h"

namespace host {

Device& Device::current() {
    static Device* const device = new Device;
    return *device;
}

std::string Device::model() const { return DeviceProfile::current().model; }

std::string Device::systemName() const { return DeviceProfile::current().systemName; }

std::string Device::systemVersion() const { return DeviceProfile::current().systemVersion; }

InterfaceIdiom Device::userInterfaceIdiom() const { return DeviceProfile::current().idiom; }

void Device::setOrientation(int32_t orientation) {
    if (orientation < 0 || orientation > 6 || orientation == m_orientation) {
        return;
    }
    // Stored first, so observers and the application read the new orientation.
    m_orientation = orientation;
    // The count gates the notification alone; the application is told of the turn either way.
    if (m_generating > 0) {
        NotificationCenter::defaultCenter().post(kDeviceOrientationDidChangeNotification, this);
    }
    Application::shared()->deviceOrientationDidChange(orientation);
}

void Device::beginGeneratingDeviceOrientationNotifications() { ++m_generating; }

void Device::endGeneratingDeviceOrientationNotifications() {
    // A surplus end is dropped rather than counted: an end at 0 followed by a begin gives 1, so
    // notifications flow.
    if (m_generating > 0) {
        --m_generating;
    }
}

void Device::reset() {
    m_orientation = 0;
    m_generating = 0;
}

}  // namespace host
