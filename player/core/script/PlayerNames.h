// The player's well-known names: the texts its core interns at construction,
// and the indices by which the frame broadcasts and the event natives name
// them.
#pragma once

#include <cstdint>

namespace tolvane {

inline constexpr int32_t kPlayerNameCount = 367;

extern const char* const kPlayerNameTexts[kPlayerNameCount];

enum PlayerName : int32_t {
    kNameActivate = 0,
    kNameAdded = 2,
    kNameAddedToStage = 3,
    kNameDeactivate = 14,
    kNameEnterFrame = 16,
    kNameExitFrame = 17,
    kNameFrameConstructed = 21,
    kNameUncaughtError = 27,
    kNameMouseLeave = 36,
    kNameRender = 86,
    kNameResize = 87,
    kNameFullScreen = 116,
    kNameAllComplete = 314,
};

}  // namespace tolvane
