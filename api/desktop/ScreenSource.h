// The screens as the platform describes them to the Screen natives: records
// of a screen's full and visible bounds (pixels, SRECT) and colour depth,
// and the source that delivers them. The shell installs its screen manager
// as the source's factory; without one no screen is known.
#pragma once

#include "player/foundation/geometry/SRECT.h"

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

class ScreenSource {
public:
    // The platform's source of screens, made once per Screen class object;
    // it stays the platform's (the class object never deletes it).
    using Factory = ScreenSource* (*)();
    static Factory& factory()
    {
        static Factory installed = nullptr;
        return installed;
    }

    virtual ~ScreenSource() = default;
    virtual ScreenList screens() = 0;
    virtual std::unique_ptr<ScreenInfo> mainScreen() = 0;
    // The screens whose bounds meet the rectangle.
    virtual ScreenList screensForRectangle(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) = 0;
};
