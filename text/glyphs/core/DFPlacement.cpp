// Render setup and placement of glyph images, in 16.16.
#include "text/glyphs/core/DFPlacement.h"

#include <algorithm>
#include <cstring>

namespace pellior {

namespace {

// Thirds and sixths are cut down to the 16.16 unit below: 0x5555 is 21845/65536, so three of them
// make 65535, one unit short of a whole pixel.
constexpr Fixed kPlaceHalf = 0x8000;
constexpr Fixed kPlaceThird = 0x5555;
constexpr Fixed kPlaceSixth = 0x2AAA;
constexpr Fixed kPlaceFiveThirds = 0x1AAAA;
constexpr Fixed kPlaceLimit = 2048 * kFixedOne;

inline Fixed placeWrap(int64_t v)
{
    return Fixed(uint32_t(uint64_t(v)));
}

inline int64_t placeFloor(int64_t v)
{
    return v >> 16;  // whole part, toward minus infinity
}

// k = floor(q) + 1/2 - q, and with thirds the sub-pixel phase rule.
Fixed placeCorrection(int64_t q, bool thirds, int32_t* phase)
{
    // k lies in (-1/2, 1/2], and adding it moves q to the middle between two whole coordinates.
    // Once half a pixel is off the position, whole coordinates are pixel centres, so that middle
    // is an edge between pixels.
    int64_t k = (placeFloor(q) << 16) + kPlaceHalf - q;
    // Thirds also allow 1/6 and 5/6, the edges between sub-pixels, so k shrinks to about a sixth
    // at most. q = 0.9 gives k = -0.4, then about -0.067: it lands on 5/6 with phase 2. q = 0.1
    // lands on 1/6 with phase 0. In between the phase is not written, so callers set it to 1
    // beforehand.
    if (thirds) {
        if (k < -10922) {
            k += kPlaceThird;
            if (phase)
                *phase = 2;
        } else if (k >= 10922) {
            k -= kPlaceThird;
            if (phase)
                *phase = 0;
        }
    }
    return Fixed(k);
}

// A negative scale becomes 0 and does not mirror the glyph.
Fixed placeClampScale(int64_t v)
{
    return Fixed(std::clamp<int64_t>(v, 0, kPlaceLimit));
}

// A dimension of the image box: 0 when empty, else floor(extent + extra).
uint16_t placeExtent(int64_t lo, int64_t hi, Fixed extra)
{
    // Tested before the extra is added, since an empty box would otherwise come out a pixel wide.
    // An extent of 10.0 with an extra of 1 gives 11.
    if (hi <= lo)
        return 0;
    const int64_t whole = placeFloor(hi - lo + extra);
    return uint16_t(std::clamp<int64_t>(whole, 0, 0xFFFF));
}

} // namespace

void dfSetupGlyphRender(DFContext*, const DFShape* shape, const DFRunParams* run, DFRenderParams* params,
                        DFPlacement* placement, DFGlyphScales* scales, DFGlyphInfo* info, int32_t halfPixelShift)
{
    // Without a shape only the image size is written. Origin, phase, params, scales and info keep
    // what they held, so callers must look at the size first.
    if (!shape) {
        placement->imageWidth = 0;
        placement->imageHeight = 0;
        return;
    }
    const bool lcdX0 = run->aaMode == kDFAALcdHorizontal || run->aaMode == kDFAALcdHorizontal2;
    const bool lcdY = run->aaMode == kDFAALcdVertical || run->aaMode == kDFAALcdVertical2;
    const Fixed angle = fxFromFloat(run->angle);
    const bool unrotated = angle == 0;

    // 910/65536 is just under 1/72: size 12 at resolution 96 gives 10920 * 96 = 1048320, about
    // 15.996 pixels. The product stays in 64 bits until it is clamped.
    const int64_t ppem = int64_t(fxMul(fxFromFloat(run->size), 910)) * run->resolution;
    const Fixed em = fxFromFloat(shape->emSize);
    const Fixed ppemClamped = placeClampScale(ppem);
    Fixed sx = placeClampScale(fxMul(ppemClamped, fxFromFloat(run->scaleX)));
    Fixed sy = placeClampScale(fxMul(ppemClamped, fxFromFloat(run->scaleY)));
    // Dividing by em turns pixels per em into pixels per unit of the shape's unit square, which is
    // what the matrix needs.
    sx = fxDiv(sx, em, nullptr);
    sy = fxDiv(sy, em, nullptr);
    // Kept from before zone rounding: the Y alignment below needs the old scale, and scales and
    // info report it.
    const Fixed sxUnrounded = sx, syUnrounded = sy;
    const Fixed px = fxFromFloat(run->penX), py = fxFromFloat(run->penY);
    const Fixed offsetX = fxFromFloat(shape->offsetX), offsetY = fxFromFloat(shape->offsetY);
    Fixed corrections[2] = {0, 0};
    uint32_t flags = 0;
    Fixed stem = 0, ref = 0;
    int64_t ox, oy;
    Fixed m0, m1, m3, m4;
    bool lcdX = lcdX0;

    if (unrotated) {
        const bool aligned = run->hintMode == kDFHintZones || run->hintMode == kDFHintZoneThirds;
        const bool thirds = run->hintMode == kDFHintZoneThirds;
        if (aligned) {
            flags |= kDFInfoAligned;
            // Grey images with thirds take the LCD box and origin rules across, while
            // params->aaMode stays grey.
            if (thirds && run->aaMode == kDFAAGrey)
                lcdX = true;
            if (lcdX)
                flags |= kDFInfoLcdX;
            if (lcdY)
                flags |= kDFInfoLcdY;
            if (thirds)
                flags |= kDFInfoThirds;
            placement->phase = 1;
        }
        const bool useX = aligned && (shape->zoneFlags & kDFZoneX);
        const bool useY = aligned && (shape->zoneFlags & kDFZoneY);
        // A gap of 1.4 pixels rounds to 1 in whole pixels; in thirds it is floor(4.2 + 0.5) = 4
        // thirds, about 1.333.
        auto roundGap = [&](Fixed gapPixels, bool inThirds) -> int64_t {
            if (inThirds)
                return placeFloor(3 * int64_t(gapPixels) + kPlaceHalf) * kPlaceThird;
            return placeFloor(int64_t(gapPixels) + kPlaceHalf) << 16;
        };
        if (useX) {
            flags |= kDFInfoXZone;
            stem = placeWrap(int64_t(offsetX) + fxMul(fxFromFloat(shape->zoneXPos), em));
            const Fixed gap = fxMul(fxFromFloat(shape->zoneXLen), em);
            const Fixed pixels = fxMul(gap, sx);
            if (pixels != 0) {
                const int64_t rounded = roundGap(pixels, lcdX && thirds);
                // A gap that rounds to 0 leaves the scale alone, so a thin stem does not collapse
                // the glyph. Otherwise the whole axis is rescaled, not just the stem: 1.4 to 1
                // multiplies sx by about 0.714.
                if (rounded != 0)
                    sx = fxMul(sx, fxDiv(placeWrap(rounded), pixels, nullptr));
            }
        }
        if (useY) {
            flags |= kDFInfoYZone;
            ref = placeWrap(int64_t(offsetY) + fxMul(fxFromFloat(shape->zoneYPos), em));
            const Fixed height = fxMul(fxFromFloat(shape->zoneYLen), em);
            const Fixed pixels = fxMul(height, sy);
            if (pixels != 0) {
                const int64_t rounded = roundGap(pixels, lcdY && thirds);
                if (rounded != 0)
                    sy = fxMul(sy, fxDiv(placeWrap(rounded), pixels, nullptr));
            }
        }
        // Has to follow the zone rounding, because the offset must be scaled by the final sx and
        // sy.
        ox = int64_t(px) - kPlaceHalf - fxMul(offsetX, sx);
        oy = int64_t(py) - kPlaceHalf - fxMul(offsetY, sy);
        int32_t* phase = aligned ? &placement->phase : nullptr;
        if (useX) {
            // At most one axis works in thirds, since lcdX and lcdY come from different modes, so
            // the two corrections do not compete for the phase.
            const int64_t q = int64_t(fxMul(stem, sx)) + ox;
            corrections[0] = placeCorrection(q, lcdX && thirds, phase);
            ox += corrections[0];
        }
        if (useY) {
            // r undoes the shift that rounding sy gave the reference line: q reduces to pen - 1/2
            // + zoneYPos * em * syUnrounded. The line is snapped from there, so oy must take r as
            // well as the correction.
            const int64_t r = fxMul(fxMul(placeWrap(int64_t(syUnrounded) - sy), fxFromFloat(shape->zoneYPos)), em);
            const int64_t q = int64_t(fxMul(ref, sy)) + r + oy;
            corrections[1] = placeCorrection(q, lcdY && thirds, phase);
            oy += corrections[1] + r;
        }
        m0 = sx;
        m1 = 0;
        m3 = 0;
        m4 = sy;
    } else {
        const Fixed cs = fxCos(angle), sn = fxSin(angle);
        m0 = fxMul(cs, sx);
        m1 = placeWrap(-int64_t(fxMul(sn, sy)));
        m3 = fxMul(sn, sx);
        m4 = fxMul(cs, sy);
        const Fixed cx = fxFromFloat(run->centreX), cy = fxFromFloat(run->centreY);
        // The offset pen position is made relative to the rotation centre, turned, and moved back.
        const Fixed a = placeWrap(int64_t(px) - fxMul(offsetX, sx) - cx);
        const Fixed b = placeWrap(int64_t(py) - fxMul(offsetY, sy) - cy);
        ox = int64_t(cx) + fxMul(a, cs) - fxMul(b, sn);
        oy = int64_t(cy) + fxMul(a, sn) + fxMul(b, cs);
        // Here the half pixel depends on the caller; the unrotated branch takes it off in every
        // case.
        if (halfPixelShift) {
            ox -= kPlaceHalf;
            oy -= kPlaceHalf;
        }
    }

    // The image box of the unit square under the linear part.
    const int64_t xs[4] = {0, m0, m1, int64_t(m0) + m1};
    const int64_t ys[4] = {0, m3, m4, int64_t(m3) + m4};
    const int64_t xLo = *std::min_element(xs, xs + 4), xHi = *std::max_element(xs, xs + 4);
    const int64_t yLo = *std::min_element(ys, ys + 4), yHi = *std::max_element(ys, ys + 4);
    placement->imageWidth = placeExtent(xLo, xHi, lcdX ? kPlaceFiveThirds : kFixedOne);
    placement->imageHeight = placeExtent(yLo, yHi, lcdY ? kPlaceFiveThirds : kFixedOne);
    // The origin is the nearest pixel, and the matrix keeps the remainder relative to the image.
    // With xLo = 0 and ox = 3.7 the origin is floor(4.2) = 4 and m2 is -0.3. Under LCD the smaller
    // addend leaves a remainder from -1/6 up to 5/6.
    placement->originX = int32_t(placeFloor(ox + xLo + (lcdX ? kPlaceSixth : kPlaceHalf)));
    placement->originY = int32_t(placeFloor(oy + yLo + (lcdY ? kPlaceSixth : kPlaceHalf)));
    int64_t m2 = ox - (int64_t(placement->originX) << 16);
    int64_t m5 = oy - (int64_t(placement->originY) << 16);
    // Drops the pen's fraction from the translation, so grid fitting meets the outline as if the
    // pen stood on a whole pixel: at pen 10.3, m2 falls by 0.3. The origin stays as computed from
    // the real pen.
    if (run->hintMode == kDFHintGridFit && unrotated) {
        m2 += ((placeFloor(int64_t(px) + kPlaceHalf)) << 16) - px;
        m5 += ((placeFloor(int64_t(py) + kPlaceHalf)) << 16) - py;
    }

    const Fixed matrix[6] = {m0, m1, placeWrap(m2), m3, m4, placeWrap(m5)};
    for (int i = 0; i < 6; ++i)
        params->matrix[i] = fxToFloat(matrix[i]);
    params->matrix[6] = 0.0f;
    params->matrix[7] = 0.0f;
    params->matrix[8] = 1.0f;
    // Cutoffs: the larger is the inside one; both within 20 pixels.
    const float c0 = run->cutoff0, c1 = run->cutoff1;
    float inside = c0 >= c1 ? c0 : c1;
    float outside = c0 >= c1 ? c1 : c0;
    inside = std::clamp(inside, -20.0f, 20.0f);
    outside = std::clamp(outside, -20.0f, 20.0f);
    // NaN passes through the clamp because its comparisons are false; being unequal to itself, it
    // is caught here.
    if (!(inside == inside))
        inside = 0.0f;
    if (!(outside == outside))
        outside = 0.0f;
    params->insideCutoff = inside;
    params->outsideCutoff = outside;
    params->gamma = run->gamma;
    params->spare = 1.0f;
    params->aaMode = run->aaMode;
    params->lcdFilter = run->lcdFilter;
    params->lcdFilterAmount = run->lcdFilterAmount;
    // The hint mode is dropped for a rotated glyph, as the rotated branch aligned nothing to the
    // grid.
    params->hintMode = unrotated ? run->hintMode : 0;
    params->pixelsPerEm = fxToFloat(Fixed(std::clamp<int64_t>(ppem, INT32_MIN, INT32_MAX)));

    const Fixed scale = fxFromFloat(shape->scale);
    scales->value[0] = fxToFloat(fxMul(scale, sxUnrounded));
    scales->value[1] = fxToFloat(fxMul(scale, syUnrounded));
    scales->value[2] = fxToFloat(fxMul(scale, sx));
    scales->value[3] = fxToFloat(fxMul(scale, sy));
    scales->value[4] = fxToFloat(corrections[0]);
    scales->value[5] = fxToFloat(corrections[1]);

    if (info) {
        info->flags = flags;
        info->stem = fxToFloat(stem);
        info->ref = fxToFloat(ref);
        info->offsetX = shape->offsetX;
        info->offsetY = shape->offsetY;
        info->sx = fxToFloat(sx);
        info->sy = fxToFloat(sy);
        info->syUnrounded = fxToFloat(syUnrounded);
        for (int i = 0; i < 4; ++i)
            info->scales[i] = scales->value[i];
    }
}

void dfSetupGlyphRenderFromOutline(DFContext* context, const DFGlyphOutline* outline, const DFRunParams* run,
                                   DFRenderParams* params, DFPlacement* placement, DFGlyphScales* scales,
                                   DFGlyphInfo* info, int32_t halfPixelShift)
{
    // Null is passed on so that the zero image size is set in one place.
    if (!outline) {
        dfSetupGlyphRender(context, nullptr, run, params, placement, scales, info, halfPixelShift);
        return;
    }
    // A shape header holding only the normalisation and the zones.
    DFShape header;
    // Zeroing leaves elementCount at 0, so this header serves for setup and has nothing to draw.
    std::memset(&header, 0, sizeof header);
    header.magic = kDFShapeMagic;
    header.byteSize = sizeof(DFShape);
    header.elementOffset = sizeof(DFShape);
    header.charCode = outline->charCode;
    header.kind = outline->kind;
    dfShapeNormalisation(outline, &header.scale, &header.offsetX, &header.offsetY, &header.emSize);
    dfLoadShapeZones(outline, &header);
    dfSetupGlyphRender(context, &header, run, params, placement, scales, info, halfPixelShift);
}

// Repeats the unrotated placement from saved values, without the shape. info holds no angle, so it
// fits only images set up unrotated. The scales in it are already rounded and are not rounded
// again; the image size is not written.
void dfPlaceGlyphImage(DFContext*, const DFRunParams* run, const DFGlyphInfo* info, DFPlacement* placement,
                       DFGlyphScales* scales, int32_t halfPixelShift)
{
    const Fixed sx = fxFromFloat(info->sx), sy = fxFromFloat(info->sy);
    const Fixed offsetX = fxFromFloat(info->offsetX), offsetY = fxFromFloat(info->offsetY);
    int64_t ox = int64_t(fxFromFloat(run->penX)) - fxMul(offsetX, sx);
    int64_t oy = int64_t(fxFromFloat(run->penY)) - fxMul(offsetY, sy);
    if (halfPixelShift) {
        ox -= kPlaceHalf;
        oy -= kPlaceHalf;
    }
    scales->value[4] = 0.0f;
    scales->value[5] = 0.0f;
    const uint32_t flags = info->flags;
    if (flags & kDFInfoAligned)
        placement->phase = 1;
    int32_t* phase = (flags & kDFInfoAligned) ? &placement->phase : nullptr;
    const Fixed stem = fxFromFloat(info->stem), ref = fxFromFloat(info->ref);
    if (flags & kDFInfoXZone) {
        const int64_t q = int64_t(fxMul(stem, sx)) + ox;
        const Fixed k = placeCorrection(q, (flags & kDFInfoLcdX) && (flags & kDFInfoThirds), phase);
        ox += k;
        scales->value[4] = fxToFloat(k);
    }
    if (flags & kDFInfoYZone) {
        // ref - offsetY gives back zoneYPos * em, which info does not store, so r matches the one
        // in the setup.
        const int64_t r =
            fxMul(placeWrap(int64_t(fxFromFloat(info->syUnrounded)) - sy), placeWrap(int64_t(ref) - offsetY));
        const int64_t q = int64_t(fxMul(ref, sy)) + r + oy;
        const Fixed k = placeCorrection(q, (flags & kDFInfoLcdY) && (flags & kDFInfoThirds), phase);
        oy += k + r;
        scales->value[5] = fxToFloat(k);
    }
    // min(sx, 0) is the left edge of the unit square under an unrotated matrix, the setup's xLo.
    placement->originX =
        int32_t(placeFloor(std::min<int64_t>(sx, 0) + ox + ((flags & kDFInfoLcdX) ? kPlaceSixth : kPlaceHalf)));
    placement->originY =
        int32_t(placeFloor(std::min<int64_t>(sy, 0) + oy + ((flags & kDFInfoLcdY) ? kPlaceSixth : kPlaceHalf)));
    for (int i = 0; i < 4; ++i)
        scales->value[i] = info->scales[i];
}

} // namespace pellior
