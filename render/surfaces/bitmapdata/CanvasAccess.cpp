/*
 * Copies rectangles of pixels between canvases and from bitmap images, converting formats and
 * applying an optional alpha mask, and scrolls a canvas in place. A CanvasAccess hides whether its
 * source is a canvas or an image. copyPixels clips all rectangles together, takes the locks,
 * replaces overlapping sources by snapshots and splits the rows into bands. copyRows converts one
 * band, on a worker or on the calling thread, and relies on the locks that copyPixels holds until
 * all bands are done.
 */
#include "render/surfaces/bitmapdata/CanvasAccess.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "render/gpu/interface/Canvas.h"
#include "render/software/BitmapCanvas.h"
#include "render/software/BitmapKinds.h"
#include "render/software/PixelConverters.h"
#include "render/software/RenderWorkerPool.h"
#include "render/software/SBitmapCore.h"
#include "vm/gc/SystemAlloc.h"

namespace {

// A copy band for a render worker (job kind 4); it lives on the copying
// thread's stack until that thread has waited for the worker.
struct CopyRowsJob {
    // The job borrows its pointers. The source may be an accessor for a snapshot, which must live
    // until the worker has finished.
    const CanvasAccess* source;
    Canvas* destination;
    SRECT sourceBand;
    SRECT destBand;
    // Null when the copy has no mask. alphaBand then means nothing and useAlpha is false.
    Canvas* alphaCanvas;
    SRECT alphaBand;
    bool replace;
    bool useAlpha;
};

// The untyped argument must point to a CopyRowsJob, as copyPixels passes to startJob.
void runCopyRowsOnWorker(void* data)
{
    const auto* job = static_cast<const CopyRowsJob*>(data);
    job->source->copyRows(job->destination, job->sourceBand, job->destBand, job->alphaCanvas, job->alphaBand,
                          job->replace, job->useAlpha);
}

int32_t saturateToInt32(int64_t v)
{
    // Holds values at the ends of the 32-bit range where a plain cast would wrap: 3,000,000,000
    // becomes 2,147,483,647.
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A rectangle in 64 bits, so that remapping and clipping script-given
// rectangles near the ends of the 32-bit range cannot wrap.
struct WideRect {
    // The order is both x edges, then both y edges, as in SRECT. The brace initialisers here
    // depend on it.
    int64_t xmin, xmax, ymin, ymax;

    explicit WideRect(const SRECT& r) : xmin(r.xmin), xmax(r.xmax), ymin(r.ymin), ymax(r.ymax) {}
    WideRect(int64_t x0, int64_t x1, int64_t y0, int64_t y1) : xmin(x0), xmax(x1), ymin(y0), ymax(y1) {}

    int64_t width() const { return xmax - xmin; }
    int64_t height() const { return ymax - ymin; }
    bool degenerate() const { return width() < 1 || height() < 1; }
    // Rectangles that do not meet give an inverted result with a width or height below 1, so
    // callers follow this with degenerate().
    WideRect intersect(const WideRect& o) const
    {
        return {std::max(xmin, o.xmin), std::min(xmax, o.xmax), std::max(ymin, o.ymin), std::min(ymax, o.ymax)};
    }
    bool inside(const WideRect& o) const { return xmin >= o.xmin && xmax <= o.xmax && ymin >= o.ymin && ymax <= o.ymax; }
    SRECT narrow() const
    {
        return {saturateToInt32(xmin), saturateToInt32(xmax), saturateToInt32(ymin), saturateToInt32(ymax)};
    }
};

// One edge of target moved by how far the reference edge moved (from `from`
// to `to`), scaled by target's extent over the reference's extent (an
// extent of 0 counting as 1), the quotient truncated toward zero.
int64_t remapEdge(int64_t target, int64_t from, int64_t to, int64_t targetExtent, int64_t referenceExtent)
{
    // The product is formed in 128 bits so it cannot overflow before the division. If the
    // reference is 100 wide, the target 200, and the edge moves from 0 to 10, the target edge
    // moves by 20. With equal extents it moves by the same amount.
    const __int128 moved = static_cast<__int128>(to - from) * targetExtent / (referenceExtent == 0 ? 1 : referenceExtent);
    return target + static_cast<int64_t>(moved);
}

// target remapped as reference moved to moved (rectRemap's rule).
WideRect remap(const WideRect& target, const WideRect& reference, const WideRect& moved)
{
    return {remapEdge(target.xmin, reference.xmin, moved.xmin, target.width(), reference.width()),
            remapEdge(target.xmax, reference.xmax, moved.xmax, target.width(), reference.width()),
            remapEdge(target.ymin, reference.ymin, moved.ymin, target.height(), reference.height()),
            remapEdge(target.ymax, reference.ymax, moved.ymax, target.height(), reference.height())};
}

// A rectangle moved by how much the edges of `before` moved to `after`.
SRECT shiftedLike(const SRECT& rect, const SRECT& before, const SRECT& after)
{
    // Each edge moves by its own difference, without scaling. If before is 0..50 and after is
    // 10..50, a rectangle at 100..150 becomes 110..150.
    return WideRect(int64_t {rect.xmin} + after.xmin - before.xmin, int64_t {rect.xmax} + after.xmax - before.xmax,
                    int64_t {rect.ymin} + after.ymin - before.ymin, int64_t {rect.ymax} + after.ymax - before.ymax)
        .narrow();
}

bool overlaps(const SRECT& a, const SRECT& b)
{
    // The far edges are exclusive, so rectangles that merely touch do not overlap.
    return a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
}

// The band of rows [first, last) of a rectangle.
SRECT rowsOf(const SRECT& r, int32_t first, int32_t last)
{
    return {r.xmin, r.xmax, r.ymin + first, r.ymin + last};
}

// A snapshot of rect of canvas in a canvas of its own (raw rows, same
// format); null when none can be had. The caller holds canvas locked.
std::unique_ptr<Canvas> snapshotOf(Canvas* canvas, const SRECT& rect)
{
    const int32_t w = rect.xmax - rect.xmin, h = rect.ymax - rect.ymin;
    std::unique_ptr<Canvas> copy(BitmapCanvas::create(nullptr, w, h, canvas->pixelFormat(), 0));
    ptrdiff_t fromStep = 0, toStep = 0;
    const uint8_t* from = pixelAddress(canvas, rect, &fromStep);
    if (!copy || !from || !copy->lock(nullptr))
        return nullptr;
    uint8_t* to = pixelAddress(copy.get(), {0, w, 0, h}, &toStep);
    const size_t rowBytes = static_cast<size_t>(w) * bytesPerPixel(canvas->pixelFormat());
    // Each side advances by its own step, since either canvas may be stored bottom-up with a
    // negative one.
    for (int32_t y = 0; y < h; ++y, from += fromStep, to += toStep)
        std::memcpy(to, from, rowBytes);
    copy->unlock(false);
    return copy;
}

}  // namespace

// Finds the address of the rectangle's top left pixel and the byte step to the next row down. Only
// xmin and ymin are used. It neither locks nor checks bounds, so both are up to the caller.
// Without a pixel base or a known pixel size the result is null and outStep is not set.
uint8_t* pixelAddress(Canvas* canvas, const SRECT& rect, ptrdiff_t* outStep)
{
    const int32_t bytes = bytesPerPixel(canvas->pixelFormat());
    uint8_t* base = canvas->pixels();
    const ptrdiff_t rowBytes = canvas->rowBytes();
    if (!base || bytes == 0)
        return nullptr;
    const bool bottomUp = canvas->isBottomUp();
    if (outStep)
        *outStep = bottomUp ? -rowBytes : rowBytes;
    // In a bottom-up canvas the top row is the last in memory: with height 10, ymin = 2 is stored
    // row 7, and the step down is negative.
    const ptrdiff_t row = bottomUp ? ptrdiff_t {canvas->height()} - 1 - rect.ymin : rect.ymin;
    return base + static_cast<ptrdiff_t>(rect.xmin) * bytes + row * rowBytes;
}

// Moves the pixels in the top left width by height area by (dx, dy). Pixels with no source keep
// their old contents. The height comes before the width in the parameters.
void scroll(Canvas* canvas, int32_t dx, int32_t dy, int32_t height, int32_t width)
{
    if (dx == 0 && dy == 0)
        return;
    height = std::min(height, canvas->height());
    width = std::min(width, canvas->width());
    // The absolute value is taken in 64 bits because that of the smallest 32-bit integer does not
    // fit in 32. A shift as large as the area leaves no rows or bytes, and the function returns.
    const int64_t rows = int64_t {height} - std::abs(int64_t {dy});
    const int32_t bytes = bytesPerPixel(canvas->pixelFormat());
    const int64_t rowBytes = bytes * (int64_t {width} - std::abs(int64_t {dx}));
    if (rows < 1 || rowBytes < 1)
        return;
    // A canvas with a compositing interface does the move itself, so its pixels are neither locked
    // nor touched here.
    if (IGPUCompositing* compositing = canvas->compositingInterface()) {
        compositing->scroll(dx, dy, height, width);
        return;
    }
    if (!canvas->lock(nullptr))
        return;
    // With dx = 3 pixels go from column 0 to column 3, and with dx = -3 from column 3 to column 0.
    const int32_t destColumn = std::max(dx, 0);
    const int32_t sourceColumn = std::max(-dx, 0);
    ptrdiff_t step = 0;
    uint8_t* origin = pixelAddress(canvas, {0, 0, 0, 0}, &step);
    if (origin) {
        // Down (dy >= 0) the rows go bottom to top, up they go top to
        // bottom, so every row is read before it is overwritten.
        const int32_t sourceRow = dy < 0 ? -dy : height - dy - 1;
        // With dy = 2 and height 10, the first copy goes from row 7 to row 9, and eight rows
        // follow upwards.
        const int32_t destRow = dy < 0 ? 0 : height - 1;
        const ptrdiff_t direction = dy < 0 ? step : -step;
        uint8_t* from = origin + sourceRow * step + ptrdiff_t {sourceColumn} * bytes;
        uint8_t* to = origin + destRow * step + ptrdiff_t {destColumn} * bytes;
        // A purely horizontal scroll overlaps within each row, which memmove allows and memcpy
        // does not.
        for (int64_t i = 0; i < rows; ++i, from += direction, to += direction)
            std::memmove(to, from, static_cast<size_t>(rowBytes));
    }
    canvas->unlock(false);
}

// Trims both rectangles until each lies inside its canvas and they have the same size. On false
// neither is changed, so callers must not go on with them.
bool clipCopyRects(int32_t sourceWidth, int32_t sourceHeight, const Canvas* destination, SRECT* sourceRect,
                   SRECT* destRect)
{
    if (!destination)
        return false;
    const WideRect sourceBounds(0, sourceWidth, 0, sourceHeight);
    const WideRect destBounds(0, destination->width(), 0, destination->height());
    const WideRect given(*sourceRect);
    const WideRect target(*destRect);
    // Clips the source, carries the cut over to the destination, clips that and carries its cut
    // back. Source 90..120 of a 100 wide canvas, going to 0..30 of a 5 wide one, becomes 90..100
    // and 0..10, then 0..5 and 90..95.
    const WideRect p = given.intersect(sourceBounds);
    if (p.degenerate())
        return false;
    const WideRect d = remap(target, given, p);
    const WideRect q = d.intersect(destBounds);
    if (q.degenerate())
        return false;
    const WideRect back = remap(p, d, q);
    // The copy does not scale, so a pair whose sizes still differ after clipping is refused.
    if (back.degenerate() || back.width() != q.width() || back.height() != q.height())
        return false;
    // With rectangles of different sizes the remapped ones could leave
    // their bounds: such a pair is refused rather than read outside.
    if (!back.inside(sourceBounds) || !q.inside(destBounds))
        return false;
    *sourceRect = back.narrow();
    *destRect = q.narrow();
    return true;
}

// ---- CanvasAccess

CanvasAccess::CanvasAccess(Canvas* source) : canvas(source)
{
    // Nothing is locked here, unlike in the constructor for images: a canvas is locked for each
    // copy through lock().
    if (source) {
        width = source->width();
        height = source->height();
        format = source->pixelFormat();
    }
}

CanvasAccess::CanvasAccess(SBitmapCore* source) : image(source)
{
    if (!source)
        return;
    width = source->width();
    height = source->height();
    // The image's bits stay locked from here until releaseBits() or the destructor, which is why
    // lock() and unlock() have nothing to do for images.
    source->lockBits(true);
    m_imageLocked = true;
    // Translates the image kind into the pixel format by which copyRows picks its converter. A
    // 32-bit image counts as having alpha only if its flag says so.
    switch (source->kind) {
    case kRgb555:
        format = kPixelFormatRgb555;
        break;
    case kArgb32:
        format = source->hasAlpha ? kPixelFormatArgb32KeepAlpha : kPixelFormatArgb32;
        break;
    case kVideoFrame:
        format = kPixelFormatArgb32KeepAlpha;
        break;
    default:
        format = 0;
        break;
    }
}

CanvasAccess::~CanvasAccess()
{
    // Undoes only the image lock taken by the constructor. A canvas lock must be paired with
    // unlock() by whoever took it.
    releaseBits();
}

bool CanvasAccess::hasPixels() const
{
    if (canvas)
        return canvas->hasStorage();
    return image && (image->lockCount > 0 || image->pixels || image->lockedPixels);
}

bool CanvasAccess::lock(const SRECT& rect)
{
    return canvas ? canvas->lock(&rect) : image != nullptr;
}

void CanvasAccess::unlock()
{
    if (canvas)
        canvas->unlock(true);
}

void CanvasAccess::releaseBits()
{
    if (image && m_imageLocked) {
        // Cleared so that a second call, such as the destructor's after an explicit release, does
        // not unlock the image twice.
        m_imageLocked = false;
        image->unlockBits();
    }
}

const uint8_t* CanvasAccess::address(const SRECT& rect, ptrdiff_t* outStep) const
{
    if (canvas)
        return pixelAddress(canvas, rect, outStep);
    return image ? image->imagePixelAddress(rect, outStep) : nullptr;
}

// Copies a rectangle without scaling, optionally through the alpha of another canvas. There is no
// result to test: if nothing remains after clipping, or a lock or snapshot fails, the
// destination's pixels stay as they were.
void CanvasAccess::copyPixels(Canvas* destination, const SRECT& sourceRect, const SPOINT& destPoint,
                              Canvas* alphaCanvas, const SPOINT* alphaPoint, bool replace, SRECT* outDestRect,
                              RenderWorkerPool* workers)
{
    if (!destination)
        return;
    initPixelConverters();
    IGPUCompositing* compositing = destination->compositingInterface();
    const bool compositeAfter = compositing && (destination->flags() & kCanvasCompositesCopies);
    const bool replaceAsked = replace;
    // The rows are stored as they are, and blending is left to compositeRect at the end. That call
    // needs the caller's original wish, hence replaceAsked.
    if (compositeAfter)
        replace = true;
    // An alpha canvas is read as 32-bit words: one of another format has no
    // alpha to give and would be read past its rows.
    const bool useAlpha = alphaCanvas && alphaPoint && alphaCanvas->hasStorage() &&
                          bytesPerPixel(alphaCanvas->pixelFormat()) == 4;
    const WideRect given(sourceRect);
    if (given.degenerate())
        return;
    SRECT src = sourceRect;
    SRECT dst = WideRect(destPoint.x, int64_t {destPoint.x} + given.width(), destPoint.y,
                         int64_t {destPoint.y} + given.height())
                    .narrow();
    if (!clipCopyRects(width, height, destination, &src, &dst))
        return;
    SRECT alphaRect {};
    if (useAlpha) {
        const SRECT placed = WideRect(alphaPoint->x, int64_t {alphaPoint->x} + given.width(), alphaPoint->y,
                                      int64_t {alphaPoint->y} + given.height())
                                 .narrow();
        // The mask is placed at the full requested size, then trimmed as the source was. If the
        // source lost 10 columns on the left, the mask skips its first 10 too, so mask and pixels
        // stay aligned.
        alphaRect = shiftedLike(placed, sourceRect, src);
        const SRECT before = src;
        if (!clipCopyRects(width, height, alphaCanvas, &src, &alphaRect))
            return;
        // Clipping against the mask may have shrunk the source again, so the destination has to
        // follow by the same amounts.
        dst = shiftedLike(dst, before, src);
    }
    // Set before the locks are tried, so a rectangle stored here does not prove that pixels were
    // copied.
    if (outDestRect)
        *outDestRect = dst;

    if (!lock(src))
        return;
    // Locks are taken in the order source, destination, mask, and each failure releases those
    // already held.
    if (!destination->lock(&dst)) {
        unlock();
        return;
    }
    if (useAlpha && !alphaCanvas->lock(&alphaRect)) {
        destination->unlock(false);
        unlock();
        return;
    }

    // Within one canvas, overlapping rectangles are copied from a snapshot
    // (the rows are written in bands, possibly at once).
    std::unique_ptr<Canvas> sourceCopy, alphaCopy;
    const CanvasAccess* from = this;
    SRECT fromRect = src;
    SRECT maskRect = alphaRect;
    Canvas* mask = useAlpha ? alphaCanvas : nullptr;
    // Declared after the snapshots so that it is destroyed before them, since it keeps a plain
    // pointer to sourceCopy.
    std::unique_ptr<CanvasAccess> copyAccess;
    bool copied = true;
    if (canvas == destination && overlaps(src, dst)) {
        sourceCopy = snapshotOf(canvas, src);
        copied = sourceCopy != nullptr;
        if (copied) {
            copyAccess = std::make_unique<CanvasAccess>(sourceCopy.get());
            from = copyAccess.get();
            fromRect = {0, src.xmax - src.xmin, 0, src.ymax - src.ymin};
        }
    }
    // The mask may be the destination as well. Without a snapshot, rows already written would
    // serve as alpha for later ones.
    if (copied && mask == destination && overlaps(alphaRect, dst)) {
        alphaCopy = snapshotOf(alphaCanvas, alphaRect);
        copied = alphaCopy != nullptr;
        mask = alphaCopy.get();
        maskRect = {0, alphaRect.xmax - alphaRect.xmin, 0, alphaRect.ymax - alphaRect.ymin};
    }
    if (copied && (sourceCopy && !sourceCopy->lock(nullptr)))
        copied = false;
    if (copied && alphaCopy && !alphaCopy->lock(nullptr))
        copied = false;

    if (copied) {
        const int32_t rows = dst.ymax - dst.ymin;
        RenderWorker* taken[kCopyWorkers] = {};
        int32_t n = 0;
        // Small copies stay on this thread. The area is computed in 64 bits so that large
        // rectangles cannot overflow.
        if (workers && int64_t {dst.xmax - dst.xmin} * rows >= kCopyWorkerPixels) {
            if (renderJobHook(kRenderJobCopyWithAlpha) != &runCopyRowsOnWorker)
                setRenderJobHook(kRenderJobCopyWithAlpha, &runCopyRowsOnWorker);
            n = workers->acquireWorkers(kCopyWorkers, taken, true);
        }
        // With 10 rows and 3 workers a band is 2 rows: the workers take 0..6 and this thread takes
        // 6..10, including the remainder. With no workers this thread does all the rows. With
        // fewer rows than threads the workers' bands are empty and copyRows returns at once.
        const int32_t band = rows / (n + 1);
        CopyRowsJob jobs[kCopyWorkers];
        for (int32_t i = 0; i < n; ++i) {
            jobs[i] = CopyRowsJob {from,
                                   destination,
                                   rowsOf(fromRect, i * band, (i + 1) * band),
                                   rowsOf(dst, i * band, (i + 1) * band),
                                   mask,
                                   rowsOf(maskRect, i * band, (i + 1) * band),
                                   replace,
                                   useAlpha};
            taken[i]->startJob(kRenderJobCopyWithAlpha, &jobs[i]);
        }
        from->copyRows(destination, rowsOf(fromRect, n * band, rows), rowsOf(dst, n * band, rows), mask,
                       rowsOf(maskRect, n * band, rows), replace, useAlpha);
        // Must finish before anything below, because the workers still use the jobs on this stack,
        // the snapshots and the locked pixels.
        for (int32_t i = 0; i < n; ++i)
            taken[i]->waitDone();
    }

    if (alphaCopy)
        alphaCopy->unlock(true);
    if (sourceCopy)
        sourceCopy->unlock(true);
    if (useAlpha)
        alphaCanvas->unlock(true);
    destination->unlock(false);
    unlock();
    // Runs after the pixels are unlocked, and only if the rows were copied.
    if (compositeAfter && copied)
        compositing->compositeRect(&dst, !replaceAsked);
}

// Converts one band while other threads may be converting theirs. It takes no locks and writes
// only to its own destination rows, so concurrent bands must not overlap.
void CanvasAccess::copyRows(Canvas* destination, const SRECT& sourceBand, const SRECT& destBand,
                            Canvas* alphaCanvas, const SRECT& alphaBand, bool replace, bool useAlpha) const
{
    const int32_t destFormat = destination->pixelFormat();
    // Masked pixels pass through a temporary row that has alpha, so the final converter starts
    // from that format and not from the source's.
    const int32_t effective = useAlpha ? kPixelFormatArgb32KeepAlpha : format;
    PixelConverter converter = pixelConverterFor(destFormat, effective);
    // replace matters only when both sides keep alpha. In other cases the converter for the two
    // formats is used whatever its value.
    if (replace && destFormat == kPixelFormatArgb32KeepAlpha && effective == kPixelFormatArgb32KeepAlpha)
        converter = copyRow32;
    const int32_t w = destBand.xmax - destBand.xmin;
    const int32_t rows = destBand.ymax - destBand.ymin;
    if (!converter || w < 1 || rows < 1 || !destination->hasStorage() || !hasPixels())
        return;
    ptrdiff_t destStep = 0, sourceStep = 0;
    uint8_t* to = pixelAddress(destination, destBand, &destStep);
    const uint8_t* from = address(sourceBand, &sourceStep);
    if (!to || !from)
        return;
    if (!useAlpha) {
        for (int32_t k = 0; k < rows; ++k, to += destStep, from += sourceStep)
            converter(RowConvertJob {to, from, w, destBand.ymin + k, destBand.xmin});
        return;
    }
    // Through a row of premultiplied pixels, masked by the alpha canvas.
    const PixelConverter first =
        format == kPixelFormatArgb32KeepAlpha ? copyRow32 : pixelConverterFor(kPixelFormatArgb32KeepAlpha, format);
    ptrdiff_t alphaStep = 0;
    const uint8_t* alpha = pixelAddress(alphaCanvas, alphaBand, &alphaStep);
    if (!first || !alpha)
        return;
    // Each call has its own row, so bands on different threads do not share it. If the allocation
    // fails, this band is left uncopied and the caller is not told.
    auto* row = static_cast<uint32_t*>(
        Krgc::systemAlloc(static_cast<size_t>(w + 1) * sizeof(uint32_t), Krgc::kSystemAllocCanFail));
    if (!row)
        return;
    auto* rowBytes = reinterpret_cast<uint8_t*>(row);
    for (int32_t k = 0; k < rows; ++k, to += destStep, from += sourceStep, alpha += alphaStep) {
        first(RowConvertJob {rowBytes, from, w, sourceBand.ymin + k, sourceBand.xmin});
        // The mask is applied in place, after the source row is unpacked and before the result
        // goes to the destination. Reading it as 32-bit words relies on copyPixels accepting only
        // masks with four bytes per pixel.
        applyAlphaMaskRow(row, reinterpret_cast<const uint32_t*>(alpha), w);
        converter(RowConvertJob {to, rowBytes, w, destBand.ymin + k, destBand.xmin});
    }
    Krgc::systemFree(row);
}
