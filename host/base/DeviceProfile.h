// The device the shell believes it runs on.
//
// The shell asks the platform for the device's model ("iPhone", "iPad"), its
// hardware name, the system's name and version, the interface idiom, the
// screen in points with its scale, the status bar's height and the soft
// keyboard's height per orientation. Here those answers come from a profile:
// a text file of `name=value` lines (blank lines and lines starting with '#'
// are skipped; blanks around names and values are dropped). Every key of the
// table in DeviceProfile.cpp must appear exactly once; anything else makes the
// file unreadable, so a misspelt key is reported instead of silently taking a
// default. The two profiles the project ships are under host/base/devices/.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

enum class InterfaceIdiom : int {
    Phone = 0,
    Pad = 1,
};

struct DeviceProfile {
    std::string model;          // "iPhone", "iPod Touch", "iPad"
    std::string machine;        // the hardware name, "iPhone3,1"
    std::string systemName;     // "iPhone OS"
    std::string systemVersion;  // "4.3"
    InterfaceIdiom idiom = InterfaceIdiom::Phone;
    float screenWidth = 0;   // portrait width in points
    float screenHeight = 0;  // portrait height in points
    float scale = 1;         // pixels per point
    float statusBarHeight = 0;
    float keyboardHeightPortrait = 0;
    float keyboardHeightLandscape = 0;

    bool operator==(const DeviceProfile&) const = default;

    bool isPad() const { return idiom == InterfaceIdiom::Pad; }
    float keyboardHeight(bool landscape) const {
        return landscape ? keyboardHeightLandscape : keyboardHeightPortrait;
    }

    // A profile from the text of a profile file; none, with the reason (and
    // its line number) in *error when given, for a text that is not one.
    static std::optional<DeviceProfile> parse(std::string_view text, std::string* error = nullptr);
    // The same from a file.
    static std::optional<DeviceProfile> read(const std::string& path, std::string* error = nullptr);

    // The profile of the shipped phone (devices/phone.profile), built in so
    // that a process without a profile file still has a device.
    static DeviceProfile builtInPhone();

    // The process's device: the one installed last, else the built-in phone.
    static DeviceProfile current();
    static void setCurrent(const DeviceProfile& profile);
    // Back to the built-in phone.
    static void resetCurrent();
};

}  // namespace host
