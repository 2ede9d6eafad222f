/*
 * Makes one drawing state a deep copy of another, so that each owns its blend records. The plain
 * fields are assigned first, then the two blend stacks are brought to the same length, and last
 * the layers are walked one by one. That order matters, because the walk decides from a null or
 * non-null slot whether a record can be reused.
 */
#include "render/software/DrawTransform.h"

#include <algorithm>
#include <cstring>

#include "render/software/ColorTransformTable.h"
#include "vm/gc/SystemAlloc.h"

namespace {

// Takes the slot itself by reference, so the slot is null afterwards and a second call on it does
// nothing.
void freeEntry(RBlendStackEntry*& entry)
{
    if (!entry)
        return;
    colorTransformFreeTable(entry->table);
    Krgc::systemFree(entry);
    entry = nullptr;
}

}  // namespace

void DrawTransform::copyFrom(const DrawTransform& source)
{
    matrix = source.matrix;
    colorTransform = source.colorTransform;
    hasBlendMode = source.hasBlendMode;
    blendMode = source.blendMode;
    RBlendStack& to = blendStack;
    const RBlendStack& from = source.blendStack;
    // Both counts are limited to the array depth. Going from 1 layer to 3 nulls slots 1 and 2;
    // going from 3 to 1 frees them.
    const int32_t oldCount = std::min<int32_t>(to.count, kBlendStackDepth);
    const int32_t count = std::min<int32_t>(from.count, kBlendStackDepth);
    // Slots past the old count hold nothing of ours.
    for (int32_t i = oldCount; i < count; ++i) {
        to.entries[i] = nullptr;
        to.shaders[i] = nullptr;
    }
    // Records past the new count would be out of every later walk's reach.
    for (int32_t i = count; i < oldCount; ++i) {
        freeEntry(to.entries[i]);
        to.shaders[i] = nullptr;
    }
    to.count = static_cast<uint8_t>(count);
    to.current = from.current;
    std::memcpy(to.layers, from.layers, sizeof(to.layers));
    std::memcpy(to.modes, from.modes, sizeof(to.modes));
    for (int32_t i = 0; i < count; ++i) {
        if (const RBlendStackEntry* entry = from.entries[i]) {
            RBlendStackEntry*& own = to.entries[i];
            if (!own) {
                // The zero fill makes the new record's table pointer null before the table release
                // below reads it.
                own = static_cast<RBlendStackEntry*>(Krgc::systemAlloc(sizeof(RBlendStackEntry), Krgc::kSystemAllocZero));
                own->transform = kIdentityColorTransform;
            }
            // The table belongs to the old values.
            colorTransformFreeTable(own->table);
            // Without this the record would keep pointing at the freed table, and freeEntry would
            // release it a second time.
            own->table = nullptr;
            own->transform = entry->transform;
        } else {
            freeEntry(to.entries[i]);
        }
        to.shaders[i] = from.shaders[i];
    }
}
