// The blend layers enclosing a shape: built by the display list as it
// descends through display objects with blend modes, colour transforms or
// shaders, and copied into every colour queued under them.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/ColorTransform.h"

struct ColorTransformTable;
class PixelShaderState;

constexpr int32_t kBlendStackDepth = 24;

// One layer's colour transform and, once built, its table.
struct RBlendStackEntry {
    ColorTransform transform;
    ColorTransformTable* table;
};

struct RBlendStack {
    uint8_t count;
    // Bit 7: iterate; the low 7 bits: an entry index.
    uint8_t current;
    // One per entry, plus the slot at count for the shape being queued.
    uint16_t layers[kBlendStackDepth + 1];
    uint8_t modes[kBlendStackDepth];
    // None for a layer without colour transform.
    RBlendStackEntry* entries[kBlendStackDepth];
    // Not owned; for entries of mode 15.
    PixelShaderState* shaders[kBlendStackDepth];
};

// Frees a colour's copy of a blend stack: each entry's table and the entry,
// then the copy.
void blendStackFreeCopy(RBlendStack* stack);
