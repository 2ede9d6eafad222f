// Shapes to coverage images: transform and flatten, accumulate distances in
// the band around the outline, sign them by winding, map them to coverage.
#include "text/glyphs/core/DFRender.h"

#include <cstring>

#include "text/glyphs/core/DFGridFit.h"
#include "vm/gc/SystemAlloc.h"

namespace pellior {

namespace {

using i128 = __int128;

// Callers form sums in 64 bits and cut them to the low 32 here, so too large a value wraps and
// signed overflow is avoided.
inline Fixed dfWrap(int64_t value)
{
    return Fixed(uint32_t(uint64_t(value)));
}

inline int64_t dfAbs64(int64_t v)
{
    return v < 0 ? -v : v;
}

// floor(value * scale) for two 16.16 values, as a whole number.
inline int64_t dfFloorProduct(int64_t value, Fixed scale)
{
    // The product has 32 fraction bits, so the shift leaves the whole part rounded down: -0.5 *
    // 1.0 gives -1. It needs 128 bits because value may be wider than 32.
    return int64_t((i128(value) * scale) >> 32);
}

// Segments of a curve by the table: entry k = 1 + floor(sqrt(5 sqrt(8k / 256))),
// i.e. 1 + the largest j with 32 j^4 <= 25 k.
struct DFSegmentTable {
    uint8_t entries[1024];
    constexpr DFSegmentTable() : entries()
    {
        // k = 32 stands for a deviation of one pixel: 25 * 32 = 800 admits j = 2 (512) but not j =
        // 3 (2592), so the curve gets 3 segments. The last entry, k = 1023, is 6.
        for (int32_t k = 0; k < 1024; ++k) {
            int32_t j = 0;
            while (32 * (j + 1) * (j + 1) * (j + 1) * (j + 1) <= 25 * k)
                ++j;
            entries[k] = uint8_t(1 + j);
        }
    }
};
constexpr DFSegmentTable kDfSegmentTable;

} // namespace

// The argument has 8 fraction bits, so 256 is one squared pixel. The count grows with the square
// root of the deviation, because cutting a quadratic into n pieces divides its flattening error by
// n squared.
int32_t dfCurveSegmentCount(int64_t deviationSquared)
{
    // 121 is also what the formula below reaches at the top of its range: the fourth root of about
    // 8388608 is 53.8, times 2.236 is 120.3. Callers pass -1 for a value too large to hold and get
    // this maximum.
    if (deviationSquared < 0 || deviationSquared > 0x7FFFFFFF)
        return 121;
    // Below 16, a deviation under a quarter pixel, the table gives a single line.
    if (deviationSquared < 8192)
        return kDfSegmentTable.entries[deviationSquared / 8];
    // 1 + floor(2.23605 x the fourth root of f / 256).
    const Fixed root = fxSqrt(fxSqrt8(int32_t(deviationSquared)));
    return 1 + (fxMul(0x23C6E, root) >> 16);
}

// Summed in 64 bits, since 65535 x 65535 pixels of 4 bytes do not fit in 32.
uint64_t dfImageBytes(uint32_t lcd, uint32_t width, uint32_t height, uint32_t extraCount)
{
    return sizeof(DFImage) + 4 * uint64_t(extraCount) + uint64_t(width) * height * (lcd ? 4 : 1);
}

// Header, extra words and pixels share one block, in that order, so freeing the image frees them
// all. The zero flag is not asked for, so pixels and extra words must be written before they are
// read; dfRenderShape clears the pixels.
DFImage* dfCreateImage(DFContext*, int32_t lcd, uint16_t width, uint16_t height, uint16_t extraCount)
{
    const uint64_t bytes = dfImageBytes(lcd ? 1 : 0, width, height, extraCount);
    auto* image = static_cast<DFImage*>(Krgc::systemAlloc(size_t(bytes)));
    image->format = lcd ? 1 : 0;
    image->width = width;
    image->height = height;
    image->extraCount = extraCount;
    auto* words = reinterpret_cast<uint32_t*>(image + 1);
    image->extra = extraCount ? words : nullptr;
    image->pixels = reinterpret_cast<uint8_t*>(words + extraCount);
    // The count starts at zero: creating an image does not take a reference to it.
    image->refCount = 0;
    return image;
}

void dfDestroyImage(DFContext*, DFImage* image)
{
    Krgc::systemFreeIfSet(image);
}

// The steps are pixels between samples and the scales are samples per pixel. Each pair must be
// reciprocal, because the accumulators find indices with the scale and place samples with the
// step. The samples lie behind the header in the same block.
DFSampleGrid* dfCreateSampleGrid(DFContext*, int32_t width, int32_t height, Fixed xStep, Fixed yStep, Fixed xScale,
                                 Fixed yScale)
{
    const size_t count = size_t(width) * size_t(height);
    auto* grid = static_cast<DFSampleGrid*>(Krgc::systemAlloc(sizeof(DFSampleGrid) + count * sizeof(Fixed)));
    grid->width = width;
    grid->height = height;
    grid->xStep = xStep;
    grid->yStep = yStep;
    grid->xScale = xScale;
    grid->yScale = yScale;
    grid->samples = reinterpret_cast<Fixed*>(grid + 1);
    // Samples start far outside and the accumulators only bring them nearer to zero, so one that
    // no segment reaches still counts as far from the edge.
    for (size_t i = 0; i < count; ++i)
        grid->samples[i] = kDFFarDistance;
    return grid;
}

void dfFreeSampleGrid(DFContext*, DFSampleGrid* grid)
{
    Krgc::systemFreeIfSet(grid);
}

void dfFreePixelPath(DFContext*, DFPixelPath* path)
{
    Krgc::systemFreeIfSet(path);
}

namespace {

// The elements follow the header in one block. The caller still has to set kind and stroke width
// and fill the elements.
DFPixelPath* dfAllocPixelPath(size_t count)
{
    auto* path = static_cast<DFPixelPath*>(Krgc::systemAlloc(sizeof(DFPixelPath) + count * sizeof(DFPixelElement)));
    path->kind = 0;
    path->strokeWidth = 0;
    path->elementCount = int32_t(count);
    path->elements = reinterpret_cast<DFPixelElement*>(path + 1);
    return path;
}

// The stroke-width factor of a matrix: its scale for a uniform one, else the
// square root of the determinant's magnitude (a mirrored matrix draws its
// strokes as wide as the unmirrored one).
Fixed dfStrokeFactor(const Fixed m[6])
{
    // A plain uniform scale is returned exactly, without going through the square root.
    if (m[0] == m[4] && m[1] == 0 && m[3] == 0)
        return m[0] < 0 ? dfWrap(-int64_t(m[0])) : m[0];
    // Scales of 2 and -3 give a determinant of -6 and a factor of about 2.45.
    const int64_t det = (int64_t(m[0]) * m[4] - int64_t(m[1]) * m[3]) >> 24;  // 8 fraction bits
    return fxSqrtK(dfAbs64(det), 34);
}

} // namespace

// Maps the elements to pixels, grid-fits them if asked, then flattens curves to lines. Mapping
// comes first so that the segment count follows the size in pixels; an affine map of the control
// points maps a curve exactly. The caller frees the result, and null means that fitting failed.
DFPixelPath* dfTransformShape(DFContext* context, const DFShape* shape, const DFRenderParams* params)
{
    Fixed m[6];
    for (int i = 0; i < 6; ++i)
        m[i] = fxFromFloat(params->matrix[i]);
    auto mapX = [&](Fixed x, Fixed y) { return dfWrap(int64_t(fxMul(m[0], x)) + fxMul(m[1], y) + m[2]); };
    auto mapY = [&](Fixed x, Fixed y) { return dfWrap(int64_t(fxMul(m[3], x)) + fxMul(m[4], y) + m[5]); };

    const int32_t count = shape->elementCount;
    const DFPathElement* source = dfShapeElements(shape);
    DFPixelPath* mapped = dfAllocPixelPath(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const DFPathElement& in = source[i];
        DFPixelElement& out = mapped->elements[i];
        const Fixed x = fxFromFloat(in.x);
        const Fixed y = fxFromFloat(in.y);
        out.type = in.type;
        out.x = mapX(x, y);
        out.y = mapY(x, y);
        out.cx = 0;
        out.cy = 0;
        if (in.type == kDFCurveTo) {
            const Fixed cx = fxFromFloat(in.cx);
            const Fixed cy = fxFromFloat(in.cy);
            out.cx = mapX(cx, cy);
            out.cy = mapY(cx, cy);
        }
    }
    Fixed width = 0;
    if (shape->kind == kDFKindStroke)
        width = fxMul(fxFromFloat(shape->strokeWidth), dfStrokeFactor(m));

    // Fitting runs on the mapped elements while curves are still whole, so the lines are cut from
    // the fitted shape. A stroke passes its mapped box corners too, and its width by address so
    // that fitting can adjust it.
    if (params->hintMode == kDFHintGridFit) {
        int32_t fitted;
        if (shape->kind == kDFKindStroke) {
            const Fixed x0 = fxFromFloat(shape->xMin), y0 = fxFromFloat(shape->yMin);
            const Fixed x1 = fxFromFloat(shape->xMax), y1 = fxFromFloat(shape->yMax);
            fitted = dfGridFitStrokePath(context, mapped->elements, count, &width, mapX(x0, y0), mapY(x0, y0),
                                         mapX(x1, y1), mapY(x1, y1));
        } else {
            fitted = dfHintOutlinePath(context, mapped->elements, count, fxFromFloat(params->pixelsPerEm));
        }
        // The caller gets no path on failure, so the mapped copy has to be freed here.
        if (!fitted) {
            dfFreePixelPath(context, mapped);
            return nullptr;
        }
    }

    // Flatten: count the lines first, then write them.
    size_t total = 0;
    Fixed px = 0, py = 0;
    auto curveCount = [&](const DFPixelElement& e, Fixed x0, Fixed y0) {
        // Measures how far the control point lies from the middle of the chord; it is 0 for a
        // straight, evenly paced curve. The squares have 32 fraction bits, and the shift leaves
        // the 8 that dfCurveSegmentCount expects.
        const int64_t devX = int64_t(e.cx) - ((int64_t(x0) + e.x) >> 1);
        const int64_t devY = int64_t(e.cy) - ((int64_t(y0) + e.y) >> 1);
        const i128 f = (i128(devX) * devX + i128(devY) * devY) >> 24;
        return dfCurveSegmentCount(f > 0x7FFFFFFF ? -1 : int64_t(f));
    };
    for (int32_t i = 0; i < count; ++i) {
        const DFPixelElement& e = mapped->elements[i];
        total += e.type == kDFCurveTo ? size_t(curveCount(e, px, py)) : 1;
        px = e.x;
        py = e.y;
    }
    DFPixelPath* path = dfAllocPixelPath(total);
    path->kind = shape->kind;
    path->strokeWidth = width;
    DFPixelElement* out = path->elements;
    auto line = [&](int64_t x, int64_t y) { *out++ = DFPixelElement{kDFLineTo, dfWrap(x), dfWrap(y), 0, 0}; };
    px = py = 0;
    for (int32_t i = 0; i < count; ++i) {
        const DFPixelElement& e = mapped->elements[i];
        if (e.type != kDFCurveTo) {
            *out++ = DFPixelElement{e.type == kDFMoveTo ? kDFMoveTo : kDFLineTo, e.x, e.y, 0, 0};
        } else {
            const int32_t n = curveCount(e, px, py);
            if (n == 2) {
                // The curve at t = 1/2 is (start + 2 * control + end) / 4. With start 0, control 2
                // and end 0 this gives 1.
                line(((((int64_t(px) + e.x) >> 1) + e.cx) >> 1), ((((int64_t(py) + e.y) >> 1) + e.cy) >> 1));
            } else if (n >= 3) {
                // The curve is written as start + b * t + a * t * t, so each point is computed
                // from t directly and rounding does not build up from point to point.
                const Fixed ax = dfWrap(int64_t(px) + e.x - 2 * int64_t(e.cx));
                const Fixed ay = dfWrap(int64_t(py) + e.y - 2 * int64_t(e.cy));
                const Fixed bx = dfWrap(2 * (int64_t(e.cx) - px));
                const Fixed by = dfWrap(2 * (int64_t(e.cy) - py));
                // The step is rounded down, for n = 3 to 21845, so the last t would fall short of
                // one. The loop therefore stops at n - 1.
                const Fixed step = kFixedOne / n;
                for (int32_t k = 1; k < n; ++k) {
                    const Fixed t = k * step;
                    const Fixed t2 = fxMul(t, t);
                    line(int64_t(px) + fxMul(bx, t) + fxMul(ax, t2), int64_t(py) + fxMul(by, t) + fxMul(ay, t2));
                }
            }
            // The end point is copied exactly, so the next element starts where this one stops.
            // When n is 1, this is the only line.
            line(e.x, e.y);
        }
        px = e.x;
        py = e.y;
    }
    dfFreePixelPath(context, mapped);
    return path;
}

namespace {

// Keeps the smaller of the stored distance and d at a sample (stored values
// are minus the distance).
inline void dfStoreNearer(Fixed* sample, Fixed d)
{
    if (*sample < -d)
        *sample = -d;
}

// The samples whose foot lies on the segment and whose perpendicular
// distance is under the radius, walked row by row over the band's span.
void dfAccumulateSegment(DFSampleGrid* grid, Fixed x0, Fixed y0, Fixed x1, Fixed y1, Fixed radius)
{
    Fixed nx, ny;
    // nx and ny are the unit direction along the segment, not its normal. A segment that cannot be
    // normalised adds nothing.
    if (!fxNormalize(dfWrap(int64_t(x1) - x0), dfWrap(int64_t(y1) - y0), &nx, &ny))
        return;
    const Fixed dx = dfWrap(int64_t(x1) - x0);
    const Fixed dy = dfWrap(int64_t(y1) - y0);
    // The length is the segment projected on its own direction, so it carries the same rounding as
    // the value along that it is compared with.
    const int64_t length = int64_t(fxMul(dx, nx)) + fxMul(dy, ny);
    const int64_t yLo = (y0 < y1 ? y0 : y1) - int64_t(radius);
    const int64_t yHi = (y0 < y1 ? y1 : y0) + int64_t(radius);
    const int64_t xLo = (x0 < x1 ? x0 : x1) - int64_t(radius);
    const int64_t xHi = (x0 < x1 ? x1 : x0) + int64_t(radius);
    // The row range may be a row too wide at either end; the exact tests on each sample decide.
    int64_t rowFirst = dfFloorProduct(yLo, grid->yScale);
    int64_t rowLast = dfFloorProduct(yHi, grid->yScale) + 1;
    if (rowFirst < 0)
        rowFirst = 0;
    if (rowLast > grid->height - 1)
        rowLast = grid->height - 1;
    for (int64_t i = rowFirst; i <= rowLast; ++i) {
        const int64_t sy = i * grid->yStep;
        const int64_t ry = sy - y0;
        // x interval of the row inside the band: four half-planes, each
        // linear in x (16.16 bounds of the sample's x).
        int64_t lo = xLo, hi = xHi;
        // Narrows lo..hi to the x values that satisfy one pair of limits. This only saves work, as
        // each sample is tested again below.
        auto bound = [&](int64_t coefficient, int64_t limitLo, int64_t limitHi) {
            // limitLo <= coefficient * (x - x0) / 65536 <= limitHi
            if (coefficient == 0) {
                // The row runs parallel to the limits: either all of it qualifies or none does,
                // and an empty interval skips the row.
                if (limitLo > 0 || limitHi < 0)
                    hi = lo - 1;
                return;
            }
            // |limit| stays below 2^34, so the shifted value fits 64 bits.
            int64_t a = (limitLo * 65536) / coefficient;
            int64_t b = (limitHi * 65536) / coefficient;
            // A negative coefficient turns the two bounds round.
            if (a > b)
                std::swap(a, b);
            // Widened by one unit on each side, because the division truncates and could cut off a
            // sample that belongs.
            if (x0 + a - 1 > lo)
                lo = x0 + a - 1;
            if (x0 + b + 1 < hi)
                hi = x0 + b + 1;
        };
        // along = (x - x0) nx + ry ny in [0, length]
        const int64_t ryny = (int64_t(ry) * ny) >> 16;
        bound(nx, -ryny, length - ryny);
        // perp = (x - x0) ny - ry nx in (-radius, radius)
        const int64_t rynx = (int64_t(ry) * nx) >> 16;
        bound(ny, rynx - radius, rynx + radius);
        if (hi < lo)
            continue;
        int64_t colFirst = dfFloorProduct(lo, grid->xScale);
        int64_t colLast = dfFloorProduct(hi, grid->xScale) + 1;
        if (colFirst < 0)
            colFirst = 0;
        if (colLast > grid->width - 1)
            colLast = grid->width - 1;
        Fixed* row = grid->samples + size_t(i) * size_t(grid->width);
        const Fixed ddy = dfWrap(ry);
        for (int64_t j = colFirst; j <= colLast; ++j) {
            const Fixed ddx = dfWrap(j * grid->xStep - x0);
            const int64_t along = int64_t(fxMul(ddx, nx)) + fxMul(ddy, ny);
            // Samples beyond either end are left to dfAccumulatePointDistance, which covers the
            // end points.
            if (along < 0 || along > length)
                continue;
            int64_t perp = int64_t(fxMul(ddx, ny)) - fxMul(ddy, nx);
            if (perp < 0)
                perp = -perp;
            if (perp >= radius)
                continue;
            dfStoreNearer(&row[j], Fixed(perp));
        }
    }
}

} // namespace

// Adds the distance to one point, which fills the wedge at a corner that neither neighbouring
// segment covers. The radius bounds a square and not a circle: with radius 4, a sample 3 across
// and 3 down is stored at 4.24.
void dfAccumulatePointDistance(DFSampleGrid* grid, Fixed px, Fixed py, Fixed radius)
{
    int64_t rowFirst = dfFloorProduct(int64_t(py) - radius, grid->yScale) + 1;
    int64_t rowLast = dfFloorProduct(int64_t(py) + radius, grid->yScale);
    int64_t colFirst = dfFloorProduct(int64_t(px) - radius, grid->xScale) + 1;
    int64_t colLast = dfFloorProduct(int64_t(px) + radius, grid->xScale);
    if (rowFirst < 0)
        rowFirst = 0;
    if (colFirst < 0)
        colFirst = 0;
    if (rowLast > grid->height - 1)
        rowLast = grid->height - 1;
    if (colLast > grid->width - 1)
        colLast = grid->width - 1;
    for (int64_t i = rowFirst; i <= rowLast; ++i) {
        const Fixed dy = dfWrap(i * grid->yStep - py);
        const int64_t dy2 = fxMul(dy, dy);
        Fixed* row = grid->samples + size_t(i) * size_t(grid->width);
        for (int64_t j = colFirst; j <= colLast; ++j) {
            const Fixed dx = dfWrap(j * grid->xStep - px);
            // Squares are compared first, so the root is taken only for a sample that really gets
            // nearer.
            const int64_t length2 = dy2 + fxMul(dx, dx);
            const Fixed stored = row[j];
            // Stored values lie in -128.0..0, so their square is below 2^30.
            if (length2 < int64_t(fxMul(stored, stored)))
                row[j] = -fxSqrt(Fixed(length2));
        }
    }
}

// Fills the grid with minus the distance to the path, within a band as wide as the larger cutoff.
// Strokes and outlines are treated alike here; dfApplyWindingSign adds the inside afterwards.
void dfAccumulateDistances(const DFPixelPath* path, DFSampleGrid* grid, const DFRenderParams* params)
{
    Fixed outside = fxFromFloat(params->outsideCutoff);
    Fixed inside = fxFromFloat(params->insideCutoff);
    outside = outside < 0 ? -outside : outside;
    inside = inside < 0 ? -inside : inside;
    const Fixed radius = outside > inside ? outside : inside;
    // With both cutoffs at zero there is no band, and the samples keep their starting value.
    if (radius <= 0)
        return;
    const bool stroke = path->kind == kDFKindStroke;
    Fixed px = 0, py = 0;
    bool firstAfterMove = false;
    for (int32_t i = 0; i < path->elementCount; ++i) {
        const DFPixelElement& e = path->elements[i];
        if (e.type == kDFMoveTo) {
            // A move draws nothing; it only notes that the next real segment begins a contour.
            firstAfterMove = true;
        } else if (e.x != px || e.y != py) {
            dfAccumulateSegment(grid, px, py, e.x, e.y, radius);
            // Each segment adds just its end point. A closed outline meets its start again as the
            // end of its last segment, but an open stroke does not, so its start is added
            // separately.
            dfAccumulatePointDistance(grid, e.x, e.y, radius);
            if (stroke && firstAfterMove)
                dfAccumulatePointDistance(grid, px, py, radius);
            firstAfterMove = false;
        }
        px = e.x;
        py = e.y;
    }
}

// Turns samples inside the outline positive by the nonzero winding rule. It has to run after all
// distances are in, because the accumulators rely on stored values being zero or less.
void dfApplyWindingSign(DFContext*, const DFPixelPath* path, DFSampleGrid* grid)
{
    const size_t count = size_t(grid->width) * size_t(grid->height);
    if (count == 0)
        return;
    auto* counters = static_cast<int8_t*>(Krgc::systemAlloc(count, Krgc::kSystemAllocZero));
    auto scaled = [](Fixed v, Fixed scale) { return int64_t((i128(v) * scale) >> 16); };
    Fixed px = 0, py = 0;
    for (int32_t e = 0; e < path->elementCount; ++e) {
        const DFPixelElement& element = path->elements[e];
        // A move adds no edge, so contours must close with a line of their own.
        if (element.type != kDFMoveTo) {
            const int64_t x0 = scaled(px, grid->xScale), y0 = scaled(py, grid->yScale);
            const int64_t x1 = scaled(element.x, grid->xScale), y1 = scaled(element.y, grid->yScale);
            // A whole y counts to the row before, so a segment owns the rows from its lower y up
            // to but not including its upper. One from 1.5 to 3.0 crosses row 2, and its successor
            // from 3.0 to 4.5 takes rows 3 and 4. The shared vertex is counted once.
            const int64_t r0 = ((y0 & 0xFFFF) ? y0 : y0 - 1) >> 16;
            const int64_t r1 = ((y1 & 0xFFFF) ? y1 : y1 - 1) >> 16;
            // Segments that cross no row, horizontal ones among them, stop here, which also keeps
            // the division below from a zero y difference.
            if (r0 != r1) {
                const int8_t direction = r0 < r1 ? 1 : -1;
                int64_t first = (r0 < r1 ? r0 : r1) + 1;
                int64_t last = r0 < r1 ? r1 : r0;
                if (first < 0)
                    first = 0;
                if (last > grid->height - 1)
                    last = grid->height - 1;
                const i128 inverse = (i128(x1 - x0) << 16) / (y1 - y0);
                for (int64_t i = first; i <= last; ++i) {
                    const i128 x = x0 + ((i128((i << 16) - y0) * inverse) >> 16);
                    // The mark goes to the first sample right of the crossing: x = 2.4 marks
                    // column 3. A crossing left of the grid still affects the whole row and moves
                    // to column 0; one past the right edge affects nothing.
                    i128 column = (x >> 16) + 1;
                    if (column < 0)
                        column = 0;
                    if (column >= grid->width)
                        continue;
                    int8_t& counter = counters[size_t(i) * size_t(grid->width) + size_t(column)];
                    counter = int8_t(uint8_t(counter) + uint8_t(direction));
                }
            }
        }
        px = element.x;
        py = element.y;
    }
    for (int32_t i = 0; i < grid->height; ++i) {
        uint8_t sum = 0;
        const size_t base = size_t(i) * size_t(grid->width);
        for (int32_t j = 0; j < grid->width; ++j) {
            // Adding the marks from the left gives the winding number at each sample. Far samples
            // inside flip from -128 to +128 and so reach full coverage.
            sum = uint8_t(sum + uint8_t(counters[base + j]));
            if (sum)
                grid->samples[base + j] = dfWrap(-int64_t(grid->samples[base + j]));
        }
    }
    Krgc::systemFree(counters);
}

namespace {

struct DFCoverageMap {
    Fixed lo;
    Fixed hi;
    Fixed slope;
    int64_t offset;
    Fixed gamma;

    DFCoverageMap(const DFRenderParams* params)
    {
        lo = fxFromFloat(params->outsideCutoff);
        hi = fxFromFloat(params->insideCutoff);
        gamma = fxFromFloat(params->gamma);
        // Builds a ramp from 0 at lo to one at hi. The offset has 32 fraction bits, like the
        // product it is added to.
        if (int64_t(hi) - lo > 2) {
            slope = fxDiv(kFixedOne, hi - lo, nullptr);
            offset = -int64_t(lo) * slope;
        } else {
            // With cutoffs this close a ramp would divide by almost nothing, so both become their
            // midpoint and coverage turns into a hard step. The two comparisons in operator() then
            // settle each value.
            lo = hi = Fixed((int64_t(lo) + hi) >> 1);
            slope = 0;
            offset = 0;
        }
    }

    uint8_t operator()(Fixed d) const
    {
        if (d <= lo)
            return 0;
        if (d >= hi)
            return 255;
        // With cutoffs -1 and 1 the slope is 0.5, so d = 0 gives t = 2^31, half of one.
        int64_t t = int64_t(d) * slope + offset;  // fraction of one in 32 bits
        if (t < 0)
            t = 0;
        if (t > 0xFFFFFFFF)
            t = 0xFFFFFFFF;
        // Taking off t / 256 scales by 255/256 before the top byte is read: t = 2^31 gives 127,
        // and the largest t gives 255. A gamma of one needs no power.
        if (gamma == kFixedOne)
            return uint8_t((t - (t >> 8)) >> 24);
        const Fixed p = fxPow(Fixed(t >> 16), gamma);
        const int64_t byte = (int64_t(p) * 255) >> 16;
        return uint8_t(byte > 255 ? 255 : byte);
    }
};

} // namespace

void dfMapCoverage(const DFSampleGrid* grid, const DFRenderParams* params, DFImage* image)
{
    const DFCoverageMap cov(params);
    const int32_t width = image->width, height = image->height;
    if (params->aaMode == kDFAAGrey) {
        // The grid must have one sample per pixel; on a mismatch the image is left as it was.
        if (grid->width != width || grid->height != height)
            return;
        const size_t count = size_t(width) * size_t(height);
        for (size_t i = 0; i < count; ++i)
            image->pixels[i] = cov(grid->samples[i]);
        return;
    }
    // Needs a four-byte image and three samples per pixel across.
    if (params->aaMode != kDFAALcdHorizontal || image->format == 0 || grid->width != 3 * width ||
        grid->height != height)
        return;
    // The limit is the colour spread a pixel may keep. An amount of 0 gives 64, 0.5 gives 32, and
    // 1 or more gives 0, which is fully grey.
    int32_t limit = 64;
    const Fixed amount = fxFromFloat(params->lcdFilterAmount);
    if (amount != 0)
        limit = amount >= kFixedOne ? 0 : (kFixedOne - amount) >> 10;
    if (limit < 0)
        limit = 0;
    for (int32_t i = 0; i < height; ++i) {
        const Fixed* samples = grid->samples + size_t(i) * size_t(grid->width);
        uint8_t* row = image->pixels + size_t(i) * size_t(width) * 4;
        // Sample 3p sits on the centre of pixel p, so red comes from the last sample of the pixel
        // before, green from s0 and blue from s1. Each row starts with no coverage to its left.
        int32_t carry = 0;
        for (int32_t p = 0; p < width; ++p) {
            const Fixed s0 = samples[3 * p], s1 = samples[3 * p + 1], s2 = samples[3 * p + 2];
            uint32_t pixel = 0;
            // Wholly empty and wholly covered pixels are settled by comparison alone, and skip the
            // filter.
            if (s0 <= cov.lo && carry == 0 && s1 <= cov.lo) {
                pixel = 0;
            } else if (s0 >= cov.hi && carry == 255 && s1 >= cov.hi) {
                pixel = 0xFFFFFFFFu;
            } else {
                int32_t red = carry, green = cov(s0), blue = cov(s1);
                if (params->lcdFilter && !(red == green && green == blue)) {
                    // Each term is rounded down by itself: 0, 255, 255 gives 0 + 149 + 29 = 178.
                    const int32_t grey = (299 * red) / 1000 + (587 * green) / 1000 + (114 * blue) / 1000;
                    auto distance = [&](int32_t v) { return v > grey ? v - grey : grey - v; };
                    const int32_t spread = distance(red) + distance(green) + distance(blue);
                    if (spread > limit) {
                        // Shrinks each channel's distance to grey by limit / spread. For 0, 255,
                        // 255 the spread is 178 + 77 + 77 = 332, and a limit of 64 gives 143, 192,
                        // 192. As spread exceeds a limit of at least 0, the division is never by
                        // zero.
                        const int32_t inverse = kFixedOne / spread;
                        auto pull = [&](int32_t v) {
                            int32_t r = grey + int32_t((int64_t(limit) * (v - grey) * inverse) >> 16);
                            return r < 0 ? 0 : r > 255 ? 255 : r;
                        };
                        red = pull(red);
                        green = pull(green);
                        blue = pull(blue);
                    }
                }
                // Alpha is the strongest channel, so no colour channel exceeds it.
                int32_t alpha = red > green ? red : green;
                alpha = alpha > blue ? alpha : blue;
                pixel = uint32_t(alpha) << 24 | uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue);
            }
            std::memcpy(row + 4 * size_t(p), &pixel, 4);
            // Saved only after the pixel is written, as it is the red of the next one.
            carry = cov(s2);
        }
    }
}

void dfRenderShape(DFContext* context, const DFShape* shape, DFRenderParams* params, DFImage* image)
{
    if (!image || image->width == 0 || image->height == 0)
        return;
    const int32_t width = image->width, height = image->height;
    // Cleared before the remaining checks, so that each early return below leaves a blank image.
    std::memset(image->pixels, 0, size_t(width) * size_t(height) * (image->format ? 4 : 1));
    if (!shape || shape->magic != kDFShapeMagic || !params)
        return;
    const int32_t mode = params->aaMode;
    if (mode < 0 || mode >= 5)
        return;
    DFSampleGrid* grid;
    // LCD modes take three samples per pixel along one axis, with a step of about a third and a
    // scale of 3; the other axis keeps one per pixel.
    if (mode == kDFAAGrey)
        grid = dfCreateSampleGrid(context, width, height, kFixedOne, kFixedOne, kFixedOne, kFixedOne);
    else if (mode <= kDFAALcdHorizontal2)
        grid = dfCreateSampleGrid(context, 3 * width, height, 0x5555, kFixedOne, 3 * kFixedOne, kFixedOne);
    else
        grid = dfCreateSampleGrid(context, width, 3 * height, kFixedOne, 0x5555, kFixedOne, 3 * kFixedOne);

    DFPixelPath* path = dfTransformShape(context, shape, params);
    if (!path) {
        dfFreeSampleGrid(context, grid);
        return;
    }
    if (path->kind == kDFKindStroke) {
        // A stroke's edge lies half its width from the stored centre line. The half is capped at
        // 108 so that, with a cutoff of up to 20, the band stays within the 128 pixels a sample
        // can hold.
        const Fixed half = path->strokeWidth >= 216 * kFixedOne ? 108 * kFixedOne : path->strokeWidth >> 1;
        const float outside = params->outsideCutoff, inside = params->insideCutoff;
        // Moving the cutoffs does the work of adding half to each sample: width 4 with cutoffs -1
        // and 1 gives -3 and -1. Accumulating and mapping both have to see the moved values; the
        // caller's are put back afterwards.
        params->outsideCutoff = fxToFloat(dfWrap(int64_t(fxFromFloat(outside)) - half));
        params->insideCutoff = fxToFloat(dfWrap(int64_t(fxFromFloat(inside)) - half));
        dfAccumulateDistances(path, grid, params);
        dfMapCoverage(grid, params, image);
        params->outsideCutoff = outside;
        params->insideCutoff = inside;
    } else {
        dfAccumulateDistances(path, grid, params);
        // Only an outline has an inside, so strokes skip this pass.
        dfApplyWindingSign(context, path, grid);
        dfMapCoverage(grid, params, image);
    }
    dfFreePixelPath(context, path);
    dfFreeSampleGrid(context, grid);
}

// Writes signed distances as floats, positive inside, without turning them into coverage. The unit
// square fills the whole grid, and distances are in units of 1 / min(width, height) of its side.
void dfRenderDistanceGrid(DFContext* context, const DFShape* shape, float radius, float* out, int32_t width,
                          int32_t height)
{
    if (width <= 0 || height <= 0)
        return;
    const size_t count = size_t(width) * size_t(height);
    if (!shape) {
        for (size_t i = 0; i < count; ++i)
            out[i] = 0.0f;
        return;
    }
    const int32_t smaller = width < height ? width : height;
    const Fixed m = smaller * kFixedOne;
    // For 64 x 32 samples the square is 32 pixels wide, so the steps are 0.5 across and 1 down and
    // the scales 2 and 1. Distances thus stay equal in both directions.
    DFSampleGrid* grid = dfCreateSampleGrid(context, width, height, fxDiv(m, width * kFixedOne, nullptr),
                                            fxDiv(m, height * kFixedOne, nullptr),
                                            fxDiv(width * kFixedOne, m, nullptr), fxDiv(height * kFixedOne, m, nullptr));
    DFRenderParams params{};
    params.matrix[0] = fxToFloat(m);
    params.matrix[4] = fxToFloat(m);
    params.matrix[8] = 1.0f;
    params.outsideCutoff = -radius;
    params.insideCutoff = radius;
    params.gamma = 1.0f;
    params.spare = 1.0f;
    params.lcdFilter = 0;
    params.lcdFilterAmount = 0.5f;
    params.aaMode = kDFAAGrey;
    params.hintMode = 0;
    DFPixelPath* path = dfTransformShape(context, shape, &params);
    if (!path) {
        dfFreeSampleGrid(context, grid);
        return;
    }
    if (path->kind == kDFKindStroke) {
        const Fixed half = path->strokeWidth >= 216 * kFixedOne ? 108 * kFixedOne : path->strokeWidth >> 1;
        // The cutoffs only set the band width here, which must reach radius beyond the edge and so
        // radius + half from the centre line.
        params.outsideCutoff = fxToFloat(fxFromFloat(-radius) - half);
        params.insideCutoff = fxToFloat(fxFromFloat(radius) - half);
        dfAccumulateDistances(path, grid, &params);
        // Moves the zero from the centre line to the stroke's edge. For width 4, a sample on the
        // line becomes 2 and one 5 pixels away becomes -3.
        for (size_t i = 0; i < count; ++i)
            grid->samples[i] = dfWrap(int64_t(grid->samples[i]) + half);
    } else {
        dfAccumulateDistances(path, grid, &params);
        dfApplyWindingSign(context, path, grid);
    }
    for (size_t i = 0; i < count; ++i)
        out[i] = fxToFloat(grid->samples[i]);
    dfFreePixelPath(context, path);
    dfFreeSampleGrid(context, grid);
}

} // namespace pellior
