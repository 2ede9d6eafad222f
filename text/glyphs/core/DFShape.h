// Glyph outlines and the normalised shapes built from them. A shape is the
// outline moved into the unit square (its larger side filling 1/1.4 of it,
// centred), with its stroke width, bounds and alignment-zone values; every
// later stage of the core works on shapes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/glyphs/core/DFFixed.h"

namespace pellior {

// The caller's handle: holds the user pointer the zone measurement hands
// back to the glyph callbacks.
struct DFContext {
    void* userData;
};

DFContext* dfCreateContext(void* userData);
void dfDestroyContext(DFContext* context);
void* dfGetUserData(const DFContext* context);

enum : int32_t {
    kDFMoveTo = 0,
    kDFLineTo = 1,
    kDFCurveTo = 2,  // quadratic: control point (cx, cy), end point (x, y)
};

struct DFPathElement {
    int32_t type;
    float x;
    float y;
    float cx;
    float cy;
};
static_assert(sizeof(DFPathElement) == 20);

enum : int32_t {
    kDFKindOutline = 0,
    kDFKindStroke = 1,
};

enum : uint32_t {
    kDFZoneX = 1,
    kDFZoneY = 2,
};

// Filled by the renderer layer. `contourCount` is the caller's; the core
// neither reads it nor keeps the record after building a shape.
struct DFGlyphOutline {
    int32_t kind;
    float strokeWidth;
    float xMin;
    float yMin;
    float xMax;
    float yMax;
    float emSize;
    int32_t charCode;
    int32_t contourCount;
    int32_t elementCount;
    DFPathElement* elements;
    // Packed zone values: x position, y position, x length, y length.
    uint16_t zoneWords[4];
    uint32_t zoneFlags;
};

inline constexpr uint32_t kDFShapeMagic = 0x494D5031;  // "IMP1"

// One block: this header (20 words) and then the elements.
struct DFShape {
    uint32_t magic;
    uint32_t byteSize;
    uint32_t elementOffset;
    int32_t elementCount;
    int32_t charCode;
    float scale;
    float emSize;
    int32_t kind;
    float strokeWidth;
    float offsetX;
    float offsetY;
    float xMin;
    float yMin;
    float xMax;
    float yMax;
    float zoneXPos;
    float zoneYPos;
    float zoneXLen;
    float zoneYLen;
    uint32_t zoneFlags;
};
static_assert(sizeof(DFShape) == 80);

inline const DFPathElement* dfShapeElements(const DFShape* shape)
{
    return reinterpret_cast<const DFPathElement*>(reinterpret_cast<const char*>(shape) + shape->elementOffset);
}

DFShape* dfBuildShape(DFContext* context, const DFGlyphOutline* outline);
DFShape* dfCreateShape(DFContext* context, const DFGlyphOutline* outline);
void dfDestroyShape(DFContext* context, DFShape* shape);
uint32_t dfShapeSize(const DFShape* shape);

// The mapping of an outline into the unit square.
void dfShapeNormalisation(const DFGlyphOutline* outline, float* scale, float* offsetX, float* offsetY, float* emSize);
void dfLoadShapeZones(const DFGlyphOutline* outline, DFShape* shape);
void dfStoreGlyphZones(const DFShape* shape, DFGlyphOutline* outline);

// 16-bit float form of the zone words: 0 packed, -1 too small (word 0),
// 1 too large (word untouched).
int32_t dfPackHalf(float value, uint16_t* word);
float dfUnpackHalf(uint16_t word);

} // namespace pellior
