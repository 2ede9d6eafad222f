/*
 * Gives the software renderer memory to draw into and brings the result on screen.
 * createBitmapContext works out the row layout, gets the block from allocatePixels, wraps a bitmap
 * context around it and only then hands the pixels to the canvas. The main canvas has no pixels
 * until restoreResources or resize succeeds, and present makes the layer redisplay at once. The
 * bitmap context must be dropped before the pixels under it are freed.
 */
#include "shell/ios/view/CTCoreGraphicsDisplayContext.h"

#include "host/ui/Layer.h"

#include <limits>

namespace {

// Rows are whole multiples of 16 pixels.
constexpr int64_t kRowPixelMultiple = 16;
constexpr uintptr_t kPixelAlignment = 16;

}  // namespace

CTCanvas::CTCanvas(coreplayer::View* view, int32_t width, int32_t height, int32_t format, uint32_t flags)
    : Canvas(view, width, height, format, flags), m_format(format)
{
}

CTCanvas::~CTCanvas()
{
    releaseBitmapContext();
}

bool CTCanvas::createBitmapContext()
{
    releaseBitmapContext();
    const int32_t w = width();
    const int32_t h = height();
    if (w <= 0 || h <= 0)
        return false;
    int32_t bits = canvasBitsPerPixel(m_format);
    // Rounds the width up to a multiple of 16: a width of 100 gives 112 pixels, so a row takes 448
    // bytes at 4 bytes per pixel, or 224 at 2.
    const int64_t rowPixels = (int64_t{w} + kRowPixelMultiple - 1) / kRowPixelMultiple * kRowPixelMultiple;
    host::PixelLayout layout = host::PixelLayout::Xrgb32Little;
    int64_t bytesPerPixel = 0;
    if (bits == 24) {
        bits = 32;
        bytesPerPixel = 4;
    } else if (bits == 16) {
        m_format = 4;
        bytesPerPixel = 2;
        layout = host::PixelLayout::Xrgb1555Little;
    } else if (bits == 32) {
        bytesPerPixel = 4;
    } else {
        // The bitmap contexts of this host draw 16- and 32-bit pixels only.
        return false;
    }
    const int64_t rowBytes = rowPixels * bytesPerPixel;
    // The canvas addresses rows with 32-bit steps: a byte count beyond them
    // is refused before anything is allocated.
    if (rowBytes > std::numeric_limits<int32_t>::max() || rowBytes * h > std::numeric_limits<int32_t>::max())
        return false;
    m_rowBytes = static_cast<size_t>(rowBytes);
    uint8_t* pixels = allocatePixels(w, h, bits, m_rowBytes);
    if (!pixels)
        return false;
    m_context = host::BitmapContext::create(pixels, static_cast<uint32_t>(w), static_cast<uint32_t>(h), m_rowBytes,
                                            layout);
    if (!m_context)
        return false;
    setPixelMemory(pixels, static_cast<int32_t>(m_rowBytes));
    return true;
}

void CTCanvas::releaseBitmapContext()
{
    m_context.reset();
}

CTCoreGraphicsCanvas::~CTCoreGraphicsCanvas()
{
    // The context goes before the pixels it draws over.
    releaseBitmapContext();
    setPixelMemory(nullptr, 0);
}

uint8_t* CTCoreGraphicsCanvas::allocatePixels(int32_t width, int32_t height, int32_t bits, size_t rowBytes)
{
    (void)width;
    (void)bits;
    if (height <= 0 || rowBytes > (std::numeric_limits<size_t>::max() - (kPixelAlignment - 1)) / size_t(height))
        return nullptr;
    const size_t size = size_t(height) * rowBytes + (kPixelAlignment - 1);
    // The reset below frees any earlier block, so the canvas lets go of its pointer first and
    // cannot be left with freed memory if a later step fails.
    setPixelMemory(nullptr, 0);
    m_allocation.reset(new uint8_t[size]);
    const uintptr_t at = reinterpret_cast<uintptr_t>(m_allocation.get());
    // Steps up to the next 16-byte boundary: an address 8 past one advances by 8, and the outer
    // remainder turns a step of 16 into 0 when the address is already aligned. The 15 spare bytes
    // in size cover the largest step.
    return m_allocation.get() + ((kPixelAlignment - at % kPixelAlignment) % kPixelAlignment);
}

Canvas* CTDisplayContext::createCanvas(int32_t width, int32_t height, int32_t format, uint32_t flags)
{
    if (!(flags & 0x100))
        return nullptr;
    auto canvas = std::make_unique<CTCoreGraphicsCanvas>(nullptr, width, height, format, flags);
    if (!canvas->createBitmapContext())
        return nullptr;
    return canvas.release();
}

CTCoreGraphicsDisplayContext::CTCoreGraphicsDisplayContext(DisplayContextView* view, int32_t width, int32_t height,
                                                           int32_t format)
    : CTDisplayContext(view),
      m_canvas(std::make_unique<CTCoreGraphicsCanvas>(nullptr, width, height, format,
                                                      CTCoreGraphicsCanvas::kMainCanvasFlags))
{
}

CTCoreGraphicsDisplayContext::~CTCoreGraphicsDisplayContext()
{
    m_canvas.reset();
}

bool CTCoreGraphicsDisplayContext::resize(const Size& size, const Size& stageSize)
{
    (void)stageSize;
    // Read before the old canvas goes. A canvas that createBitmapContext turned into format 4 is
    // rebuilt as format 4; 8 serves only when there is no canvas.
    const int32_t format = m_canvas ? m_canvas->pixelFormat() : 8;
    m_canvas.reset();
    m_canvas = std::make_unique<CTCoreGraphicsCanvas>(nullptr, size.width, size.height, format,
                                                      CTCoreGraphicsCanvas::kMainCanvasFlags);
    return m_canvas->createBitmapContext();
}

void CTCoreGraphicsDisplayContext::present(int32_t flags)
{
    (void)flags;
    if (std::shared_ptr<host::Layer> layer = m_layer.lock()) {
        layer->setNeedsDisplay();
        layer->displayIfNeeded();
    }
}

void CTCoreGraphicsDisplayContext::releaseResources()
{
    // Only the bitmap context goes here. The pixel block stays until restoreResources replaces it
    // or the canvas is destroyed, and a replacement starts with uninitialised contents.
    if (m_canvas)
        m_canvas->releaseBitmapContext();
}

bool CTCoreGraphicsDisplayContext::restoreResources()
{
    return m_canvas && m_canvas->createBitmapContext();
}
