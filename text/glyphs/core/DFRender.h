// Rasterising shapes into coverage images. A shape is mapped into pixel space
// by the render matrix, its curves are flattened, the signed distance to the
// outline is computed at every sample in a narrow band around it (one sample
// a pixel for grey images, three for LCD images), and each distance becomes
// coverage through the two cutoff distances and a gamma.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/glyphs/core/DFFixed.h"
#include "text/glyphs/core/DFShape.h"

namespace pellior {

enum : int32_t {
    kDFAAGrey = 0,
    kDFAALcdHorizontal = 1,
    kDFAALcdHorizontal2 = 2,
    kDFAALcdVertical = 3,
    kDFAALcdVertical2 = 4,
};

inline constexpr int32_t kDFHintGridFit = 3;

struct DFRenderParams {
    float matrix[9];  // row-major; x' = m0 x + m1 y + m2, y' = m3 x + m4 y + m5
    int32_t aaMode;
    int32_t hintMode;
    float outsideCutoff;  // pixels; coverage 0 at and below
    float insideCutoff;   // pixels; full coverage at and above
    float gamma;
    float spare;          // 1.0 by convention, not read
    int32_t lcdFilter;
    float lcdFilterAmount;
    float pixelsPerEm;
};
static_assert(sizeof(DFRenderParams) == 18 * 4);

// One block: this header, the extra words, then the pixels (rows of `width`
// pixels without padding; one byte each for format 0, else one 32-bit
// A8R8G8B8 LCD pixel).
struct DFImage {
    uint16_t format;
    uint16_t width;
    uint16_t height;
    uint16_t extraCount;
    uint32_t* extra;
    uint8_t* pixels;
    uint32_t refCount;
};

// The bytes an image of this shape occupies: header, extra words and pixels,
// in 64 bits so that no product wraps.
uint64_t dfImageBytes(uint32_t lcd, uint32_t width, uint32_t height, uint32_t extraCount);
DFImage* dfCreateImage(DFContext* context, int32_t lcd, uint16_t width, uint16_t height, uint16_t extraCount);
void dfDestroyImage(DFContext* context, DFImage* image);

// Signed 16.16 distances (pixels) at a grid of samples.
struct DFSampleGrid {
    int32_t width;
    int32_t height;
    Fixed xStep;
    Fixed yStep;
    Fixed xScale;
    Fixed yScale;
    Fixed* samples;
};

struct DFPixelElement {
    int32_t type;
    Fixed x;
    Fixed y;
    Fixed cx;
    Fixed cy;
};

struct DFPixelPath {
    int32_t kind;
    Fixed strokeWidth;
    int32_t elementCount;
    DFPixelElement* elements;
};

inline constexpr Fixed kDFFarDistance = int32_t(0xFF800000u);  // -128.0

void dfRenderShape(DFContext* context, const DFShape* shape, DFRenderParams* params, DFImage* image);
void dfRenderDistanceGrid(DFContext* context, const DFShape* shape, float radius, float* out, int32_t width,
                          int32_t height);

// The stages of a render, in calling order.
DFSampleGrid* dfCreateSampleGrid(DFContext* context, int32_t width, int32_t height, Fixed xStep, Fixed yStep,
                                 Fixed xScale, Fixed yScale);
DFPixelPath* dfTransformShape(DFContext* context, const DFShape* shape, const DFRenderParams* params);
void dfAccumulateDistances(const DFPixelPath* path, DFSampleGrid* grid, const DFRenderParams* params);
void dfAccumulatePointDistance(DFSampleGrid* grid, Fixed px, Fixed py, Fixed radius);
void dfApplyWindingSign(DFContext* context, const DFPixelPath* path, DFSampleGrid* grid);
void dfMapCoverage(const DFSampleGrid* grid, const DFRenderParams* params, DFImage* image);
void dfFreePixelPath(DFContext* context, DFPixelPath* path);
void dfFreeSampleGrid(DFContext* context, DFSampleGrid* grid);

// Lines a quadratic is flattened into, from the squared deviation of its
// control point from the chord's middle (8 fraction bits; negative when it
// overflowed).
int32_t dfCurveSegmentCount(int64_t deviationSquared);

} // namespace pellior
