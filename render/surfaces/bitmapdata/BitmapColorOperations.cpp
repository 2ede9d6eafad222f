// The channel and colour operations of bitmaps: colour transform (in bands
// on the render workers), copyChannel, merge, paletteMap, threshold, colour
// bounds, compare and the hit tests.
#include <algorithm>
#include <memory>

#include "player/foundation/geometry/SRGB.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/BitmapCanvas.h"
#include "render/software/PixelFormats.h"
#include "render/software/RenderWorkerPool.h"
#include "render/software/SBitmapCore.h"
#include "render/surfaces/bitmapdata/BitmapWork.h"
#include "render/surfaces/bitmapdata/CanvasAccess.h"
#include "render/surfaces/bitmapdata/CanvasOperations.h"

namespace {

// The pixel operations here work on 32-bit words of locked canvases. copyChannel, merge,
// paletteMap and threshold each hand a per-pixel lambda to forEachPair, which clips the two
// rectangles, opens a WordSource and a WordTarget and walks both row by row. The first three
// compute on straight colour and convert back on storing, while threshold works on the stored
// words. colorTransform splits its rectangle into bands for the workers and the calling thread,
// and holds the one lock until all of them are done. The bounds search, the comparison and the
// overlap test of two bitmaps read under locks of their own.
constexpr uint32_t kOpaqueAlpha = 0xFF000000u;

// Both formats hold one 32-bit word per pixel. The row code indexes pixels as uint32_t, so a
// canvas of another format has to be copied or refused before its rows are touched.
bool isWordFormat(int32_t format)
{
    return format == kPixelFormatArgb32 || format == kPixelFormatArgb32KeepAlpha;
}

// A stored word as script colour: premultiplied words are unpremultiplied.
uint32_t straightOf(uint32_t stored, int32_t format)
{
    // With alpha at 255 the premultiplied and the straight colour are the same, so opaque words
    // pass through unchanged.
    return format == kPixelFormatArgb32KeepAlpha ? colorUnpremultiply(stored) : stored;
}

// A straight colour as a canvas stores it.
uint32_t storedOf(uint32_t straight, int32_t format)
{
    if (format == kPixelFormatArgb32KeepAlpha)
        return colorScaleChannels(straight | kOpaqueAlpha, static_cast<int32_t>(straight >> 24));
    return straight | kOpaqueAlpha;
}

// step is a signed distance in bytes, so it has to be applied to the byte pointer before the cast;
// applied to a uint32_t pointer it would move four times too far.
uint32_t* wordRow(uint8_t* base, ptrdiff_t step, int32_t k)
{
    return reinterpret_cast<uint32_t*>(base + step * k);
}

// A locked rectangle of 32-bit words of a canvas: the canvas's own pixels,
// or, for a canvas of another format or one that is also written (the same
// canvas on both sides), a premultiplied copy made through CanvasAccess.
class WordSource {
public:
    // Each failure returns with m_base still null, which usable() reports, so callers must test
    // usable() before asking for a row.
    WordSource(Canvas* canvas, const SRECT& rect, Canvas* written)
    {
        const int32_t w = rect.xmax - rect.xmin, h = rect.ymax - rect.ymin;
        if (!canvas || !canvas->hasStorage())
            return;
        // If source and destination are one canvas, an overlapping copy shifted a pixel to the
        // right would read words it had just written. Such a canvas therefore takes the copying
        // path below, which fixes the input before the first write.
        if (isWordFormat(canvas->pixelFormat()) && canvas != written) {
            if (!canvas->lock(&rect))
                return;
            m_locked = canvas;
            m_base = pixelAddress(canvas, rect, &m_step);
            m_format = canvas->pixelFormat();
            return;
        }
        m_copy.reset(BitmapCanvas::create(nullptr, w, h, kPixelFormatArgb32KeepAlpha, 0));
        if (!m_copy)
            return;
        // The rectangle lands at the copy's origin, so row 0 of the copy is row rect.ymin of the
        // canvas, just as row 0 is in the direct case.
        CanvasAccess(canvas).copyPixels(m_copy.get(), rect, {0, 0}, nullptr, nullptr, true, nullptr);
        if (!m_copy->lock(nullptr))
            return;
        m_locked = m_copy.get();
        // The address is taken with the copy's own rectangle, not rect; the members of an SRECT
        // are initialised in the order xmin, xmax, ymin, ymax.
        m_base = pixelAddress(m_copy.get(), {0, w, 0, h}, &m_step);
        // An opaque canvas's copy keeps its alpha at 255.
        m_format = canvas->pixelFormat() == kPixelFormatArgb32KeepAlpha ? kPixelFormatArgb32KeepAlpha
                                                                         : kPixelFormatArgb32;
    }
    // The body runs before the members are destroyed, so a copy is unlocked while m_copy still
    // owns it. The read-only locks in this code end with unlock(true), those for writing with
    // unlock(false).
    ~WordSource()
    {
        if (m_locked)
            m_locked->unlock(true);
    }
    // A copied object would unlock the same canvas a second time.
    WordSource(const WordSource&) = delete;
    WordSource& operator=(const WordSource&) = delete;

    bool usable() const { return m_base != nullptr; }
    const uint32_t* row(int32_t k) const { return wordRow(m_base, m_step, k); }
    int32_t format() const { return m_format; }

private:
    // Empty when the canvas's own pixels are read.
    std::unique_ptr<Canvas> m_copy;
    // Not owned: either the caller's canvas or the one in m_copy, and null when nothing has to be
    // unlocked.
    Canvas* m_locked = nullptr;
    uint8_t* m_base = nullptr;
    ptrdiff_t m_step = 0;
    // How straightOf is to read the words. It can differ from the format of m_copy, which is
    // created premultiplied in every case.
    int32_t m_format = 0;
};

// The destination side of an operation: a locked rectangle of a 32-bit
// canvas.
class WordTarget {
public:
    // The lock is the last condition tried, so a refused canvas is left unlocked, and m_canvas is
    // set only once the lock is held, which is what the destructor goes by.
    WordTarget(Canvas* canvas, const SRECT& rect)
    {
        if (!canvas || !canvas->hasStorage() || !isWordFormat(canvas->pixelFormat()) || !canvas->lock(&rect))
            return;
        m_canvas = canvas;
        m_base = pixelAddress(canvas, rect, &m_step);
    }
    ~WordTarget()
    {
        if (m_canvas)
            m_canvas->unlock(false);
    }
    WordTarget(const WordTarget&) = delete;
    WordTarget& operator=(const WordTarget&) = delete;

    bool usable() const { return m_base != nullptr; }
    uint32_t* row(int32_t k) const { return wordRow(m_base, m_step, k); }
    // Needs a successful lock: m_canvas is null otherwise.
    int32_t format() const { return m_canvas->pixelFormat(); }

private:
    Canvas* m_canvas = nullptr;
    uint8_t* m_base = nullptr;
    ptrdiff_t m_step = 0;
};

// The paired rectangles of an operation from source to destination.
bool placePair(int32_t sourceWidth, int32_t sourceHeight, const Canvas* destination, const SRECT& sourceRect,
               const SPOINT& destPoint, SRECT* source, SRECT* dest)
{
    *source = sourceRect;
    // The subtraction is done in 64 bits because the sides can span more than an int32_t holds:
    // from -2000000000 to 2000000000 the width is 4000000000. Empty and inverted rectangles end
    // here.
    const int64_t w = int64_t {sourceRect.xmax} - sourceRect.xmin, h = int64_t {sourceRect.ymax} - sourceRect.ymin;
    if (w < 1 || h < 1)
        return false;
    // The far edges are formed in 64 bits and limited to the int32_t range, so a huge width ends
    // at INT32_MAX instead of wrapping to a negative edge.
    auto narrow = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    *dest = {destPoint.x, narrow(destPoint.x + w), destPoint.y, narrow(destPoint.y + h)};
    // Both rectangles are passed for trimming and must stay the same size, since forEachPair takes
    // its loop limits from the destination alone.
    return clipCopyRects(sourceWidth, sourceHeight, destination, source, dest);
}

// Runs op(source straight or stored word, destination word&) over the
// paired rectangles.
template <class Op>
void forEachPair(Canvas* source, const SRECT& sourceRect, Canvas* destination, const SPOINT& destPoint, Op&& op)
{
    // A missing canvas, an empty overlap or a failed lock ends the operation without a pixel being
    // changed and without a report to the caller.
    if (!source || !destination)
        return;
    SRECT from, to;
    if (!placePair(source->width(), source->height(), destination, sourceRect, destPoint, &from, &to))
        return;
    // The order matters when both sides are one canvas: the source copy is complete before the
    // target takes its lock. Destruction runs in reverse, so the target is unlocked first.
    WordSource in(source, from, destination);
    WordTarget out(destination, to);
    if (!in.usable() || !out.usable())
        return;
    const int32_t w = to.xmax - to.xmin, h = to.ymax - to.ymin;
    for (int32_t k = 0; k < h; ++k) {
        const uint32_t* s = in.row(k);
        uint32_t* d = out.row(k);
        // The destination word goes in by reference, so op can read the old value and may also
        // leave it as it is.
        for (int32_t i = 0; i < w; ++i)
            op(s[i], in.format(), d[i], out.format());
    }
}

// The channel is a single bit: 1 red, 2 green, 4 blue, 8 alpha. A combination such as 3 matches no
// case and reads as 0.
uint32_t channelByte(uint32_t straight, uint32_t channel)
{
    switch (channel) {
    case 1:
        return (straight >> 16) & 0xFF;
    case 2:
        return (straight >> 8) & 0xFF;
    case 4:
        return straight & 0xFF;
    case 8:
        return straight >> 24;
    default:
        return 0;
    }
}

// v must be at most 255, or it would run into the channel above. An unknown channel leaves the
// colour unchanged, whereas channelByte answers 0 for one.
uint32_t withChannel(uint32_t straight, uint32_t channel, uint32_t v)
{
    switch (channel) {
    case 1:
        return (straight & 0xFF00FFFFu) | v << 16;
    case 2:
        return (straight & 0xFFFF00FFu) | v << 8;
    case 4:
        return (straight & 0xFFFFFF00u) | v;
    case 8:
        return (straight & 0x00FFFFFFu) | v << 24;
    default:
        return straight;
    }
}

// (m x s + (256 - m) x d) >> 8, kept to a byte (multipliers outside 0..256
// cannot spill into the next channel).
uint32_t mergeChannel(uint32_t s, uint32_t d, uint32_t m)
{
    // Signed 64-bit arithmetic lets 256 - m go negative. With s = 200 and d = 100, m = 128 gives
    // 38400 >> 8 = 150; m = 512 gives 76800 >> 8 = 300, which the mask wraps to 44 rather than
    // limiting it to 255.
    const int64_t v = (int64_t {m} * s + (256 - int64_t {m}) * d) >> 8;
    return static_cast<uint32_t>(v) & 0xFF;
}

// The comparison is unsigned over the whole masked word, so alpha, in the top byte, weighs most
// when the mask includes it. An unknown operation passes no pixel.
bool passes(uint32_t v, uint32_t t, int32_t operation)
{
    switch (operation) {
    case 0:
        return v < t;
    case 1:
        return v > t;
    case 2:
        return v == t;
    case 3:
        return v != t;
    case 4:
        return v <= t;
    case 5:
        return v >= t;
    default:
        return false;
    }
}

// ---- Colour transform

// A band for a render worker (job kind 3).
struct ColorTransformJob {
    // Already locked by colorTransform, which keeps the lock until the workers have finished; a
    // band neither locks nor unlocks.
    Canvas* canvas;
    SRECT rect;
    ColorTransform transform;
};

// data must point to a ColorTransformJob that stays alive until the worker is done.
void runColorTransformOnWorker(void* data)
{
    const auto* job = static_cast<const ColorTransformJob*>(data);
    colorTransformBand(job->canvas, job->rect, job->transform);
}

uint8_t clampByte(int32_t v)
{
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// The eight values of the transform as applied: multipliers 256 and
// offsets 0 where the flags say there are none.
struct TransformValues {
    // Index c belongs to the byte at bit 8 x c of a word, so the loops of colorTransformBand can
    // use one counter for both the table and the shift.
    int32_t mul[4];  // blue, green, red, alpha
    int32_t add[4];
};

TransformValues valuesOf(const ColorTransform& t)
{
    // A multiplier or offset whose flag is clear is not read at all, so its field may hold
    // anything.
    const bool m = t.flags & kColorTransformHasMultipliers, a = t.flags & kColorTransformHasAddends;
    return {{m ? t.bMul : 256, m ? t.gMul : 256, m ? t.rMul : 256, m ? t.aMul : 256},
            {a ? t.bAdd : 0, a ? t.gAdd : 0, a ? t.rAdd : 0, a ? t.aAdd : 0}};
}

}  // namespace

// Without flags the transform changes nothing and the canvas is not even locked. The rectangle is
// divided as given; each band clips its own part to the canvas.
void colorTransform(Canvas* canvas, const SRECT& rect, const ColorTransform& transform, RenderWorkerPool* workers)
{
    if (transform.flags == 0 || !canvas || !canvas->hasStorage() || !canvas->lock(&rect))
        return;
    RenderWorker* taken[kCopyWorkers] = {};
    int32_t n = 0;
    if (workers) {
        // The hook is what a worker calls for this job kind, so it must be in place before the
        // first startJob.
        if (renderJobHook(kRenderJobCopyWithTransform) != &runColorTransformOnWorker)
            setRenderJobHook(kRenderJobCopyWithTransform, &runColorTransformOnWorker);
        n = workers->acquireWorkers(kCopyWorkers, taken, true);
    }
    // The calling thread counts as one more worker. For 10 rows and n = 3 the band is 10 / 4 = 2:
    // the workers take rows 0-1, 2-3 and 4-5, and the caller takes 6-9, remainder included. With
    // fewer rows than n + 1 the workers get empty bands, which return at once.
    const int32_t band = (rect.ymax - rect.ymin) / (n + 1);
    // The workers hold pointers into this array, so the function must not return before each
    // waitDone below.
    ColorTransformJob jobs[kCopyWorkers];
    for (int32_t i = 0; i < n; ++i) {
        jobs[i] = {canvas, {rect.xmin, rect.xmax, rect.ymin + i * band, rect.ymin + (i + 1) * band}, transform};
        taken[i]->startJob(kRenderJobCopyWithTransform, &jobs[i]);
    }
    colorTransformBand(canvas, {rect.xmin, rect.xmax, rect.ymin + n * band, rect.ymax}, transform);
    // The lock may be given up only after this loop, as the workers write straight into the
    // canvas's pixels.
    for (int32_t i = 0; i < n; ++i)
        taken[i]->waitDone();
    canvas->unlock(false);
}

// Expects the canvas to be locked by the caller. Bands running at the same time must not share
// rows, because each pixel is read and written in place.
void colorTransformBand(Canvas* canvas, const SRECT& rect, const ColorTransform& transform)
{
    const SRECT r {std::max(rect.xmin, 0), std::min(rect.xmax, canvas->width()), std::max(rect.ymin, 0),
                   std::min(rect.ymax, canvas->height())};
    const int32_t format = canvas->pixelFormat();
    if (r.xmax <= r.xmin || r.ymax <= r.ymin || !isWordFormat(format))
        return;
    ptrdiff_t step = 0;
    uint8_t* base = pixelAddress(canvas, r, &step);
    if (!base)
        return;
    const int32_t w = r.xmax - r.xmin, h = r.ymax - r.ymin;
    const TransformValues v = valuesOf(transform);
    // An opaque canvas keeps alpha 255 whatever the transform does to it:
    // its pixels have no alpha to lower.
    const uint32_t keepOpaque = format == kPixelFormatArgb32 ? kOpaqueAlpha : 0;
    // With the colours untouched and no alpha offset, scaling the four bytes of a premultiplied
    // word by one factor is the whole transform, and no pixel needs to be unpremultiplied.
    const bool alphaOnly = v.mul[0] == 256 && v.mul[1] == 256 && v.mul[2] == 256 && v.add[0] == 0 && v.add[1] == 0 &&
                           v.add[2] == 0 && v.add[3] == 0;
    if (alphaOnly) {
        // Every channel, alpha included, scaled by the alpha multiplier.
        const uint32_t m = static_cast<uint32_t>(std::clamp(v.mul[3], 0, 256));
        for (int32_t k = 0; k < h; ++k) {
            uint32_t* row = wordRow(base, step, k);
            for (int32_t i = 0; i < w; ++i) {
                const uint32_t p = row[i];
                const uint32_t redBlue = (((p & 0x00FF00FFu) * m) >> 8) & 0x00FF00FFu;
                const uint32_t alphaGreen = ((((p >> 8) & 0x00FF00FFu) * m) >> 8) & 0x00FF00FFu;
                row[i] = redBlue | alphaGreen << 8 | keepOpaque;
            }
        }
        return;
    }
    // One result per channel and input byte, computed before the loop so that each pixel costs
    // only lookups. An offset of 10 and a multiplier of 128 turn 200 into (2560 + 25600) >> 8 =
    // 110; results outside 0..255 are limited.
    uint8_t table[4][256];
    for (int32_t c = 0; c < 4; ++c) {
        for (int32_t i = 0; i < 256; ++i)
            table[c][i] = clampByte((v.add[c] * 256 + i * v.mul[c]) >> 8);
    }
    // A fully transparent pixel stays fully transparent.
    table[3][0] = 0;
    // Only an opaque canvas whose alpha is not lowered can index the tables with its stored bytes.
    // If alpha is lowered, even an opaque canvas takes the longer path, so that its colours are
    // darkened by the new alpha.
    const bool premultiplied = v.mul[3] < 256 || v.add[3] < 0 || format == kPixelFormatArgb32KeepAlpha;
    for (int32_t k = 0; k < h; ++k) {
        uint32_t* row = wordRow(base, step, k);
        for (int32_t i = 0; i < w; ++i) {
            const uint32_t p = row[i];
            if (!premultiplied) {
                row[i] = uint32_t {table[3][p >> 24]} << 24 | uint32_t {table[2][(p >> 16) & 0xFF]} << 16 |
                         uint32_t {table[1][(p >> 8) & 0xFF]} << 8 | table[0][p & 0xFF] | keepOpaque;
                continue;
            }
            const uint32_t a = p >> 24;
            const uint32_t na = table[3][a];
            // Nothing of the colour remains at alpha 0: the word becomes 0, or opaque black on an
            // opaque canvas.
            if (na == 0) {
                row[i] = keepOpaque;
                continue;
            }
            uint32_t out = na << 24;
            for (int32_t c = 0; c < 3; ++c) {
                uint32_t ch = (p >> (8 * c)) & 0xFF;
                // Back to straight colour before the lookup; 65280 is 255 x 256. For a = 128 and
                // ch = 64 the factor is 510 and the result 32640 >> 8 = 127. The limit of 255
                // catches a channel larger than its alpha, which would index past the table.
                if (a < 255)
                    ch = a == 0 ? 0 : std::min<uint32_t>((ch * (65280 / a)) >> 8, 255);
                // Premultiplied again by the new alpha. Using na + 1 makes 255 an exact 256 / 256,
                // so opaque pixels lose nothing; na = 127 halves 200 to 100.
                out |= ((table[c][ch] * (na + 1)) >> 8) << (8 * c);
            }
            row[i] = out | keepOpaque;
        }
    }
}

// True means that the search ran, even if nothing was found, in which case outRect is all zeros.
// The edges found are counted from the corner of the clipped rectangle, with xmax and ymax
// outside.
bool getColorBoundsRect(Canvas* canvas, const SRECT& rect, uint32_t mask, uint32_t colour, SRECT* outRect,
                        bool findColor)
{
    if (!canvas || !canvas->hasStorage() || !isWordFormat(canvas->pixelFormat()))
        return false;
    const SRECT r {std::max(rect.xmin, 0), std::min(rect.xmax, canvas->width()), std::max(rect.ymin, 0),
                   std::min(rect.ymax, canvas->height())};
    *outRect = {0, 0, 0, 0};
    if (r.xmax <= r.xmin || r.ymax <= r.ymin)
        return true;
    if (!canvas->lock(&r))
        return false;
    if (canvas->pixelFormat() == kPixelFormatArgb32) {
        // With alpha set in both mask and colour, the alpha bytes of opaque pixels compare equal
        // and only the colour bits decide.
        mask |= kOpaqueAlpha;
        colour |= kOpaqueAlpha;
    }
    ptrdiff_t step = 0;
    uint8_t* base = pixelAddress(canvas, r, &step);
    const int32_t w = r.xmax - r.xmin, h = r.ymax - r.ymin;
    // colour itself is not masked, so one with bits outside the mask equals no pixel. With
    // findColor false the test is inverted and the bounds are those of the pixels that differ.
    auto qualifies = [&](int32_t x, int32_t y) { return ((wordRow(base, step, y)[x] & mask) == colour) == findColor; };
    // top stays -1 until a pixel qualifies. The first hit in reading order fixes the top row for
    // good, but its column is only a first guess for the left edge.
    int32_t top = -1, left = 0;
    for (int32_t y = 0; y < h && top < 0; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (qualifies(x, y)) {
                top = y;
                left = x;
                break;
            }
        }
    }
    if (top >= 0) {
        int32_t bottom = top, right = left;
        bool found = false;
        // The same scan from the last pixel backwards fixes the bottom row. It ends at the pixel
        // found above at the latest, so found is certain to become true.
        for (int32_t y = h - 1; y >= 0 && !found; --y) {
            for (int32_t x = w - 1; x >= 0; --x) {
                if (qualifies(x, y)) {
                    bottom = y;
                    right = x;
                    found = true;
                    break;
                }
            }
        }
        // The first hit can lie to the right of the last: hits at columns 8 and 3 give left = 3
        // and right = 8. Both columns are known to qualify, so only those outside them remain to
        // be searched.
        if (left > right)
            std::swap(left, right);
        // In a single row the two scans have already found the exact first and last column.
        if (top != bottom) {
            auto columnHas = [&](int32_t x) {
                for (int32_t y = top; y <= bottom; ++y) {
                    if (qualifies(x, y))
                        return true;
                }
                return false;
            };
            // Going inwards from the edge, the first column with a hit is the outermost one. If
            // there is none, the guess stands.
            for (int32_t x = 0; x < left; ++x) {
                if (columnHas(x)) {
                    left = x;
                    break;
                }
            }
            for (int32_t x = w - 1; x > right; --x) {
                if (columnHas(x)) {
                    right = x;
                    break;
                }
            }
        }
        *outRect = {left, right + 1, top, bottom + 1};
    }
    canvas->unlock(true);
    return true;
}

// ---- SBitmapCore

void SBitmapCore::copyChannel(Canvas* source, const SRECT& sourceRect, const SPOINT& destPoint, uint32_t sourceChannel,
                              uint32_t destChannel)
{
    // Both words are made straight before the byte is replaced, so a new alpha does not distort
    // the colour; storedOf then multiplies by that alpha. On an opaque destination a copied alpha
    // gives way to 255.
    forEachPair(source, sourceRect, bits, destPoint, [&](uint32_t s, int32_t sf, uint32_t& d, int32_t df) {
        const uint32_t v = channelByte(straightOf(s, sf), sourceChannel);
        d = storedOf(withChannel(straightOf(d, df), destChannel, v), df);
    });
}

void SBitmapCore::merge(Canvas* source, const SRECT& sourceRect, const SPOINT& destPoint, uint32_t redMultiplier,
                        uint32_t greenMultiplier, uint32_t blueMultiplier, uint32_t alphaMultiplier)
{
    forEachPair(source, sourceRect, bits, destPoint, [&](uint32_t sw, int32_t sf, uint32_t& dw, int32_t df) {
        const uint32_t s = straightOf(sw, sf), d = straightOf(dw, df);
        const uint32_t r = mergeChannel((s >> 16) & 0xFF, (d >> 16) & 0xFF, redMultiplier);
        const uint32_t g = mergeChannel((s >> 8) & 0xFF, (d >> 8) & 0xFF, greenMultiplier);
        const uint32_t b = mergeChannel(s & 0xFF, d & 0xFF, blueMultiplier);
        // An opaque destination has no alpha to mix, so alphaMultiplier has no effect there.
        const uint32_t a = df == kPixelFormatArgb32KeepAlpha ? mergeChannel(s >> 24, d >> 24, alphaMultiplier) : 255;
        dw = storedOf(a << 24 | r << 16 | g << 8 | b, df);
    });
}

void SBitmapCore::paletteMap(Canvas* destination, const SRECT& sourceRect, const SPOINT& destPoint, const uint32_t* red,
                             const uint32_t* green, const uint32_t* blue, const uint32_t* alpha)
{
    forEachPair(bits, sourceRect, destination, destPoint, [&](uint32_t sw, int32_t sf, uint32_t& dw, int32_t df) {
        const uint32_t s = straightOf(sw, sf);
        // A missing table keeps the channel in its place. Table entries are whole 32-bit words,
        // not bytes, so the red table can also feed other channels. The four are added, not
        // combined by or: 0x80 from one table and 0x90 from another make 0x110 and carry into
        // green.
        const uint32_t r = red ? red[(s >> 16) & 0xFF] : s & 0xFF0000u;
        const uint32_t g = green ? green[(s >> 8) & 0xFF] : s & 0xFF00u;
        const uint32_t b = blue ? blue[s & 0xFF] : s & 0xFFu;
        const uint32_t a = alpha ? alpha[s >> 24] : s & 0xFF000000u;
        dw = storedOf(r + g + b + a, df);
    });
}

uint32_t SBitmapCore::threshold(Canvas* destination, const SRECT& sourceRect, const SPOINT& destPoint,
                                uint32_t thresholdValue, uint32_t colour, uint32_t mask, int32_t operation,
                                bool copySource)
{
    if (!bits || !destination || !isWordFormat(bits->pixelFormat()) || !isWordFormat(destination->pixelFormat()))
        return 0;
    // Masked once here as each pixel is in the loop, so both sides hold the same bits; with mask
    // 0x00FF0000 only red is compared.
    const uint32_t t = thresholdValue & mask;
    // An opaque destination keeps alpha 255 in what it is given.
    const uint32_t keepOpaque = destination->pixelFormat() == kPixelFormatArgb32 ? kOpaqueAlpha : 0;
    uint32_t count = 0;
    forEachPair(bits, sourceRect, destination, destPoint, [&](uint32_t v, int32_t, uint32_t& d, int32_t) {
        if (passes(v & mask, t, operation)) {
            d = colour | keepOpaque;
            // Counts only pixels inside the clipped rectangles; those copied by copySource are not
            // included.
            ++count;
        } else if (copySource) {
            d = v | keepOpaque;
        }
    });
    return count;
}

// Null is returned for equal bitmaps as well as for missing ones, different sizes and failures.
// Otherwise the caller receives a new bitmap.
SBitmapCore* SBitmapCore::compare(SBitmapCore* other)
{
    if (!other || !bits || !other->bits || width() != other->width() || height() != other->height())
        return nullptr;
    Canvas* a = bits;
    Canvas* b = other->bits;
    if (!a->hasStorage() || !b->hasStorage() || !a->lock(nullptr))
        return nullptr;
    if (!b->lock(nullptr)) {
        a->unlock(true);
        return nullptr;
    }
    const int32_t w = width(), h = height();
    // An opaque canvas compares with alpha 255 whatever its top bytes hold, so it can equal a
    // transparent bitmap whose pixels are all opaque.
    const uint32_t aOpaque = a->pixelFormat() == kPixelFormatArgb32 ? kOpaqueAlpha : 0;
    const uint32_t bOpaque = b->pixelFormat() == kPixelFormatArgb32 ? kOpaqueAlpha : 0;
    SBitmapCore* difference = nullptr;
    for (int32_t y = 0; y < h; ++y) {
        // rowStep counts words, as bitmapPixels is a word pointer; the widening cast keeps the
        // product from overflowing.
        const uint32_t* rowA = bitmapPixels + static_cast<ptrdiff_t>(y) * rowStep;
        const uint32_t* rowB = other->bitmapPixels + static_cast<ptrdiff_t>(y) * other->rowStep;
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t pa = rowA[x] | aOpaque, pb = rowB[x] | bOpaque;
            if (pa == pb)
                continue;
            // Created at the first difference, so equal bitmaps need no allocation. Later pixels
            // that are equal are not written and keep the initial value.
            if (!difference) {
                difference = new SBitmapCore(player, w, h, true, 0, false);
                difference->collector = collector;
                if (!difference->isReady()) {
                    delete difference;
                    difference = nullptr;
                    b->unlock(true);
                    a->unlock(true);
                    return nullptr;
                }
            }
            const uint32_t sa = straightOf(pa, a->pixelFormat()), sb = straightOf(pb, b->pixelFormat());
            uint32_t out;
            // Equal colours leave only alpha to report: 0x80 against 0xFF gives 0x81FFFFFF.
            // Otherwise the result is opaque with each colour difference modulo 256, so 0x10 -
            // 0x20 becomes 0xF0, and the alpha difference is dropped.
            if ((sa & 0xFFFFFF) == (sb & 0xFFFFFF)) {
                out = (((sa >> 24) - (sb >> 24)) & 0xFF) << 24 | 0xFFFFFF;
            } else {
                out = kOpaqueAlpha;
                for (const int shift : {16, 8, 0})
                    out |= ((((sa >> shift) & 0xFF) - ((sb >> shift) & 0xFF)) & 0xFF) << shift;
            }
            difference->setPixel32(x, y, out);
        }
    }
    b->unlock(true);
    a->unlock(true);
    return difference;
}

bool SBitmapCore::hitTestPoint(uint32_t alphaThreshold, const SPOINT& position, const SPOINT& point)
{
    if (!bits)
        return false;
    // The point is taken relative to the bitmap's position, in 64 bits so that distant coordinates
    // cannot wrap into the box.
    const int64_t x = int64_t {point.x} - position.x, y = int64_t {point.y} - position.y;
    if (x < 0 || y < 0 || x > width() || y > height())
        return false;
    // Without alpha the box alone decides, and the threshold is not used.
    if (bits->pixelFormat() != kPixelFormatArgb32KeepAlpha)
        return true;
    const uint32_t pixel = getPixel32(static_cast<int32_t>(x), static_cast<int32_t>(y));
    return pixel > alphaThreshold << 24;
}

// Pixels are compared only if both bitmaps have alpha. If one has, its pixels are tested against
// the other's box with its own threshold; if neither has, the two boxes decide.
bool SBitmapCore::hitTestBitmap(uint32_t alphaThreshold, const SPOINT& position, SBitmapCore* other,
                                uint32_t otherThreshold, const SPOINT& otherPosition)
{
    if (!bits || !other || !other->bits)
        return false;
    const bool alphaA = bits->pixelFormat() == kPixelFormatArgb32KeepAlpha;
    const bool alphaB = other->bits->pixelFormat() == kPixelFormatArgb32KeepAlpha;
    auto boxOf = [](const SPOINT& p, const SBitmapCore* b) {
        auto narrow = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        return SRECT {p.x, narrow(int64_t {p.x} + b->width()), p.y, narrow(int64_t {p.y} + b->height())};
    };
    const SRECT boxA = boxOf(position, this), boxB = boxOf(otherPosition, other);
    if (alphaA && !alphaB)
        return hitTestRect(alphaThreshold, position, boxB);
    if (alphaB && !alphaA)
        return other->hitTestRect(otherThreshold, otherPosition, boxA);
    if (!alphaA)
        return rectOverlaps(&boxA, &boxB);
    const int64_t left = std::max(boxA.xmin, boxB.xmin), right = std::min(boxA.xmax, boxB.xmax);
    const int64_t top = std::max(boxA.ymin, boxB.ymin), bottom = std::min(boxA.ymax, boxB.ymax);
    // Boxes that merely touch have no common pixel and do not hit.
    if (right <= left || bottom <= top)
        return false;
    // The common area in each bitmap's own coordinates, equal in size. With A at x = 0 and B at x
    // = 10, both 20 wide, it spans 10..20 in A and 0..10 in B.
    const SRECT inA {static_cast<int32_t>(left - position.x), static_cast<int32_t>(right - position.x),
                     static_cast<int32_t>(top - position.y), static_cast<int32_t>(bottom - position.y)};
    const SRECT inB {static_cast<int32_t>(left - otherPosition.x), static_cast<int32_t>(right - otherPosition.x),
                     static_cast<int32_t>(top - otherPosition.y), static_cast<int32_t>(bottom - otherPosition.y)};
    if (!bits->hasStorage() || !other->bits->hasStorage() || !other->bits->lock(&inB))
        return false;
    if (!bits->lock(&inA)) {
        other->bits->unlock(true);
        return false;
    }
    // With the threshold in the top byte, a whole word is at least that large exactly when its
    // alpha is, so the loop need not extract alpha.
    const uint32_t ta = alphaThreshold << 24, tb = otherThreshold << 24;
    bool hit = false;
    // One pixel that satisfies both thresholds at the same place settles the answer, so both loops
    // stop there.
    for (int32_t k = 0; k < inA.ymax - inA.ymin && !hit; ++k) {
        const uint32_t* rowA = bitmapPixels + static_cast<ptrdiff_t>(inA.ymin + k) * rowStep + inA.xmin;
        const uint32_t* rowB = other->bitmapPixels + static_cast<ptrdiff_t>(inB.ymin + k) * other->rowStep + inB.xmin;
        for (int32_t i = 0; i < inA.xmax - inA.xmin; ++i) {
            if (rowA[i] >= ta && rowB[i] >= tb) {
                hit = true;
                break;
            }
        }
    }
    bits->unlock(true);
    other->bits->unlock(true);
    return hit;
}
