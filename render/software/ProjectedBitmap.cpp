// Projected bitmaps (colour kind 6): the projective fetch through the
// perspective mapping, the span operations, and the drawing of a projected
// surface as a polygon (in software) or a textured polygon (on the GPU).
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "player/foundation/geometry/QuadCurve.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "render/gpu/interface/Canvas.h"
#include "render/gpu/interface/IGPURenderInterface.h"
#include "render/software/BitmapFill.h"
#include "render/software/ColorTransformTable.h"
#include "render/software/DrawTransform.h"
#include "render/software/PixelReaders.h"
#include "render/software/ProjectedBitmap.h"
#include "render/software/RColor.h"
#include "render/software/RRaster.h"
#include "render/software/RasterPaint.h"
#include "render/software/RasterTables.h"
#include "render/software/SBitmapCore.h"
#include "render/software/SpanCompositing.h"
#include "render/software/Surface3D.h"

namespace {

// Ranges up to this take the wrapping form: the texture coordinate is then
// a fraction of the texture, not a texel position.
constexpr uint32_t kLargestWrappingRange = 0x7FFE;
// The sweep's non-zero winding rule.
constexpr uint8_t kProjectedWindingRule = 2;

// Turns a quotient into an integer without an undefined conversion. A w of zero makes the division
// give infinity or NaN: NaN becomes 0, and infinities stop at 2^62, which int64_t holds. With
// rounded set 2.7 gives 3, without it 2.
int64_t quotientToInteger(float q, bool rounded) {
    if (!(q == q))
        return 0;
    const double limit = 4611686018427387904.0;  // 2^62
    const double value = std::clamp(static_cast<double>(q), -limit, limit);
    return static_cast<int64_t>(rounded ? std::rint(value) : value);
}

// The texel position of a pixel: 16.16 (u / w, v / w), clamped or wrapped.
struct Texel {
    int64_t x;
    int64_t y;
    uint32_t fx;
    uint32_t fy;
};

// Divides u and v by w for the current pixel and brings the quotients into the texture. It does
// not advance the state; the fetch loops call step after each pixel.
Texel texelAt(const ProjectiveFetchState* state, bool smooth, bool wrap) {
    // The point form divides exactly, truncating toward zero; the smoothed
    // and wrapping forms round to nearest.
    const bool rounded = smooth || wrap;
    int64_t u = quotientToInteger(state->u / state->w, rounded);
    int64_t v = quotientToInteger(state->v / state->w, rounded);
    if (wrap) {
        // The low 16 bits are the fraction of the texture, for negative positions too: -0x4000 &
        // 0xFFFF is 0xC000, three quarters. Multiplied by the range, the fraction becomes a 16.16
        // texel position. A range of 0 gives texel 0 for every input.
        u = (u & 0xFFFF) * int64_t {state->rangeU};
        v = (v & 0xFFFF) * int64_t {state->rangeV};
    } else {
        // For a width of 101 the range is 100 * 65536 - 1 = 6553599. Smoothing then adds 0x80,
        // which gives 6553727: texel 100 with fraction 0, so the last column asks for no neighbour
        // beyond it.
        u = std::clamp<int64_t>(u, 0, state->rangeU);
        v = std::clamp<int64_t>(v, 0, state->rangeV);
    }
    if (smooth) {
        // To the nearest 1/256 of a texel: cut down, a position a hair short
        // of a texel would take 1/256 of the texel before it.
        u += 0x80;
        v += 0x80;
        return Texel{u >> 16, v >> 16, static_cast<uint32_t>(u >> 8) & 0xFF, static_cast<uint32_t>(v >> 8) & 0xFF};
    }
    // The nearest texel, with an exact half going down: 0x8000 gives texel 0 and 0x8001 gives
    // texel 1. The fractions are 0 because this form never blends.
    return Texel{(u + 0x7FFF) >> 16, (v + 0x7FFF) >> 16, 0, 0};
}

// Keeps every texel index within the bitmap just before it is turned into an address. The size
// must be at least 1, as std::clamp needs its low bound not to exceed its high one.
int32_t inside(int64_t i, int32_t size) {
    return static_cast<int32_t>(std::clamp<int64_t>(i, 0, size - 1));
}

// The three sums are linear along a row, so one addition each moves them a pixel to the right.
// Only their quotient is curved, which is why the division is repeated for each pixel.
void step(ProjectiveFetchState* state) {
    state->u += state->stepU;
    state->v += state->stepV;
    state->w += state->stepW;
}

// Copied with memcpy so that the row's alignment does not matter. The offset is computed in
// intptr_t, since row times rowBytes can exceed 32 bits on a large bitmap.
uint32_t texel32(const uint8_t* pixels, int32_t rowBytes, int32_t x, int32_t y) {
    uint32_t word;
    std::memcpy(&word, pixels + static_cast<intptr_t>(y) * rowBytes + static_cast<intptr_t>(x) * 4, sizeof word);
    return word;
}

// Whether the record's bitmap can be fetched: a 16- or 32-bit bitmap with
// pixels (brought back when they were purged).
const uint8_t* fetchablePixels(const ProjectedBitmapRecord* record) {
    // A null bitmap or another kind gives null, which the span operations below take as nothing to
    // draw.
    SBitmapCore* bitmap = record->bitmap;
    if (!bitmap || (bitmap->kind != kRgb555 && bitmap->kind != kArgb32))
        return nullptr;
    return readablePixels(bitmap);
}

void projectedApplyTable(const ColorTransformTable* table, RPixel* pixels, int32_t count) {
    if (table)
        colorTransformApplyToSpan(table, pixels, count);
}

}  // namespace

// Evaluates the mapping at the first pixel of a run. The per-pixel change in x is simply the first
// coefficient of each row, so a state serves one row only and must be set up again for the next.
void projectiveFetchSetUp(const PerspectiveMapping* mapping, int32_t row, int32_t x, ProjectiveFetchState* state)
{
    const float px = static_cast<float>(x) + mapping->offsetX;
    const float py = static_cast<float>(row) + mapping->offsetY;
    state->u = (mapping->u[0] * px + mapping->u[1] * py) + mapping->u[2];
    state->v = (mapping->v[0] * px + mapping->v[1] * py) + mapping->v[2];
    state->w = (mapping->w[0] * px + mapping->w[1] * py) + mapping->w[2];
    state->stepU = mapping->u[0];
    state->stepV = mapping->v[0];
    state->stepW = mapping->w[0];
    state->rangeU = mapping->uLimit;
    state->rangeV = mapping->vLimit;
    state->spare[0] = 0;
    state->spare[1] = 0;
}

// The unnamed flag is the smoothing request, which this format ignores: it is sampled as points
// whatever the caller passes.
void projectiveFetch16(ProjectiveFetchState* state, const uint8_t* pixels, int32_t rowBytes, int32_t width,
                       int32_t height, int32_t count, RPixel* out, bool, bool wrap)
{
    for (int32_t i = 0; i < count; ++i) {
        const Texel t = texelAt(state, false, wrap);
        const uint8_t* p = pixels + static_cast<intptr_t>(inside(t.y, height)) * rowBytes +
                           static_cast<intptr_t>(inside(t.x, width)) * 2;
        // Assembled byte by byte, low byte first, so neither alignment nor the host's byte order
        // matters. The lowest five bits become the first lane, as in pixelFromArgb; bit 15 is
        // dropped and alpha is 255.
        const uint32_t value = static_cast<uint32_t>(p[0] | p[1] << 8);
        out[i] = RPixel{expand5To8[value & 0x1F], expand5To8[(value >> 5) & 0x1F],
                        expand5To8[(value >> 10) & 0x1F], 255};
        step(state);
    }
}

// Point sampling copies one texel; smoothing blends up to four by the 1/256 fractions of the
// position. Either way the state ends count pixels further on.
void projectiveFetch32(ProjectiveFetchState* state, const uint8_t* pixels, int32_t rowBytes, int32_t width,
                       int32_t height, int32_t count, RPixel* out, bool smooth, bool wrap)
{
    for (int32_t i = 0; i < count; ++i) {
        const Texel t = texelAt(state, smooth, wrap);
        if (!smooth) {
            out[i] = pixelFromArgb(texel32(pixels, rowBytes, inside(t.x, width), inside(t.y, height)));
            step(state);
            continue;
        }
        // Neighbours with no weight are not read; those the wrapping form
        // reaches past the texture are its edge texels.
        const int32_t x0 = inside(t.x, width);
        const int32_t y0 = inside(t.y, height);
        const int32_t x1 = t.fx ? inside(t.x + 1, width) : x0;
        const int32_t y1 = t.fy ? inside(t.y + 1, height) : y0;
        const uint32_t c00 = texel32(pixels, rowBytes, x0, y0);
        const uint32_t c10 = texel32(pixels, rowBytes, x1, y0);
        const uint32_t c01 = texel32(pixels, rowBytes, x0, y1);
        const uint32_t c11 = texel32(pixels, rowBytes, x1, y1);
        // The weights of each direction add up to 256, so the two passes scale by 65536 and the
        // shift by 16 removes that. The largest sum, 255 * 65536, fits in 32 bits. With fx 64, fy
        // 0 and lanes 0 and 255, top is 16320 and the lane becomes 63.
        uint16_t lanes[4];
        for (int lane = 0; lane < 4; ++lane) {
            const int shift = 8 * lane;
            const uint32_t top = (256 - t.fx) * ((c00 >> shift) & 0xFF) + t.fx * ((c10 >> shift) & 0xFF);
            const uint32_t bottom = (256 - t.fx) * ((c01 >> shift) & 0xFF) + t.fx * ((c11 >> shift) & 0xFF);
            lanes[lane] = static_cast<uint16_t>(((256 - t.fy) * top + t.fy * bottom) >> 16);
        }
        out[i] = RPixel{lanes[0], lanes[1], lanes[2], lanes[3]};
        step(state);
    }
}

// Fills pixels with the texels under x1 to x2, x2 excluded, on the raster's current row. When the
// bitmap cannot be fetched the buffer is left as it was, so the callers check for that first.
void projectedBitmapFetchSpan(RColor* colour, int32_t x1, int32_t x2, RPixel* pixels)
{
    auto* record = static_cast<ProjectedBitmapRecord*>(colour->record);
    const uint8_t* base = fetchablePixels(record);
    if (!base || x2 <= x1)
        return;
    ProjectiveFetchState state;
    projectiveFetchSetUp(&record->mapping, colour->raster->pixelRow, x1, &state);
    const SBitmapCore* bitmap = record->bitmap;
    // The horizontal range alone picks the form for both axes.
    const bool wrap = state.rangeU <= kLargestWrappingRange;
    const int32_t count = x2 - x1;
    if (bitmap->kind == kRgb555) {
        projectiveFetch16(&state, base, bitmap->rowBytes, bitmap->m_width, bitmap->m_height, count, pixels, false,
                          wrap);
    } else {
        projectiveFetch32(&state, base, bitmap->rowBytes, bitmap->m_width, bitmap->m_height, count, pixels,
                          (record->sampling & kSamplingSmooth) != 0, wrap);
    }
    // The colour transform comes after sampling, so it acts on blended texels and runs once per
    // output pixel instead of once per texel read.
    projectedApplyTable(record->table, pixels, count);
}

// Draws a span of any length in pieces that fit the stack buffer.
void projectedBitmapPaintSpan(RColor* colour, int32_t x1, int32_t x2, int32_t forceOpaque)
{
    // Checked before the loop: a failed fetch leaves the buffer unset, and the span writer would
    // then draw those contents.
    if (!fetchablePixels(static_cast<ProjectedBitmapRecord*>(colour->record)))
        return;
    RRaster* r = colour->raster;
    RPixelSpanBuffer buffer;
    while (x1 < x2) {
        const int32_t end = std::min(x2, x1 + kMaxSpanPixels);
        // Each piece sets up its fetch state afresh from x1, so rounding from the repeated
        // additions does not carry over from one piece to the next.
        projectedBitmapFetchSpan(colour, x1, end, buffer.pixels);
        r->spanWriter(r, x1, end, buffer.pixels, forceOpaque);
        x1 = end;
    }
}

void projectedBitmapCompositeSpan(RColor* colour, int32_t x1, int32_t x2, RPixel* pixels)
{
    // Unlike the paint operation this one does not split the span, so the caller has to keep it
    // within one buffer.
    assert(x2 - x1 <= kMaxSpanPixels);
    if (!fetchablePixels(static_cast<ProjectedBitmapRecord*>(colour->record)) || x2 <= x1)
        return;
    RPixelSpanBuffer buffer;
    projectedBitmapFetchSpan(colour, x1, x2, buffer.pixels);
    compositeColourPixels(colour, buffer.pixels, pixels, x2 - x1);
}

void projectedBitmapEvaluatePixel(RColor* colour, int32_t x)
{
    if (!fetchablePixels(static_cast<ProjectedBitmapRecord*>(colour->record))) {
        // Without pixels the colour evaluates to fully transparent, not to the opaque black of the
        // empty reader.
        colour->rgba = RPixel{0, 0, 0, 0};
        return;
    }
    projectedBitmapFetchSpan(colour, x, x + 1, &colour->rgba);
}

// Uses the textured polygon when the surface has a GPU interface. Otherwise it binds the surface's
// canvas to the record's own colour, turns the projected points into edges and queues them as a
// shape. The points and the mapping must have been set up beforehand by
// Viewport3D::projectRectBounds.
int32_t rasterDrawProjectedBitmap(Surface3D* s, RRaster* r, DrawTransform* state, RColor* clip)
{
    Surface3DObject* surface = s->owner;
    if (!surface)
        return 1;
    if (IGPURenderInterface* gpu = surface->renderInterface()) {
        Canvas* canvas3D = surface->canvas3D();
        IGPUTextureInterface* texture = canvas3D ? surface->texture3D() : surface->texture2D(gpu);
        // A polygon needs three points; clipping may have left fewer, even none.
        if (!texture || s->pointCount < 3)
            return 0;
        // The points are device positions already: the polygon's matrix is
        // the identity, the drawing's colour transform and blend mode stay.
        DrawTransform transform{};
        // Works on a copy, so the identity matrix set below does not reach the caller's drawing
        // state. Without a state the defaults apply.
        if (state)
            transform = *state;
        matrixSetIdentity(&transform.matrix, nullptr);
        if (canvas3D)
            transform.colorTransform = kIdentityColorTransform;
        // The mapping rows, their constant terms moved by the sampling
        // offsets (in the context's edge units).
        const PerspectiveMapping& m = s->mapping;
        // Moving the constant term is the same as moving the position: u0 * (x + dx) + u1 * (y +
        // dy) + u2 equals u0 * x + u1 * y + (u2 + u0 * dx + u1 * dy).
        const float f = static_cast<float>(r->antialias);
        const float dx = m.offsetX * f;
        const float dy = m.offsetY * f;
        const float matrix[9] = {m.u[0], m.u[1], m.u[2] + (m.u[0] * dx + m.u[1] * dy),
                                 m.v[0], m.v[1], m.v[2] + (m.v[0] * dx + m.v[1] * dy),
                                 m.w[0], m.w[1], m.w[2] + (m.w[0] * dx + m.w[1] * dy)};
        return gpu->drawTexturedPolygon(texture, &transform, s->pointCount, &s->points[0].x, matrix);
    }

    // The colour lives inside s and is reused by each drawing, so its cache is freed and its links
    // cleared before it is bound to this raster. The edges built below point to it, so s has to
    // stay in place while they are in use.
    RColor& colour = s->quadColor;
    colour.freeCache();
    colour.raster = r;
    colour.activeNext = nullptr;
    colour.activePrev = nullptr;
    colour.inside = 0;
    colour.setColorType(kColorProjectedBitmap);
    Canvas* canvas = surface->shownCanvas();
    if (!canvas)
        return 1;
    // The flag is held by reference, so setting it marks the surface itself. A later drawing finds
    // it set and does not lock the canvas again; nothing here unlocks it. The 2D and 3D canvases
    // have separate flags.
    uint8_t& locked = surface->canvas3D() ? surface->locked3D : surface->locked2D;
    if (!locked) {
        const SRECT whole{0, canvas->width(), 0, canvas->height()};
        if (!canvas->lock(&whole))
            return 1;
        locked = 1;
    }
    // Created on the first drawing and then kept by the surface. The source is attached each time,
    // because the canvas or its size may differ from the last drawing.
    if (!surface->bitmap)
        surface->bitmap = new SBitmapCore;
    surface->bitmap->attachSource(canvas, canvas->width(), canvas->height());
    // The record is read as the projected kind's, which is why setColorType has to come earlier.
    auto* record = static_cast<ProjectedBitmapRecord*>(colour.record);
    record->bitmap = surface->bitmap;
    record->fillType = kBitmapFillClipped;
    // The drawing's colour transform is applied to the texels (the image
    // holds the content untransformed).
    record->transform = state ? state->colorTransform : ColorTransform{};
    record->mapping = s->mapping;
    record->antialias = static_cast<uint8_t>(r->antialias);
    // An alpha multiplier below 256 or a negative addend can turn opaque texels translucent. With
    // aMul 128, for example, the polygon must be blended even if the canvas has no alpha of its
    // own.
    const bool translucent = record->transform.flags != 0 && (record->transform.aMul < 256 || record->transform.aAdd < 0);
    colour.blendMode = canvas->pixelFormat() == kPixelFormatArgb32KeepAlpha || translucent ? kColorNormalAlpha
                                                                                           : kColorOpaque;
    // Called once the record, the transform and the blend mode are in place.
    colour.setUp();

    // The polygon's sides as edges, top-down, horizontal ones left out.
    REdge* first = nullptr;
    REdge* previous = nullptr;
    const int32_t count = s->pointCount;
    // The modulo joins the last point to the first and so closes the polygon. With no points the
    // body never runs, and no division by zero arises.
    for (int32_t j = 0; j < count; ++j) {
        const Vector4Data& a = s->points[j];
        const Vector4Data& b = s->points[(j + 1) % count];
        // Rounded before the comparison, so the horizontal test works on the whole units the edges
        // use: sides from y 2.6 to 3.4 are both 3 and are left out.
        SPOINT top{saturatingRoundToInt32(a.x), saturatingRoundToInt32(a.y)};
        SPOINT bottom{saturatingRoundToInt32(b.x), saturatingRoundToInt32(b.y)};
        const bool upward = bottom.y < top.y;
        if (upward)
            std::swap(top, bottom);
        if (top.y == bottom.y)
            continue;
        QuadCurve line;
        quadCurveSetLine(&top, &bottom, &line);
        // Each side has the slot of its own index, so a skipped side leaves its slot unused while
        // the list links just the kept ones.
        REdge* edge = &s->edges[j];
        *edge = REdge{};
        edgeSetCurve(edge, line);
        // Straight sides of one closed polygon, filled by winding.
        edge->straight = 1;
        edge->fillRule = kProjectedWindingRule;
        // Swapping the ends loses the side's sense, which the winding rule needs. A side from y 10
        // up to y 0 is stored as 0 to 10 with direction -1.
        edge->direction = upward ? -1 : 1;
        edge->color0 = &colour;
        (previous ? previous->next : first) = edge;
        previous = edge;
    }
    // A polygon that rounds to no height has no edges and queues nothing. The blend stack is
    // passed only if it has entries; a canvas with a compositing interface gets the shape flushed
    // at once.
    if (first) {
        rasterAddShape(r, first, &colour, clip, state && state->blendStack.count ? &state->blendStack : nullptr);
        if (r->canvas && r->canvas->compositingInterface())
            rasterFlushToCompositingTarget(r);
    }
    return 1;
}
