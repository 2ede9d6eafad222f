#include "render/surfaces/filters/FilterChain.h"

#include "render/surfaces/filters/FilterCanvas.h"

#include <memory>

namespace {

FilterIntermediateCounts g_intermediates;
FilterIntermediateGate g_gate = nullptr;
void* g_gateData = nullptr;

// An intermediate canvas counted while it lives.
struct CountedCanvas {
    std::unique_ptr<FilterCanvas> canvas;
    CountedCanvas() = default;
    explicit CountedCanvas(std::unique_ptr<FilterCanvas> made) : canvas(std::move(made))
    {
        if (canvas)
            ++g_intermediates.made;
    }
    CountedCanvas(CountedCanvas&& other) noexcept : canvas(std::move(other.canvas)) {}
    CountedCanvas& operator=(CountedCanvas&& other) noexcept
    {
        release();
        canvas = std::move(other.canvas);
        return *this;
    }
    ~CountedCanvas() { release(); }
    void release()
    {
        if (canvas)
            ++g_intermediates.released;
        canvas.reset();
    }
};

}  // namespace

FilterIntermediateCounts filterIntermediateCounts()
{
    return g_intermediates;
}

void setFilterIntermediateGate(FilterIntermediateGate gate, void* data)
{
    g_gate = gate;
    g_gateData = data;
}

bool filterIsLocal(const SurfaceFilter& filter)
{
    switch (filter.filterType()) {
    case SurfaceFilter::kBlur:
    case SurfaceFilter::kColorMatrix:
        return true;
    case SurfaceFilter::kDropShadow:
    case SurfaceFilter::kGlow:
    case SurfaceFilter::kGradientGlow:
        // An inner effect is clipped to the content's bounds, which a part
        // of the image does not have.
        return !static_cast<const DropShadowFilter&>(filter).inner;
    default:
        // Bevels (inner by kind), convolutions (their edge rules), maps
        // placed by their point and programs are not.
        return false;
    }
}

SRECT filteredBoundsOf(const SurfaceFilterList& filters, const SRECT& content, const FilterScale& scale)
{
    SRECT area = content;
    for (SurfaceFilter* filter = filters.first(); filter; filter = filter->next) {
        SRECT grown;
        const SRECT bounds = area;
        filter->growBounds(bounds, area, &grown, 1, scale);
        area = grown;
    }
    return area;
}

bool applyFilterList(const SurfaceFilterList& filters, Canvas* content, int32_t width, int32_t height,
                     Canvas* filtered, const FilterScale& scale, const FilterContext& context)
{
    Canvas* source = content;
    CountedCanvas current;
    SRECT sourceRect {0, width, 0, height};
    int32_t index = 0;
    for (SurfaceFilter* filter = filters.first(); filter; filter = filter->next) {
        // The grown area in the source's coordinates is the destination
        // rectangle moved back by the reach: each filter moves it forward
        // again, so the result fills a canvas of the grown size from (0, 0).
        SRECT destRect;
        filter->growBounds(sourceRect, sourceRect, &destRect, 1, scale);
        CountedCanvas intermediate;
        Canvas* dest = filtered;
        if (filter->next) {
            // A refused canvas ends the pass; the ones made go with it.
            if (g_gate && !g_gate(index++, g_gateData))
                return false;
            intermediate = CountedCanvas(FilterCanvas::create(destRect.xmax - destRect.xmin,
                                                              destRect.ymax - destRect.ymin,
                                                              FilterCanvas::kPremultipliedFormat));
            if (!intermediate.canvas)
                return false;
            dest = intermediate.canvas.get();
        }
        if (!filter->applyToSurface(source, sourceRect, dest, destRect, sourceRect, scale, context))
            return false;
        current = std::move(intermediate);
        source = dest;
        sourceRect = {0, dest->width(), 0, dest->height()};
    }
    return true;
}
