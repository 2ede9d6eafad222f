#include "render/software/StackCompositing.h"

#include <algorithm>

#include "render/software/ColorTransformTable.h"
#include "render/software/PixelShaderState.h"
#include "render/software/RBlendStack.h"
#include "render/software/RColor.h"
#include "render/software/RRaster.h"
#include "render/software/RasterSweep.h"
#include "render/software/SpanCompositing.h"

namespace {

// How the colour on top of a group is blended into what lies below: the
// first entry from first on whose mode is not normal, its mode and, for
// shader layers, this thread's copy of its shader. Past the last entry the
// group is composited normally.
struct GroupBlend {
    int32_t entry;
    uint8_t mode;
    PixelShaderState* shader;
};

GroupBlend groupBlend(const RRaster* r, const RBlendStack* stack, int32_t first) {
    int32_t j = std::max(first, 0);
    while (j < stack->count && stack->modes[j] == kBlendNormal)
        ++j;
    if (j >= stack->count)
        return {stack->count, kBlendNormal, nullptr};
    const uint8_t mode = stack->modes[j];
    PixelShaderState* shader = nullptr;
    if (mode == kBlendShader && stack->shaders[j])
        shader = stack->shaders[j]->copyForThreadSlot(r->threadSlot + 1);
    return {j, mode, shader};
}

// Alpha and erase layers act only on targets whose owner allows them.
bool skippedAlphaLayer(const RRaster* r, const RBlendStack* stack, int32_t first, int32_t depth) {
    if (depth >= 0 || r->alphaLayers)
        return false;
    for (int32_t k = first; k < stack->count; ++k) {
        if (stack->modes[k] == kBlendAlpha || stack->modes[k] == kBlendErase)
            return true;
    }
    return false;
}

// Whether a colour's blend stack reaches depth and records layer there.
bool recordsLayerAt(const RColor* colour, int32_t depth, uint16_t layer) {
    const RBlendStack* stack = colour->blendStack;
    return stack && depth < stack->count && stack->layers[depth] == layer;
}

// Walks the group of stack[n - 1] at depth: each colour is composited alone
// (compositeAlone) or, when the colour above it belongs to a deeper group
// of the same layer, that group is composited into a cleared buffer first
// (compositeNested). Answers the colours that remain.
template <class Alone, class Nested>
int32_t walkBlendGroup(RRaster* r, RColor** stack, int32_t n, int32_t depth, Alone compositeAlone,
                       Nested compositeNested) {
    const int32_t d = std::max(depth, 0);
    if (n <= 0 || !stack[n - 1]->blendStack || d >= stack[n - 1]->blendStack->count)
        return n;
    const uint16_t groupLayer = stack[n - 1]->blendStack->layers[d];
    while (n > 0) {
        RColor* colour = stack[n - 1];
        RBlendStack* blend = colour->blendStack;
        const GroupBlend how = groupBlend(r, blend, depth + 1);
        if (skippedAlphaLayer(r, blend, how.entry, depth)) {
            --n;
        } else if (how.entry < blend->count && n > 1 && recordsLayerAt(stack[n - 2], how.entry, blend->layers[how.entry])) {
            n = compositeNested(n, how, blend);
        } else {
            const uint8_t savedMode = colour->blendMode;
            PixelShaderState* savedShader = colour->blendShader;
            colour->blendMode = how.mode;
            colour->blendShader = how.shader;
            blend->current = static_cast<uint8_t>(how.entry | kBlendStackIterate);
            compositeAlone(colour);
            colour->blendMode = savedMode;
            colour->blendShader = savedShader;
            --n;
        }
        if (n <= 0 || !recordsLayerAt(stack[n - 1], d, groupLayer))
            break;
    }
    return n;
}

}  // namespace

void compositeStackSpan(RRaster* r, int32_t x1, int32_t x2, RColor** stack, int32_t n)
{
    RColor* bottom = stack[n - 1];
    while (x1 < x2) {
        const int32_t end = std::min(x2, x1 + kMaxSpanPixels);
        RPixelSpanBuffer buffer;
        int32_t remaining = n;
        if (bottom->blendMode != kColorOpaque || bottom->blendStack || bottom->kind == kColorLcdGlyphs) {
            r->spanReader(r, x1, end, buffer.pixels);
        } else if (bottom->kind == kColorSolid) {
            // Consecutive solid colours at the bottom fold into one constant.
            RPixel base = bottom->rgba;
            --remaining;
            while (remaining > 0 && stack[remaining - 1]->kind == kColorSolid && !stack[remaining - 1]->blendStack) {
                base = overPixel(stack[remaining - 1]->rgba, base);
                --remaining;
            }
            std::fill(buffer.pixels, buffer.pixels + (end - x1), base);
        } else {
            // An opaque bottom colour of another kind overwrites the buffer;
            // it starts clear all the same, so that no span operation ever
            // reads what the stack held before.
            std::fill(buffer.pixels, buffer.pixels + (end - x1), RPixel{0, 0, 0, 0});
        }
        while (remaining > 0) {
            RColor* colour = stack[remaining - 1];
            if (colour->blendStack) {
                remaining = blendGroupSpan(r, stack, remaining, x1, end, buffer.pixels, -1);
                continue;
            }
            colour->compositeSpan(colour, x1, end, buffer.pixels);
            --remaining;
        }
        r->spanWriter(r, x1, end, buffer.pixels, 0);
        x1 = end;
    }
}

int32_t blendGroupSpan(RRaster* r, RColor** stack, int32_t n, int32_t x1, int32_t x2, RPixel* pixels, int32_t depth)
{
    const int32_t count = x2 - x1;
    return walkBlendGroup(
        r, stack, n, depth, [&](RColor* colour) { colour->compositeSpan(colour, x1, x2, pixels); },
        [&](int32_t remaining, const GroupBlend& how, RBlendStack* blend) {
            RPixelSpanBuffer group;
            std::fill(group.pixels, group.pixels + count, RPixel{0, 0, 0, 0});
            remaining = blendGroupSpan(r, stack, remaining, x1, x2, group.pixels, how.entry);
            blend->current = static_cast<uint8_t>(how.entry);
            blendStackApplyTables(blend, r, group.pixels, count);
            blendSpan(group.pixels, pixels, count, how.mode, false, how.shader);
            return remaining;
        });
}

int32_t blendGroupPixel(RRaster* r, RColor** stack, int32_t n, int32_t x, uint32_t key, RPixel* pixel, int32_t depth)
{
    return walkBlendGroup(
        r, stack, n, depth,
        [&](RColor* colour) {
            RPixel value = rasterEvaluateColour(colour, x, key);
            if (colour->blendMode <= kColorNormalAlpha) {
                *pixel = overPixel(value, *pixel);
                return;
            }
            blendStackApplyTables(colour->blendStack, r, &value, 1);
            blendPixel(&value, pixel, colour->blendMode, colour->blendShader);
        },
        [&](int32_t remaining, const GroupBlend& how, RBlendStack* blend) {
            RPixel group{0, 0, 0, 0};
            remaining = blendGroupPixel(r, stack, remaining, x, key, &group, how.entry);
            blend->current = static_cast<uint8_t>(how.entry);
            blendStackApplyTables(blend, r, &group, 1);
            blendPixel(&group, pixel, how.mode, how.shader);
            return remaining;
        });
}
