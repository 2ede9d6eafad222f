// Small services of the shell: the interface orientation and its rotation
// notifications, names of orientation codes and of the player's message
// identifiers, the display scale, the battery's capacity, a fatal alert,
// process exit, text lines and a few list helpers.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CTUtilities {
public:
    static constexpr const char* kWillRotateNotification = "CTUtilitiesInterfaceWillRotateNotification";
    static constexpr const char* kDidRotateNotification = "CTUtilitiesInterfaceDidRotateNotification";
    // The delay between the two notifications of a rotation.
    static constexpr double kRotationNoticeSeconds = 0.00025;
    // The most characters hexString writes (14 elements of nine).
    static constexpr size_t kHexStringCapacity = 128;
    static constexpr const char* kHexStringOverflow = "NSArray.hexString overflow\n";
    // The keys of the battery's description.
    static constexpr const char* kMaxCapacityKey = "Max Capacity";
    static constexpr const char* kCurrentCapacityKey = "Current Capacity";
    static constexpr const char* kAlertCancelTitle = "Thanks";

    // ---- Interface orientation (1 portrait until a rotation)
    static int32_t orientation();
    static bool orientationIsLandscape();
    // Posts the will-rotate notification (the class as its object) and, a
    // moment later on the run loop, stores the orientation and posts the
    // did-rotate notification. Nothing for the current orientation.
    static void interfaceWillRotateToOrientation(int32_t orientation);
    static void interfaceDidRotateToOrientation(int32_t orientation);
    // The object the notifications carry.
    static const void* notificationObject();

    // ---- Names for debugging
    static std::string stringForDeviceOrientation(int32_t orientation);
    static std::string stringForInterfaceOrientation(int32_t orientation);
    // "IDS_CONSOLE_..." for the message numbers 1 to 101 but 79; "IDS_<?>"
    // otherwise.
    static std::string stringForLocalizedId(int32_t id);

    // ---- Display
    // Pixels per point: on the first call 1, or the main screen's scale when
    // the descriptor asks for the high display resolution; later calls
    // answer the stored value.
    static float scale();
    static bool isHighResSupported();

    // ---- Battery, from the kernel's power-supply folder (none where no
    // battery is listed).
    static bool establishIOKitConnection();
    static std::optional<float> powerSourceGet(const std::string& key);
    static std::optional<float> maxCapacity();
    static std::optional<float> currentCapacity();
    // The folder the power supplies are listed in ("/sys/class/power_supply").
    static void setPowerSupplyFolder(std::string folder);

    static void setTracer(void* tracer);
    static void setTracerDisabled(bool disabled);

    // ---- Text and lists
    // Each value as eight lower-case hex digits and a blank. More than the
    // capacity holds ends the process with status 1 after a line on
    // standard error.
    static std::string hexString(const std::vector<uint32_t>& values);
    // The text split at line feeds, empty pieces dropped.
    static std::vector<std::string> linesInString(const std::string& text);
    // The lines of a file of the main bundle; empty when it cannot be read.
    static std::vector<std::string> linesInBundleFile(const std::string& name);

    template <class T>
    static T& topObject(std::vector<T>& list)
    {
        return list.back();
    }
    template <class T>
    static T popRetainedObject(std::vector<T>& list)
    {
        T top = std::move(list.back());
        list.pop_back();
        return top;
    }
    template <class T>
    static void pushObject(std::vector<T>& list, T value)
    {
        list.push_back(std::move(value));
    }

    // ---- The application
    // Shows an alert with the cancel button "Thanks"; when fatal, the
    // process ends with status 1 a moment later.
    static void errorWithTitle(const std::string& title, const std::string& message, bool fatal);
    [[noreturn]] static void exit(int status);

    // Forgets the stored scale, orientation and power-supply folder (a new
    // process); for tests.
    static void resetProcessState();
};
