// The blend modes, per pixel and per span.
//
//   mode          colour lanes                                         alpha
//   3 multiply    div255(D(255 - Sa) + S(D + 255 - Da))                normal
//   4 screen      div255((S + D)255 - SD)                              normal
//   5 lighten     max(S + div255(D(255 - Sa)), D + div255(S(255 - Da))) normal
//   6 darken      min(the same two)                                    normal
//   7 difference  div255((S + D)255 - 2 min(Sa D, Da S))               normal
//   8 add         min(D + S, 255)                                      min(Da + Sa, 255)
//   9 subtract    max(D - S, 0)                                        min(Da + Sa, 255)
//   10 invert     div255((D + Sa)255 - 2 D Sa)                         normal
//   11 alpha      div255(D Sa)                                         div255(Da Sa)
//   12 erase      div255(D(255 - Sa))                                  div255(Da(255 - Sa))
//   13 overlay    D > Da >> 1: (S + D) - div255(D(2S - Sa) + Da(Sa - S) + 255)
//                 else div255(D(255 - Sa) + S(2D - Da + 255))          normal
//   14 hard light as overlay, choosing by S > Sa >> 1                  normal
//
// "normal" alpha: Sa + div255(Da(255 - Sa)), or 255 when Da is 255.
#include <algorithm>

#include "render/software/PixelShaderState.h"
#include "render/software/SpanCompositing.h"

namespace {

int32_t normalAlpha(int32_t sa, int32_t da) {
    return da != 255 ? sa + div255(da * (255 - sa)) : 255;
}

// The screen-like and multiply-like halves of overlay and hard light.
int32_t overlayLane(bool screenBranch, int32_t s, int32_t d, int32_t sa, int32_t da) {
    if (screenBranch)
        return (s + d) - div255(d * (2 * s - sa) + da * (sa - s) + 255);
    return div255(d * (255 - sa) + s * (2 * d - da + 255));
}

int32_t blendLane(uint8_t mode, int32_t s, int32_t d, int32_t sa, int32_t da) {
    switch (mode) {
    case kBlendMultiply:
        return div255(d * (255 - sa) + s * (d + 255 - da));
    case kBlendScreen:
        return div255((s + d) * 255 - s * d);
    case kBlendLighten:
        return std::max(s + div255(d * (255 - sa)), d + div255(s * (255 - da)));
    case kBlendDarken:
        return std::min(s + div255(d * (255 - sa)), d + div255(s * (255 - da)));
    case kBlendDifference:
        return div255((s + d) * 255 - 2 * std::min(sa * d, da * s));
    case kBlendAdd:
        return std::min(d + s, 255);
    case kBlendSubtract:
        return std::max(d - s, 0);
    case kBlendInvert:
        return div255((d + sa) * 255 - 2 * d * sa);
    case kBlendAlpha:
        return div255(d * sa);
    case kBlendErase:
        return div255(d * (255 - sa));
    case kBlendOverlay:
        return overlayLane(d > (da >> 1), s, d, sa, da);
    case kBlendHardLight:
        return overlayLane(s > (sa >> 1), s, d, sa, da);
    default:
        return d;
    }
}

int32_t blendAlpha(uint8_t mode, int32_t sa, int32_t da) {
    switch (mode) {
    case kBlendAdd:
    case kBlendSubtract:
        return std::min(da + sa, 255);
    case kBlendAlpha:
        return div255(da * sa);
    case kBlendErase:
        return div255(da * (255 - sa));
    default:
        return normalAlpha(sa, da);
    }
}

bool isSeparableMode(uint8_t mode) {
    return mode >= kBlendMultiply && mode <= kBlendHardLight;
}

RPixel blendSeparable(const RPixel& s, const RPixel& d, uint8_t mode) {
    const auto lane = [&](uint16_t sl, uint16_t dl) {
        return static_cast<uint16_t>(blendLane(mode, sl, dl, s.a, d.a));
    };
    return RPixel{lane(s.b, d.b), lane(s.g, d.g), lane(s.r, d.r), static_cast<uint16_t>(blendAlpha(mode, s.a, d.a))};
}

// Hands the pixels to the pixel-shader interpreter: the destination is its
// output and background input, the source its foreground input.
void runShader(PixelShaderState* shader, const RPixel* source, RPixel* destination, bool sourceIsConstant,
               int32_t count, int32_t groupSize) {
    if (sourceIsConstant)
        shader->flags |= PixelShaderState::kSourceIsConstant;
    else
        shader->flags &= ~PixelShaderState::kSourceIsConstant;
    shader->output = destination;
    shader->background = destination;
    shader->foreground = source;
    shader->runInterpreter(count, 1, groupSize);
}

}  // namespace

void blendPixel(const RPixel* source, RPixel* destination, uint8_t mode, PixelShaderState* shader)
{
    if (mode == kBlendShader) {
        if (shader)
            runShader(shader, source, destination, true, 1, 1);
        else
            *destination = RPixel{255, 255, 0, 0};
        return;
    }
    if (isSeparableMode(mode))
        *destination = blendSeparable(*source, *destination, mode);
    else
        *destination = overPixel(*source, *destination);
}

void blendSpan(const RPixel* source, RPixel* destination, int32_t count, uint8_t mode, bool sourceIsConstant,
               PixelShaderState* shader)
{
    if (count <= 0)
        return;
    if (mode == kBlendShader && shader) {
        // Four pixels at a time, then the remaining one to three together.
        const int32_t grouped = count & ~3;
        if (grouped)
            runShader(shader, source, destination, sourceIsConstant, grouped, 4);
        if (const int32_t rest = count - grouped)
            runShader(shader, sourceIsConstant ? source : source + grouped, destination + grouped, sourceIsConstant,
                      rest, rest);
        return;
    }
    if (isSeparableMode(mode)) {
        for (int32_t i = 0; i < count; ++i)
            destination[i] = blendSeparable(sourceIsConstant ? *source : source[i], destination[i], mode);
        return;
    }
    if (sourceIsConstant)
        compositeConstantOver(source, destination, count);
    else
        compositeSpanOver(source, destination, count);
}
