// The state the bitmaps keep on the player: the bitmap cache. The core
// player derives from this record and answers RasterPlayerServices::
// bitmapCache with it.
#pragma once

#include "render/software/BitmapCache.h"

class RasterPlayer {
public:
    // The services are only remembered here (the core player passes itself
    // while it is being built).
    explicit RasterPlayer(RasterPlayerServices* services) : m_bitmapCache(services) {}

    BitmapCache m_bitmapCache;
};
