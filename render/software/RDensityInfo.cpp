/*
 * Holds a run of glyphs and serves them to the painters row by row. Glyphs and styles are queued
 * first; resetForQueueing then sorts the index by top row, and selectRow walks it downwards, lists
 * the glyphs for the current row and renders missing images on the way. Sorting permutes the index
 * and leaves the records in place, so a glyph is reached through glyphIndex. Worker clones share
 * records and index but keep their own row state.
 */
#include "render/software/RDensityInfo.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "render/software/RRaster.h"
#include "render/software/RasterPlayerServices.h"
#include "vm/gc/SpinLock.h"
#include "vm/gc/SystemAlloc.h"

namespace {

template <class T>
T* allocateZeroed(int32_t count) {
    return static_cast<T*>(Krgc::systemAlloc(static_cast<size_t>(count) * sizeof(T), Krgc::kSystemAllocZero));
}

// Brightness class limits of 3 red + 6 green + blue: class k + 1 below
// kClassLimits[k].
constexpr int32_t kClassLimits[6] = {255, 765, 1275, 1530, 1785, 2040};

}  // namespace

void pelliorRenderGlyphImage(DistanceFieldGlyphRenderer* renderer, RDensityInfo* run, RGlyphRecord* glyph)
{
    if (renderer)
        renderer->renderGlyphImage(run, glyph);
}

// Overwrites the array pointers without freeing them, so it belongs on a new run or one that
// freeRun has emptied.
void RDensityInfo::init()
{
    glyphCapacity = kGlyphRunInitialCapacity;
    glyphCount = 0;
    glyphs = allocateZeroed<RGlyphRecord>(glyphCapacity);
    glyphIndex = allocateZeroed<SortPair>(glyphCapacity);
    for (int32_t i = 0; i < glyphCapacity; ++i)
        glyphIndex[i].value = &glyphs[i];
    resetFlag = 0;
    itemCapacity = kGlyphItemsInitialCapacity;
    itemCount = 0;
    items = allocateZeroed<SortPair>(itemCapacity);
    styleCapacity = kGlyphStylesInitialCapacity;
    styleCount = 0;
    styles = allocateZeroed<RGlyphStyle>(styleCapacity);
    std::fill(styles, styles + styleCapacity, kDefaultGlyphStyle);
    secondaryCount = 0;
    secondaryCapacity = 0;
    secondaries = nullptr;
    clearedWord = 0;
    owner = nullptr;
    currentRow = kNoGlyphRow;
}

void RDensityInfo::growGlyphs(int32_t capacity)
{
    auto* records = allocateZeroed<RGlyphRecord>(capacity);
    auto* index = allocateZeroed<SortPair>(capacity);
    if (glyphs)
        std::memcpy(records, glyphs, static_cast<size_t>(glyphCapacity) * sizeof(RGlyphRecord));
    // The index starts again in record order. appendGlyph grows only a full array, so by then all
    // old records are in use and none drops out of the first glyphCount entries.
    for (int32_t i = 0; i < capacity; ++i) {
        index[i].value = &records[i];
        // Records already in use keep their keys; new ones have no image.
        index[i].key = i < glyphCount ? records[i].top : 0;
    }
    Krgc::systemFreeIfSet(glyphs);
    Krgc::systemFreeIfSet(glyphIndex);
    glyphs = records;
    glyphIndex = index;
    glyphCapacity = capacity;
}

void RDensityInfo::appendGlyph(const RGlyphRecord* glyph, uint16_t style)
{
    // resetFlag says the held glyphs were sorted for painting; the first append after that starts
    // a new run in the same arrays.
    if (resetFlag) {
        resetFlag = 0;
        glyphCount = 0;
    }
    if (glyphCount >= glyphCapacity)
        growGlyphs(glyphCapacity == 0 ? kGlyphRunFirstGrowth : 2 * glyphCapacity);
    // The index may have been sorted: the next entry names the record.
    auto* record = static_cast<RGlyphRecord*>(glyphIndex[glyphCount].value);
    *record = *glyph;
    record->styleIndex = style;
    glyphIndex[glyphCount].key = glyph->top;
    ++glyphCount;
}

void RDensityInfo::reserveGlyphs(int32_t n)
{
    if (n > 0 && glyphCount + n > glyphCapacity)
        growGlyphs(glyphCount + n);
}

void RDensityInfo::findOrAddStyle(const RGlyphRecord* glyph, const RGlyphStyle& style)
{
    int32_t found = -1;
    // Only the first kGlyphStyleMatchLimit styles are compared; an equal one further on is not
    // found, and the style is then stored again as a duplicate.
    for (int32_t i = 0; i < styleCount && i < kGlyphStyleMatchLimit; ++i) {
        if (styles[i] == style) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        if (styleCount >= styleCapacity) {
            const int32_t capacity = styleCapacity == 0 ? kGlyphStylesInitialCapacity : 2 * styleCapacity;
            auto* grown = allocateZeroed<RGlyphStyle>(capacity);
            std::fill(grown, grown + capacity, kDefaultGlyphStyle);
            if (styles)
                std::copy(styles, styles + styleCount, grown);
            Krgc::systemFreeIfSet(styles);
            styles = grown;
            styleCapacity = capacity;
        }
        styles[styleCount] = style;
        found = styleCount++;
    }
    appendGlyph(glyph, static_cast<uint16_t>(found));
}

void RDensityInfo::appendSecondary(const RGlyphShapeRecord* record)
{
    if (secondaryCount >= secondaryCapacity) {
        const int32_t capacity = secondaryCapacity == 0 ? kGlyphSecondaryFirstCapacity : 2 * secondaryCapacity;
        auto* grown = allocateZeroed<RGlyphShapeRecord>(capacity);
        if (secondaries)
            std::copy(secondaries, secondaries + secondaryCount, grown);
        Krgc::systemFreeIfSet(secondaries);
        secondaries = grown;
        secondaryCapacity = capacity;
    }
    secondaries[secondaryCount++] = *record;
}

void RDensityInfo::releaseImagesUnderLock()
{
    if (glyphCount == 0 || !owner)
        return;
    Krgc::SpinLockHolder hold(owner->renderSpinLock());
    // Walks the whole capacity because used records need not come first: with the index sorted to
    // records 2, 0, 1, the first glyph of the next run lands in record 2 while glyphCount is 1.
    for (int32_t i = 0; i < glyphCapacity; ++i) {
        RGlyphRecord& glyph = glyphs[i];
        if (!glyph.image)
            continue;
        if (renderer)
            renderer->releaseGlyphImage(glyph.image);
        glyph.image = nullptr;
        glyph.hasImage = 0;
    }
}

void RDensityInfo::releaseGlyphImages()
{
    // Must precede the reset of glyphCount, since it returns at once for a count of 0. Arrays and
    // styles are kept for the next run.
    releaseImagesUnderLock();
    for (int32_t i = 0; i < glyphCapacity; ++i)
        glyphIndex[i].value = &glyphs[i];
    glyphCount = 0;
    secondaryCount = 0;
    resetFlag = 0;
    itemCount = 0;
}

// Not for a clone, whose glyph and style arrays belong to the source run. Capacities of 0 leave
// the run usable: the next append allocates afresh.
void RDensityInfo::freeRun()
{
    releaseImagesUnderLock();
    Krgc::systemFreeIfSet(glyphs);
    Krgc::systemFreeIfSet(glyphIndex);
    Krgc::systemFreeIfSet(items);
    Krgc::systemFreeIfSet(styles);
    Krgc::systemFreeIfSet(secondaries);
    glyphs = nullptr;
    glyphIndex = nullptr;
    items = nullptr;
    styles = nullptr;
    secondaries = nullptr;
    glyphCount = glyphCapacity = 0;
    itemCount = itemCapacity = 0;
    styleCount = 0;
    styleCapacity = 0;
    secondaryCount = secondaryCapacity = 0;
}

void RDensityInfo::resetForQueueing()
{
    if (resetFlag)
        return;
    resetFlag = 1;
    // selectRow depends on this order: its cursor moves downwards, and it stops at the first glyph
    // whose top lies below the row.
    if (glyphCount > 1)
        sortPairsByFirst(glyphIndex, 0, glyphCount - 1);
    validLo = kGlyphRowsReset;
    validHi = kGlyphRowsReset;
    glyphCursor = 0;
    // The glyph records may be reallocated before the next paint: no row
    // is selected, so that the next selection rebuilds the active list.
    currentRow = kNoGlyphRow;
}

void RDensityInfo::ensureItemRoom(int32_t needed)
{
    if (needed > itemCapacity) {
        const int32_t capacity = std::max(2 * itemCapacity, needed);
        const size_t bytes = static_cast<size_t>(capacity) * sizeof(SortPair);
        SortPair* grown = arena && arena->tempAlloc
                              ? static_cast<SortPair*>(arena->tempAlloc->alloc(bytes))
                              : static_cast<SortPair*>(Krgc::systemAlloc(bytes, Krgc::kSystemAllocZero));
        if (items)
            std::copy(items, items + itemCount, grown);
        // A clone's array came from the arena, which reclaims it at its reset; it must not reach
        // the system free.
        if (!arena)
            Krgc::systemFreeIfSet(items);
        items = grown;
        itemCapacity = capacity;
    }
}

void RDensityInfo::appendItem(RGlyphRecord* glyph)
{
    // Room for this item and the sentinel.
    ensureItemRoom(itemCount + 2);
    // Sorting by this key orders by left, then right: left 3 and right 10 give 3 << 16 | 10 =
    // 196618. A left of -1 sets the top bit, so the signed key is negative and sorts before 0.
    // Both edges have to fit 16 bits.
    const int32_t key = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(glyph->left)) << 16 |
                                             static_cast<uint16_t>(glyph->right));
    items[itemCount++] = SortPair{key, glyph};
}

void RDensityInfo::selectRow(int32_t y)
{
    scanCursor = 0;
    if (y == currentRow)
        return;
    if (y < currentRow) {
        validLo = kGlyphRowsReset;
        validHi = kGlyphRowsReset;
        glyphCursor = 0;
    }
    currentRow = y;
    if (validLo <= y && y < validHi)
        return;

    itemCount = 0;
    while (glyphCursor < glyphCount && glyphAt(glyphCursor)->bottom < y)
        ++glyphCursor;
    if (glyphCursor >= glyphCount) {
        // No glyph reaches this row or the rows below.
        validLo = y;
        validHi = kGlyphSentinelKey;
    } else if (glyphAt(glyphCursor)->top > y) {
        validLo = validHi = glyphAt(glyphCursor)->top;
    } else {
        // Take glyphs with rows 10 to 20 and 15 to 25: row 12 lists the first, valid for rows 10
        // to 14, and row 15 builds the list again with both. The range is not cut at bottoms, so
        // at row 22 the list still holds the first glyph.
        validLo = glyphAt(glyphCursor)->top;
        int32_t k = glyphCursor;
        for (; k < glyphCount && glyphAt(k)->top <= y; ++k) {
            RGlyphRecord* glyph = glyphAt(k);
            if (glyph->hasImage != 1 && !glyph->image && renderer) {
                if (owner) {
                    Krgc::SpinLockHolder hold(owner->renderSpinLock());
                    pelliorRenderGlyphImage(renderer, this, glyph);
                } else {
                    pelliorRenderGlyphImage(renderer, this, glyph);
                }
            }
            if (glyph->image)
                appendItem(glyph);
        }
        validHi = k < glyphCount ? glyphAt(k)->top : kGlyphSentinelKey;
    }
    if (itemCount > 1)
        sortPairsByFirst(items, 0, itemCount - 1);
    // Needed even with no items, as the array may have no room at all. The sentinel ends a scan by
    // its key and is not counted in itemCount.
    ensureItemRoom(itemCount + 1);
    items[itemCount] = SortPair{kGlyphSentinelKey, nullptr};
}

RDensityInfoClone::RDensityInfoClone(RRaster* context, const RDensityInfo* run)
{
    arena = context;
    glyphs = run->glyphs;
    glyphIndex = run->glyphIndex;
    glyphCount = run->glyphCount;
    glyphCapacity = run->glyphCapacity;
    // A source flag of 1 makes resetForQueueing return at once on the clone, so workers do not
    // sort the shared index.
    resetFlag = run->resetFlag;
    styles = run->styles;
    styleCount = run->styleCount;
    styleCapacity = run->styleCapacity;
    renderer = run->renderer;
    owner = run->owner;
    currentRow = kNoGlyphRow;
    validLo = validHi = kGlyphRowsReset;
    itemCapacity = kGlyphItemsInitialCapacity;
    itemCount = 0;
    items = context && context->tempAlloc
                ? static_cast<SortPair*>(context->tempAlloc->alloc(static_cast<size_t>(itemCapacity) * sizeof(SortPair)))
                : nullptr;
    scanCursor = 0;
    glyphCursor = 0;
}

int32_t textColourClass(uint32_t colour)
{
    const int32_t red = static_cast<int32_t>((colour >> 16) & 0xFF);
    const int32_t green = static_cast<int32_t>((colour >> 8) & 0xFF);
    const int32_t blue = static_cast<int32_t>(colour & 0xFF);
    // White gives 2550 and class 7, black 0 and class 1. Limits are exclusive: pure red gives 3 *
    // 255 = 765, which is not below 765 and so falls in class 3. Alpha is ignored.
    const int32_t s = 3 * red + 6 * green + blue;
    for (int32_t k = 0; k < 6; ++k) {
        if (s < kClassLimits[k])
            return k + 1;
    }
    return 7;
}

RGlyphStyle glyphStyleOfRow(const pellior::CSMRow& row)
{
    // The pointer field carries colorType as a number and is not to be dereferenced; csmRowOfStyle
    // casts it back.
    return RGlyphStyle{row.fontSize, reinterpret_cast<const void*>(uintptr_t{row.colorType}),
                       {row.insideCutoff, row.outsideCutoff, row.gamma, row.adjustedInside, row.adjustedOutside}};
}

pellior::CSMRow csmRowOfStyle(const RGlyphStyle& style)
{
    // Fields that a style does not carry keep their defaults. The order of values must match
    // glyphStyleOfRow.
    pellior::CSMRow row = pellior::kDefaultCSMRow;
    row.fontSize = style.size;
    row.colorType = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(style.pointer));
    row.insideCutoff = style.values[0];
    row.outsideCutoff = style.values[1];
    row.gamma = style.values[2];
    row.adjustedInside = style.values[3];
    row.adjustedOutside = style.values[4];
    return row;
}

void textColorAddGlyph(RDensityInfo* run, const RGlyphRecord* glyph, const pellior::CSMRow& row)
{
    if (run)
        run->findOrAddStyle(glyph, glyphStyleOfRow(row));
}

void textColorAddRasterGlyph(RDensityInfo* run, const RGlyphRecord* glyph, uint16_t rowIndex)
{
    // Stores rowIndex as the style index and adds nothing to styles, unlike textColorAddGlyph,
    // which searches by value.
    if (run)
        run->appendGlyph(glyph, rowIndex);
}
