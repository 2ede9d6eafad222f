// The rules a camera instance and its manager follow that need no player:
// the activity level a motion measure gives, the activity state with its
// motion timeout, the choice of the default camera among the devices' names
// (the saved "defaultcamera" name, else the first camera whose name is not
// that of a capture-card driver), and which index texts are list positions.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The activity level of an encoder's motion measure: (10000 - 100 x motion)
// / 60 in integer division, clamped to 0..100.
int32_t activityLevelForMotion(int32_t motion);

// Whether a camera is active: it becomes active at the first motion at or
// above its level and inactive at the first quiet measurement that comes at
// least the motion timeout after the last motion. update answers whether
// the state changed (each change is reported once).
struct CameraActivity {
    bool active = false;
    uint32_t lastActiveTime = 0;

    bool update(bool moving, uint32_t now, int32_t motionTimeout);
    // The camera stopped: the next quiet update reports inactivity.
    void forget() { lastActiveTime = 0; }
};

// The default camera's index among the cameras whose names nameAt gives
// (nullopt: no camera at that index; an empty name: a camera whose name is
// not a string). With a saved name, the first camera of that name; without
// one, the first camera whose lower-cased name contains neither "vfw" nor
// "ati", whose name is then written to saved. "0" when none qualifies, or
// after 9998 cameras.
std::string chooseDefaultCamera(std::string& saved, const std::function<std::optional<std::string>(int32_t)>& nameAt);

// The list position an index text stands for: a canonical decimal integer
// (formatting the parsed value gives the same text: "0", "12", "-1"; not
// "01", "+1", " 1" or "1.0"), else nullopt.
std::optional<int32_t> cameraListPosition(const std::string& indexText);
