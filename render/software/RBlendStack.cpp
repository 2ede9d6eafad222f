/*
 * Builds, copies and applies the colour transforms of a stack of blend layers. Each entry's lookup
 * table is made when nextTable first reaches it and is then kept in the entry, so later spans
 * reuse it. The high bit of current decides whether blendStackApplyTables runs one entry's table
 * or those from that index inwards. Copies carry the transforms but no tables, so each copy builds
 * its own.
 */
#include "render/software/RBlendStack.h"

#include <algorithm>
#include <cstring>

#include "render/software/ColorTransformTable.h"
#include "render/software/RRaster.h"
#include "render/software/TempAlloc.h"
#include "vm/gc/SystemAlloc.h"

namespace {

// Both ends of the alpha range pass, so an identity transform also counts as alpha-only.
bool onlyScalesAlpha(const ColorTransform& t) {
    // A negative multiplier would scale the lanes out of range; it takes the
    // maps, which clamp.
    return t.aMul >= 0 && t.aMul <= kColorTransformUnitMultiplier && t.rMul == kColorTransformUnitMultiplier &&
           t.gMul == kColorTransformUnitMultiplier && t.bMul == kColorTransformUnitMultiplier && t.aAdd == 0 &&
           t.rAdd == 0 && t.gAdd == 0 && t.bAdd == 0;
}

}  // namespace

bool RBlendStack::buildEntryTable(RRaster* r, int32_t index)
{
    RBlendStackEntry* entry = entries[index];
    if (!entry)
        return false;
    if (entry->table)
        return true;
    const ColorTransform& t = entry->transform;
    // An entry with zero flags counts as empty: iteration skips over it and the single-entry path
    // yields no table.
    if (t.flags == 0)
        return false;
    void* memory = r->threadSlot < 0 || !r->tempAlloc
                       ? Krgc::systemAlloc(sizeof(ColorTransformTable), Krgc::kSystemAllocZero)
                       : r->tempAlloc->alloc(sizeof(ColorTransformTable));
    auto* table = static_cast<ColorTransformTable*>(memory);
    table->mode = kColorTablePremultiplied;
    if (onlyScalesAlpha(t)) {
        // This form fills in only the mode and aMul. The ramps stay unbuilt, so users of the table
        // must look at mode before reading them.
        table->mode = kColorTableAlphaScale;
        table->aMul = t.aMul;
    } else {
        table->bMul = t.bMul;
        table->gMul = t.gMul;
        table->rMul = t.rMul;
        table->aMul = t.aMul;
        table->bAdd = t.bAdd;
        table->gAdd = t.gAdd;
        table->rAdd = t.rAdd;
        table->aAdd = t.aAdd;
        colorTransformChannelRamp(t.rMul, t.rAdd, table->red);
        colorTransformChannelRamp(t.gMul, t.gAdd, table->green);
        colorTransformChannelRamp(t.bMul, t.bAdd, table->blue);
        colorTransformChannelRamp(t.aMul, t.aAdd, table->alpha);
        // Input alpha 0 has to map to 0 whatever aAdd is, so the ramp's first value is
        // overwritten.
        table->alpha[0] = 0;
    }
    entry->table = table;
    return true;
}

ColorTransformTable* RBlendStack::nextTable(RRaster* r, int32_t* iterator)
{
    const int32_t base = current & kBlendStackIndexMask;
    const int32_t entryCount = std::min<int32_t>(count, kBlendStackDepth);
    if (iterator && (current & kBlendStackIterate)) {
        // The iterator counts from base, not from entry 0. With base 2 and iterator 0, if entry 2
        // has no transform and entry 3 has one, entry 3's table is returned and the iterator
        // becomes 2, so the next call starts at entry 4.
        for (int32_t i = base + *iterator; i < entryCount; ++i) {
            if (buildEntryTable(r, i)) {
                *iterator = i - base + 1;
                return entries[i]->table;
            }
        }
        *iterator = entryCount - base;
        return nullptr;
    }
    if (base < entryCount && buildEntryTable(r, base))
        return entries[base]->table;
    return nullptr;
}

RBlendStack* blendStackCopy(const RBlendStack* source, TempAlloc* arena)
{
    // Zero-filled, from the arena when one is given.
    auto allocate = [arena](size_t size) {
        return arena ? arena->alloc(size) : Krgc::systemAlloc(size, Krgc::kSystemAllocZero);
    };
    auto* copy = static_cast<RBlendStack*>(allocate(sizeof(RBlendStack)));
    copy->count = static_cast<uint8_t>(std::min<int32_t>(source->count, kBlendStackDepth));
    // A worker's copy is made while the main thread composites with the
    // source, which sets current before each use: the copy starts at 0.
    copy->current = arena ? 0 : source->current;
    // The whole array is copied, so the extra layer slot at count comes along too.
    std::memcpy(copy->layers, source->layers, sizeof(copy->layers));
    std::memcpy(copy->modes, source->modes, sizeof(copy->modes));
    for (int32_t i = 0; i < copy->count; ++i) {
        if (const RBlendStackEntry* entry = source->entries[i]) {
            auto* own = static_cast<RBlendStackEntry*>(allocate(sizeof(RBlendStackEntry)));
            // The table pointer is left null. Sharing the source's table would have
            // blendStackFreeCopy release it while the source still points to it.
            own->transform = entry->transform;
            copy->entries[i] = own;
        }
        copy->shaders[i] = source->shaders[i];
    }
    return copy;
}

// Takes only copies made without an arena, since the entries and the stack go back to the system
// allocator one by one.
void blendStackFreeCopy(RBlendStack* stack)
{
    if (!stack)
        return;
    for (int32_t i = 0; i < stack->count && i < kBlendStackDepth; ++i) {
        if (RBlendStackEntry* entry = stack->entries[i]) {
            colorTransformFreeTable(entry->table);
            Krgc::systemFree(entry);
            stack->entries[i] = nullptr;
        }
        stack->shaders[i] = nullptr;
    }
    Krgc::systemFree(stack);
}

void blendStackApplyTables(RBlendStack* stack, RRaster* r, RPixel* pixels, int32_t count)
{
    if (!stack)
        return;
    // The bit must be tested before looping: without it nextTable ignores the iterator and would
    // return the same table on each call, so the loop below would not end.
    if (!(stack->current & kBlendStackIterate)) {
        if (const ColorTransformTable* table = stack->nextTable(r, nullptr))
            colorTransformApplyToSpan(table, pixels, count);
        return;
    }
    int32_t iterator = 0;
    // Tables run in ascending entry order, each working on the pixels the one before it left.
    while (const ColorTransformTable* table = stack->nextTable(r, &iterator))
        colorTransformApplyToSpan(table, pixels, count);
}
