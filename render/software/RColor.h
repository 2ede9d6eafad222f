// A colour source of the rasteriser: what a covered pixel receives.
//
// Each edge names one or two colours. A colour has a kind (solid, bitmap
// fill, gradient, glyph runs, clip region, projected bitmap, shader fill)
// with its kind record, a stacking order, and two span operations chosen by
// setUp for the target of its context: paintSpan paints straight into the
// target, compositeSpan composites onto a buffer of 8-byte pixels.
//
// Solid colours, gradients, clip regions and shader fills are built here;
// bitmap fills and projected bitmaps in BitmapFillSetUp.cpp, glyph runs with
// their painters.
#pragma once

#include <array>
#include <cstdint>

#include "player/foundation/geometry/SRECT.h"
#include "render/software/RPixel.h"
#include "render/software/SpanFunctions.h"
#include "render/software/SystemAllocated.h"
#include "render/software/TempAlloc.h"

class PixelShaderState;
class SBitmapCore;
struct BitmapFillRecord;
struct ColorTransform;
struct GradientDefinition;
struct MATRIX;
struct RBlendStack;
struct RRaster;

enum RColorKind : uint8_t {
    kColorSolid = 0,
    kColorBitmapFill = 1,
    kColorGradientFill = 2,
    kColorLcdGlyphs = 3,
    kColorGreyGlyphs = 4,
    kColorClipRegion = 5,
    kColorProjectedBitmap = 6,
    kColorShaderFill = 7,
};

// blendMode values besides the blend mode codes 2..15.
constexpr uint8_t kColorOpaque = 0;
constexpr uint8_t kColorNormalAlpha = 1;

// flags bit: set up for the current target.
constexpr uint8_t kColorBuilt = 0x80;

// pixelKey of a colour that holds no evaluated pixel.
constexpr uint32_t kNoPixelKey = 0x80008000u;

// The kind record of a solid colour: the colour prepared for the target
// format. Format 4 uses the dither pattern (4 rows of 16 bytes, the first
// four entries of each used), format 6 three bytes blue, green, red, formats
// 7 and 8 the word 0xAARRGGBB. Every solid record has the pattern's size, so
// that one record serves whatever target the colour is set up for next.
union RSolidRecord {
    uint16_t pattern[4][8];
    uint8_t bgr[3];
    uint32_t word;
};
static_assert(sizeof(RSolidRecord) == 64);

// The clip value that ends a clip chain.
inline RColor* clipChainEnd() {
    return reinterpret_cast<RColor*>(uintptr_t{1});
}
// A clip that names a colour (neither none nor the chain end).
inline bool isClipColour(const RColor* clip) {
    return reinterpret_cast<uintptr_t>(clip) > 1;
}

class RColor : public SystemAllocated {
public:
    // Without noClones the colour gets an array of one clone slot per render
    // worker, all empty.
    RColor(RRaster* context, bool noClones);
    virtual ~RColor();
    RColor(const RColor&) = delete;
    RColor& operator=(const RColor&) = delete;

    // The colour to paint with on the context's thread: the colour itself on
    // the main thread.
    virtual RColor* getWorkerClone(RRaster* context);

    void setColorType(uint8_t newKind);
    void freeKindData();
    void setUp();
    void freeCache();
    void clearWorkerClones(bool recursive);
    // A gradient colour (kind 2) of the definition under the fill matrix;
    // the stops are transformed by the drawing state's colour transform
    // (none: as they are). Until a ramp is had it paints opaque red.
    void setGradientFill(const ColorTransform* transform, bool linear, uint8_t gradientFlags, int32_t focal,
                         const MATRIX* matrix, const GradientDefinition* definition);
    // A shader fill (kind 7) under the fill matrix, the shader prepared for
    // drawing a fill.
    void setShaderFill(const ColorTransform* transform, const MATRIX* matrix, PixelShaderState* shader);
    // A bitmap fill (kind 1) of the bitmap under the fill matrix (the
    // creator stores the inverse matrix in the record), clipped or
    // repeating, smoothed when allowed; without a bitmap a transparent solid.
    void setBitmapFill(const ColorTransform* transform, SBitmapCore* bitmap, const MATRIX* matrix, bool clipped,
                       bool smooth);
    // The pair of rectangles the display list keeps with a fill, made (both
    // empty) on first use.
    SRECT* bounds();

    bool isBuilt() const { return (flags & kColorBuilt) != 0; }
    RSolidRecord* solidRecord() const { return static_cast<RSolidRecord*>(record); }
    BitmapFillRecord* bitmapFillRecord() const { return static_cast<BitmapFillRecord*>(record); }

    // (pixel row << 16) | pixel x of the pixel rgba holds, for kinds
    // evaluated per pixel; kNoPixelKey for none.
    uint32_t pixelKey = 0;
    // Stacking key: the fill's order inside its shape in the low 16 bits, the
    // layer number in the high 16 bits; larger keys paint above.
    uint32_t order = 0;
    // The premultiplied colour (kind 0), or the slot one pixel is evaluated into.
    RPixel rgba = {};
    RRaster* raster;
    RColor* activeNext = nullptr;
    RColor* activePrev = nullptr;
    RColor* insertHint = nullptr;
    // The next colour of the same shape's colour list.
    RColor* next = nullptr;
    // None, clipChainEnd(), or the kind-5 colour that gates this one.
    RColor* clip = nullptr;
    // kColorOpaque, kColorNormalAlpha, or a blend mode code 2..15.
    uint8_t blendMode = 0;
    // Nonzero while the sweep is inside the colour's region.
    int8_t inside = 0;
    uint8_t kind = kColorSolid;
    uint8_t flags = 0;
    PixelShaderState* blendShader = nullptr;
    RPaintSpan paintSpan;
    RCompositeSpan compositeSpan;
    SRECT* boundRects = nullptr;
    RBlendStack* blendStack = nullptr;
    // One clone per render worker slot, or none for colours made without.
    RColor** workerClones = nullptr;
    // The kind record, owned.
    void* record = nullptr;

private:
    void allocateSolidRecord();
    void setUpSolid();
    // False when no ramp could be had: the colour stays unbuilt.
    bool setUpGradient();
    void setUpShaderFill();
    // False when the fill has nothing to draw: the colour has then become
    // a solid one and set-up starts again.
    bool setUpBitmapFill();
    bool setUpProjectedBitmap();
    // A solid colour of all channels 0 (blendMode left as it is).
    void becomeTransparentSolid();
    // What set-up took for kinds 1 and 6: the level's lock, the bitmap's
    // reference, the colour-transform table.
    void releaseBitmapCache();
};

// The colour a render worker paints with: made on the worker's first request
// in its context's arena, it lives until the arena's reset after the paint
// and is never deleted. Records that carry per-row state (glyph runs,
// projected bitmaps, shader fills, bitmap fills of video frames) and the
// blend stack are copied into the arena; the other records are shared.
class RColorClone final : public RColor, public TempAllocator {
public:
    RColorClone(RRaster* context, RColor* source, int32_t slot);
    RColor* getWorkerClone(RRaster* context) override;
};

// Evaluates a colour at pixel x of its context's current row into its rgba.
using RPixelEvaluator = void (*)(RColor* colour, int32_t x);
constexpr int32_t kColorKindCount = 8;
// The one-pixel table by kind. Solid colours hold their pixel already and
// clip regions have none; the other kinds evaluate into rgba (glyph runs
// composite onto it).
extern const std::array<RPixelEvaluator, kColorKindCount> kPixelEvaluators;

// The span operation of solid colours: composites rgba as one constant
// source onto the n = x2 - x1 pixels; with a blend mode above 1, rgba is
// first transformed by the tables of the colour's blend stack.
void solidCompositeSpan(RColor* colour, int32_t x1, int32_t x2, RPixel* pixels);
// Paints rgba straight into the target through its span writer (a gradient
// that has no ramp paints this way).
void solidWriteSpan(RColor* colour, int32_t x1, int32_t x2, int32_t opaque);
// The one pattern of the compositing span operations: a colour's fetched
// pixels composited onto the span by source-over for blendMode 0 and 1, or,
// for a higher mode, transformed by the tables of the colour's blend stack
// and blended by that mode.
void compositeColourPixels(RColor* colour, RPixel* fetched, RPixel* pixels, int32_t count);

// Frees what the context's background colour acquired in set-up.
void rasterFreeBackgroundCache(RRaster* r);
