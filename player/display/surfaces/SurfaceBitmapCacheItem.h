// A cached surface's canvas counted in the player's bitmap cache. The cache
// may take the canvas away when memory runs short (the surface then draws
// it again on its next render), except while the surface draws, for text
// nodes, and while the canvas is locked or shown in a 3D projection. The
// item hangs on the canvas as its attachment, so the canvas's end takes it
// out of the cache.
//
// Kinds: 12 the unfiltered canvas, 5 the filtered one and the canvases made
// from the image on the GPU (the masked composite, the filters' turned copy).
#pragma once

#include <cstdint>

#include "render/gpu/interface/Canvas.h"
#include "render/software/BitmapCacheItem.h"

namespace coreplayer {
class Surface;
}

class SurfaceBitmapCacheItem final : public BitmapCacheItem, public CanvasAttachment {
public:
    static constexpr int32_t kBitmapKind = 12;
    static constexpr int32_t kFilteredKind = 5;

    SurfaceBitmapCacheItem(BitmapCache* cache, coreplayer::Surface* surface, Canvas* canvas, int32_t kind,
                           int32_t characterType);
    ~SurfaceBitmapCacheItem() override;

    uint64_t byteSize() override;
    bool canPurge() override;
    // Takes the canvas from the surface and releases it (and with it this
    // item); a canvas the surface no longer holds only marks it purged.
    void purge() override;
    void restore() override {}

    // Counts a canvas the surface just made in the cache, most recently used;
    // nothing without a cache or a canvas.
    static void account(BitmapCache* cache, coreplayer::Surface* surface, Canvas* canvas, int32_t kind,
                        int32_t characterType);
    // Marks the canvas's item most recently used.
    static void touch(Canvas* canvas);

    coreplayer::Surface* surface;
    Canvas* canvas;
    int32_t characterType;
};
