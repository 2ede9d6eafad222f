/*
 * Gives the software filter passes a plain in-memory 32-bit canvas and the rectangle and pixel
 * helpers they share. A canvas either borrows its pixels or, through create, owns a zeroed array;
 * drawing code reaches both through the same pointer and row step. Locking here only keeps a
 * count, so lock and unlock must be paired by the caller. The helpers treat rectangles as
 * half-open and return plain zeros for an empty intersection, so callers can test once and skip
 * the work.
 */
#include "render/surfaces/filters/FilterCanvas.h"

#include "player/foundation/geometry/SRGB.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Bounded so that a pixel count always fits an int32 and a byte count a
// size_t without question.
constexpr int64_t kFilterCanvasPixelLimit = int64_t {1} << 28;

}  // namespace

FilterCanvas::FilterCanvas(uint32_t* pixels, int32_t rowPixels, int32_t width, int32_t height, int32_t format)
    : m_pixels(pixels), m_rowPixels(rowPixels), m_width(width), m_height(height), m_format(format)
{
}

std::unique_ptr<FilterCanvas> FilterCanvas::create(int32_t width, int32_t height, int32_t format)
{
    // The signs are tested first and the product is taken in 64 bits, so 70000 x 70000 gives
    // 4900000000 and is refused instead of wrapping to a small number.
    if (width <= 0 || height <= 0 || int64_t {width} * height > kFilterCanvasPixelLimit)
        return nullptr;
    // The trailing parentheses zero the array, and nothrow turns a failed allocation into the null
    // answer below.
    std::unique_ptr<uint32_t[]> pixels(new (std::nothrow) uint32_t[static_cast<size_t>(width) * height]());
    if (!pixels)
        return nullptr;
    auto canvas = std::make_unique<FilterCanvas>(pixels.get(), width, width, height, format);
    // The constructor only borrowed the pointer. Moving the array into the canvas makes it the
    // owner, and m_pixels stays valid because the pixels themselves do not move.
    canvas->m_owned = std::move(pixels);
    return canvas;
}

bool FilterCanvas::lock(const SRECT*)
{
    if (m_refuseLocks)
        return false;
    ++m_locks;
    return true;
}

void FilterCanvas::unlock(bool)
{
    --m_locks;
}

void FilterCanvas::clearRect(const SRECT* rect, uint32_t value)
{
    const SRECT area = filter_pixels::intersectArea(*rect, filter_pixels::canvasArea(this));
    if (filter_pixels::isEmptyArea(area) || !m_pixels)
        return;
    for (int32_t y = area.ymin; y < area.ymax; ++y)
        std::fill(row(y) + area.xmin, row(y) + area.xmax, value);
}

namespace filter_pixels {

bool isEmptyArea(const SRECT& r)
{
    return r.xmax <= r.xmin || r.ymax <= r.ymin;
}

SRECT intersectArea(const SRECT& a, const SRECT& b)
{
    // SRECT lists both x edges before the y edges. Spans 0..10 and 10..20 meet in 10..10, which is
    // empty and comes back as all zeros.
    const SRECT r {std::max(a.xmin, b.xmin), std::min(a.xmax, b.xmax), std::max(a.ymin, b.ymin),
                   std::min(a.ymax, b.ymax)};
    return isEmptyArea(r) ? SRECT {0, 0, 0, 0} : r;
}

SRECT movedArea(const SRECT& r, int32_t dx, int32_t dy)
{
    return {r.xmin + dx, r.xmax + dx, r.ymin + dy, r.ymax + dy};
}

SRECT canvasArea(const Canvas* canvas)
{
    return {0, canvas->width(), 0, canvas->height()};
}

bool is32Bit(const Canvas* canvas)
{
    const int32_t format = canvas->pixelFormat();
    return format == FilterCanvas::kOpaqueFormat || format == FilterCanvas::kPremultipliedFormat;
}

bool hasPixels(Canvas* canvas)
{
    return canvas && canvas->pixels() && canvas->width() > 0 && canvas->height() > 0;
}

uint32_t* pixelRow(Canvas* canvas, int32_t y)
{
    // The row step counts bytes, so the sum is done on the byte pointer before the cast; y is
    // widened first to keep large offsets out of 32-bit arithmetic.
    return reinterpret_cast<uint32_t*>(canvas->pixels() + static_cast<intptr_t>(y) * canvas->rowBytes());
}

std::unique_ptr<FilterCanvas> duplicateCanvas(Canvas* canvas)
{
    auto copy = FilterCanvas::create(canvas->width(), canvas->height(), canvas->pixelFormat());
    if (copy)
        CanvasAccess(canvas).copyPixels(copy.get(), canvasArea(canvas), {0, 0}, nullptr, nullptr, true, nullptr);
    return copy;
}

void extractAlpha(Canvas* canvas, uint8_t* buffer, const SRECT& rect, intptr_t bufferRowBytes, bool invert)
{
    // The lock is tried last, so no early return leaves it held. rect is not clipped here and must
    // lie within the canvas.
    if (!hasPixels(canvas) || isEmptyArea(rect) || !canvas->lock(&rect))
        return;
    for (int32_t y = rect.ymin; y < rect.ymax; ++y) {
        const uint32_t* in = pixelRow(canvas, y);
        uint8_t* out = buffer + (y - rect.ymin) * bufferRowBytes;
        for (int32_t x = rect.xmin; x < rect.xmax; ++x) {
            const auto alpha = static_cast<uint8_t>(in[x] >> 24);
            out[x - rect.xmin] = invert ? static_cast<uint8_t>(255 - alpha) : alpha;
        }
    }
    canvas->unlock(true);
}

Canvas* readableSource(Canvas* source, Canvas* dest, std::unique_ptr<FilterCanvas>* holder)
{
    // The test is on the canvas object. For two different canvases holder stays untouched;
    // otherwise the copy lives only as long as holder does.
    if (source != dest)
        return source;
    *holder = duplicateCanvas(dest);
    return holder->get();
}

SRECT remapArea(const SRECT& before, const SRECT& after, const SRECT& rect)
{
    // With before 0..100, after 10..90 and rect 50..150, the edges move by +10 and -10 and give
    // 60..140.
    return {rect.xmin + (after.xmin - before.xmin), rect.xmax + (after.xmax - before.xmax),
            rect.ymin + (after.ymin - before.ymin), rect.ymax + (after.ymax - before.ymax)};
}

int32_t rectSubtract(const SRECT& keep, const SRECT& r, SRECT out[4])
{
    if (isEmptyArea(r))
        return 0;
    // Not overlapping nor touching: r stays whole.
    if (isEmptyArea(keep) || keep.xmin > r.xmax || keep.xmax < r.xmin || keep.ymin > r.ymax || keep.ymax < r.ymin) {
        out[0] = r;
        return 1;
    }
    // With keep 2..5 and r 0..10 on both axes, the strips are 2x10, 5x10, 3x2 and 3x5 pixels: 91
    // in all, which is 100 less the 9 kept, with no pixel twice.
    int32_t count = 0;
    auto add = [&](const SRECT& part) {
        // Rectangles that only touch reach this point too and can give strips of no width, which
        // must not be counted.
        if (!isEmptyArea(part))
            out[count++] = part;
    };
    if (r.xmin < keep.xmin)
        add({r.xmin, keep.xmin, r.ymin, r.ymax});
    if (keep.xmax < r.xmax)
        add({keep.xmax, r.xmax, r.ymin, r.ymax});
    const int32_t left = std::max(r.xmin, keep.xmin);
    const int32_t right = std::min(r.xmax, keep.xmax);
    if (r.ymin < keep.ymin)
        add({left, right, r.ymin, std::min(keep.ymin, r.ymax)});
    if (keep.ymax < r.ymax)
        add({left, right, std::max(keep.ymax, r.ymin), r.ymax});
    return count;
}

}  // namespace filter_pixels
