/*
 * Turns one glyph's shape records into fill edges of a single colour. addGlyphEdges looks the
 * shape up in the font's offset table, sets a ShapeParser over it and feeds each edge that bounds
 * the fill to a FillEdgeBuilder. With a clip the edges go through addClippedCurve first, which
 * flattens, splits and clamps what reaches outside. The lookup, the parser set-up and the clipping
 * are also usable on their own.
 */
#include "player/display/text/GlyphEdges.h"

#include "player/display/draw/DisplayRenderState.h"
#include "player/display/draw/FillSources.h"
#include "player/display/list/DisplayList.h"
#include "player/foundation/geometry/QuadCurve.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ShapeParser.h"
#include "player/swf/TagCodes.h"
#include "render/software/FillEdgeBuilder.h"

#include <algorithm>
#include <cmath>

namespace glyphedges {
namespace {

constexpr int kNarrowOffsetBytes = 2;
constexpr int kWideOffsetBytes = 4;
// Straight pieces a clipped curve is flattened into.
constexpr int kClipFlattenSteps = 8;

bool curveInside(const QuadCurve& c, const SRECT& r)
{
    // A quadratic curve stays within the triangle of its three points, so testing those is enough.
    // A curve whose control point alone lies outside is treated as outside, which costs flattening
    // but loses nothing.
    for (const SPOINT* p : {&c.anchor1, &c.control, &c.anchor2})
        if (p->x < r.xmin || p->x > r.xmax || p->y < r.ymin || p->y > r.ymax)
            return false;
    return true;
}

void addLine(FillEdgeBuilder& fill, SPOINT a, SPOINT b, const SRECT& r)
{
    a.x = std::clamp(a.x, r.xmin, r.xmax);
    a.y = std::clamp(a.y, r.ymin, r.ymax);
    b.x = std::clamp(b.x, r.xmin, r.xmax);
    b.y = std::clamp(b.y, r.ymin, r.ymax);
    // A piece beyond one side now runs along that side and still counts as a crossing for the
    // fill. A piece beyond a corner, or a level one beyond the left or right side, has shrunk to a
    // point and adds nothing.
    if (a == b)
        return;
    QuadCurve line{a, SPOINT{(a.x + b.x) / 2, (a.y + b.y) / 2}, b, 1};
    fill.addCurve(&line);
}

// Splits the segment where it crosses the rectangle's sides, so that every
// piece lies wholly inside or outside each side, then presses the pieces
// onto the rectangle.
void addClippedLine(FillEdgeBuilder& fill, SPOINT a, SPOINT b, const SRECT& r)
{
    // Room for the start, one cut for each of the four sides, and the end.
    double cuts[6];
    int n = 0;
    cuts[n++] = 0;
    const double dx = double(b.x) - a.x;
    const double dy = double(b.y) - a.y;
    for (int32_t x : {r.xmin, r.xmax})
        if (dx != 0) {
            const double t = (x - a.x) / dx;
            // Cuts at exactly 0 or 1 are left out because the ends are in the list already.
            if (t > 0 && t < 1)
                cuts[n++] = t;
        }
    for (int32_t y : {r.ymin, r.ymax})
        if (dy != 0) {
            const double t = (y - a.y) / dy;
            if (t > 0 && t < 1)
                cuts[n++] = t;
        }
    // At most four cuts: an insertion sort, which also keeps the compiler
    // from seeing the large-array path of a general sort on a six-slot array.
    for (int i = 2; i < n; ++i)
        for (int j = i; j > 1 && cuts[j] < cuts[j - 1]; --j)
            std::swap(cuts[j], cuts[j - 1]);
    cuts[n++] = 1;
    SPOINT from = a;
    // For a line from x 0 to 10 at a y inside r, with r spanning x 0 to 4, the one cut is at 0.4.
    // The piece 0 to 4 is kept, and 4 to 10 is pressed to a single point and dropped.
    for (int i = 1; i < n; ++i) {
        // The last piece ends on b itself, not on a rounded product, so that neighbouring segments
        // meet exactly and the contour stays closed.
        const SPOINT to = i == n - 1 ? b
                                     : SPOINT{static_cast<int32_t>(std::lround(a.x + dx * cuts[i])),
                                              static_cast<int32_t>(std::lround(a.y + dy * cuts[i]))};
        addLine(fill, from, to, r);
        from = to;
    }
}

}  // namespace

void addClippedCurve(FillEdgeBuilder& fill, const QuadCurve& c, const SRECT& r)
{
    if (curveInside(c, r)) {
        QuadCurve copy = c;
        fill.addCurve(&copy);
        return;
    }
    if (c.isLine) {
        addClippedLine(fill, c.anchor1, c.anchor2, r);
        return;
    }
    SPOINT from = c.anchor1;
    // Each piece starts at the rounded end of the one before, and the last one takes anchor2
    // unchanged, so flattening opens no gap in the contour.
    for (int i = 1; i <= kClipFlattenSteps; ++i) {
        const double t = double(i) / kClipFlattenSteps;
        const double u = 1 - t;
        const SPOINT to = i == kClipFlattenSteps
                              ? c.anchor2
                              : SPOINT{static_cast<int32_t>(std::lround(u * u * c.anchor1.x + 2 * u * t * c.control.x +
                                                                       t * t * c.anchor2.x)),
                                       static_cast<int32_t>(std::lround(u * u * c.anchor1.y + 2 * u * t * c.control.y +
                                                                       t * t * c.anchor2.y))};
        addClippedLine(fill, from, to, r);
        from = to;
    }
}

int64_t glyphShapeOffset(const SCharacter* font, uint16_t glyph)
{
    // DefineFont entries are read as 16-bit whatever the flags hold.
    const int width =
        (font->m_tagCode != swftag::kDefineFont && (font->u.font.flags & SCharacter::kFontWideOffsetsFlag))
            ? kWideOffsetBytes
            : kNarrowOffsetBytes;
    const int64_t entry = int64_t{glyph} * width;
    // The whole entry must fit: glyph 3 with wide offsets is read from bytes 12 to 15, so the data
    // needs at least 16 bytes.
    if (!font->m_data || font->m_dataLength <= 0 || entry + width > font->m_dataLength)
        return -1;
    const auto* p = static_cast<const uint8_t*>(font->m_data) + entry;
    uint32_t offset = 0;
    // The entry is little-endian, so the top byte goes in first: bytes 34 12 (hex) give 0x1234.
    for (int i = width - 1; i >= 0; --i)
        offset = offset << 8 | p[i];
    // The comparison is unsigned, so a wide offset with its top bit set is refused and does not
    // turn into a negative position.
    return offset < static_cast<uint32_t>(font->m_dataLength) ? int64_t{offset} : -1;
}

void beginGlyphShape(ShapeParser& parser)
{
    // A glyph shape has a single fill style and no lines.
    parser.m_fillCount = 1;
    parser.m_lineCount = 0;
    // Glyph shapes name fill 1 freely; a stray index is not a fault.
    parser.m_lenientIndices = true;
    // The two widths stand at the very start of the shape, fill before line, and must be read
    // before the first getEdge call.
    parser.initBits();
    parser.m_fillIndexBits = static_cast<int32_t>(parser.getBits(4));
    parser.m_lineIndexBits = static_cast<int32_t>(parser.getBits(4));
}

bool addGlyphEdges(SCharacter* font, uint16_t glyph, const MATRIX& toDevice, DisplayList* list,
                   RasterPlayerServices* raster, const DisplayRenderState* state, RColor* colour, REdge** edges,
                   const SRECT* clip)
{
    const int64_t offset = glyphShapeOffset(font, glyph);
    if (offset < 0)
        return false;
    auto* data = static_cast<uint8_t*>(const_cast<void*>(font->m_data));
    ShapeParser parser(font->m_player, list, data, static_cast<int32_t>(offset), font->m_dataLength, toDevice);
    beginGlyphShape(parser);

    FillEdgeBuilder fill;
    fill.init(raster, state, edges);
    fill.color0 = colour;
    fill.color1 = nullptr;
    fill.rule = kEdgeRuleFirst;
    // Edges that come before a style change has selected a fill on one side are skipped.
    bool filling = false;
    QuadCurve edge;
    for (;;) {
        const int result = parser.getEdge(&edge);
        // Running out of data ends the walk like a normal end: the edges added so far stay in the
        // list and the result is still true.
        if (result == ShapeParser::kEndOfShape || parser.m_outOfRange)
            break;
        if (result == 0) {
            if (!filling)
                continue;
            if (clip)
                addClippedCurve(fill, edge, *clip);
            else
                fill.addCurve(&edge);
            continue;
        }
        // One side in fill 1 bounds it; both sides (or neither) add nothing.
        filling = (parser.m_currentFill0 != 0) != (parser.m_currentFill1 != 0);
    }
    return true;
}

}  // namespace glyphedges
