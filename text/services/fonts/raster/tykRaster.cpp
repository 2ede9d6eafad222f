// Recording and scan conversion of the glyph rasteriser.
//
// Recording keeps a list of points in which every rising or falling run of
// the outline is split at each integer x and y it crosses, so that every
// piece between two neighbouring points lies inside one pixel cell. Each
// point is classified once its successor exists: it starts an edge piece
// when the next (or else the previous) point is higher, and the piece is
// filed under the pixel row of its lower end. Turning points in y and each
// contour's first point are recorded twice, so that no point ever starts two
// pieces and nothing joins one contour to the next.
//
// The scan walks each row's pieces cell by cell, carrying the winding
// numbers at the left edge of the cell as a profile of horizontal bands; a
// cell's coverage is the exact area of its winding-nonzero part. Rows are
// first tried in 16.16 fixed point with a short profile on the stack and
// per-piece areas (the fast row below); the general per-cell scan in
// doubles takes the rows that pass its fixed room.

#include "text/services/fonts/raster/tykRaster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "text/services/fonts/cff/tykCffTransform.h"
#include "text/services/fonts/raster/tykRasterFlatten.h"

namespace tyk {

namespace {

tykRaster* rasterOf(tykPathSink* sink) { return reinterpret_cast<tykRaster*>(sink); }

tykPathPoint* pointAt(tykRaster* r, std::uint32_t index)
{
    return static_cast<tykPathPoint*>(r->points.data) + index;
}

tykArray* rowList(tykRaster* r, std::uint32_t k) { return static_cast<tykArray*>(r->rows.data) + k; }

// Appends an element to a list, stored in place while there is room.
template <typename T> bool pushInPlace(tykArray* list, const T& value)
{
    if (list->count < list->capacity) {
        static_cast<T*>(list->data)[list->count++] = value;
        return true;
    }
    return tykArrayGrowForPush(list) && tykArrayPush(list, &value) != nullptr;
}

bool append(tykRaster* r, tykPathPoint p)
{
    if (*r->status != 0)
        return false;
    if (r->points.count >= tykRasterPointLimit) {
        tykSetStatus(r->status, tykRasterTooLarge);
        return false;
    }
    return pushInPlace(&r->points, p);
}

std::int64_t floorPixel(std::int64_t v) { return v >> 16; }
std::int64_t ceilPixel(std::int64_t v) { return (v + 0xFFFF) >> 16; }

// At least count row lists exist (those past the ones in use are empty).
bool ensureRows(tykRaster* r, std::uint64_t count)
{
    while (tykArrayCount(&r->rows) < count) {
        tykArray fresh;
        tykArrayInit(&fresh, r->memory, r->status, sizeof(std::uint32_t));
        if (!tykArrayGrowForPush(&r->rows) || !tykArrayPush(&r->rows, &fresh))
            return false;
    }
    return true;
}

// The list of row, made (and the row array grown) on demand.
tykArray* rowForGrowing(tykRaster* r, std::int32_t row)
{
    if (r->rowsUsed == 0)
        r->highestRow = row;
    if (row > r->highestRow) {
        // A higher row: the lists move down by at least as many rows as are
        // in use, so that a glyph recorded bottom-up moves them a few times,
        // not once per row.
        const std::uint64_t shift =
            std::max<std::uint64_t>(std::uint64_t(std::int64_t(row) - r->highestRow), r->rowsUsed);
        const std::uint64_t needed = r->rowsUsed + shift;
        if (needed > 0xFFFFFFFFu) {
            tykSetStatus(r->status, tykRasterTooLarge);
            return nullptr;
        }
        if (!ensureRows(r, needed))
            return nullptr;
        tykArray* lists = rowList(r, 0);
        // Lists past rowsUsed are empty: rotating them to the front leaves
        // the used ones below the new highest row.
        std::rotate(lists, lists + r->rowsUsed, lists + needed);
        r->rowsUsed = std::uint32_t(needed);
        r->highestRow = std::int32_t(std::int64_t(r->highestRow) + std::int64_t(shift));
    }
    const std::uint64_t k = std::uint64_t(std::int64_t(r->highestRow) - row);
    if (k >= r->rowsUsed) {
        const std::uint64_t needed = std::max<std::uint64_t>(k + 1, std::uint64_t(r->rowsUsed) * 2);
        if (needed > 0xFFFFFFFFu) {
            tykSetStatus(r->status, tykRasterTooLarge);
            return nullptr;
        }
        if (!ensureRows(r, needed))
            return nullptr;
        r->rowsUsed = std::uint32_t(needed);
    }
    return rowList(r, std::uint32_t(k));
}

// The list of row: rows already in use are found directly, the rest made
// by rowForGrowing, kept out of line so that this stays small enough to
// inline into the per-point classification.
inline tykArray* rowFor(tykRaster* r, std::int32_t row)
{
    if (r->rowsUsed != 0 && row <= r->highestRow) {
        const std::uint64_t k = std::uint64_t(std::int64_t(r->highestRow) - row);
        if (k < r->rowsUsed)
            return rowList(r, std::uint32_t(k));
    }
    return rowForGrowing(r, row);
}

// Order of pieces in a row list: pixel column, lower y, lower x.
bool before(const tykRasterEdge& a, const tykRasterEdge& b)
{
    if (a.column != b.column)
        return a.column < b.column;
    if (a.lower.y != b.lower.y)
        return a.lower.y < b.lower.y;
    return a.lower.x < b.lower.x;
}

// Files the piece starting at point index under its row. The row's pieces
// are put in order (pixel column, lower y, lower x) once, when the row is
// scanned.
[[gnu::always_inline]] inline void fileEdge(tykRaster* r, std::uint32_t index, tykPathPoint p)
{
    tykArray* list = rowFor(r, p.y >> 16);
    if (list)
        pushInPlace(list, index);
}

// Classifies the point before the last one appended, now that its successor
// exists (tykRasterClassify's work, inline for the recording's hot paths).
inline void classifyLast(tykRaster* raster)
{
    const std::uint32_t count = raster->points.count;
    if (count == 0)
        return;
    if (!raster->classified) {
        raster->classified = 1;
        raster->lastClassified = count - 1;
        return;
    }
    const std::uint32_t i = raster->lastClassified;
    raster->lastClassified = count - 1;
    if (i + 1 >= count || *raster->status != 0)
        return;
    const tykPathPoint p = *pointAt(raster, i);
    // Without branches: the first point compares with itself.
    const bool nextHigher = pointAt(raster, i + 1)->y > p.y;
    const bool previousHigher = pointAt(raster, i > 0 ? i - 1 : i)->y > p.y;
    if (nextHigher | previousHigher)
        fileEdge(raster, i, p);
}

bool nearLimit(std::int32_t v) { return v > INT32_MAX - tykFixed1 || v < INT32_MIN + tykFixed1; }

// Whether the pixel box of the recorded bounds stays within the area limit.
bool withinArea(const tykBoundsAccumulator* b)
{
    if (tykBoundsEmpty(b))
        return true;
    const std::uint64_t w = std::uint64_t(ceilPixel(b->xMax) - floorPixel(b->xMin));
    const std::uint64_t h = std::uint64_t(ceilPixel(b->yMax) - floorPixel(b->yMin));
    return w * h <= tykRasterAreaLimit;
}

void keepLine(tykRaster* r, tykPathPoint e);
void recordCheckedLine(tykRaster* r, tykPathPoint e);

void recordLine(tykRaster* r, tykPathPoint e)
{
    const tykPathPoint c = r->current;
    tykBoundsAccumulator& b = r->bounds;
    if (b.accumulate == tykBoundsAddSimple) {
        // The plain box, widened here rather than through the call.
        b.xMin = std::min({b.xMin, c.x, e.x});
        b.xMax = std::max({b.xMax, c.x, e.x});
        b.yMin = std::min({b.yMin, c.y, e.y});
        b.yMax = std::max({b.yMax, c.y, e.y});
    } else {
        b.accumulate(&b, c, e);
    }
    // Both ends within 2^30 in magnitude: neither near the limits nor an
    // extent that overflows, which is every line of a glyph on a screen.
    const auto inner = [](std::int32_t v) { return std::uint32_t(v) + 0x40000000u < 0x80000000u; };
    if (!(inner(e.x) & inner(e.y) & inner(c.x) & inner(c.y))) {
        if (nearLimit(e.x) || nearLimit(e.y)) {
            tykSetStatus(r->status, tykRasterLineAtLimit);
            return;
        }
        if (std::llabs(std::int64_t(e.x) - c.x) > INT32_MAX || std::llabs(std::int64_t(e.y) - c.y) > INT32_MAX) {
            tykSetStatus(r->status, tykRasterLineExtent);
            return;
        }
    }
    if (!withinArea(&r->bounds)) {
        tykSetStatus(r->status, tykRasterTooLarge);
        return;
    }
    if (r->deferring)
        keepLine(r, e);
    else
        recordCheckedLine(r, e);
}

// Records a line that has passed recordLine's checks.
inline void recordCheckedLine(tykRaster* r, tykPathPoint e)
{
    const tykPathPoint c = r->current;
    if (e.y == c.y) {
        r->current = e;
        r->direction = 0;
        return;
    }
    const std::int32_t want = e.y > c.y ? 1 : 2;
    if (r->direction != want) {
        if (r->pendingStart) {
            append(r, c);
            r->pendingStart = 0;
        }
        append(r, c);
        classifyLast(r);
        r->direction = want;
    }
    tykRasterSplitLine(r, c, e);
    append(r, e);
    classifyLast(r);
    r->current = e;
}

// A contour left open is closed by a line back to its start, as the nonzero
// rule needs closed contours (the glyph path always closes its own).
void closeContour(tykRaster* r)
{
    if (!r->pendingStart && (r->current.x != r->start.x || r->current.y != r->start.y))
        recordLine(r, r->start);
}

// Flattens a cubic straight into the recording, as the line sink would:
// no line is recorded once the status word is set.
std::int32_t flattenIntoRaster(tykRaster* r, const tykPathElement* cubic)
{
    auto emit = [r](tykPathPoint end) {
        if (*r->status == 0)
            recordLine(r, end);
    };
    return tykFlattenCubicInto(cubic, 0, emit);
}

void moveTo(tykRaster* r, tykPathPoint p);

template <typename T> T* itemsOf(tykArray* a) { return static_cast<T*>(tykArrayData(a)); }

// A new contour's tracking starts at p.
void startKeptContour(tykRaster* r, tykPathPoint p)
{
    r->contourFirstLine = tykArrayCount(&r->lines);
    r->contourSigns[0] = r->contourSigns[1] = r->contourSigns[2] = 0;
    r->contourBox[0] = r->contourBox[2] = p.x;
    r->contourBox[1] = r->contourBox[3] = p.y;
}

// Records every kept move and line as it would have been recorded when
// given (their checks were made then), and goes on recording: the glyph
// takes the usual scan. The bounds were accumulated when the lines came and
// stay as they are.
void recordKeptLines(tykRaster* r)
{
    const tykBoundsAccumulator kept = r->bounds;
    if (r->deferring && r->cellMisses < 0xFFFF)
        r->cellMisses++;
    r->deferring = 0;
    r->cellScan = 0;
    r->current = r->deferredCurrent;
    r->start = r->deferredStart;
    r->pendingStart = 1;
    r->direction = 0;
    const tykRasterLineOp* ops = itemsOf<tykRasterLineOp>(&r->lines);
    const std::uint32_t count = tykArrayCount(&r->lines);
    for (std::uint32_t k = 0; k < count && *r->status == 0; ++k) {
        if (ops[k].move)
            moveTo(r, ops[k].p);
        else
            recordCheckedLine(r, ops[k].p);
    }
    r->bounds = kept;
    tykArrayClear(&r->lines);
}

void keepLine(tykRaster* r, tykPathPoint e)
{
    const tykPathPoint c = r->current;
    if (!pushInPlace(&r->lines, tykRasterLineOp{e, 0}))
        return;
    r->current = e;
    std::int32_t* box = r->contourBox;
    box[0] = std::min(box[0], e.x);
    box[1] = std::min(box[1], e.y);
    box[2] = std::max(box[2], e.x);
    box[3] = std::max(box[3], e.y);
    if (e.y != c.y) {
        r->pendingStart = 0;
        const std::int32_t sense = e.y > c.y ? 1 : -1;
        if (r->contourSigns[0] == 0)
            r->contourSigns[0] = sense;
        else if (sense != r->contourSigns[1])
            r->contourSigns[2]++;
        r->contourSigns[1] = sense;
        // The same count of boundaries as splitting the line would add.
        const auto cross = [](std::int64_t a, std::int64_t b) {
            const std::int64_t lo = std::min(a, b), hi = std::max(a, b);
            return std::max<std::int64_t>(0, ceilPixel(hi) - floorPixel(lo) - 1);
        };
        r->crossings += std::uint64_t(cross(c.x, e.x) + cross(c.y, e.y)) + 2;
    }
    // Past the recording's own limits, the glyph is recorded as usual (and
    // meets them there).
    if (tykArrayCount(&r->lines) >= tykRasterPointLimit || r->crossings >= tykRasterPointLimit)
        recordKeptLines(r);
}

// Whether every point of chain a strictly between the heights bottom and
// top lies strictly on one side of chain b (both rise from bottom to top):
// *side is that side, -1 left or +1 right, once found, and must not change.
// Exact: 64-bit cross products of the points' differences.
bool pointsOneSide(const tykPathPoint* a, std::uint32_t aCount, const tykPathPoint* b, std::uint32_t bCount,
                   std::int32_t bottom, std::int32_t top, std::int32_t* side)
{
    std::uint32_t j = 0;
    for (std::uint32_t i = 0; i < aCount; ++i) {
        const tykPathPoint p = a[i];
        if (p.y <= bottom || p.y >= top)
            continue;
        // b starts at the bottom and ends at the top: this stops inside.
        while (b[j].y < p.y)
            ++j;
        std::int32_t here;
        if (b[j].y == p.y) {
            std::int32_t lo = b[j].x, hi = b[j].x;
            for (std::uint32_t k = j + 1; k < bCount && b[k].y == p.y; ++k) {
                lo = std::min(lo, b[k].x);
                hi = std::max(hi, b[k].x);
            }
            here = p.x < lo ? -1 : p.x > hi ? 1 : 0;
        } else {
            const tykPathPoint u = b[j - 1], v = b[j];
            const std::int64_t cross = (std::int64_t(v.x) - u.x) * (std::int64_t(p.y) - u.y) -
                                       (std::int64_t(v.y) - u.y) * (std::int64_t(p.x) - u.x);
            here = cross > 0 ? -1 : cross < 0 ? 1 : 0;
        }
        if (here == 0 || (*side != 0 && here != *side))
            return false;
        *side = here;
    }
    return true;
}

// A contour kept whole: the pixel cells it can touch (edges included), its
// first point and its lines.
struct tykKeptContour {
    std::int32_t box[4];
    tykPathPoint start;
    std::uint32_t first, end;  // its lines in the kept list
};

// Whether the closed contour (start, then the points of lines[first ..
// end - 1], the last one the start again), rising once and falling once,
// keeps its rising side strictly to one side of its falling side at every
// height between its lowest and its highest (the two may meet there): then
// every horizontal line crosses it twice, and its winding is 0 or one sign
// everywhere.
bool sidesApart(tykRaster* r, const tykKeptContour& contour)
{
    const tykRasterLineOp* ops = itemsOf<tykRasterLineOp>(&r->lines) + contour.first;
    const std::uint32_t n = contour.end - contour.first;  // lines; point k ends line k - 1, point 0 the start
    const auto point = [&](std::uint32_t k) { return k == 0 ? contour.start : ops[k - 1].p; };
    // One pass: where the rising side starts and ends (its last rising
    // line), and the same for the falling side; level lines at the top and
    // the bottom belong to neither.
    std::int32_t firstSense = 0, previousSense = 0;
    std::uint32_t firstLine = 0, riseStart = 0, riseEnd = 0, fallStart = 0, fallEnd = 0, lastRise = 0, lastFall = 0;
    std::int32_t previousY = contour.start.y;
    // The turn into sense at the start of line k.
    const auto turn = [&](std::int32_t sense, std::uint32_t k) {
        if (sense > 0) {
            riseStart = k;
            fallEnd = lastFall;
        } else {
            fallStart = k;
            riseEnd = lastRise;
        }
    };
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::int32_t y = ops[k].p.y;
        const std::int32_t sense = std::int32_t(y > previousY) - std::int32_t(y < previousY);
        previousY = y;
        if (sense == 0)
            continue;
        if (firstSense == 0) {
            firstSense = sense;
            firstLine = k;
        } else if (sense != previousSense) {
            turn(sense, k);
        }
        (sense > 0 ? lastRise : lastFall) = k + 1;
        previousSense = sense;
    }
    if (firstSense == 0)
        return false;
    if (previousSense != firstSense)
        turn(firstSense, firstLine);  // between the last line and the first
    const auto wrap = [n](std::uint32_t k) { return k >= n ? k - n : k; };
    riseEnd = wrap(riseEnd);
    fallEnd = wrap(fallEnd);
    // Both sides from their lowest point up: the rising one in order, the
    // falling one backwards, into the working list.
    const std::uint32_t risingCount = wrap(riseEnd + n - riseStart) + 1, fallingCount = wrap(fallEnd + n - fallStart) + 1;
    tykArray* work = &r->contourPoints;
    tykArrayClear(work);
    if (!tykArrayReserve(work, risingCount + fallingCount))
        return false;
    tykPathPoint* rising = itemsOf<tykPathPoint>(work);
    tykPathPoint* fallingSide = rising + risingCount;
    for (std::uint32_t k = 0, v = riseStart; k < risingCount; ++k, v = wrap(v + 1))
        rising[k] = point(v);
    for (std::uint32_t k = fallingCount, v = fallStart; k > 0; --k, v = wrap(v + 1))
        fallingSide[k - 1] = point(v);
    const std::int32_t bottom = rising[0].y, top = rising[risingCount - 1].y;
    if (fallingSide[0].y != bottom || fallingSide[fallingCount - 1].y != top)
        return false;
    // At the lowest and the highest heights the sides may meet; between
    // them every point of each lies strictly on one side of the other,
    // which keeps them apart along the straight pieces between.
    const auto sign = [](std::int32_t d) { return std::int32_t(d > 0) - std::int32_t(d < 0); };
    const std::int32_t low = sign(fallingSide[0].x - rising[0].x);
    const std::int32_t high = sign(fallingSide[fallingCount - 1].x - rising[risingCount - 1].x);
    if (low * high < 0)
        return false;
    std::int32_t side = low != 0 ? -low : -high;  // where the rising side lies of the falling one
    if (!pointsOneSide(rising, risingCount, fallingSide, fallingCount, bottom, top, &side))
        return false;
    std::int32_t other = -side;
    return pointsOneSide(fallingSide, fallingCount, rising, risingCount, bottom, top, &other) && other != 0;
}

// The contour just closed is kept when it rises once and falls once and its
// pixel box is apart from the earlier contours'; otherwise the glyph is
// recorded as usual from here on. Its sides are checked at the end.
void closeKeptContour(tykRaster* r)
{
    const std::int32_t* signs = r->contourSigns;
    if (signs[0] == 0) {
        // Level lines only: nothing of it is filled.
        startKeptContour(r, r->current);
        return;
    }
    const std::int32_t changes = signs[2] + std::int32_t(signs[0] != signs[1]);
    const tykRasterLineOp* ops = itemsOf<tykRasterLineOp>(&r->lines);
    tykKeptContour contour;
    contour.first = r->contourFirstLine;
    contour.end = tykArrayCount(&r->lines);
    contour.start = r->deferredCurrent;
    if (contour.first < contour.end && ops[contour.first].move)
        contour.start = ops[contour.first++].p;
    const std::int32_t* b = r->contourBox;
    contour.box[0] = std::int32_t((std::int64_t(b[0]) - 1) >> 16);
    contour.box[1] = std::int32_t((std::int64_t(b[1]) - 1) >> 16);
    contour.box[2] = b[2] >> 16;
    contour.box[3] = b[3] >> 16;
    // Each contour's box is compared with every earlier one: past a glyph's
    // worth of contours the glyph is recorded as usual.
    constexpr std::uint32_t kKeptContourLimit = 64;
    bool apart = changes == 2 && r->current.x == contour.start.x && r->current.y == contour.start.y &&
                 tykArrayCount(&r->contourBoxes) < kKeptContourLimit;
    const tykKeptContour* kept = itemsOf<const tykKeptContour>(&r->contourBoxes);
    for (std::uint32_t k = 0; apart && k < tykArrayCount(&r->contourBoxes); ++k) {
        const std::int32_t* o = kept[k].box;
        apart = contour.box[2] < o[0] || o[2] < contour.box[0] || contour.box[3] < o[1] || o[3] < contour.box[1];
    }
    if (!apart || !pushInPlace(&r->contourBoxes, contour)) {
        recordKeptLines(r);
        return;
    }
    startKeptContour(r, r->current);
}

// Whether every kept contour's sides stay apart.
bool keptSidesApart(tykRaster* r)
{
    const tykKeptContour* kept = itemsOf<const tykKeptContour>(&r->contourBoxes);
    for (std::uint32_t k = 0; k < tykArrayCount(&r->contourBoxes); ++k)
        if (!sidesApart(r, kept[k]))
            return false;
    return true;
}

void moveTo(tykRaster* r, tykPathPoint p)
{
    closeContour(r);
    if (*r->status != 0)
        return;
    if (r->deferring) {
        closeKeptContour(r);
        if (r->deferring) {
            tykBoundsNewContour(&r->bounds);
            if (!pushInPlace(&r->lines, tykRasterLineOp{p, 1}))
                return;
            r->pendingStart = 1;
            r->current = p;
            r->start = p;
            r->direction = 0;
            startKeptContour(r, p);
            r->contourFirstLine = tykArrayCount(&r->lines) - 1;
            return;
        }
    }
    tykBoundsNewContour(&r->bounds);
    if (!r->pendingStart)
        append(r, r->current);
    r->pendingStart = 1;
    r->current = p;
    r->start = p;
    r->direction = 0;
}

} // namespace

void tykRasterInit(tykRaster* raster, tykMemory* memory, tykStatus* status)
{
    std::memset(raster, 0, sizeof *raster);
    raster->sink = {tykRasterMoveLine, tykRasterMoveLine, tykRasterQuad, tykRasterCubic};
    raster->memory = memory;
    raster->status = status;
    tykArrayInit(&raster->points, memory, status, sizeof(tykPathPoint));
    tykArrayInit(&raster->rows, memory, status, sizeof(tykArray));
    tykArrayInit(&raster->lines, memory, status, sizeof(tykRasterLineOp));
    tykArrayInit(&raster->contourBoxes, memory, status, sizeof(tykKeptContour));
    tykArrayInit(&raster->contourPoints, memory, status, sizeof(tykPathPoint));
    tykArrayInit(&raster->cells, memory, status, 1);
    tykRasterReset(raster, false);
}

void tykRasterFree(tykRaster* raster)
{
    for (std::uint32_t k = 0; k < tykArrayCount(&raster->rows); ++k)
        tykArrayFree(rowList(raster, k));
    tykArrayFree(&raster->rows);
    tykArrayFree(&raster->points);
    tykArrayFree(&raster->lines);
    tykArrayFree(&raster->contourBoxes);
    tykArrayFree(&raster->contourPoints);
    tykArrayFree(&raster->cells);
    for (tykArray& list : raster->scanWork)
        if (list.memory)
            tykArrayFree(&list);
    raster->rowsUsed = 0;
}

void tykRasterReset(tykRaster* raster, bool precise)
{
    for (std::uint32_t k = 0; k < raster->rowsUsed; ++k)
        tykArrayClear(rowList(raster, k));
    raster->rowsUsed = 0;
    raster->highestRow = 0;
    tykArrayClear(&raster->points);
    tykBoundsInit(&raster->bounds, precise);
    raster->x0 = raster->y0 = raster->x1 = raster->y1 = 0;
    raster->lastClassified = 0;
    raster->classified = 0;
    raster->direction = 0;
    raster->pendingStart = 1;
    tykArrayClear(&raster->lines);
    tykArrayClear(&raster->contourBoxes);
    raster->deferring =
        raster->cellsFirst && (raster->cellMisses < 4 || (++raster->cellTries & 7) == 0) ? 1 : 0;
    raster->cellScan = 0;
    raster->crossings = 0;
    raster->deferredCurrent = raster->current;
    raster->deferredStart = raster->start;
    startKeptContour(raster, raster->current);
}

void tykRasterResetPosition(tykRaster* raster, bool precise)
{
    raster->current = {0, 0};
    raster->start = {0, 0};
    tykRasterReset(raster, precise);
}

void tykRasterMoveLine(tykPathSink* sink, const tykPathElement* element)
{
    tykRaster* r = rasterOf(sink);
    if (*r->status != 0)
        return;
    if (element->kind != tykPathMove) {
        recordLine(r, element->pt1);
        return;
    }
    moveTo(r, element->pt1);
}

void tykRasterQuad(tykPathSink* sink, const tykPathElement* element)
{
    tykRaster* r = rasterOf(sink);
    if (*r->status != 0)
        return;
    const tykPathElement cubic = tykRaisedQuad(r->current, element);
    if (flattenIntoRaster(r, &cubic) == 0)
        tykSetStatus(r->status, tykRasterQuadFailed);
}

void tykRasterCubic(tykPathSink* sink, const tykPathElement* element)
{
    tykRaster* r = rasterOf(sink);
    if (*r->status != 0)
        return;
    tykPathElement cubic = *element;
    cubic.pt0 = r->current;
    if (flattenIntoRaster(r, &cubic) == 0)
        tykSetStatus(r->status, tykRasterCubicFailed);
}

void tykRasterClassify(tykRaster* raster) { classifyLast(raster); }

void tykRasterEdgeSetup(tykRaster* raster, std::uint32_t point, tykRasterEdge* edge)
{
    const tykPathPoint p = *pointAt(raster, point);
    const std::uint32_t count = tykArrayCount(&raster->points);
    const bool nextHigher = point + 1 < count && pointAt(raster, point + 1)->y > p.y;
    edge->point = point;
    edge->verticalSense = nextHigher ? 1 : -1;
    edge->lower = p;
    edge->upper = *pointAt(raster, nextHigher ? point + 1 : point - 1);
    edge->horizontalSense = edge->upper.x > p.x ? 1 : edge->upper.x < p.x ? -1 : 0;
    edge->bottomX = p.x;
    edge->topX = edge->upper.x;
    edge->bandTop = edge->upper.y;
    std::int32_t column = p.x >> 16;
    if ((p.x & 0xFFFF) == 0 && edge->horizontalSense < 0)
        column--;
    edge->column = column;
}

namespace {

// a / b rounded down, for 0 <= a < 2^62 and 0 < b < 2^32: the quotient
// in double (a division far quicker than a 64-bit integer one), then
// mended to the exact one.
std::int64_t quotientDown(std::int64_t a, std::int64_t b)
{
    std::int64_t q = std::int64_t(double(a) / double(b));
    std::int64_t rest = a - q * b;
    while (rest < 0 && q > 0) {
        --q;
        rest += b;
    }
    while (rest >= b) {
        ++q;
        rest -= b;
    }
    return q;
}

// The crossings of the line u0, v0 to u1, v1 (mirrored into the first
// quadrant by sx, sy), taken in order by comparing exact products, each
// handed to emit, which answers whether to go on.
template <typename Emit>
void forEachCrossing(std::int64_t sx, std::int64_t sy, std::int64_t u0, std::int64_t v0, std::int64_t u1,
                     std::int64_t v1, Emit emit)
{
    const std::int64_t du = u1 - u0, dv = v1 - v0;
    std::int64_t nu = (floorPixel(u0) + 1) << 16;
    std::int64_t nv = (floorPixel(v0) + 1) << 16;
    for (;;) {
        const bool xLeft = du > 0 && nu < u1;
        const bool yLeft = dv > 0 && nv < v1;
        if (!xLeft && !yLeft)
            return;
        std::int64_t u, v;
        if (xLeft && yLeft) {
            const std::int64_t tx = (nu - u0) * dv, ty = (nv - v0) * du;
            if (tx < ty) {
                u = nu;
                v = v0 + quotientDown(tx, du);
                nu += tykFixed1;
            } else if (ty < tx) {
                u = u0 + quotientDown(ty, dv);
                v = nv;
                nv += tykFixed1;
            } else {
                u = nu;
                v = nv;
                nu += tykFixed1;
                nv += tykFixed1;
            }
        } else if (xLeft) {
            u = nu;
            v = v0 + quotientDown((nu - u0) * dv, du);
            nu += tykFixed1;
        } else {
            u = u0 + quotientDown((nv - v0) * du, dv);
            v = nv;
            nv += tykFixed1;
        }
        if (!emit(tykPathPoint{std::int32_t(sx * u), std::int32_t(sy * v)}))
            return;
    }
}

// The crossings recorded as points: with room reserved, each is stored
// directly; otherwise each goes through append, which stops at the point
// limit.
template <bool kReserved>
void splitCrossings(tykRaster* raster, std::int64_t sx, std::int64_t sy, std::int64_t u0, std::int64_t v0,
                    std::int64_t u1, std::int64_t v1)
{
    forEachCrossing(sx, sy, u0, v0, u1, v1, [raster](tykPathPoint p) {
        if (kReserved)
            static_cast<tykPathPoint*>(raster->points.data)[raster->points.count++] = p;
        else if (!append(raster, p))
            return false;
        classifyLast(raster);
        return kReserved || *raster->status == 0;
    });
}

} // namespace

void tykRasterSplitLine(tykRaster* raster, tykPathPoint from, tykPathPoint to)
{
    // Mirrored into the first quadrant: u and v grow from the start to the
    // end. The coordinate computed at a crossing is rounded toward the
    // start, so it stays inside the cell it enters.
    // A line inside one cell crosses nothing.
    if ((((from.x ^ to.x) | (from.y ^ to.y)) >> 16) == 0 || *raster->status != 0)
        return;
    const std::int64_t sx = to.x < from.x ? -1 : 1, sy = to.y < from.y ? -1 : 1;
    const std::int64_t u0 = sx * from.x, v0 = sy * from.y, u1 = sx * to.x, v1 = sy * to.y;
    // Pixel boundaries strictly between the ends, at most one point each.
    const std::uint64_t crossings = std::uint64_t(std::max<std::int64_t>(0, ceilPixel(u1) - floorPixel(u0) - 1) +
                                                  std::max<std::int64_t>(0, ceilPixel(v1) - floorPixel(v0) - 1));
    const std::uint64_t needed = std::uint64_t(raster->points.count) + crossings;
    if (needed <= raster->points.capacity ||
        (needed <= tykRasterPointLimit &&
         tykArrayReserve(&raster->points,
                         std::uint32_t(std::min<std::uint64_t>(
                             std::max<std::uint64_t>(needed, std::uint64_t(raster->points.capacity) * 2),
                             tykRasterPointLimit)))))
        splitCrossings<true>(raster, sx, sy, u0, v0, u1, v1);
    else
        splitCrossings<false>(raster, sx, sy, u0, v0, u1, v1);
}

void tykRasterFinish(tykRaster* raster)
{
    closeContour(raster);
    if (raster->deferring && *raster->status == 0) {
        closeKeptContour(raster);
        if (raster->deferring && !keptSidesApart(raster))
            recordKeptLines(raster);
        raster->cellScan = raster->deferring;
        if (raster->cellScan)
            raster->cellMisses = 0;
    }
    raster->deferring = 0;
    if (!raster->cellScan) {
        append(raster, raster->current);
        classifyLast(raster);
    }
    const tykBoundsAccumulator& b = raster->bounds;
    if (tykBoundsEmpty(&b)) {
        raster->x0 = raster->y0 = raster->x1 = raster->y1 = 0;
        return;
    }
    raster->x0 = std::int32_t(floorPixel(b.xMin));
    raster->y0 = std::int32_t(floorPixel(b.yMin));
    raster->x1 = std::int32_t(ceilPixel(b.xMax));
    raster->y1 = std::int32_t(ceilPixel(b.yMax));
}

std::uint64_t tykRasterArea(const tykRaster* raster)
{
    if (*raster->status != 0 || raster->x1 <= raster->x0 || raster->y1 <= raster->y0)
        return 0;
    return std::uint64_t(std::int64_t(raster->x1) - raster->x0) * std::uint64_t(std::int64_t(raster->y1) - raster->y0);
}

namespace {

// A band of the winding profile: from y (0 at the row's bottom, 1 at its
// top, in pixels) up to the next band, the winding number to the left of
// the current cell.
struct tykProfileBand {
    double y;
    std::int32_t winding;
};

// A piece within its cell, relative to the cell's bottom-left corner, in pixels.
struct tykCellPiece {
    double xl, yl, xu, yu;
    std::int32_t sense;  // winding change crossing the piece left to right
    double xAt(double y) const { return yu == yl ? xl : xl + (y - yl) * (xu - xl) / (yu - yl); }
};

// The scan's working lists, the raster's own (kept from glyph to glyph).
struct tykScanWork {
    tykArray &profile, &next, &pieces, &cuts, &active, &edges, &fast, &keys;
};

template <typename T> T* items(tykArray* a) { return static_cast<T*>(tykArrayData(a)); }

// The coverage (0 .. 65536) of one cell with its pieces, and the profile to
// its right in work->next.
std::uint32_t coverCell(tykScanWork* w)
{
    const std::uint32_t pieceCount = tykArrayCount(&w->pieces);
    const tykCellPiece* pieces = items<tykCellPiece>(&w->pieces);
    const std::uint32_t bandCount = tykArrayCount(&w->profile);
    const tykProfileBand* profile = items<tykProfileBand>(&w->profile);
    // Room for every cut: the cell's ends, the profile's breakpoints, both
    // ends of each piece and every crossing of two pieces.
    const std::uint64_t cutRoom = 2 + std::uint64_t(bandCount) + 2 * std::uint64_t(pieceCount) +
                                  std::uint64_t(pieceCount) * (pieceCount - 1) / 2;
    tykArrayClear(&w->cuts);
    tykArrayClear(&w->next);
    tykArrayClear(&w->active);
    if (cutRoom > 0xFFFFFFFFu || !tykArrayReserve(&w->cuts, std::uint32_t(cutRoom)) ||
        !tykArrayReserve(&w->next, std::uint32_t(cutRoom)) || !tykArrayReserve(&w->active, pieceCount))
        return 0;
    double* cuts = items<double>(&w->cuts);
    std::uint32_t cutCount = 0;
    cuts[cutCount++] = 0.0;
    cuts[cutCount++] = 1.0;
    for (std::uint32_t k = 1; k < bandCount; ++k)
        cuts[cutCount++] = profile[k].y;
    for (std::uint32_t i = 0; i < pieceCount; ++i) {
        const tykCellPiece& a = pieces[i];
        cuts[cutCount++] = a.yl;
        cuts[cutCount++] = a.yu;
        // Heights where two pieces cross.
        for (std::uint32_t j = 0; j < i; ++j) {
            const tykCellPiece& b = pieces[j];
            const double lo = std::max(a.yl, b.yl), hi = std::min(a.yu, b.yu);
            if (hi <= lo)
                continue;
            const double dLo = a.xAt(lo) - b.xAt(lo), dHi = a.xAt(hi) - b.xAt(hi);
            if ((dLo < 0 && dHi > 0) || (dLo > 0 && dHi < 0))
                cuts[cutCount++] = lo + (hi - lo) * dLo / (dLo - dHi);
        }
    }
    // Few cuts, most of them already in order: insertion sort.
    for (std::uint32_t i = 1; i < cutCount; ++i)
        for (std::uint32_t j = i; j > 0 && cuts[j] < cuts[j - 1]; --j)
            std::swap(cuts[j], cuts[j - 1]);
    tykProfileBand* next = items<tykProfileBand>(&w->next);
    std::uint32_t nextCount = 0;
    auto* active = items<double[2]>(&w->active);
    std::uint32_t band = 0;
    double area = 0;
    for (std::uint32_t k = 0; k + 1 < cutCount; ++k) {
        const double ya = std::max(0.0, cuts[k]), yb = std::min(1.0, cuts[k + 1]);
        if (!(yb > ya))
            continue;
        while (band + 1 < bandCount && profile[band + 1].y <= ya)
            band++;
        std::int32_t winding = profile[band].winding;
        const double h = yb - ya, ym = (ya + yb) / 2;
        // The pieces across the band, ordered by x at mid-band (they do not
        // cross inside it).
        std::uint32_t activeCount = 0;
        for (std::uint32_t i = 0; i < pieceCount; ++i) {
            if (pieces[i].yl <= ya && pieces[i].yu >= yb) {
                double* entry = active[activeCount++];
                entry[0] = pieces[i].xAt(ym);
                entry[1] = double(pieces[i].sense);
                for (std::uint32_t j = activeCount - 1; j > 0 && active[j][0] < active[j - 1][0]; --j)
                    std::swap(active[j][0], active[j - 1][0]), std::swap(active[j][1], active[j - 1][1]);
            }
        }
        double covered = winding != 0 ? h : 0.0;
        for (std::uint32_t i = 0; i < activeCount; ++i) {
            const std::int32_t after = winding + std::int32_t(active[i][1]);
            const double right = h * (1.0 - std::clamp(active[i][0], 0.0, 1.0));
            if (winding == 0 && after != 0)
                covered += right;
            else if (winding != 0 && after == 0)
                covered -= right;
            winding = after;
        }
        area += covered;
        if (nextCount == 0 || next[nextCount - 1].winding != winding)
            next[nextCount++] = {ya, winding};
    }
    w->next.count = nextCount;
    const double c = area * 65536.0 + 0.5;
    return c <= 0 ? 0u : c >= 65536.0 ? 65536u : std::uint32_t(c);
}

// The full-cover height of a profile, in 1/65536 of a pixel.
std::uint32_t fullCover(tykArray* profile)
{
    const tykProfileBand* bands = items<tykProfileBand>(profile);
    const std::uint32_t count = tykArrayCount(profile);
    double h = 0;
    for (std::uint32_t k = 0; k < count; ++k)
        if (bands[k].winding != 0)
            h += (k + 1 < count ? bands[k + 1].y : 1.0) - bands[k].y;
    const double c = h * 65536.0 + 0.5;
    return c <= 0 ? 0u : c >= 65536.0 ? 65536u : std::uint32_t(c);
}

// The fast scan of a row, in 16.16 fixed point. The winding numbers at the
// left edge of the current cell are kept as a short profile of heights. A
// cell's coverage is the part of that profile that is nonzero, plus, for
// each piece of the cell and each stretch of height where the winding to
// its left is constant, the area to the piece's right signed by what
// crossing it does: +1 where it takes the winding from zero to nonzero, -1
// where from nonzero to zero, 0 otherwise. That is the exact area under the
// nonzero rule; pieces sharing heights in one cell are taken band by band,
// cut where they cross. A row with a cell of more pieces than the fixed
// room, or more winding steps than the profile holds, is left to the exact
// per-cell scan.

constexpr std::int32_t kFastProfileRoom = 64;
constexpr std::uint32_t kFastCellPieces = 16;
constexpr std::int64_t kFastTwo = std::int64_t(2) * tykFixed1;

// Winding w[k] from height y[k] up to y[k + 1]; y[count] is the row's top,
// tykFixed1, so that the last entry's top reads like every other.
struct tykFastProfile {
    std::int32_t y[kFastProfileRoom + 1];
    std::int32_t w[kFastProfileRoom];
    std::int32_t count;
};

std::int32_t fastTop(const tykFastProfile* p, std::int32_t k) { return p->y[k + 1]; }

std::int32_t fastEntryAt(const tykFastProfile* p, std::int32_t y)
{
    std::int32_t k = 0;
    while (k + 1 < p->count && p->y[k + 1] <= y)
        ++k;
    return k;
}

// What crossing a piece of sense does to a winding of before.
std::int32_t fastEffect(std::int32_t before, std::int32_t sense)
{
    // +1 from zero to nonzero, -1 from nonzero to zero, else 0 (a piece
    // always changes the winding).
    return std::int32_t(before + sense != 0) - std::int32_t(before != 0);
}

// A piece of a row: its cell's column, and within the cell heights from the
// row's bottom and x from the cell's left edge, 16.16.
struct tykFastPiece {
    std::int32_t column;
    std::int32_t xl, yl, xu, yu, sense;
    // x at height y (yl <= y <= yu), the ends exact.
    double xAt(std::int32_t y) const
    {
        if (y == yl)
            return xl;
        if (y == yu)
            return xu;
        return xl + double(y - yl) * double(xu - xl) / double(yu - yl);
    }
};

// fastApply's general pass with a room check on every entry written.
bool fastApplyChecked(const tykFastProfile* from, tykFastProfile* to, const tykFastPiece& piece, double* area,
                      std::int64_t* nonzero)
{
    std::int32_t n = 0;
    bool fits = true;
    const auto emit = [&](std::int32_t y, std::int32_t w) {
        if (n > 0 && to->w[n - 1] == w)
            return;
        if (n == kFastProfileRoom) {
            fits = false;
            return;
        }
        to->y[n] = y;
        to->w[n] = w;
        ++n;
    };
    for (std::int32_t k = 0; k < from->count; ++k) {
        const std::int32_t a = from->y[k], b = fastTop(from, k), w = from->w[k];
        if (a < piece.yl)
            emit(a, w);
        const std::int32_t lo = std::max(a, piece.yl), hi = std::min(b, piece.yu);
        if (lo < hi) {
            emit(lo, w + piece.sense);
            const std::int32_t effect = fastEffect(w, piece.sense);
            *nonzero += effect * std::int64_t(hi - lo);
            if (area && effect)
                *area += effect * double(hi - lo) * (double(kFastTwo) - piece.xAt(lo) - piece.xAt(hi));
        }
        if (b > piece.yu)
            emit(std::max(a, piece.yu), w);
    }
    to->y[n] = tykFixed1;
    to->count = n;
    return fits;
}

// Writes into to the profile from with the piece's sense added between its
// end heights, neighbouring entries of equal winding joined; false when it
// would not fit. With area, also adds the piece's signed area to the right
// (scaled by 2 * tykFixed1), which is the whole of it when no other piece
// of the cell shares its heights. The change in the height of nonzero
// winding is added to nonzero. One pass over the profile.
bool fastApply(const tykFastProfile* from, tykFastProfile* to, const tykFastPiece& piece, double* area,
               std::int64_t* nonzero)
{
    if (from->count == 1) {
        // One winding over the whole row: at most three entries result.
        const std::int32_t w = from->w[0];
        std::int32_t n = 0;
        if (piece.yl > 0) {
            to->y[n] = 0;
            to->w[n++] = w;
        }
        to->y[n] = piece.yl;
        to->w[n++] = w + piece.sense;
        if (piece.yu < tykFixed1) {
            to->y[n] = piece.yu;
            to->w[n++] = w;
        }
        to->y[n] = tykFixed1;
        to->count = n;
        const std::int32_t effect = fastEffect(w, piece.sense);
        *nonzero += effect * std::int64_t(piece.yu - piece.yl);
        if (area && effect)
            *area += double(effect * std::int64_t(piece.yu - piece.yl) * (kFastTwo - piece.xl - piece.xu));
        return true;
    }
    // Each entry gives at most three; the piece adds at most two entries
    // in all, so only a nearly full profile needs the room check (with one
    // place to spare for the parts written and not kept below).
    if (from->count + 3 > kFastProfileRoom)
        return fastApplyChecked(from, to, piece, area, nonzero);
    std::int32_t n = 0;
    const auto emit = [&](std::int32_t y, std::int32_t w) {
        if (n > 0 && to->w[n - 1] == w)
            return;
        to->y[n] = y;
        to->w[n] = w;
        ++n;
    };
    const std::int32_t yl = piece.yl, yu = piece.yu;
    std::int32_t k = 0;
    // Entries wholly below the piece are copied (none of them join).
    for (; k < from->count && from->y[k + 1] <= yl; ++k) {
        to->y[n] = from->y[k];
        to->w[n] = from->w[k];
        ++n;
    }
    // The parts below and above the piece are written in place and kept
    // by advancing the count, not by a branch: whether an entry reaches
    // past the piece's ends is not predictable. Neither joins its
    // neighbour: each lies beside the part the piece changed.
    const auto emitWhere = [&](bool exists, std::int32_t y, std::int32_t w) {
        to->y[n] = y;
        to->w[n] = w;
        n += std::int32_t(exists);
    };
    for (; k < from->count; ++k) {
        const std::int32_t a = from->y[k], b = from->y[k + 1], w = from->w[k];
        if (a >= yu) {
            emit(a, w);
            continue;
        }
        emitWhere(a < yl, a, w);
        const std::int32_t lo = std::max(a, yl), hi = std::min(b, yu);
        emit(lo, w + piece.sense);
        const std::int32_t effect = fastEffect(w, piece.sense);
        *nonzero += effect * std::int64_t(hi - lo);
        if (area && effect)
            *area += effect * double(hi - lo) * (double(kFastTwo) - piece.xAt(lo) - piece.xAt(hi));
        emitWhere(b > yu, yu, w);
    }
    to->y[n] = tykFixed1;
    to->count = n;
    return true;
}

// Puts pieces sharing heights in an order where each lies left of every
// later one at the heights they share; false when two cross (or overlap)
// there, or there are too many to order this way. In such an order the
// winding left of a piece is the profile with the earlier pieces applied,
// so they can be applied one by one.
bool fastOrderLeftToRight(tykFastPiece* pieces, std::uint32_t count)
{
    constexpr std::uint32_t room = kFastCellPieces;
    if (count > room)
        return false;
    // left[i] bit j: piece j lies left of piece i where they share heights.
    std::uint32_t left[room] = {};
    for (std::uint32_t i = 0; i < count; ++i)
        for (std::uint32_t j = 0; j < i; ++j) {
            const tykFastPiece &a = pieces[i], &b = pieces[j];
            const std::int32_t lo = std::max(a.yl, b.yl), hi = std::min(a.yu, b.yu);
            if (hi <= lo)
                continue;
            // Apart in x: decided without the positions (which lie within
            // each piece's x span, rounding included).
            const std::int32_t aMin = std::min(a.xl, a.xu), aMax = std::max(a.xl, a.xu);
            const std::int32_t bMin = std::min(b.xl, b.xu), bMax = std::max(b.xl, b.xu);
            if (aMin > bMax) {
                left[i] |= 1u << j;
                continue;
            }
            if (aMax < bMin) {
                left[j] |= 1u << i;
                continue;
            }
            const double dLo = a.xAt(lo) - b.xAt(lo), dHi = a.xAt(hi) - b.xAt(hi);
            if (dLo * dHi < 0 || (dLo == 0 && dHi == 0))
                return false;
            if (dLo + dHi > 0)
                left[i] |= 1u << j;
            else
                left[j] |= 1u << i;
        }
    tykFastPiece ordered[room];
    std::uint32_t placed = 0, done = 0;
    while (placed < count) {
        std::uint32_t next = count;
        for (std::uint32_t i = 0; i < count && next == count; ++i)
            if ((done & (1u << i)) == 0 && (left[i] & ~done) == 0)
                next = i;
        if (next == count)
            return false;
        done |= 1u << next;
        ordered[placed++] = pieces[next];
    }
    std::copy(ordered, ordered + count, pieces);
    return true;
}

// The same for pieces sharing heights: band by band between every end
// height, profile step and crossing of two pieces, the pieces across the
// band in x order. The pieces come in order of their lower ends.
double fastSharedArea(const tykFastProfile* p, const tykFastPiece* pieces, std::uint32_t count)
{
    std::int32_t cuts[2 * kFastCellPieces + kFastCellPieces * (kFastCellPieces - 1) / 2 + kFastProfileRoom];
    double slope[kFastCellPieces];  // x per unit of height
    std::uint32_t cutCount = 0;
    std::int32_t low = tykFixed1, high = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const tykFastPiece& a = pieces[i];
        slope[i] = double(a.xu - a.xl) / double(a.yu - a.yl);
        cuts[cutCount++] = a.yl;
        cuts[cutCount++] = a.yu;
        low = std::min(low, a.yl);
        high = std::max(high, a.yu);
        for (std::uint32_t j = 0; j < i; ++j) {
            const tykFastPiece& b = pieces[j];
            const std::int32_t lo = std::max(a.yl, b.yl), hi = std::min(a.yu, b.yu);
            if (hi - lo < 2)
                continue;
            const double dLo = (a.xl + (lo - a.yl) * slope[i]) - (b.xl + (lo - b.yl) * slope[j]);
            const double dHi = (a.xl + (hi - a.yl) * slope[i]) - (b.xl + (hi - b.yl) * slope[j]);
            if ((dLo < 0 && dHi > 0) || (dLo > 0 && dHi < 0))
                cuts[cutCount++] = lo + std::int32_t(double(hi - lo) * dLo / (dLo - dHi));
        }
    }
    for (std::int32_t k = 1; k < p->count; ++k)
        if (p->y[k] > low && p->y[k] < high)
            cuts[cutCount++] = p->y[k];
    for (std::uint32_t i = 1; i < cutCount; ++i)
        for (std::uint32_t j = i; j > 0 && cuts[j] < cuts[j - 1]; --j)
            std::swap(cuts[j], cuts[j - 1]);
    struct Across {
        double sum;  // x at the band's bottom plus x at its top
        std::int32_t sense;
    } across[kFastCellPieces];
    double area = 0;
    std::int32_t entry = fastEntryAt(p, low);
    for (std::uint32_t c = 0; c + 1 < cutCount; ++c) {
        const std::int32_t ya = cuts[c], yb = cuts[c + 1];
        if (yb == ya)
            continue;
        std::uint32_t n = 0;
        // Pieces come in order of their lower ends: none after one starting
        // above the band crosses it.
        for (std::uint32_t i = 0; i < count && pieces[i].yl <= ya; ++i) {
            const tykFastPiece& piece = pieces[i];
            if (piece.yu < yb)
                continue;
            // Pieces do not cross inside a band: the sum orders them.
            const Across a{2.0 * piece.xl + double(ya + yb - 2 * piece.yl) * slope[i], piece.sense};
            std::uint32_t j = n++;
            for (; j > 0 && across[j - 1].sum > a.sum; --j)
                across[j] = across[j - 1];
            across[j] = a;
        }
        while (entry + 1 < p->count && p->y[entry + 1] <= ya)
            ++entry;
        std::int32_t winding = p->w[entry];
        for (std::uint32_t j = 0; j < n; ++j) {
            const std::int32_t effect = fastEffect(winding, across[j].sense);
            area += effect * double(yb - ya) * (double(kFastTwo) - across[j].sum);
            winding += across[j].sense;
        }
    }
    return area;
}

// Sorts count keys (1 to 8) into sorted[0 .. 8], the places past count
// holding the largest key, with a fixed network of compare-exchanges made
// of conditional moves: no branch depends on the keys.
void fastSortEight(const std::uint64_t* keys, std::uint32_t count, std::uint64_t* sorted)
{
    std::uint64_t k0 = keys[0], k1 = count > 1 ? keys[1] : UINT64_MAX, k2 = count > 2 ? keys[2] : UINT64_MAX,
                  k3 = count > 3 ? keys[3] : UINT64_MAX;
    const auto exchange = [](std::uint64_t& a, std::uint64_t& b) {
        const std::uint64_t x = a, y = b;
        const bool swap = y < x;
        a = swap ? y : x;
        b = swap ? x : y;
    };
    std::uint64_t k4 = UINT64_MAX, k5 = UINT64_MAX, k6 = UINT64_MAX, k7 = UINT64_MAX;
    if (count <= 4) {
        exchange(k0, k1), exchange(k2, k3);
        exchange(k0, k2), exchange(k1, k3);
        exchange(k1, k2);
    } else {
        k4 = keys[4], k5 = count > 5 ? keys[5] : UINT64_MAX, k6 = count > 6 ? keys[6] : UINT64_MAX,
        k7 = count > 7 ? keys[7] : UINT64_MAX;
        exchange(k0, k2), exchange(k1, k3), exchange(k4, k6), exchange(k5, k7);
        exchange(k0, k4), exchange(k1, k5), exchange(k2, k6), exchange(k3, k7);
        exchange(k0, k1), exchange(k2, k3), exchange(k4, k5), exchange(k6, k7);
        exchange(k2, k4), exchange(k3, k5);
        exchange(k1, k4), exchange(k3, k6);
        exchange(k1, k2), exchange(k3, k4), exchange(k5, k6);
    }
    const std::uint64_t all[9] = {k0, k1, k2, k3, k4, k5, k6, k7, UINT64_MAX};
    std::memcpy(sorted, all, sizeof all);
}

// Sorts 2 to 16 keys: up to eight by the network, more as two sorted
// halves merged by selection (keys differ, so only the padding is equal,
// and it is never reached before count keys are out).
void fastSortKeys(std::uint64_t* keys, std::uint32_t count)
{
    std::uint64_t low[9], high[9];
    if (count <= 8) {
        fastSortEight(keys, count, low);
        std::memcpy(keys, low, sizeof *keys * count);
        return;
    }
    fastSortEight(keys, 8, low);
    fastSortEight(keys + 8, count - 8, high);
    std::uint32_t i = 0, j = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint64_t a = low[i], b = high[j];
        const bool first = a < b;
        keys[k] = first ? a : b;
        i += std::uint32_t(first);
        j += std::uint32_t(!first);
    }
}

// Gathers the row's pieces in order; false when one does not lie in its
// cell as recording promises. keys is room for count sort keys: the piece's
// column and lower height above its index.
bool fastGather(tykRaster* r, const std::uint32_t* entries, std::uint32_t count, std::int32_t row,
                tykFastPiece* pieces, std::uint64_t* keys)
{
    const tykPathPoint* points = static_cast<const tykPathPoint*>(r->points.data);
    const std::uint32_t pointCount = r->points.count;
    const std::int64_t rowBottom = std::int64_t(row) * tykFixed1;
    // Columns from x0 - 1 (a piece on the bounds' left edge) take 25 bits
    // (the area limit keeps rows narrower than 2^24), heights 17, indices 22
    // (the point limit).
    static_assert(tykRasterAreaLimit <= (std::uint64_t(1) << 24) && tykRasterPointLimit <= (1u << 22));
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t index = entries[k];
        const tykPathPoint lower = points[index];
        // Without branches: the last point compares with itself.
        const std::uint32_t nextIndex = index + 1 < pointCount ? index + 1 : index;
        const bool nextHigher = points[nextIndex].y > lower.y;
        const tykPathPoint upper = points[nextHigher ? index + 1 : index - 1];
        // A piece on a pixel's left edge, going left as it rises, belongs
        // to the pixel on the left.
        const std::int32_t column =
            (lower.x >> 16) - std::int32_t(((lower.x & 0xFFFF) == 0) & (upper.x < lower.x));
        const std::int64_t cellLeft = std::int64_t(column) * tykFixed1;
        const std::int64_t xl = lower.x - cellLeft, xu = upper.x - cellLeft;
        const std::int64_t yl = lower.y - rowBottom, yu = upper.y - rowBottom;
        const std::int64_t offset = std::int64_t(column) - r->x0 + 1;
        // Unsigned, a negative value is too large: 0 <= xl, xu <= 1 pixel,
        // 0 <= yl < yu <= 1 pixel, 0 <= offset < 2^25.
        constexpr std::uint64_t pixel = tykFixed1;
        if ((std::uint64_t(xl) > pixel) | (std::uint64_t(xu) > pixel) | (std::uint64_t(yu) > pixel) |
            (std::uint64_t(yl) >= std::uint64_t(yu)) | (std::uint64_t(offset) >= (std::uint64_t(1) << 25)))
            return false;
        // The piece is read back at once, a cell at a time, as a 16-byte
        // and an 8-byte load: its last two fields are stored as one 8-byte
        // word, so that the load is served from the store rather than
        // waiting for two narrower ones to reach the cache.
        tykFastPiece& piece = pieces[k];
        piece.column = column;
        piece.xl = std::int32_t(xl);
        piece.yl = std::int32_t(yl);
        piece.xu = std::int32_t(xu);
        const std::uint64_t tail = std::uint32_t(yu) | (std::uint64_t(std::uint32_t(nextHigher ? 1 : -1)) << 32);
        static_assert(offsetof(tykFastPiece, sense) == offsetof(tykFastPiece, yu) + 4);
        std::memcpy(&piece.yu, &tail, sizeof tail);
        keys[k] = (std::uint64_t(offset) << 39) | (std::uint64_t(yl) << 22) | k;
    }
    if (count >= 2 && count <= 16)
        fastSortKeys(keys, count);
    else if (count > 16)
        std::sort(keys, keys + count);
    return true;
}

// Writes the row from its pieces; false when the row needs the exact scan
// (which then writes all of it).
bool fastRow(tykRaster* r, tykArray* work, tykArray* keyWork, const std::uint32_t* entries, std::uint32_t count,
             std::int32_t row, std::uint8_t* out)
{
    // Room only: every element is written before it is read.
    if ((count > work->capacity && !tykArrayReserve(work, count)) ||
        (count > keyWork->capacity && !tykArrayReserve(keyWork, count)))
        return false;
    tykFastPiece* all = static_cast<tykFastPiece*>(tykArrayData(work));
    std::uint64_t* keys = static_cast<std::uint64_t*>(tykArrayData(keyWork));
    if (!fastGather(r, entries, count, row, all, keys))
        return false;
    constexpr std::uint64_t indexMask = (std::uint64_t(1) << 22) - 1;
    tykFastProfile profiles[2];
    tykFastProfile* profile = &profiles[0];
    tykFastProfile* spare = &profiles[1];
    profile->y[0] = 0;
    profile->y[1] = tykFixed1;
    profile->w[0] = 0;
    profile->count = 1;
    std::int64_t nonzero = 0;  // the nonzero height of the profile, 16.16
    std::uint8_t fill = 0;
    std::int64_t x = r->x0;
    std::uint32_t i = 0;
    tykFastPiece pieces[kFastCellPieces];
    while (i < count) {
        const tykFastPiece& head = all[keys[i] & indexMask];
        const std::int32_t column = head.column;
        const std::uint32_t first = i;
        bool shared = false;
        std::int32_t reach = head.yu;  // the highest top of the cell's pieces so far
        pieces[0] = head;
        for (++i; i < count; ++i) {
            const tykFastPiece& piece = all[keys[i] & indexMask];
            if (piece.column != column)
                break;
            // Pieces come in order of their lower ends: one starting below
            // the highest top so far shares heights with an earlier one.
            if (piece.yl < reach)
                shared = true;
            reach = std::max(reach, piece.yu);
            if (i - first < kFastCellPieces)
                pieces[i - first] = piece;
        }
        const std::uint32_t n = i - first;
        if (n > kFastCellPieces)
            return false;
        double area = double(nonzero * kFastTwo);
        // Pieces sharing heights are applied left to right when they can be
        // ordered so, else taken band by band.
        const bool banded = shared && !fastOrderLeftToRight(pieces, n);
        if (banded)
            area += fastSharedArea(profile, pieces, n);
        for (std::uint32_t k = 0; k < n; ++k) {
            if (!fastApply(profile, spare, pieces[k], banded ? nullptr : &area, &nonzero))
                return false;
            std::swap(profile, spare);
        }
        // x starts at x0 and only grows: the cells up to this one are in
        // the row when they are left of x1.
        for (const std::int64_t end = std::min<std::int64_t>(column, r->x1); x < end; ++x)
            out[x - r->x0] = fill;
        const double c = std::clamp(area / double(kFastTwo) + 0.5, 0.0, double(tykFixed1));
        if (column >= r->x0 && column < r->x1)
            out[column - r->x0] = tykCoverageByte(std::uint32_t(c));
        if (x <= column)
            x = std::int64_t(column) + 1;
        fill = tykCoverageByte(std::uint32_t(nonzero));
    }
    for (; x < r->x1; ++x)
        out[x - r->x0] = fill;
    return true;
}

// The pieces of the line from, to, split where recording splits it, handed
// in order to piece; false as soon as one answers false.
template <typename Piece> bool forEachPiece(tykPathPoint from, tykPathPoint to, Piece piece)
{
    if ((((from.x ^ to.x) | (from.y ^ to.y)) >> 16) == 0)
        return piece(from, to);
    const std::int64_t sx = to.x < from.x ? -1 : 1, sy = to.y < from.y ? -1 : 1;
    tykPathPoint previous = from;
    bool going = true;
    forEachCrossing(sx, sy, sx * from.x, sy * from.y, sx * to.x, sy * to.y, [&](tykPathPoint p) {
        going = piece(previous, p);
        previous = p;
        return going;
    });
    return going && piece(previous, to);
}

// The cells of a glyph scanned by sums: the most cells kept for one glyph
// (a 256-pixel square).
constexpr std::uint64_t kCellSumLimit = std::uint64_t(1) << 16;

struct tykCellSum {
    std::int64_t area;   // signed area right of the pieces, scaled by 2 * tykFixed1
    std::int64_t cover;  // signed height of the pieces
};

// Scans a glyph whose kept lines tykRasterFinish found fit for cell sums:
// each piece adds its signed height and the signed area to its right to its
// cell, and a row's cells take their coverage from the heights summed to
// their left and their own area, as the magnitude of the cell's winding
// integral: exact, since a cell's winding takes at most two values and
// either one of them is zero or neither is. False when a piece falls outside
// the cells (the glyph is then recorded and scanned as usual).
bool scanCells(tykRaster* r, tykCffBitmap* bitmap)
{
    const std::int64_t left = std::int64_t(r->x0) - 1;
    const std::uint64_t columns = std::uint64_t(std::int64_t(r->x1) - left);
    const std::uint64_t rows = std::uint64_t(std::int64_t(r->y1) - r->y0);
    if (columns * rows > kCellSumLimit)
        return false;
    tykArray* grid = &r->cells;
    tykArrayClear(grid);
    if (!tykArrayResize(grid, std::uint32_t(columns * rows * sizeof(tykCellSum))))
        return false;
    tykCellSum* cells = reinterpret_cast<tykCellSum*>(tykArrayData(grid));
    const std::int64_t bottom = r->y0;
    const auto add = [&](tykPathPoint p, tykPathPoint q) {
        if (p.y == q.y)
            return true;
        const bool rising = q.y > p.y;
        const tykPathPoint lower = rising ? p : q, upper = rising ? q : p;
        // A piece on a pixel's left edge, going left as it rises, belongs
        // to the pixel on the left.
        const std::int64_t column =
            (lower.x >> 16) - std::int64_t(((lower.x & 0xFFFF) == 0) & (upper.x < lower.x));
        const std::int64_t row = lower.y >> 16;
        const std::int64_t xl = lower.x - column * tykFixed1, xu = upper.x - column * tykFixed1;
        const std::int64_t yl = lower.y - row * tykFixed1, yu = upper.y - row * tykFixed1;
        const std::uint64_t cx = std::uint64_t(column - left), cy = std::uint64_t(row - bottom);
        constexpr std::uint64_t pixel = tykFixed1;
        if ((cx >= columns) | (cy >= rows) | (std::uint64_t(xl) > pixel) | (std::uint64_t(xu) > pixel) |
            (std::uint64_t(yu) > pixel))
            return false;
        const std::int64_t height = rising ? yu - yl : yl - yu;
        tykCellSum& cell = cells[cy * columns + cx];
        cell.area += height * (kFastTwo - xl - xu);
        cell.cover += height;
        return true;
    };
    const tykRasterLineOp* ops = itemsOf<tykRasterLineOp>(&r->lines);
    const std::uint32_t count = tykArrayCount(&r->lines);
    tykPathPoint current = r->deferredCurrent;
    for (std::uint32_t k = 0; k < count; ++k) {
        const tykPathPoint p = ops[k].p;
        if (!ops[k].move && p.y != current.y && !forEachPiece(current, p, add))
            return false;
        current = p;
    }
    const std::size_t stride = std::size_t(std::int64_t(r->x1) - r->x0);
    for (std::uint64_t y = 0; y < rows; ++y) {
        const tykCellSum* cell = cells + y * columns;
        std::uint8_t* out = bitmap->buffer + y * stride;
        std::int64_t height = cell[0].cover;  // the winding summed over the left edge's height
        for (std::uint64_t x = 1; x < columns; ++x) {
            const std::int64_t sum = height * kFastTwo + cell[x].area;
            const std::uint64_t magnitude = std::uint64_t(sum < 0 ? -sum : sum);
            out[x - 1] = tykCoverageByte(std::uint32_t(std::min<std::uint64_t>((magnitude + tykFixed1) >> 17, tykFixed1)));
            height += cell[x].cover;
        }
    }
    return true;
}

void scanRow(tykRaster* r, tykScanWork* w, std::int32_t row, std::uint8_t* out)
{
    const std::int32_t width = r->x1 - r->x0;
    const std::uint64_t k = std::uint64_t(std::int64_t(r->highestRow) - row);
    tykArray* list = r->rowsUsed > 0 && k < r->rowsUsed ? rowList(r, std::uint32_t(k)) : nullptr;
    const std::uint32_t count = list ? tykArrayCount(list) : 0;
    if (count == 0) {
        std::memset(out, 0, std::size_t(width));
        return;
    }
    const std::uint32_t* entries = static_cast<const std::uint32_t*>(tykArrayData(list));
    if (!r->exactScan && fastRow(r, &w->fast, &w->keys, entries, count, row, out))
        return;
    if (!tykArrayResize(&w->edges, count))
        return;
    tykRasterEdge* edges = items<tykRasterEdge>(&w->edges);
    for (std::uint32_t k = 0; k < count; ++k)
        tykRasterEdgeSetup(r, entries[k], &edges[k]);
    std::sort(edges, edges + count, [](const tykRasterEdge& a, const tykRasterEdge& b) { return before(a, b); });
    tykArrayClear(&w->profile);
    const tykProfileBand empty{0.0, 0};
    tykArrayPush(&w->profile, &empty);
    std::uint8_t fill = 0;  // the byte of cells without pieces
    std::int64_t x = r->x0;  // the next column to write
    const double rowBottom = double(std::int64_t(row) << 16);
    std::uint32_t i = 0;
    while (i < count && *r->status == 0) {
        const std::int32_t column = edges[i].column;
        for (; x < column && x < r->x1; ++x)
            if (x >= r->x0)
                out[x - r->x0] = fill;
        tykArrayClear(&w->pieces);
        const double cellLeft = double(std::int64_t(column) << 16);
        for (; i < count && edges[i].column == column; ++i) {
            const tykRasterEdge& edge = edges[i];
            const tykCellPiece piece{(edge.lower.x - cellLeft) / 65536.0, (edge.lower.y - rowBottom) / 65536.0,
                                     (edge.upper.x - cellLeft) / 65536.0, (edge.upper.y - rowBottom) / 65536.0,
                                     edge.verticalSense};
            tykArrayPush(&w->pieces, &piece);
        }
        const std::uint32_t c = coverCell(w);
        if (*r->status != 0)
            return;
        if (column >= r->x0 && column < r->x1)
            out[column - r->x0] = tykCoverageByte(c);
        if (x <= column)
            x = std::int64_t(column) + 1;
        std::swap(w->profile, w->next);
        fill = tykCoverageByte(fullCover(&w->profile));
    }
    for (; x < r->x1; ++x)
        if (x >= r->x0)
            out[x - r->x0] = fill;
}

} // namespace

void tykRasterScan(tykRaster* raster, tykCffBitmap* bitmap)
{
    if (*raster->status != 0)
        return;
    const std::uint64_t area = tykRasterArea(raster);
    if (area == 0)
        return;
    if (area > bitmap->capacity || !bitmap->buffer) {
        tykSetStatus(raster->status, tykRasterCapacity);
        return;
    }
    if (raster->cellScan) {
        raster->cellScan = 0;
        if (scanCells(raster, bitmap))
            return;
        recordKeptLines(raster);
        append(raster, raster->current);
        classifyLast(raster);
        if (*raster->status != 0)
            return;
    }
    tykArray* lists = raster->scanWork;
    if (!lists[0].memory) {
        const std::uint32_t sizes[8] = {sizeof(tykProfileBand), sizeof(tykProfileBand), sizeof(tykCellPiece),
                                        sizeof(double),         2 * sizeof(double),     sizeof(tykRasterEdge),
                                        sizeof(tykFastPiece),   sizeof(std::uint64_t)};
        for (std::uint32_t k = 0; k < 8; ++k)
            tykArrayInit(&lists[k], raster->memory, raster->status, sizes[k]);
    }
    tykScanWork work{lists[0], lists[1], lists[2], lists[3], lists[4], lists[5], lists[6], lists[7]};
    const std::size_t stride = std::size_t(std::int64_t(raster->x1) - raster->x0);
    for (std::int32_t row = raster->y0; row < raster->y1 && *raster->status == 0; ++row)
        scanRow(raster, &work, row, bitmap->buffer + std::size_t(row - raster->y0) * stride);
}

} // namespace tyk
