// Interface and device orientations, numbered as the platform numbers them
// (32-bit codes, as the shell stores them).
//
// The interface orientation says which edge of the screen is the top of the
// interface; the device orientation says how the device is held. Their
// numbers 1 to 4 coincide for one physical position, though the landscape
// names differ: the interface's "landscape right" (3) is the device's
// "landscape left" (3), home button on the right.
#pragma once

#include <cstdint>

namespace host {

inline constexpr int32_t kInterfaceOrientationUnknown = 0;
inline constexpr int32_t kInterfaceOrientationPortrait = 1;
inline constexpr int32_t kInterfaceOrientationPortraitUpsideDown = 2;
inline constexpr int32_t kInterfaceOrientationLandscapeRight = 3;
inline constexpr int32_t kInterfaceOrientationLandscapeLeft = 4;

inline constexpr int32_t kDeviceOrientationUnknown = 0;
inline constexpr int32_t kDeviceOrientationPortrait = 1;
inline constexpr int32_t kDeviceOrientationPortraitUpsideDown = 2;
inline constexpr int32_t kDeviceOrientationLandscapeLeft = 3;
inline constexpr int32_t kDeviceOrientationLandscapeRight = 4;
inline constexpr int32_t kDeviceOrientationFaceUp = 5;
inline constexpr int32_t kDeviceOrientationFaceDown = 6;

constexpr bool isInterfaceOrientation(int32_t orientation) {
    return orientation >= kInterfaceOrientationPortrait && orientation <= kInterfaceOrientationLandscapeLeft;
}
constexpr bool isLandscapeOrientation(int32_t orientation) {
    return orientation == kInterfaceOrientationLandscapeRight || orientation == kInterfaceOrientationLandscapeLeft;
}
// How far the interface is turned clockwise on the portrait screen: 0, 90
// (landscape right), 180 (upside down) or 270 (landscape left); 0 for codes
// that are not interface orientations.
constexpr int32_t interfaceRotationDegrees(int32_t orientation) {
    switch (orientation) {
    case kInterfaceOrientationPortraitUpsideDown: return 180;
    case kInterfaceOrientationLandscapeRight: return 90;
    case kInterfaceOrientationLandscapeLeft: return 270;
    default: return 0;
    }
}

}  // namespace host
