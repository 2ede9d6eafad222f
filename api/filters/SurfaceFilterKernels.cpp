/*
 * Compares, copies, measures and runs filter lists, and hands these operations out as one table of
 * function pointers. List comparison walks two lists in step and passes each pair of records to
 * sameFilterSettings, which picks the fields to compare by filter type. Measuring and running
 * forward to the filter chain, both with a default FilterScale, so they work at the same scale. A
 * null list and an empty one mean the same throughout: no filters.
 */
#include "api/filters/SurfaceFilterKernels.h"

#include "api/filters/FilterCanvas.h"
#include "api/filters/FilterChain.h"
#include "player/display/render/SurfaceFilterAnswers.h"

#include <cstring>

namespace {

// The links and gpuFilter are left out, so records in different lists can still be equal.
bool sameShadow(const DropShadowFilter& a, const DropShadowFilter& b)
{
    return a.color == b.color && a.shadowColor == b.shadowColor && a.blurX == b.blurX && a.blurY == b.blurY &&
           a.quality == b.quality && a.strength == b.strength && a.angle == b.angle && a.distance == b.distance &&
           a.inner == b.inner && a.knockout == b.knockout && a.compositeSource == b.compositeSource &&
           a.isBevel == b.isBevel && a.full == b.full;
}

// Frees a list made by copyKernelList; null is harmless.
void releaseKernelList(SurfaceFilterList* list)
{
    delete list;
}

SurfaceFilterList* copyKernelList(const SurfaceFilterList* list)
{
    // No filters gives null, so a null result is not a failure. Otherwise the caller owns the
    // copy.
    if (!list || list->empty())
        return nullptr;
    auto* copy = new SurfaceFilterList;
    copy->copyFrom(*list);
    return copy;
}

bool equalKernelLists(const SurfaceFilterList* a, const SurfaceFilterList* b)
{
    const int32_t countA = a ? a->count() : 0;
    const int32_t countB = b ? b->count() : 0;
    if (countA != countB)
        return false;
    // Must come before the loop: with both counts 0 either pointer may be null, and the loop
    // dereferences both.
    if (countA == 0)
        return true;
    // Order counts: blur then glow differs from glow then blur, as the first pair already has
    // different types.
    for (const SurfaceFilter *x = a->first(), *y = b->first(); x && y; x = x->next, y = y->next) {
        if (!sameFilterSettings(*x, *y))
            return false;
    }
    return true;
}

SRECT grownKernelBounds(const SurfaceFilterList* list, const SRECT& content)
{
    if (!list || list->empty())
        return content;
    return filteredBoundsOf(*list, content, FilterScale{});
}

bool applyKernelList(const SurfaceFilterList* list, uint32_t* content, int32_t width, int32_t height, uint32_t* out,
                     int32_t outWidth, int32_t outHeight, int32_t contentVersion)
{
    // Returning here leaves out unwritten.
    if (!list || list->empty() || !content || !out || width <= 0 || height <= 0)
        return false;
    FilterCanvas source(content, width, width, height, FilterCanvas::kPremultipliedFormat);
    FilterCanvas filtered(out, outWidth, outWidth, outHeight, FilterCanvas::kPremultipliedFormat);
    FilterContext context;
    context.contentVersion = contentVersion;
    return applyFilterList(*list, &source, width, height, &filtered, FilterScale{}, context);
}

// Filled by position, so the order must follow the members of SurfaceFilterAnswers.
const SurfaceFilterAnswers kSurfaceFilterKernels = {releaseKernelList, copyKernelList, equalKernelLists,
                                                    grownKernelBounds, applyKernelList};

}  // namespace

bool sameFilterSettings(const SurfaceFilter& a, const SurfaceFilter& b)
{
    // The casts below rely on this test: the type of a then holds for b too.
    if (a.filterType() != b.filterType())
        return false;
    switch (a.filterType()) {
    case SurfaceFilter::kDropShadow:
    case SurfaceFilter::kGlow:
    case SurfaceFilter::kBevel:
        return sameShadow(static_cast<const DropShadowFilter&>(a), static_cast<const DropShadowFilter&>(b));
    case SurfaceFilter::kGradientGlow:
    case SurfaceFilter::kGradientBevel: {
        const auto& x = static_cast<const GradientGlowAndBevelFilter&>(a);
        const auto& y = static_cast<const GradientGlowAndBevelFilter&>(b);
        if (!sameShadow(x, y) || x.gradientCount != y.gradientCount)
            return false;
        // With a count of 3 only entries 0 to 2 matter; leftovers beyond are ignored. The second
        // bound keeps the index below kMaxEntries.
        for (int32_t i = 0; i < x.gradientCount && i < GradientGlowAndBevelFilter::kMaxEntries; ++i) {
            if (x.ratios[i] != y.ratios[i] || x.colors[i] != y.colors[i])
                return false;
        }
        return true;
    }
    case SurfaceFilter::kBlur: {
        const auto& x = static_cast<const BlurFilter&>(a);
        const auto& y = static_cast<const BlurFilter&>(b);
        return x.blurX == y.blurX && x.blurY == y.blurY && x.quality == y.quality;
    }
    case SurfaceFilter::kColorMatrix: {
        const auto& x = static_cast<const ColorMatrixFilter&>(a);
        const auto& y = static_cast<const ColorMatrixFilter&>(b);
        // Compares bytes, and sizeof covers all entries only while matrix is an array member, not
        // a pointer.
        return std::memcmp(x.matrix, y.matrix, sizeof x.matrix) == 0;
    }
    case SurfaceFilter::kConvolution: {
        const auto& x = static_cast<const ConvolutionFilter&>(a);
        const auto& y = static_cast<const ConvolutionFilter&>(b);
        if (x.matrixX != y.matrixX || x.matrixY != y.matrixY || x.matrixCount != y.matrixCount ||
            x.divisor != y.divisor || x.bias != y.bias || x.preserveAlpha != y.preserveAlpha || x.clamp != y.clamp ||
            x.color != y.color)
            return false;
        // The counts are equal by now, so one bound serves both arrays.
        for (int32_t i = 0; i < x.matrixCount; ++i) {
            if (x.matrixValues[i] != y.matrixValues[i])
                return false;
        }
        return true;
    }
    // Such a record is unequal even to itself, so a list holding one never equals its own copy.
    default:
        return false;
    }
}

const SurfaceFilterAnswers* surfaceFilterKernels()
{
    // The table has static storage: callers may keep the pointer and must not free it.
    return &kSurfaceFilterKernels;
}
