// The blend layers enclosing a shape: built by the display list as it
// descends through display objects with blend modes, colour transforms or
// shaders, and copied into every colour queued under them (rasterAddShape).
//
// Entries run from the outermost layer (0) inwards. Two colours belong to
// one blend group at depth d when both stacks reach d and record the same
// layer number there; the sweep composites such groups together
// (blendGroupSpan).
#pragma once

#include <cstdint>

#include "player/foundation/geometry/ColorTransform.h"
#include "render/software/RPixel.h"

struct ColorTransformTable;
class PixelShaderState;
class TempAlloc;
struct RRaster;

constexpr int32_t kBlendStackDepth = 24;
// current: the iterate bit and the mask of the entry index.
constexpr uint8_t kBlendStackIterate = 0x80;
constexpr uint8_t kBlendStackIndexMask = 0x7F;
static_assert(kBlendStackDepth <= kBlendStackIndexMask);

// One layer's colour transform and, once built, its table.
struct RBlendStackEntry {
    ColorTransform transform;
    ColorTransformTable* table;
};

struct RBlendStack {
    uint8_t count;
    // kBlendStackIterate, and an entry index.
    uint8_t current;
    // One per entry, plus the slot at count for the shape being queued.
    uint16_t layers[kBlendStackDepth + 1];
    // 1 normal, or a blend mode code.
    uint8_t modes[kBlendStackDepth];
    // None for a layer without colour transform.
    RBlendStackEntry* entries[kBlendStackDepth];
    // Not owned; for entries of mode 15.
    PixelShaderState* shaders[kBlendStackDepth];

    // Builds entry index's table on first use: from the heap on the main
    // thread, from the thread's arena on a render worker. False when the
    // entry has no transform (or an empty one).
    bool buildEntryTable(RRaster* r, int32_t index);
    // With an iterator while the iterate bit is set: the next table from
    // entry (current index + *iterator) up, the iterator moved past it; none
    // at the end. Otherwise the current entry's table, or none.
    ColorTransformTable* nextTable(RRaster* r, int32_t* iterator);
};

// A colour's own copy of a stack: count capped at 24, each present entry's
// transform copied into a new entry without table. With an arena (a worker
// clone's copy) everything is placed in it and never freed one by one.
RBlendStack* blendStackCopy(const RBlendStack* source, TempAlloc* arena = nullptr);
// Frees a colour's copy of a blend stack: each entry's table and the entry,
// then the copy.
void blendStackFreeCopy(RBlendStack* stack);
// Applies to count pixels every table the stack yields: from the current
// index up while the iterate bit is set, else the current entry's table.
void blendStackApplyTables(RBlendStack* stack, RRaster* r, RPixel* pixels, int32_t count);
