/*
 * Describes the main screen in pixels with a bottom-left origin, from bounds that the host gives
 * in points with a top-left origin. Each rectangle is scaled first and flipped second, and the
 * flip needs the screen's height in pixels. The list functions wrap the one description in a
 * null-terminated list, which screensForRectangle leaves empty when the asked area misses the
 * screen.
 */
#include "shell/ios/platform/ScreenManager.h"

#include "host/cg/Geometry.h"
#include "host/ui/Screen.h"
#include "shell/ios/CTUtilities.h"

#include <vector>

namespace {

host::Rect scaledRect(const host::Rect& r, float scale)
{
    return host::Rect{{r.origin.x * scale, r.origin.y * scale}, {r.size.width * scale, r.size.height * scale}};
}

// The main screen's bounds in pixels, top-left origin.
host::Rect scaledScreenBounds()
{
    return scaledRect(host::Screen::main().bounds(), CTUtilities::scale());
}

// A top-left rectangle in pixels as bottom-up whole pixels; height is the
// screen's height in pixels.
SRECT bottomUp(const host::Rect& r, float height)
{
    return SRECT{static_cast<int32_t>(r.origin.x), static_cast<int32_t>(r.origin.x + r.size.width),
                 static_cast<int32_t>(height - (r.origin.y + r.size.height)), static_cast<int32_t>(height - r.origin.y)};
}

ScreenList listOf(std::vector<std::unique_ptr<ScreenInfo>> entries)
{
    // One slot more than the entries, for the null that marks the end. The array is allocated
    // before any entry is released, so a failed allocation leaves the entries owned by the vector.
    ScreenList list(new ScreenInfo*[entries.size() + 1]);
    for (size_t i = 0; i < entries.size(); ++i)
        list[i] = entries[i].release();
    list[entries.size()] = nullptr;
    return list;
}

}  // namespace

ScreenManager* ScreenManager::create()
{
    return new PlatformScreenManager();
}

std::unique_ptr<ScreenInfo> PlatformScreenManager::mainScreen()
{
    return describeMainScreen();
}

std::unique_ptr<ScreenInfo> PlatformScreenManager::describeMainScreen()
{
    const host::Screen& screen = host::Screen::main();
    const float scale = CTUtilities::scale();
    const host::Rect bounds = scaledRect(screen.bounds(), scale);
    const host::Rect visible = scaledRect(screen.applicationFrame(), scale);
    // The full screen's height flips both rectangles. On a 960 pixel screen with a 40 pixel status
    // bar, the visible part (y 40, height 920) becomes ymin 0 and ymax 920, with the bar above it.
    const float height = screen.bounds().maxY() * scale;
    auto info = std::make_unique<ScreenInfo>();
    info->bounds = bottomUp(bounds, height);
    info->visibleBounds = bottomUp(visible, height);
    info->colorDepth = kColorDepth;
    return info;
}

ScreenList PlatformScreenManager::screens()
{
    std::vector<std::unique_ptr<ScreenInfo>> entries;
    if (std::unique_ptr<ScreenInfo> main = mainScreen())
        entries.push_back(std::move(main));
    return listOf(std::move(entries));
}

ScreenList PlatformScreenManager::screensForRectangle(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
{
    const host::Rect screen = scaledScreenBounds();
    // The same flip run backwards: at height 960, ymin 0 and ymax 100 become y 860 and height 100.
    // The differences are taken in 64 bits because the extreme int32_t edges would overflow.
    const float height = host::Screen::main().bounds().maxY() * CTUtilities::scale();
    // Back to the top-left form; the edges as wide as they come.
    const host::Rect asked{{static_cast<float>(xmin), height - static_cast<float>(ymax)},
                           {static_cast<float>(int64_t{xmax} - xmin), static_cast<float>(int64_t{ymax} - ymin)}};
    std::vector<std::unique_ptr<ScreenInfo>> entries;
    if (host::rectIntersectsRect(asked, screen)) {
        if (std::unique_ptr<ScreenInfo> main = mainScreen())
            entries.push_back(std::move(main));
    }
    return listOf(std::move(entries));
}
