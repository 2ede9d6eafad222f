/*
 * Draws into one memory canvas that resize replaces whole, and makes further canvases on request,
 * counting them.
 */
#include "tests/support/display/MemoryDisplayContext.h"

MemoryDisplayContext::MemoryDisplayContext(DisplayContextView* view, int32_t width, int32_t height, int32_t format)
    : DisplayContext(view), m_format(format),
      m_canvas(std::make_unique<raster_test::MemoryCanvas>(width, height, format))
{
}

bool MemoryDisplayContext::resize(const Size& size, const Size& stageSize)
{
    (void)stageSize;
    // Refused before the swap, so the old canvas survives; a successful swap destroys it, and
    // pointers from renderTarget must be fetched again.
    if (size.width <= 0 || size.height <= 0)
        return false;
    m_canvas = std::make_unique<raster_test::MemoryCanvas>(size.width, size.height, m_format);
    return true;
}

Canvas* MemoryDisplayContext::createCanvas(int32_t width, int32_t height, int32_t format, uint32_t flags)
{
    if (!(flags & 0x100))
        return nullptr;
    ++canvasesMade;
    return new raster_test::MemoryCanvas(width, height, format, canvasOptions);
}
