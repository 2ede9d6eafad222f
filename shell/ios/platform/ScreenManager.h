// Descriptions of the device's screens for the screen natives: there is
// always exactly one, the main screen. Rectangles are in pixels (points
// times the display scale) with the origin at the bottom-left corner and y
// growing upward; the visible bounds leave the status bar out.
//
// Main thread only.
#pragma once

#include "api/desktop/ScreenSource.h"
#include "shell/ios/runtime/Runtime.h"

#include <cstdint>
#include <memory>

class ScreenManager : public runtime::Deleteable, public ScreenSource {
public:
    static constexpr int32_t kColorDepth = 32;

    // A new platform screen manager, released with the runtime's other
    // deleteables.
    static ScreenManager* create();

    ~ScreenManager() override = default;
};

class PlatformScreenManager final : public ScreenManager {
public:
    ScreenList screens() override;
    std::unique_ptr<ScreenInfo> mainScreen() override;
    ScreenList screensForRectangle(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) override;
    // The main screen's description without a manager (the manager has no
    // state; its instances are the runtime's deleteables).
    static std::unique_ptr<ScreenInfo> describeMainScreen();
};
