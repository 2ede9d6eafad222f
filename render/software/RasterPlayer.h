// The state the rasteriser keeps on the player: the bitmap cache. The core
// player derives from this record and answers
// RasterPlayerServices::bitmapCache with it. (The text renderer's words,
// its anti-alias override and maximum level, are each movie's: the
// distance-field renderer reads them through its player services.)
#pragma once

#include <cstdint>

#include "render/software/BitmapCache.h"

class RasterPlayer {
public:
    // The services are only remembered here (the core player passes itself
    // while it is being built).
    explicit RasterPlayer(RasterPlayerServices* services) : m_bitmapCache(services) {}

    BitmapCache m_bitmapCache;
};
