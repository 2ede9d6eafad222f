// Building shapes from glyph outlines: the normalisation into the unit
// square, the copy of the elements through 16.16, and the zone words.
#include "text/glyphs/core/DFShape.h"

#include <cstring>

#include "vm/gc/SystemAlloc.h"

namespace pellior {

DFContext* dfCreateContext(void* userData)
{
    // Only userData is set here. The pointer is kept as given, and dfDestroyContext frees the
    // context block alone, so whatever userData points to stays with the caller.
    auto* context = static_cast<DFContext*>(Krgc::systemAlloc(sizeof(DFContext)));
    context->userData = userData;
    return context;
}

void dfDestroyContext(DFContext* context)
{
    Krgc::systemFreeIfSet(context);
}

void* dfGetUserData(const DFContext* context)
{
    return context ? context->userData : nullptr;
}

// Packs a float into 16 bits: sign in bit 15, exponent less 110 in bits 10 to 14, a marker in bit
// 9 and the top nine mantissa bits below it, the rest being cut off. 1.0 has exponent 127, so it
// becomes 17 << 10 with the marker, 0x4600. The result is 0 on success, -1 when the value was too
// small and became zero, and 1 when it was too large.
int32_t dfPackHalf(float value, uint16_t* word)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint32_t exponent = (bits >> 23) & 0xFF;
    // Denormals share this exponent with zero, so they are stored as zero and still count as
    // success.
    if (exponent == 0) {
        *word = 0;
        return 0;
    }
    if (exponent < 110) {
        *word = 0;
        return -1;
    }
    // Magnitudes from 2^15 up, infinities and NaN end here with *word untouched, so the caller
    // must supply its own fallback.
    if (exponent > 141)
        return 1;
    *word = uint16_t(((bits >> 31) << 15) | ((exponent - 110) << 10) | (1u << 9) | ((bits >> 14) & 0x1FF));
    return 0;
}

float dfUnpackHalf(uint16_t word)
{
    // Every nonzero value is packed with bit 9 set, so ten clear low bits mean zero. Without that
    // marker 2^-17, whose exponent and mantissa fields are both zero, would read back as zero.
    if ((word & 0x3FF) == 0)
        return 0.0f;
    const uint32_t bits = (uint32_t(word >> 15) << 31) | ((uint32_t((word >> 10) & 0x1F) + 110) << 23) |
                          (uint32_t(word & 0x1FF) << 14);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

namespace {

// All fields are 16.16. The offsets are already in normalised units, so a coordinate is multiplied
// by scale first and then shifted.
struct DFNormalisation {
    Fixed scale;
    Fixed offsetX;
    Fixed offsetY;
    Fixed emSize;
};

// Wrapping sums: outlines beyond the documented coordinate range give
// meaningless but defined numbers.
inline Fixed dfAdd(Fixed a, Fixed b)
{
    return Fixed(uint32_t(a) + uint32_t(b));
}
inline Fixed dfSub(Fixed a, Fixed b)
{
    return Fixed(uint32_t(a) - uint32_t(b));
}

// Fits the longer side of the bounds into 1/1.4 of the unit square and centres both axes. Bounds
// of 10 by 5 at the origin give a box of 14 and a scale of about 0.071; x then runs from about
// 0.143 to 0.857, and y starts at 4.5 / 14, about 0.321.
DFNormalisation dfNormalise(const DFGlyphOutline* outline)
{
    Fixed xMin = fxFromFloat(outline->xMin);
    Fixed yMin = fxFromFloat(outline->yMin);
    Fixed xMax = fxFromFloat(outline->xMax);
    Fixed yMax = fxFromFloat(outline->yMax);
    // A stroke paints half its width beyond the path, so the bounds grow before the scale is
    // chosen; otherwise the ink would eat into the margin.
    if (outline->kind == kDFKindStroke) {
        const Fixed half = fxFromFloat(outline->strokeWidth) >> 1;
        xMin = dfSub(xMin, half);
        yMin = dfSub(yMin, half);
        xMax = dfAdd(xMax, half);
        yMax = dfAdd(yMax, half);
    }
    const Fixed width = dfSub(xMax, xMin);
    const Fixed height = dfSub(yMax, yMin);
    Fixed size = width > height ? width : height;
    // Bounds without extent, such as a single point, would make the division below one by zero.
    // With size 1.0 the point lands at about 0.5, 0.5.
    if (size == 0)
        size = kFixedOne;
    const Fixed box = fxMul(size, 91750);  // x 1.4
    DFNormalisation n;
    n.scale = fxDiv(kFixedOne, box, nullptr);
    n.offsetX = fxMul(dfSub(dfSub(box, width) >> 1, xMin), n.scale);
    n.offsetY = fxMul(dfSub(dfSub(box, height) >> 1, yMin), n.scale);
    n.emSize = fxMul(fxFromFloat(outline->emSize), n.scale);
    return n;
}

} // namespace

// Shares dfNormalise with dfBuildShape, so the numbers match those stored in a shape built from
// the same outline.
void dfShapeNormalisation(const DFGlyphOutline* outline, float* scale, float* offsetX, float* offsetY, float* emSize)
{
    const DFNormalisation n = dfNormalise(outline);
    *scale = fxToFloat(n.scale);
    *offsetX = fxToFloat(n.offsetX);
    *offsetY = fxToFloat(n.offsetY);
    *emSize = fxToFloat(n.emSize);
}

// The words are ordered x position, y position, x length, y length. An axis whose flag is clear
// gets length zero, while its position keeps whatever the shape held before.
void dfLoadShapeZones(const DFGlyphOutline* outline, DFShape* shape)
{
    shape->zoneFlags = outline->zoneFlags;
    if (outline->zoneFlags & kDFZoneX) {
        shape->zoneXPos = dfUnpackHalf(outline->zoneWords[0]);
        shape->zoneXLen = dfUnpackHalf(outline->zoneWords[2]);
    } else {
        shape->zoneXLen = 0.0f;
    }
    if (outline->zoneFlags & kDFZoneY) {
        shape->zoneYPos = dfUnpackHalf(outline->zoneWords[1]);
        shape->zoneYLen = dfUnpackHalf(outline->zoneWords[3]);
    } else {
        shape->zoneYLen = 0.0f;
    }
}

void dfStoreGlyphZones(const DFShape* shape, DFGlyphOutline* outline)
{
    const float values[4] = {shape->zoneXPos, shape->zoneYPos, shape->zoneXLen, shape->zoneYLen};
    for (int i = 0; i < 4; ++i) {
        uint16_t word = 0;
        // A value outside the packable range is stored as zero instead of failing the whole store.
        // All four words are written whatever the flags say.
        if (dfPackHalf(values[i], &word) != 0)
            word = 0;
        outline->zoneWords[i] = word;
    }
    outline->zoneFlags = shape->zoneFlags;
}

DFShape* dfBuildShape(DFContext*, const DFGlyphOutline* outline)
{
    // Element counts beyond what one 32-bit byte size can describe are
    // refused rather than wrapped into a short block.
    int32_t count = outline->elements ? outline->elementCount : 0;
    // A negative count must be cleared before the size_t casts below, where it would become huge.
    // An outline without elements still yields a shape with its header filled in.
    if (count < 0)
        count = 0;
    if (size_t(count) > (size_t(UINT32_MAX) - sizeof(DFShape)) / sizeof(DFPathElement))
        return nullptr;
    // Header and elements share one block and the elements are located by elementOffset, so
    // dfDestroyShape needs a single free.
    const size_t bytes = sizeof(DFShape) + size_t(count) * sizeof(DFPathElement);
    auto* shape = static_cast<DFShape*>(Krgc::systemAlloc(bytes));
    std::memset(shape, 0, sizeof(DFShape));
    shape->magic = kDFShapeMagic;
    shape->byteSize = uint32_t(bytes);
    shape->elementOffset = sizeof(DFShape);
    shape->elementCount = count;
    shape->charCode = outline->charCode;

    const DFNormalisation n = dfNormalise(outline);
    shape->scale = fxToFloat(n.scale);
    shape->offsetX = fxToFloat(n.offsetX);
    shape->offsetY = fxToFloat(n.offsetY);
    shape->emSize = fxToFloat(n.emSize);

    auto mapX = [&](Fixed x) { return dfAdd(fxMul(x, n.scale), n.offsetX); };
    auto mapY = [&](Fixed y) { return dfAdd(fxMul(y, n.scale), n.offsetY); };
    Fixed xMin = mapX(fxFromFloat(outline->xMin));
    Fixed yMin = mapY(fxFromFloat(outline->yMin));
    Fixed xMax = mapX(fxFromFloat(outline->xMax));
    Fixed yMax = mapY(fxFromFloat(outline->yMax));
    shape->kind = outline->kind;
    shape->strokeWidth = 0.0f;
    // The path bounds were mapped without the stroke, so they are widened here by half the scaled
    // width to cover the ink.
    if (outline->kind == kDFKindStroke) {
        const Fixed width = fxMul(fxFromFloat(outline->strokeWidth), n.scale);
        shape->strokeWidth = fxToFloat(width);
        const Fixed half = width >> 1;
        xMin = dfSub(xMin, half);
        yMin = dfSub(yMin, half);
        xMax = dfAdd(xMax, half);
        yMax = dfAdd(yMax, half);
    }
    shape->xMin = fxToFloat(xMin);
    shape->yMin = fxToFloat(yMin);
    shape->xMax = fxToFloat(xMax);
    shape->yMax = fxToFloat(yMax);
    dfLoadShapeZones(outline, shape);

    auto* out = reinterpret_cast<DFPathElement*>(reinterpret_cast<char*>(shape) + shape->elementOffset);
    for (int32_t i = 0; i < count; ++i) {
        const DFPathElement& in = outline->elements[i];
        DFPathElement& element = out[i];
        element.type = in.type;
        element.x = fxToFloat(mapX(fxFromFloat(in.x)));
        element.y = fxToFloat(mapY(fxFromFloat(in.y)));
        if (in.type == kDFCurveTo) {
            element.cx = fxToFloat(mapX(fxFromFloat(in.cx)));
            element.cy = fxToFloat(mapY(fxFromFloat(in.cy)));
        } else {
            // The memset above clears only the header, so unused control points are zeroed
            // explicitly.
            element.cx = 0.0f;
            element.cy = 0.0f;
        }
    }
    return shape;
}

DFShape* dfCreateShape(DFContext* context, const DFGlyphOutline* outline)
{
    return outline ? dfBuildShape(context, outline) : nullptr;
}

void dfDestroyShape(DFContext*, DFShape* shape)
{
    Krgc::systemFreeIfSet(shape);
}

uint32_t dfShapeSize(const DFShape* shape)
{
    return shape ? shape->byteSize : 0;
}

} // namespace pellior
