// ClipNodeState: what the display list tells the movie layer about the node
// of a clip that script duplicates or empties. A copy or an empty clip in
// its place keeps these values.
#pragma once

#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SRECT.h"

#include <cstdint>

struct ClipNodeState {
    // The xmin of a 9-slice grid that is not set.
    static constexpr int32_t kNoGrid = 0x7FFFFFF;

    MATRIX matrix{};
    bool hasColorTransform = false;
    ColorTransform colorTransform{};
    uint16_t clipDepth = 0;
    // The node's 16-bit blend value.
    uint16_t blendValue = 0;
    // The two display bits a placement carries over: the timeline no longer
    // moves the node, and upward searches stop at it.
    bool timelineDetached = false;
    bool isolatedRoot = false;
    bool placedByScript = false;
    // No 3D transform.
    bool plainTransform = true;
    bool cacheAsBitmap = false;
    // The atom kept with the node's name is function-like (kind 5).
    bool nameIsFunction = false;
    SRECT grid{kNoGrid, kNoGrid, kNoGrid, kNoGrid};
};
