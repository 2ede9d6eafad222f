#include "render/surfaces/filters/FilterChain.h"

#include "render/surfaces/filters/FilterCanvas.h"

#include <memory>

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
    std::unique_ptr<FilterCanvas> current;
    SRECT sourceRect {0, width, 0, height};
    for (SurfaceFilter* filter = filters.first(); filter; filter = filter->next) {
        // The grown area in the source's coordinates is the destination
        // rectangle moved back by the reach: each filter moves it forward
        // again, so the result fills a canvas of the grown size from (0, 0).
        SRECT destRect;
        filter->growBounds(sourceRect, sourceRect, &destRect, 1, scale);
        std::unique_ptr<FilterCanvas> intermediate;
        Canvas* dest = filtered;
        if (filter->next) {
            intermediate = FilterCanvas::create(destRect.xmax - destRect.xmin, destRect.ymax - destRect.ymin,
                                                FilterCanvas::kPremultipliedFormat);
            if (!intermediate)
                return false;
            dest = intermediate.get();
        }
        if (!filter->applyToSurface(source, sourceRect, dest, destRect, sourceRect, scale, context))
            return false;
        current = std::move(intermediate);
        source = dest;
        sourceRect = {0, dest->width(), 0, dest->height()};
    }
    return true;
}
