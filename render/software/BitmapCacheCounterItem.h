// A bitmap cache item that only counts the bytes of a canvas the cache may
// never take away (the canvas of a script bitmap, its copies and clones).
// It hangs on the canvas as the canvas's attachment, so the canvas's end
// takes it out of the cache.
//
// Kinds: 3 a bitmap made by size, 4 a library image's copy, 6 a resampled
// copy, 7 a clone.
#pragma once

#include <cstdint>

#include "render/gpu/interface/Canvas.h"
#include "render/software/BitmapCacheItem.h"

class RasterPlayerServices;

class BitmapCacheCounterItem final : public BitmapCacheItem, public CanvasAttachment {
public:
    static constexpr int32_t kSizedBitmapKind = 3;
    static constexpr int32_t kCharacterCopyKind = 4;
    static constexpr int32_t kScaledCopyKind = 6;
    static constexpr int32_t kCloneKind = 7;

    // The count is fixed now: redrawing the canvas does not change it.
    BitmapCacheCounterItem(BitmapCache* cache, int32_t kind, uint64_t bytes);
    ~BitmapCacheCounterItem() override;

    uint64_t byteSize() override { return m_bytes; }
    bool canPurge() override { return false; }

private:
    uint64_t m_bytes;
};

// Counts a canvas's byte size in the player's bitmap cache as an item of
// the kind, most recently used; nothing without a player or a cache.
void accountCanvas(RasterPlayerServices* player, Canvas* canvas, int32_t kind);
