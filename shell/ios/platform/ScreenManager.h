// Descriptions of the device's screens for the screen natives: there is
// always exactly one, the main screen. Rectangles are in pixels (points
// times the display scale) with the origin at the bottom-left corner and y
// growing upward; the visible bounds leave the status bar out.
//
// Main thread only.
#pragma once

#include "player/foundation/geometry/SRECT.h"
#include "shell/ios/runtime/Runtime.h"

#include <cstdint>
#include <memory>

struct ScreenInfo {
    SRECT bounds;
    SRECT visibleBounds;
    int32_t colorDepth;
};

// A null-terminated array of descriptions; deleting it deletes each entry.
struct ScreenListDeleter {
    void operator()(ScreenInfo** list) const;
};
using ScreenList = std::unique_ptr<ScreenInfo*[], ScreenListDeleter>;

class ScreenManager : public runtime::Deleteable {
public:
    static constexpr int32_t kColorDepth = 32;

    // A new platform screen manager, released with the runtime's other
    // deleteables.
    static ScreenManager* create();

    ~ScreenManager() override = default;
    virtual ScreenList screens() = 0;
    virtual std::unique_ptr<ScreenInfo> mainScreen() = 0;
    // The screens whose bounds meet the rectangle (in the coordinates of
    // ScreenInfo::bounds).
    virtual ScreenList screensForRectangle(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) = 0;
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
