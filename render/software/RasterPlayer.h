// The state the rasteriser keeps on the player: the bitmap cache and the
// text renderer's settings. The core player derives from this record and
// answers RasterPlayerServices::bitmapCache with it.
#pragma once

#include <cstdint>

#include "render/software/BitmapCache.h"

class RasterPlayer {
public:
    // The services are only remembered here (the core player passes itself
    // while it is being built).
    explicit RasterPlayer(RasterPlayerServices* services) : m_bitmapCache(services) {}

    // The text anti-alias type code (the text natives map code 1 and code
    // 999 to their names, other codes to the default).
    int32_t getTextAntiAliasType() const { return textAntiAliasType; }
    void setTextAntiAliasType(int32_t type) { textAntiAliasType = type; }

    BitmapCache m_bitmapCache;
    int32_t textAntiAliasType = 0;
    // The largest level of the text renderer (textRendererMaxLevel).
    int32_t textRendererMaxLevel = 0;
};
