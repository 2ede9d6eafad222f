// The drawing state the player's view keeps on its display list: the
// display context's pending flags and the dirty region in device pixels.
#include "player/display/context/DisplayContext.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"

namespace {

// A rectangle of render units as the device pixels it touches.
SRECT unitsToDevicePixels(const SRECT& r, int32_t n)
{
    if (n <= 1)
        return r;
    auto down = [n](int32_t v) { return v >= 0 ? v / n : -((-v + n - 1) / n); };
    auto up = [n](int32_t v) { return v >= 0 ? (v + n - 1) / n : -((-v) / n); };
    return SRECT{down(r.xmin), up(r.xmax), down(r.ymin), up(r.ymax)};
}

}  // namespace

void DisplayList::markContextDirty()
{
    if (displayContext)
        displayContext->setPending(true, true);
}

int32_t DisplayList::collectDirtyDeviceRects(std::vector<SRECT>& out)
{
    if (!mainSurface)
        return 0;
    prepareRender();
    const int32_t n = oversampling();
    int32_t added = 0;
    for (int32_t i = 0; i < mainSurface->dirtyCount; ++i) {
        const SRECT device = unitsToDevicePixels(mainSurface->dirtyRects[i], n);
        if (device.xmin >= device.xmax || device.ymin >= device.ymax)
            continue;
        out.push_back(device);
        ++added;
    }
    return added;
}

void DisplayList::clearDirtyRegion()
{
    if (!mainSurface)
        return;
    rectSetEmpty(&mainSurface->dirtyUnion);
    mainSurface->dirtyCount = 0;
}
