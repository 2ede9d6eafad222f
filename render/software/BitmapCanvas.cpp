/*
 * Makes canvases over zeroed system memory, refusing bad sizes before allocating, and frees the
 * memory when the canvas ends.
 */
#include "render/software/BitmapCanvas.h"

#include "render/software/PixelFormats.h"
#include "vm/gc/SystemAlloc.h"

namespace {

constexpr int64_t kBitmapCanvasByteLimit = 0x7FFFFFFF;

}  // namespace

BitmapCanvas* BitmapCanvas::create(coreplayer::View* view, int32_t width, int32_t height, int32_t format,
                                   uint32_t flags)
{
    const int32_t bytes = bytesPerPixel(format);
    if (width < 1 || height < 1 || bytes == 0)
        return nullptr;
    // The size is worked out in 64 bits: 40000 x 20000 at 4 bytes is 3,200,000,000, which
    // overflows int32_t but here compares above the limit and is refused.
    const int64_t rowBytes = int64_t {width} * bytes;
    if (rowBytes * height > kBitmapCanvasByteLimit)
        return nullptr;
    auto* memory = static_cast<uint8_t*>(Krgc::systemAlloc(static_cast<size_t>(rowBytes * height),
                                                           Krgc::kSystemAllocZero | Krgc::kSystemAllocCanFail));
    if (!memory)
        return nullptr;
    // With a height of at least 1, a row is no longer than the whole buffer, so its size fits
    // int32_t.
    return new BitmapCanvas(view, width, height, format, flags, memory, static_cast<int32_t>(rowBytes));
}

BitmapCanvas::BitmapCanvas(coreplayer::View* view, int32_t width, int32_t height, int32_t format, uint32_t flags,
                           uint8_t* memory, int32_t rowBytes)
    : Canvas(view, width, height, format, flags)
{
    setPixelMemory(memory, rowBytes);
}

BitmapCanvas::~BitmapCanvas()
{
    Krgc::systemFree(pixelMemory());
}
