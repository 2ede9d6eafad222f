// The band split of a filter pass: the canvases are locked once, a pass
// whose destination holds more than 4000 pixels is shared between up to 15
// idle render workers and the calling thread in bands of whole rows, and
// the calling thread waits for every worker before it unlocks.
#pragma once

#include "render/surfaces/filters/SurfaceFilter.h"

// Below this many destination pixels a pass never goes to workers.
constexpr int64_t kFilterBandPixelThreshold = 4000;
// At most this many workers besides the calling thread.
constexpr int32_t kFilterBandMaxWorkers = 15;
// runFilterBands' answer when a canvas could not be locked.
constexpr int32_t kFilterBandsLockFailed = -1;

// The record a render worker runs one band from (job kind 2).
struct FilterBandJob {
    SurfaceFilter* filter = nullptr;
    Canvas* source = nullptr;
    SRECT sourceRect {};
    Canvas* dest = nullptr;
    SRECT destRect {};
    SRECT bounds {};
    const FilterScale* scale = nullptr;
    Canvas* extraCanvas = nullptr;
    SRECT extraRect {};
    int32_t result = 0;
};

// Locks the source over sourceRect and the destination over destRect, runs
// the filter's pass in bands (the source, destination and extra rectangles
// move down by the same rows),
// waits, unlocks the destination and then the source. The calling thread's
// pass result, or kFilterBandsLockFailed.
int32_t runFilterBands(SurfaceFilter* filter, Canvas* source, const SRECT& sourceRect, Canvas* dest,
                       const SRECT& destRect, const SRECT& bounds, const FilterScale& scale, Canvas* extraCanvas,
                       const SRECT& extraRect, RenderWorkerPool* workers);
