// Hint maps and the glyph path. All coordinates are 16.16; sums are taken in
// 64 bits and saturated, products and quotients go through the fixed-point
// helpers.

#include "text/services/fonts/cff/tykGlyphPath.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "text/services/tykFixed.h"

namespace tyk {

namespace {

constexpr std::int32_t tykHalf = 0x8000;
// The smallest whole-pixel distance between a moved edge and its neighbour.
constexpr std::int32_t tykMinCounter = 0x8000;

std::int32_t diff(std::int32_t a, std::int32_t b) { return tykCffSaturate(std::int64_t(a) - b); }
// For negative values this is the distance above the pixel below: -0.25 gives 0.75.
std::int32_t fraction(std::int32_t v) { return std::int32_t(std::uint32_t(v) & 0xFFFFu); }

tykStemHint* stemAt(tykArray* stems, std::uint32_t index)
{
    return static_cast<tykStemHint*>(tykArrayAt(stems, index));
}

// Bit 0 is the highest bit of the first byte; bit 10 is tested with 0x20 in byte 1.
bool maskBit(const tykHintMask* mask, std::int32_t bit)
{
    return (mask->bits[bit >> 3] & (0x80u >> (bit & 7))) != 0;
}

void clearMaskBit(tykHintMask* mask, std::int32_t bit) { mask->bits[bit >> 3] &= std::uint8_t(~(0x80u >> (bit & 7))); }

} // namespace

// Hint masks -------------------------------------------------------------------

void tykHintMaskInit(tykHintMask* mask, tykStatus* status)
{
    // Leaves valid at 0. tykHintMapBuild takes such a mask to mean that no mask was given and
    // selects all stems.
    std::memset(mask, 0, sizeof *mask);
    mask->status = status;
}

bool tykHintMaskSetCount(tykHintMask* mask, std::int32_t bitCount)
{
    if (bitCount < 0 || bitCount > tykHintMaskMaxBits) {
        tykSetStatus(mask->status, 0x632c0f);
        return false;
    }
    mask->bitCount = bitCount;
    mask->byteCount = (bitCount + 7) / 8;
    // The bits themselves are left for the caller to fill. Setting isNew makes the path rebuild
    // its hint map at the next element.
    mask->valid = 1;
    mask->isNew = 1;
    return true;
}

void tykHintMaskSetAll(tykHintMask* mask, std::int32_t bitCount)
{
    if (!tykHintMaskSetCount(mask, bitCount))
        return;
    std::memset(mask->bits, 0, sizeof mask->bits);
    std::memset(mask->bits, 0xFF, std::size_t(mask->byteCount));
    // Unused low bits of the last byte stay clear: ten bits give the bytes 0xFF and 0xC0.
    if (bitCount % 8 != 0)
        mask->bits[mask->byteCount - 1] = std::uint8_t(0xFFu << (8 - bitCount % 8));
}

// Hint edges -------------------------------------------------------------------

void tykHintEdgeInit(tykHintEdge* edge, tykArray* stems, std::uint32_t index, const tykCffHinting* scaler,
                     std::int32_t hintOrigin, std::int32_t scale, bool bottom)
{
    // The zeroed edge is what a caller gets for the missing side of a ghost stem, and
    // tykHintMapInsert skips an edge that is not valid.
    tykHintEdgeZero(edge);
    const tykStemHint* stem = stemAt(stems, index);
    const std::int64_t width = std::int64_t(stem->max) - stem->min;
    // Widths of -21 and -20 mark stems with a single edge. A stem from 21 to 0 is a bottom edge at
    // 0, and one from 720 to 700 is a top edge at 720. The other negative widths are ordinary
    // stems with their ends swapped.
    if (width == -21 * tykFixed1) {
        if (bottom) {
            edge->flags = tykHintGhostBottom;
            edge->csCoord = stem->max;
        }
    } else if (width == -20 * tykFixed1) {
        if (!bottom) {
            edge->flags = tykHintGhostTop;
            edge->csCoord = stem->min;
        }
    } else if (width < 0) {
        edge->flags = bottom ? tykHintPairBottom : tykHintPairTop;
        edge->csCoord = bottom ? stem->max : stem->min;
    } else {
        edge->flags = bottom ? tykHintPairBottom : tykHintPairTop;
        edge->csCoord = bottom ? stem->min : stem->max;
    }
    // Darkening grows a stem upwards: bottoms stay and tops rise by twice darkenY. This matches
    // tykGlyphPathOffset, which shifts the outline's top edges by the same amount.
    if (tykHintEdgeIsTop(edge))
        edge->csCoord = tykCffSaturate(std::int64_t(edge->csCoord) + 2 * std::int64_t(scaler->darkenY));
    edge->csCoord = tykCffSum(edge->csCoord, hintOrigin);
    edge->scale = scale;
    edge->stemIndex = index;
    // A stem placed by an earlier map keeps its device position and is locked, so it does not jump
    // when the hint mask changes within a glyph.
    if (tykHintEdgeIsValid(edge) && stem->used) {
        edge->dsCoord = tykHintEdgeIsTop(edge) ? stem->maxDS : stem->minDS;
        tykHintEdgeLock(edge);
    } else {
        edge->dsCoord = tykFixedMul16(edge->csCoord, scale);
    }
}

// Hint maps --------------------------------------------------------------------

void tykHintMapInit(tykHintMap* map, const tykCffHinting* scaler, tykHintMap* initialMap, tykArray* hintMoves,
                    std::int32_t scale)
{
    map->scaler = scaler;
    map->initialMap = initialMap;
    map->hintMoves = hintMoves;
    // The edges are not cleared; count alone says how many hold data.
    map->valid = 0;
    map->hinted = scaler->hinting;
    map->scale = scale;
    map->count = 0;
    map->lastIndex = 0;
}

std::int32_t tykHintMapMap(tykHintMap* map, std::int32_t cs)
{
    if (map->count == 0 || !map->hinted)
        return tykFixedMul16(cs, map->scale);
    // The search starts from the previous hit, as successive points tend to lie close together,
    // and walks up or down from there.
    std::int32_t i = std::min(map->lastIndex, map->count - 1);
    // With equal coordinates the walk goes on to the last such edge, so its scale applies above
    // them.
    while (i + 1 < map->count && map->edges[i + 1].csCoord <= cs)
        ++i;
    while (i > 0 && cs < map->edges[i].csCoord)
        --i;
    map->lastIndex = i;
    const tykHintEdge& e = map->edges[i];
    // Below the first edge the map's plain scale applies, anchored at that edge. Elsewhere the
    // edge's own scale does: an edge at 100 placed at 3.0 with scale 0.02 takes 150 to 4.0.
    if (i == 0 && cs < e.csCoord)
        return tykCffSum(tykFixedMul16(diff(cs, e.csCoord), map->scale), e.dsCoord);
    return tykCffSum(tykFixedMul16(diff(cs, e.csCoord), e.scale), e.dsCoord);
}

void tykHintMapInsert(tykHintMap* map, tykHintEdge* bottom, tykHintEdge* top)
{
    tykHintEdge* first = bottom;
    bool pair = tykHintEdgeIsValid(bottom) && tykHintEdgeIsValid(top);
    // Either argument may be invalid; the valid one is then inserted alone.
    if (!tykHintEdgeIsValid(bottom))
        first = top;
    if (!tykHintEdgeIsValid(first))
        return;

    std::int32_t at = 0;
    if (map->count > 0 && first->csCoord >= map->edges[0].csCoord) {
        // Finds the slot behind the edges at or below the new one, which keeps the array sorted by
        // csCoord.
        at = map->count;
        while (at > 0 && map->edges[at - 1].csCoord > first->csCoord)
            --at;
    }
    if (at < map->count) {
        const tykHintEdge& e = map->edges[at];
        // An overlapping stem is dropped, not merged. A next edge below the new top means overlap
        // from below, and a next edge that is a pair's top means that the new edge starts inside
        // that stem. Edges inserted earlier therefore win.
        if ((pair && e.csCoord < top->csCoord) || tykHintEdgeIsPairTop(&e))
            return;
    }

    tykHintMap* initial = map->initialMap;
    // The initial map decides where an unlocked stem goes, so that the glyph's different maps
    // agree. A pair is placed by its centre and keeps its plain scaled width. The initial map
    // names itself here, and the comparison with map stops it from consulting itself.
    if (initial && initial != map && tykHintMapIsValid(initial) && !tykHintEdgeIsLocked(first)) {
        if (pair) {
            const std::int32_t mid = tykHintMapMap(initial, tykCffSaturate((std::int64_t(top->csCoord) + first->csCoord) / 2));
            const std::int32_t half =
                tykFixedMul16(tykCffSaturate((std::int64_t(top->csCoord) - first->csCoord) / 2), map->scale);
            first->dsCoord = diff(mid, half);
            top->dsCoord = tykCffSum(mid, half);
        } else {
            first->dsCoord = tykHintMapMap(initial, first->csCoord);
        }
    }

    // Device positions must rise along with the character ones, or the map would fold part of the
    // outline over. An edge that would break the order on either side is dropped.
    if (at > 0 && first->dsCoord < map->edges[at - 1].dsCoord)
        return;
    if (at < map->count) {
        const tykHintEdge& e = map->edges[at];
        if (pair ? e.dsCoord < top->dsCoord : e.dsCoord < first->dsCoord)
            return;
    }

    const std::int32_t added = pair ? 2 : 1;
    // A full map drops further edges without an error; the stems that did fit still apply.
    if (map->count + added - 1 >= tykHintMapCapacity)
        return;
    std::memmove(&map->edges[at + added], &map->edges[at], sizeof(tykHintEdge) * std::size_t(map->count - at));
    map->edges[at] = *first;
    if (pair)
        map->edges[at + 1] = *top;
    map->count += added;
}

void tykHintMapAdjust(tykHintMap* map)
{
    // The list is shared between the maps and holds edge indices of one map, so leftovers from
    // another build must go.
    tykArrayClear(map->hintMoves);
    tykHintEdge* e = map->edges;
    const std::int32_t last = map->count - 1;
    std::int32_t i = 0;
    while (i < map->count) {
        // A pair is handled as one unit from i to j and moves as a whole, keeping its width; a
        // single edge has j equal to i.
        const std::int32_t j = tykHintEdgeIsPair(&e[i]) && !tykHintEdgeIsPairTop(&e[i]) && i < last ? i + 1 : i;
        if (!tykHintEdgeIsLocked(&e[i])) {
            const std::int32_t fd = fraction(e[i].dsCoord);
            const std::int32_t fu = fraction(e[j].dsCoord);
            // The two shortest moves that put either edge on a pixel line. For edges at 2.25 and
            // 3.5, moveDown is -0.25 and moveUp is 0.5; with room on both sides the shorter wins,
            // giving 2.0 and 3.25.
            const std::int32_t moveDown = std::max(-fd, -fu);
            const std::int32_t moveUp = std::min(fd ? tykFixed1 - fd : 0, fu ? tykFixed1 - fu : 0);
            const bool roomUp =
                j == last || std::int64_t(e[j + 1].dsCoord) >= std::int64_t(e[j].dsCoord) + moveUp + tykMinCounter;
            // The edge below already has its position from this pass, while the one above may
            // still move.
            const bool roomDown =
                i == 0 || std::int64_t(e[i - 1].dsCoord) <= std::int64_t(e[i].dsCoord) + moveDown - tykMinCounter;
            std::int32_t move = 0;
            bool saved = false;
            if (roomUp && roomDown) {
                move = -moveDown < moveUp ? moveDown : moveUp;
            } else if (roomUp) {
                move = moveUp;
            } else if (roomDown) {
                move = moveDown;
                // Moving down was a second choice when up would have been shorter, so the better
                // move is kept for a later try.
                saved = moveUp < -moveDown;
            } else {
                saved = true;
            }
            // A retry can succeed only if the edge above may still move, so nothing is saved below
            // a locked edge or at the top. The saved amount is what remains to reach the upper
            // position from the one chosen now.
            if (saved && j != last && !tykHintEdgeIsLocked(&e[j + 1])) {
                tykHintMove saveMove{j, moveUp - move};
                tykArrayPush(map->hintMoves, &saveMove);
            }
            e[i].dsCoord = tykCffSum(e[i].dsCoord, move);
            if (j != i)
                e[j].dsCoord = tykCffSum(e[j].dsCoord, move);
        }
        // The scale of the stretch between two edges follows from where both ended up. Edges at
        // the same csCoord are skipped, since the divisor would be zero.
        if (i > 0 && e[i].csCoord != e[i - 1].csCoord)
            e[i - 1].scale = tykFixedDiv16(diff(e[i].dsCoord, e[i - 1].dsCoord), diff(e[i].csCoord, e[i - 1].csCoord));
        if (j != i && e[j].csCoord != e[j - 1].csCoord)
            e[j - 1].scale = tykFixedDiv16(diff(e[j].dsCoord, e[j - 1].dsCoord), diff(e[j].csCoord, e[j - 1].csCoord));
        i = j + 1;
    }

    // Runs from the top down because an edge that moves up here can open the room that the one
    // below it needs.
    for (std::uint32_t k = tykArrayCount(map->hintMoves); k-- > 0;) {
        const tykHintMove m = *static_cast<tykHintMove*>(tykArrayAt(map->hintMoves, k));
        const std::int32_t j = m.edge;
        if (j < last && std::int64_t(e[j + 1].dsCoord) >= std::int64_t(e[j].dsCoord) + m.move + tykMinCounter) {
            e[j].dsCoord = tykCffSum(e[j].dsCoord, m.move);
            // The saved index is that of the upper edge, so the bottom of a pair is moved along
            // with it.
            if (j > 0 && tykHintEdgeIsPairTop(&e[j]))
                e[j - 1].dsCoord = tykCffSum(e[j - 1].dsCoord, m.move);
        }
    }
}

void tykHintMapBuild(tykHintMap* map, tykArray* hStems, tykArray* vStems, tykHintMask* mask,
                     std::int32_t hintOrigin, bool initial)
{
    tykHintMap* initialMap = map->initialMap;
    // The other maps place their stems through the initial map, so it is built first, from a fresh
    // mask that selects all stems. The recursion goes one level deep, as the inner call passes
    // initial as true.
    if (!initial && initialMap && !tykHintMapIsValid(initialMap)) {
        tykHintMask fresh;
        tykHintMaskInit(&fresh, mask->status);
        tykHintMapBuild(initialMap, hStems, vStems, &fresh, hintOrigin, true);
    }
    const std::int32_t hCount = std::int32_t(tykArrayCount(hStems));
    if (!tykHintMaskIsValid(mask)) {
        const std::int64_t all = std::int64_t(hCount) + tykArrayCount(vStems);
        tykHintMaskSetAll(mask, all > tykHintMaskMaxBits ? tykHintMaskMaxBits + 1 : std::int32_t(all));
        // With too many stems the mask stays invalid and the map is left unbuilt; the error is
        // already in the status word.
        if (!tykHintMaskIsValid(mask))
            return;
    }
    map->count = 0;
    map->lastIndex = 0;
    if (!map->hinted) {
        // An unhinted map scales every coordinate alike whatever its edges
        // hold, and the stems' device positions it would record are read only
        // by hinted builds: the mask checks above are all that can change.
        map->valid = 1;
        tykHintMaskSetNew(mask, false);
        return;
    }
    // A working copy: the first pass clears the bits of the stems it has dealt with so that the
    // second skips them, while the caller's mask stays whole.
    tykHintMask bits = *mask;
    const tykBlues* blues = &map->scaler->blues;

    if (blues->doEmBoxHints) {
        tykHintEdge none;
        tykHintEdgeZero(&none);
        // Copies, because tykHintMapInsert writes device positions into the edges it is given.
        // Going in first, they take precedence over the stems.
        tykHintEdge bottom = blues->emBoxBottomEdge, top = blues->emBoxTopEdge;
        tykHintMapInsert(map, &bottom, &none);
        tykHintMapInsert(map, &none, &top);
    }

    // Mask bits number the horizontal stems first and the vertical ones after them. Only y is
    // hinted, so the bits beyond hCount are left alone.
    const std::int32_t stems = std::min(hCount, bits.bitCount);
    for (std::int32_t i = 0; i < stems; ++i) {
        if (!maskBit(&bits, i))
            continue;
        tykHintEdge bottom, top;
        tykHintEdgeInit(&bottom, hStems, std::uint32_t(i), map->scaler, hintOrigin, map->scale, true);
        tykHintEdgeInit(&top, hStems, std::uint32_t(i), map->scaler, hintOrigin, map->scale, false);
        // Stems that are already placed or caught by a blue zone go in first, since a later
        // overlapping stem is the one that gets dropped.
        if (tykHintEdgeIsLocked(&bottom) || tykHintEdgeIsLocked(&top) || tykBluesCapture(blues, &bottom, &top)) {
            tykHintMapInsert(map, &bottom, &top);
            clearMaskBit(&bits, i);
        }
    }

    if (initial) {
        // Without edges on both sides of 0, or one at 0, an edge that ties 0 to device 0 is added
        // as an anchor. The initial map leaves out the stems that the first pass did not take.
        if (map->count == 0 || map->edges[0].csCoord > 0 || map->edges[map->count - 1].csCoord < 0) {
            tykHintEdge synthetic{0x31, 0, 0, 0, map->scale};
            tykHintEdge none;
            tykHintEdgeZero(&none);
            tykHintMapInsert(map, &synthetic, &none);
        }
    } else {
        for (std::int32_t i = 0; i < stems; ++i) {
            if (!maskBit(&bits, i))
                continue;
            tykHintEdge bottom, top;
            tykHintEdgeInit(&bottom, hStems, std::uint32_t(i), map->scaler, hintOrigin, map->scale, true);
            tykHintEdgeInit(&top, hStems, std::uint32_t(i), map->scaler, hintOrigin, map->scale, false);
            tykHintMapInsert(map, &bottom, &top);
        }
    }

    tykHintMapAdjust(map);
    // Writes the final positions back so that tykHintEdgeInit locks these stems in later maps. The
    // initial map is left out, so its stems are still free when the first real map is built.
    if (!initial) {
        for (std::int32_t k = 0; k < map->count; ++k) {
            const tykHintEdge& e = map->edges[k];
            // Edges with no stem behind them have nowhere to record a position.
            if (tykHintEdgeIsSynthetic(&e) || e.stemIndex >= tykArrayCount(hStems))
                continue;
            tykStemHint* stem = stemAt(hStems, e.stemIndex);
            if (tykHintEdgeIsTop(&e))
                stem->maxDS = e.dsCoord;
            else
                stem->minDS = e.dsCoord;
            stem->used = 1;
        }
    }
    map->valid = 1;
    // Clearing the flag stops the path from rebuilding at each element until another mask is read.
    tykHintMaskSetNew(mask, false);
}

// Glyph path -------------------------------------------------------------------

void tykGlyphPathInit(tykGlyphPath* path, const tykCffHinting* scaler, tykMemory* memory, tykStatus* status,
                      tykPathSink* sink, std::int32_t scaleY, tykArray* hStems, tykArray* vStems, tykHintMask* mask,
                      std::int32_t hintOrigin, const tykBlues* blues, const tykCffMatrix* matrix)
{
    // The hint maps at the end are initialised by their own headers: their
    // 4 KB edge arrays are written only as edges are inserted.
    std::memset(path, 0, offsetof(tykGlyphPath, hintMap));
    path->scaler = scaler;
    path->sink = sink;
    tykArrayInit(&path->hintMoves, memory, status, sizeof(tykHintMove));
    // The first map is passed itself as its initial map; tykHintMapInsert relies on that to
    // recognise it.
    tykHintMapInit(&path->initialHintMap, scaler, &path->initialHintMap, &path->hintMoves, scaleY);
    tykHintMapInit(&path->hintMap, scaler, &path->initialHintMap, &path->hintMoves, scaleY);
    tykHintMapInit(&path->firstHintMap, scaler, &path->initialHintMap, &path->hintMoves, scaleY);
    path->scaleX = scaler->inner.scaleX;
    path->scaleC = scaler->inner.scaleC;
    path->scaleY = scaleY;
    path->matrix = *matrix;
    path->darken = scaler->darken;
    path->moveIsPending = 1;
    path->hStems = hStems;
    path->vStems = vStems;
    path->mask = mask;
    path->hintOriginY = hintOrigin;
    path->blues = blues;
    path->xOffset = scaler->darkenX;
    path->yOffset = scaler->darkenY;
    // Offset lines may meet at most this far from the middle of the gap between them, per axis.
    // Offsets of 10 and 15 give 30.
    path->miterLimit = tykCffSaturate(2 * std::int64_t(std::max(tykCffMagnitude(path->xOffset), tykCffMagnitude(path->yOffset))));
    path->snapThreshold = 6554;
}

void tykGlyphPathFree(tykGlyphPath* path) { tykArrayFree(&path->hintMoves); }

tykPathPoint tykGlyphPathOffset(const tykGlyphPath* path, tykPathPoint from, tykPathPoint to)
{
    if (!path->darken)
        return {0, 0};
    std::int64_t dx = std::int64_t(to.x) - from.x, dy = std::int64_t(to.y) - from.y;
    // The cases below assume one winding; for the other, the direction is flipped first so that
    // the outline still grows outwards.
    if (path->scaler->reverseWinding) {
        dx = -dx;
        dy = -dy;
    }
    const std::int32_t xo = path->xOffset, yo = path->yOffset;
    auto part = [](std::int32_t factor, std::int32_t v) { return tykFixedMul16(factor, v); };
    const std::int32_t twiceY = tykCffSaturate(2 * std::int64_t(yo));
    // The offset depends on the direction of travel. Mostly rightward segments stay, leftward ones
    // rise by twice yo, and upward and downward ones shift by xo to opposite sides and rise by yo.
    // Directions within a factor of two of the diagonal get blends of 0.7 in x and 0.3 or 1.7 in
    // y. A step of (100, 10) is unmoved, and (50, 60) gives 0.7 xo and 0.3 yo.
    if (dx >= 0 && dy >= 0) {
        if (dx > 2 * dy)
            return {0, 0};
        if (dy > 2 * dx)
            return {xo, yo};
        return {part(45875, xo), part(19661, yo)};
    }
    if (dx >= 0) {
        if (dx > -2 * dy)
            return {0, 0};
        if (-dy > 2 * dx)
            return {tykCffSaturate(-std::int64_t(xo)), yo};
        return {part(-45874, xo), part(19661, yo)};
    }
    if (dy >= 0) {
        if (-dx > 2 * dy)
            return {0, twiceY};
        if (dy > -2 * dx)
            return {xo, yo};
        return {part(45875, xo), part(111411, yo)};
    }
    if (-dx > -2 * dy)
        return {0, twiceY};
    if (-dy > -2 * dx)
        return {tykCffSaturate(-std::int64_t(xo)), yo};
    return {part(-45874, xo), part(111411, yo)};
}

bool tykGlyphPathIntersect(const tykGlyphPath* path, tykPathPoint p, tykPathPoint q, tykPathPoint r,
                           tykPathPoint s, tykPathPoint* intersection)
{
    // Differences are divided by 32 with rounding to keep the cross products within range. The
    // factor is the same above and below the fraction bar, so t is unaffected.
    auto small = [](std::int64_t d) { return tykCffSaturate((d + 16) >> 5); };
    const tykPathPoint u{small(std::int64_t(q.x) - p.x), small(std::int64_t(q.y) - p.y)};
    const tykPathPoint v{small(std::int64_t(s.x) - r.x), small(std::int64_t(s.y) - r.y)};
    const tykPathPoint w{small(std::int64_t(r.x) - p.x), small(std::int64_t(r.y) - p.y)};
    const std::int32_t den = diff(tykFixedMul16(u.x, v.y), tykFixedMul16(u.y, v.x));
    // Parallel segments, and those too short to survive the division, have no usable intersection.
    if (den == 0)
        return false;
    const std::int32_t t = tykFixedDiv16(diff(tykFixedMul16(w.x, v.y), tykFixedMul16(w.y, v.x)), den);
    tykPathPoint at{tykCffSum(p.x, tykFixedMul16(t, diff(q.x, p.x))), tykCffSum(p.y, tykFixedMul16(t, diff(q.y, p.y)))};
    const std::int32_t snap = path->snapThreshold;
    // Rounding in t could tilt a segment that was exactly vertical or horizontal, so a result
    // close to its line is put back on it.
    if (p.x == q.x && tykCffMagnitude(diff(at.x, p.x)) < snap)
        at.x = p.x;
    if (p.y == q.y && tykCffMagnitude(diff(at.y, p.y)) < snap)
        at.y = p.y;
    if (r.x == s.x && tykCffMagnitude(diff(at.x, r.x)) < snap)
        at.x = r.x;
    if (r.y == s.y && tykCffMagnitude(diff(at.y, r.y)) < snap)
        at.y = r.y;
    const std::int32_t midX = tykCffSaturate((std::int64_t(q.x) + r.x) / 2), midY = tykCffSaturate((std::int64_t(q.y) + r.y) / 2);
    // Nearly parallel segments meet far from the corner and would draw a spike; the caller then
    // joins the ends with a line.
    if (tykCffMagnitude(diff(at.x, midX)) > path->miterLimit || tykCffMagnitude(diff(at.y, midY)) > path->miterLimit)
        return false;
    *intersection = at;
    return true;
}

tykPathPoint tykGlyphPathHintPoint(const tykGlyphPath* path, tykHintMap* map, tykPathPoint point)
{
    const tykCffMatrix& m = path->matrix;
    const tykCffMatrix& o = path->scaler->outer;
    if ((path->scaleC | o.b | o.c) == 0) {
        // An axis-aligned transform, the common case: the terms the zeros
        // multiply are dropped (each would add exactly 0), and an unhinted
        // map is a plain scale.
        const std::int32_t ux = tykFixedMul16(path->scaleX, point.x);
        const std::int32_t uy = map->count == 0 || !map->hinted ? tykFixedMul16(point.y, map->scale)
                                                                : tykHintMapMap(map, point.y);
        // An outer term of one (the usual outer part of an axis-aligned
        // transform) maps a value to itself under the rounded multiply.
        const std::int32_t ox = o.a == tykFixed1 ? ux : tykFixedMul16(o.a, ux);
        const std::int32_t oy = o.d == tykFixed1 ? uy : tykFixedMul16(o.d, uy);
        return {tykCffSaturate(std::int64_t(ox) + m.tx), tykCffSaturate(std::int64_t(oy) + m.ty)};
    }
    // The shear uses the unhinted y, while uy comes from the hint map. Hinting therefore moves
    // points up or down before the outer transform and leaves their x alone.
    const std::int32_t ux = tykCffSum(tykFixedMul16(path->scaleX, point.x), tykFixedMul16(path->scaleC, point.y));
    const std::int32_t uy = tykHintMapMap(map, point.y);
    return {tykCffSaturate(std::int64_t(tykFixedMul16(o.a, ux)) + tykFixedMul16(o.c, uy) + m.tx),
            tykCffSaturate(std::int64_t(tykFixedMul16(o.b, ux)) + tykFixedMul16(o.d, uy) + m.ty)};
}

namespace {

bool samePoint(tykPathPoint a, tykPathPoint b) { return a.x == b.x && a.y == b.y; }

tykPathPoint offsetBy(tykPathPoint p, tykPathPoint o) { return {tykCffSum(p.x, o.x), tykCffSum(p.y, o.y)}; }

void emit(tykGlyphPath* path, std::int32_t kind, tykPathPoint pt1, tykPathPoint pt2, tykPathPoint pt3)
{
    // The element also carries the current point, so callers update currentDS after emitting, not
    // before.
    tykPathElement element{path->currentDS, pt1, pt2, pt3, kind};
    tykPathSink* sink = path->sink;
    if (kind == tykPathMove)
        sink->move(sink, &element);
    else if (kind == tykPathLine)
        sink->line(sink, &element);
    else
        sink->cubic(sink, &element);
}

// The shared tail of lines and curves: the pending move, the queued element,
// this one queued, and the hint map rebuilt when the mask changed.
void queueElement(tykGlyphPath* path, std::int32_t kind, tykPathPoint p0, tykPathPoint p1, tykPathPoint p2,
                  tykPathPoint p3)
{
    // The move waits for the first element because its point is already offset, and the offset
    // depends on that element's direction. p1 is kept so that closing can intersect the last
    // segment with the first.
    if (path->moveIsPending) {
        tykGlyphPathPushMove(path, &path->hintMap, p0);
        path->moveIsPending = 0;
        path->pathIsOpen = 1;
        path->offsetStart1 = p1;
    }
    // An element is drawn once its successor is known, as its end may shift to where the two meet.
    // p0 is passed by address and may be moved to the same point, so it has to be stored after
    // this call.
    if (path->elemIsQueued)
        tykGlyphPathPushPrevious(path, &path->hintMap, &p0, p1, false);
    path->elemIsQueued = 1;
    path->prevElemKind = kind;
    path->prevElemP0 = p0;
    path->prevElemP1 = p1;
    path->prevElemP2 = p2;
    path->prevElemP3 = p3;
    // Comes after the previous element was drawn, so that one still uses the old map and the new
    // mask takes effect from this element on.
    if (tykHintMaskIsNew(path->mask))
        tykHintMapBuild(&path->hintMap, path->hStems, path->vStems, path->mask, path->hintOriginY, false);
}

} // namespace

void tykGlyphPathPushMove(tykGlyphPath* path, tykHintMap* map, tykPathPoint point)
{
    const tykPathPoint pt1 = tykGlyphPathHintPoint(path, map, point);
    emit(path, tykPathMove, pt1, {0, 0}, {0, 0});
    path->currentDS = pt1;
    // Kept in character space, since tykGlyphPathClose intersects it before any hinting or
    // transform.
    path->offsetStart0 = point;
}

void tykGlyphPathPushPrevious(tykGlyphPath* path, tykHintMap* map, tykPathPoint* nextP0, tykPathPoint nextP1,
                              bool close)
{
    const bool line = path->prevElemKind == tykPathLine;
    // The final straight piece of the queued element: the whole line, or the last control leg of
    // the curve. b is a reference, so assigning the intersection changes the element about to be
    // drawn.
    const tykPathPoint a = line ? path->prevElemP0 : path->prevElemP2;
    tykPathPoint& b = line ? path->prevElemP1 : path->prevElemP3;
    tykPathPoint at{0, 0};
    bool useIntersection = false;
    if (!samePoint(b, *nextP0) && tykGlyphPathIntersect(path, a, b, *nextP0, nextP1, &at)) {
        b = at;
        useIntersection = true;
    }
    if (line) {
        const tykPathPoint pt1 = tykGlyphPathHintPoint(path, map, path->prevElemP1);
        emit(path, tykPathLine, pt1, {0, 0}, {0, 0});
        path->currentDS = pt1;
    } else {
        const tykPathPoint pt1 = tykGlyphPathHintPoint(path, map, path->prevElemP1);
        const tykPathPoint pt2 = tykGlyphPathHintPoint(path, map, path->prevElemP2);
        const tykPathPoint pt3 = tykGlyphPathHintPoint(path, map, path->prevElemP3);
        emit(path, tykPathCubic, pt1, pt2, pt3);
        path->currentDS = pt3;
    }
    // Without an intersection the gap is bridged by a line to the next start. On closing, this
    // happens in either case, because the contour's first point was already sent and cannot be
    // moved to the intersection any more.
    if (!useIntersection || close) {
        const tykPathPoint joint = tykGlyphPathHintPoint(path, map, *nextP0);
        if (!samePoint(joint, path->currentDS)) {
            emit(path, tykPathLine, joint, {0, 0}, {0, 0});
            path->currentDS = joint;
        }
    }
    // Must follow the joint above, which needs the unmoved start.
    if (useIntersection)
        *nextP0 = at;
}

void tykGlyphPathMoveTo(tykGlyphPath* path, std::int32_t x, std::int32_t y)
{
    tykGlyphPathClose(path);
    path->start = path->currentCS = {x, y};
    path->moveIsPending = 1;
    // The map has to be ready before the first element. It is also copied to firstHintMap, since
    // the mask may change within the contour and the closing piece must use the map it began with.
    if (!tykHintMapIsValid(&path->hintMap) || tykHintMaskIsNew(path->mask))
        tykHintMapBuild(&path->hintMap, path->hStems, path->vStems, path->mask, path->hintOriginY, false);
    // A copy of the header and the edges in use.
    std::memcpy(&path->firstHintMap, &path->hintMap,
                offsetof(tykHintMap, edges) + sizeof(tykHintEdge) * std::size_t(path->hintMap.count));
}

void tykGlyphPathLineTo(tykGlyphPath* path, std::int32_t x, std::int32_t y)
{
    const tykPathPoint to{x, y};
    // A line of no length has no direction to take an offset from and would add nothing.
    if (samePoint(to, path->currentCS))
        return;
    const tykPathPoint o = tykGlyphPathOffset(path, path->currentCS, to);
    queueElement(path, tykPathLine, offsetBy(path->currentCS, o), offsetBy(to, o), {0, 0}, {0, 0});
    path->currentCS = to;
}

void tykGlyphPathCurveTo(tykGlyphPath* path, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                         std::int32_t x3, std::int32_t y3)
{
    const tykPathPoint p1{x1, y1}, p2{x2, y2}, p3{x3, y3};
    // The first two points follow the direction in which the curve leaves, the last two the one in
    // which it arrives, so both end tangents keep their angle.
    const tykPathPoint o1 = tykGlyphPathOffset(path, path->currentCS, p1);
    const tykPathPoint o3 = tykGlyphPathOffset(path, p2, p3);
    queueElement(path, tykPathCubic, offsetBy(path->currentCS, o1), offsetBy(p1, o1), offsetBy(p2, o3),
                 offsetBy(p3, o3));
    path->currentCS = p3;
}

void tykGlyphPathClose(tykGlyphPath* path)
{
    // tykGlyphPathMoveTo calls this in front of the first contour too, when there is nothing to
    // close. An open path always has an element queued.
    if (!path->pathIsOpen)
        return;
    tykGlyphPathLineTo(path, path->start.x, path->start.y);
    tykPathPoint startP0 = path->offsetStart0;
    // Drawing the last element with firstHintMap makes the contour end on the same device point
    // where its move began. startP0 is a local copy, so the change made to it is discarded.
    tykGlyphPathPushPrevious(path, &path->firstHintMap, &startP0, path->offsetStart1, true);
    path->moveIsPending = 1;
    path->pathIsOpen = 0;
    path->elemIsQueued = 0;
}

} // namespace tyk
