#pragma once
// The glyph rasteriser: a path sink that records a glyph's device-space
// outline as a list of points split at every pixel boundary, files each
// rising or falling piece under the pixel row of its lower end, and scan
// converts the rows into 8-bit coverage: every pixel gets the exact area of
// its square that the glyph covers under the nonzero winding rule.

#include <cstdint>

#include "text/services/fonts/cff/tykArray.h"
#include "text/services/fonts/cff/tykBounds.h"
#include "text/services/fonts/raster/tykRasterOutput.h"

namespace tyk {

constexpr std::uint32_t tykComponentRaster = 0x2f;

// The largest glyph the rasteriser and the scaler draw: 16 M coverage bytes
// (a 4,096-pixel square, or LCD sub-samples of one 1,365 pixels wide), far
// more than any glyph on a screen. Larger areas are refused, kind 17, before
// anything of their size is allocated.
constexpr std::uint64_t tykRasterAreaLimit = std::uint64_t(1) << 24;
// Points recorded per glyph at most (each line adds one per pixel boundary
// it crosses): four million, 32 MB of points.
constexpr std::uint32_t tykRasterPointLimit = std::uint32_t(1) << 22;

enum : std::uint32_t {
    tykRasterLineExtent = 0x17b2f11,    // a line's x or y extent overflows
    tykRasterLineAtLimit = 0x1812f11,   // a line ends within a pixel of the 16.16 limits
    tykRasterTooLarge = 0x1902f11,      // the glyph's pixel area or point count passes the limits
    tykRasterCapacity = 0x2d22f0f,      // bitmap capacity below the area
    tykRasterQuadFailed = 0x2892f0f,
    tykRasterCubicFailed = 0x2952f0f,
};

struct tykRaster {
    tykPathSink sink;  // move, line, quadratic, cubic: first, so the rasteriser is a sink
    tykMemory* memory;
    tykStatus* status;
    tykArray points;  // tykPathPoint, 16.16
    // Row lists (tykArray of 32-bit point indices, one per pixel row): index
    // 0 holds row highestRow, index k row highestRow - k. rowsUsed lists are
    // in use; the array may hold more, cleared, for reuse.
    tykArray rows;
    std::uint32_t rowsUsed;
    std::int32_t highestRow;
    tykBoundsAccumulator bounds;
    std::int32_t x0, y0, x1, y1;  // pixel bounds
    std::uint32_t lastClassified;
    std::int32_t classified;  // the first classify step has noted the list's end
    std::int32_t direction;   // 0 none, 1 upward, 2 downward
    std::int32_t pendingStart;
    tykPathPoint current;
    tykPathPoint start;
    // Nonzero: every row goes through the exact per-cell scan, never the
    // fixed-point accumulator (tests compare the two).
    std::int32_t exactScan;
    // Working lists of the scan, kept from glyph to glyph.
    tykArray scanWork[8];

    // Nonzero (the owner's choice): each glyph's lines are first kept as
    // they come, and a glyph whose contours are each crossed twice by every
    // horizontal line, without their two sides crossing, and lie in pixel
    // boxes apart from one another is scan converted by summing each cell's
    // signed cover and area: with no two contours in a cell and no contour
    // over itself, the winding in a cell takes at most two values, one of
    // them zero or both nonzero, which makes the sum its exact nonzero area.
    // Any other glyph is recorded as usual from the kept lines, as soon as
    // it shows itself so.
    std::int32_t cellsFirst;
    std::int32_t deferring;  // lines are being kept, not yet recorded
    std::int32_t cellScan;   // set by tykRasterFinish: the glyph takes the cell sums
    tykArray lines;          // tykRasterLineOp, the glyph's moves and lines as given
    tykArray contourBoxes;   // the contours closed so far: pixel boxes and lines
    tykArray contourPoints;  // working list of the contour check
    tykArray cells;          // the cell sums of the scan
    std::uint32_t contourFirstLine;
    std::int32_t contourSigns[3];  // first and last rising (1) or falling (-1) sense, and the changes
    std::int32_t contourBox[4];    // 16.16 extent of the current contour
    std::uint64_t crossings;       // pixel boundaries the kept lines cross, at most
    tykPathPoint deferredCurrent, deferredStart;  // the position before the first kept line
    // Glyphs in a row that did not fit the cell sums: after a few, only
    // every eighth glyph is kept first (the fonts whose contours overlap
    // rarely fit, and keeping their lines costs a little).
    std::uint32_t cellMisses, cellTries;
};

// A kept move (move nonzero) or line to p.
struct tykRasterLineOp {
    tykPathPoint p;
    std::int32_t move;
};

// One edge piece as the scan sees it.
struct tykRasterEdge {
    tykPathPoint lower, upper;
    std::int32_t bottomX, topX;  // x at the bottom and the top of the current band
    std::int32_t bandTop;
    std::uint32_t point;
    std::int32_t verticalSense;    // +1: the edge leads to the next point, -1: to the previous one
    std::int32_t horizontalSense;  // -1, 0, +1 from lower to upper
    std::int32_t column;           // pixel column of the piece
};

void tykRasterInit(tykRaster* raster, tykMemory* memory, tykStatus* status);
void tykRasterFree(tykRaster* raster);
void tykRasterReset(tykRaster* raster, bool precise);
void tykRasterResetPosition(tykRaster* raster, bool precise);

void tykRasterMoveLine(tykPathSink* sink, const tykPathElement* element);
void tykRasterQuad(tykPathSink* sink, const tykPathElement* element);
void tykRasterCubic(tykPathSink* sink, const tykPathElement* element);

// Records the current point, classifies the last pending one, and computes
// the pixel bounds.
void tykRasterFinish(tykRaster* raster);
// 0 when the status word is set, else (x1 - x0) x (y1 - y0), in 64 bits.
std::uint64_t tykRasterArea(const tykRaster* raster);
// Writes the coverage bytes of rows y0 .. y1 - 1, columns x0 .. x1 - 1, into
// bitmap (stride x1 - x0, the smallest y first).
void tykRasterScan(tykRaster* raster, tykCffBitmap* bitmap);

// Steps of recording, exposed for tests.
void tykRasterClassify(tykRaster* raster);
void tykRasterEdgeSetup(tykRaster* raster, std::uint32_t point, tykRasterEdge* edge);
void tykRasterSplitLine(tykRaster* raster, tykPathPoint from, tykPathPoint to);

} // namespace tyk
