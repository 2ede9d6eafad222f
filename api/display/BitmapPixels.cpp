#include "api/display/BitmapPixels.h"

#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/SRGB.h"
#include "render/software/RPixel.h"
#include "render/software/SpanCompositing.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

namespace tolvane::bitmap_pixels {

namespace {

constexpr uint32_t kAlphaMask = 0xFF000000u;

// The minimal-standard generator (16807 modulo 2^31 - 1) all random
// operations share; a seed of 0 (or a multiple of the modulus) would stick
// at 0, so it becomes 1.
struct ParkMiller {
    explicit ParkMiller(int32_t seed)
    {
        int64_t s = static_cast<int64_t>(seed) % 2147483647;
        if (s < 0)
            s += 2147483647;
        state = s == 0 ? 1 : static_cast<uint32_t>(s);
    }
    uint32_t next()
    {
        state = static_cast<uint32_t>((static_cast<uint64_t>(state) * 16807u) % 2147483647u);
        return state;
    }
    uint32_t state;
};

uint32_t channelOf(uint32_t pixel, int shift)
{
    return (pixel >> shift) & 0xFF;
}

uint8_t clampChannel(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The destination area of a source area moved to (destX, destY), both
// clipped; the source area is shrunk to match. False when nothing is left.
bool placeAreas(const PixelView& dest, const PixelView& source, const PixelArea& sourceArea, int32_t destX,
                int32_t destY, PixelArea* src, PixelArea* dst)
{
    PixelArea s = clip(sourceArea, source.width, source.height);
    if (s.empty())
        return false;
    // Shift the destination by what clipping removed from the source.
    int64_t dx0 = static_cast<int64_t>(destX) + (s.x0 - sourceArea.x0);
    int64_t dy0 = static_cast<int64_t>(destY) + (s.y0 - sourceArea.y0);
    int64_t dx1 = dx0 + s.width();
    int64_t dy1 = dy0 + s.height();
    const int64_t cx0 = std::max<int64_t>(dx0, 0), cy0 = std::max<int64_t>(dy0, 0);
    const int64_t cx1 = std::min<int64_t>(dx1, dest.width), cy1 = std::min<int64_t>(dy1, dest.height);
    if (cx1 <= cx0 || cy1 <= cy0)
        return false;
    s.x0 += static_cast<int32_t>(cx0 - dx0);
    s.y0 += static_cast<int32_t>(cy0 - dy0);
    s.x1 = s.x0 + static_cast<int32_t>(cx1 - cx0);
    s.y1 = s.y0 + static_cast<int32_t>(cy1 - cy0);
    *src = s;
    *dst = {static_cast<int32_t>(cx0), static_cast<int32_t>(cy0), static_cast<int32_t>(cx1), static_cast<int32_t>(cy1)};
    return true;
}

// Source pixels as the destination stores them: an opaque destination
// takes the colour over black with alpha 0xFF.
uint32_t intoForm(uint32_t stored, bool destTransparent)
{
    return destTransparent ? stored : (stored | kAlphaMask);
}

// x * f / 255 rounded for the two 8-bit channels in the even bytes of a
// word pair (0x00AA00BB form).
inline uint64_t scalePairs(uint64_t pairs, uint32_t f)
{
    uint64_t p = pairs * f + 0x0080008000800080ull;
    p += (p >> 8) & 0x00FF00FF00FF00FFull;
    return (p >> 8) & 0x00FF00FF00FF00FFull;
}

inline uint32_t overPixel(uint32_t s, uint32_t d)
{
    const uint32_t sa = s >> 24;
    if (sa == 255)
        return s;
    if (s == 0)
        return d;
    const uint64_t spread = (static_cast<uint64_t>(d & 0xFF00FF00u) << 24) | (d & 0x00FF00FFu);
    const uint64_t scaled = scalePairs(spread, 255 - sa);
    const uint32_t back = static_cast<uint32_t>(scaled) | static_cast<uint32_t>((scaled >> 24) & 0xFF00FF00u);
    return s + back;
}

uint32_t transformPixel(uint32_t color, const ColorTransform& t)
{
    int32_t a = static_cast<int32_t>(channelOf(color, 24));
    int32_t r = static_cast<int32_t>(channelOf(color, 16));
    int32_t g = static_cast<int32_t>(channelOf(color, 8));
    int32_t b = static_cast<int32_t>(channelOf(color, 0));
    if (t.flags & kColorTransformHasMultipliers) {
        a = (a * t.aMul) >> 8;
        r = (r * t.rMul) >> 8;
        g = (g * t.gMul) >> 8;
        b = (b * t.bMul) >> 8;
    }
    if (t.flags & kColorTransformHasAddends) {
        a += t.aAdd;
        r += t.rAdd;
        g += t.gAdd;
        b += t.bAdd;
    }
    return (uint32_t {clampChannel(a)} << 24) | (uint32_t {clampChannel(r)} << 16) |
           (uint32_t {clampChannel(g)} << 8) | clampChannel(b);
}

}  // namespace

// ---- Colour forms

uint32_t premultiply(uint32_t color)
{
    return colorScaleChannels(color | kAlphaMask, static_cast<int32_t>(color >> 24));
}

uint32_t unpremultiply(uint32_t stored)
{
    return colorUnpremultiply(stored);
}

uint32_t storedForm(uint32_t color, bool transparent)
{
    return transparent ? premultiply(color) : (color | kAlphaMask);
}

uint32_t scriptForm(uint32_t stored, bool transparent)
{
    return transparent ? unpremultiply(stored) : stored;
}

PixelArea intersect(const PixelArea& a, const PixelArea& b)
{
    PixelArea r {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    return r.empty() ? PixelArea {} : r;
}

PixelArea clip(const PixelArea& area, int32_t width, int32_t height)
{
    return intersect(area, {0, 0, width, height});
}

// ---- Whole-area operations

void fill(const PixelView& view, const PixelArea& area, uint32_t stored)
{
    const PixelArea a = clip(area, view.width, view.height);
    const __m128i value = _mm_set1_epi32(static_cast<int32_t>(stored));
    const int32_t w = a.width();
    for (int32_t y = a.y0; y < a.y1; ++y) {
        uint32_t* p = view.row(y) + a.x0;
        int32_t i = 0;
        // Sixteen pixels a step in 16-byte stores, then the rest one by one.
        for (; i + 16 <= w; i += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), value);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 4), value);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 8), value);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 12), value);
        }
        for (; i < w; ++i)
            p[i] = stored;
    }
}

void applyColorTransform(const PixelView& view, const PixelArea& area, const ColorTransform& transform)
{
    if (transform.flags == 0)
        return;
    const PixelArea a = clip(area, view.width, view.height);
    for (int32_t y = a.y0; y < a.y1; ++y) {
        uint32_t* row = view.row(y);
        for (int32_t x = a.x0; x < a.x1; ++x)
            row[x] = storedForm(transformPixel(scriptForm(row[x], view.transparent), transform), view.transparent);
    }
}

void scroll(const PixelView& view, int32_t dx, int32_t dy)
{
    PixelArea src, dst;
    if (!placeAreas(view, view, view.whole(), dx, dy, &src, &dst))
        return;
    const size_t bytes = static_cast<size_t>(dst.width()) * sizeof(uint32_t);
    if (dy > 0) {
        for (int32_t i = dst.height() - 1; i >= 0; --i)
            std::memmove(view.row(dst.y0 + i) + dst.x0, view.row(src.y0 + i) + src.x0, bytes);
    } else {
        for (int32_t i = 0; i < dst.height(); ++i)
            std::memmove(view.row(dst.y0 + i) + dst.x0, view.row(src.y0 + i) + src.x0, bytes);
    }
}

// ---- Copies

namespace {

// OVER of four premultiplied pixels: s + d * (255 - sa) / 255 per channel,
// the division rounded as (t + 128) * 257 >> 16.
inline __m128i overFour(__m128i s, __m128i d)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi16(0x0080);
    const __m128i full = _mm_set1_epi16(0x00FF);
    const __m128i div = _mm_set1_epi16(0x0101);
    const __m128i sLo = _mm_unpacklo_epi8(s, zero);
    const __m128i sHi = _mm_unpackhi_epi8(s, zero);
    // Each pixel's inverse alpha in its four 16-bit lanes.
    const __m128i invLo = _mm_xor_si128(_mm_shufflehi_epi16(_mm_shufflelo_epi16(sLo, 0xFF), 0xFF), full);
    const __m128i invHi = _mm_xor_si128(_mm_shufflehi_epi16(_mm_shufflelo_epi16(sHi, 0xFF), 0xFF), full);
    __m128i dLo = _mm_unpacklo_epi8(d, zero);
    __m128i dHi = _mm_unpackhi_epi8(d, zero);
    dLo = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(dLo, invLo), round), div);
    dHi = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(dHi, invHi), round), div);
    return _mm_adds_epu8(s, _mm_packus_epi16(dLo, dHi));
}

}  // namespace

void compositeRowOver(const uint32_t* source, uint32_t* dest, int32_t count)
{
    int32_t i = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int32_t>(kAlphaMask));
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        // All four opaque: a plain copy; all four clear: nothing.
        const __m128i alphas = _mm_and_si128(s, alphaMask);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, alphaMask)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i), s);
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF)
            continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dest + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i), overFour(s, d));
    }
    for (; i < count; ++i)
        dest[i] = overPixel(source[i], dest[i]);
}

PixelArea copyPixels(const PixelView& dest, const CopyArgs& args)
{
    const PixelView& source = *args.source;
    PixelArea src, dst;
    if (!placeAreas(dest, source, args.sourceArea, args.destX, args.destY, &src, &dst))
        return {};
    const int32_t w = dst.width();
    // A same-view copy whose areas overlap runs rows bottom-up when the
    // destination lies below, so that every row is read before it is
    // overwritten; within a row memmove keeps the original pixels.
    const bool sameView = dest.pixels == source.pixels;
    const bool upward = sameView && dst.y0 > src.y0;
    std::vector<uint32_t> scratch;
    for (int32_t i = 0; i < dst.height(); ++i) {
        const int32_t k = upward ? dst.height() - 1 - i : i;
        const uint32_t* s = source.row(src.y0 + k) + src.x0;
        uint32_t* d = dest.row(dst.y0 + k) + dst.x0;
        if (args.alpha) {
            // The source's alpha scaled by the alpha view's, outside it 0.
            scratch.resize(static_cast<size_t>(w));
            const int32_t ay = args.alphaY + (src.y0 + k - args.sourceArea.y0);
            for (int32_t x = 0; x < w; ++x) {
                const int32_t ax = args.alphaX + (src.x0 + x - args.sourceArea.x0);
                uint32_t factor = 0;
                if (ax >= 0 && ay >= 0 && ax < args.alpha->width && ay < args.alpha->height)
                    factor = args.alpha->at(ax, ay) >> 24;
                scratch[static_cast<size_t>(x)] = colorScaleChannels(s[x], static_cast<int32_t>(factor));
            }
            s = scratch.data();
        } else if (sameView) {
            scratch.assign(s, s + w);
            s = scratch.data();
        }
        if (args.mergeAlpha) {
            compositeRowOver(s, d, w);
            if (!dest.transparent) {
                for (int32_t x = 0; x < w; ++x)
                    d[x] |= kAlphaMask;
            }
        } else if (dest.transparent || !source.transparent) {
            std::memmove(d, s, static_cast<size_t>(w) * sizeof(uint32_t));
        } else {
            for (int32_t x = 0; x < w; ++x)
                d[x] = intoForm(s[x], false);
        }
    }
    return dst;
}

namespace {

// Runs body(sourceWord, destWord&) over each pixel of the placed areas and
// answers the destination area. When both views share pixels the source
// area is read from a copy, so that no pixel is read after it was written.
template <class Body>
PixelArea forEachPlacedPixel(const PixelView& dest, const PixelView& source, const PixelArea& sourceArea,
                             int32_t destX, int32_t destY, Body&& body)
{
    PixelArea src, dst;
    if (!placeAreas(dest, source, sourceArea, destX, destY, &src, &dst))
        return {};
    const int32_t w = dst.width();
    std::vector<uint32_t> copy;
    if (dest.pixels == source.pixels) {
        copy.resize(static_cast<size_t>(w) * static_cast<size_t>(dst.height()));
        for (int32_t k = 0; k < dst.height(); ++k)
            std::memcpy(copy.data() + static_cast<size_t>(k) * w, source.row(src.y0 + k) + src.x0,
                        static_cast<size_t>(w) * sizeof(uint32_t));
    }
    for (int32_t k = 0; k < dst.height(); ++k) {
        const uint32_t* s = copy.empty() ? source.row(src.y0 + k) + src.x0 : copy.data() + static_cast<size_t>(k) * w;
        uint32_t* d = dest.row(dst.y0 + k) + dst.x0;
        for (int32_t x = 0; x < w; ++x)
            body(s[x], d[x]);
    }
    return dst;
}

}  // namespace

PixelArea copyChannel(const PixelView& dest, const PixelView& source, const PixelArea& sourceArea, int32_t destX,
                      int32_t destY, uint32_t sourceChannel, uint32_t destChannel)
{
    static constexpr int kShiftOfBit[9] = {-1, 16, 8, -1, 0, -1, -1, -1, 24};
    if (sourceChannel > 8 || destChannel > 8)
        return {};
    const int fromShift = kShiftOfBit[sourceChannel];
    const int toShift = kShiftOfBit[destChannel];
    if (fromShift < 0 || toShift < 0)
        return {};
    // Writing alpha of an opaque view changes nothing.
    if (toShift == 24 && !dest.transparent)
        return {};
    return forEachPlacedPixel(dest, source, sourceArea, destX, destY, [&](uint32_t from, uint32_t& to) {
        const uint32_t value = channelOf(scriptForm(from, source.transparent), fromShift);
        const uint32_t target = scriptForm(to, dest.transparent);
        to = storedForm((target & ~(0xFFu << toShift)) | (value << toShift), dest.transparent);
    });
}

PixelArea merge(const PixelView& dest, const PixelView& source, const PixelArea& sourceArea, int32_t destX,
                int32_t destY, uint32_t redMultiplier, uint32_t greenMultiplier, uint32_t blueMultiplier,
                uint32_t alphaMultiplier)
{
    const uint32_t mul[4] = {std::min(blueMultiplier, 256u), std::min(greenMultiplier, 256u),
                             std::min(redMultiplier, 256u), std::min(alphaMultiplier, 256u)};
    return forEachPlacedPixel(dest, source, sourceArea, destX, destY, [&](uint32_t from, uint32_t& to) {
        const uint32_t sp = scriptForm(from, source.transparent);
        const uint32_t dp = scriptForm(to, dest.transparent);
        uint32_t out = 0;
        for (int c = 0; c < 4; ++c) {
            const uint32_t sv = channelOf(sp, 8 * c), dv = channelOf(dp, 8 * c);
            out |= ((sv * mul[c] + dv * (256 - mul[c])) >> 8) << (8 * c);
        }
        to = storedForm(out, dest.transparent);
    });
}

PixelArea paletteMap(const PixelView& dest, const PixelView& source, const PixelArea& sourceArea, int32_t destX,
                     int32_t destY, const uint32_t* const tables[4])
{
    static constexpr int kShifts[4] = {16, 8, 0, 24};
    return forEachPlacedPixel(dest, source, sourceArea, destX, destY, [&](uint32_t from, uint32_t& to) {
        const uint32_t sp = scriptForm(from, source.transparent);
        uint32_t out = 0;
        for (int c = 0; c < 4; ++c) {
            const uint32_t v = channelOf(sp, kShifts[c]);
            out += tables[c] ? tables[c][v] : (v << kShifts[c]);
        }
        to = storedForm(out, dest.transparent);
    });
}

uint32_t threshold(const PixelView& dest, const PixelView& source, const PixelArea& sourceArea, int32_t destX,
                   int32_t destY, int32_t operation, uint32_t thresholdValue, uint32_t color, uint32_t mask,
                   bool copySource, PixelArea* written)
{
    const uint32_t reference = thresholdValue & mask;
    const uint32_t colorStored = intoForm(color, dest.transparent);
    uint32_t count = 0;
    *written = forEachPlacedPixel(dest, source, sourceArea, destX, destY, [&](uint32_t from, uint32_t& to) {
        const uint32_t value = scriptForm(from, source.transparent) & mask;
        bool pass = false;
        switch (operation) {
        case 0: pass = value < reference; break;
        case 1: pass = value > reference; break;
        case 2: pass = value == reference; break;
        case 3: pass = value != reference; break;
        case 4: pass = value <= reference; break;
        default: pass = value >= reference; break;
        }
        if (pass) {
            to = colorStored;
            ++count;
        } else if (copySource) {
            to = intoForm(from, dest.transparent);
        }
    });
    return count;
}

int32_t pixelDissolve(const PixelView& dest, const PixelView& source, bool sameBitmap, const PixelArea& sourceArea,
                      int32_t destX, int32_t destY, int32_t randomSeed, int32_t numPixels, uint32_t fillStored,
                      PixelArea* written)
{
    PixelArea src, dst;
    *written = {};
    if (!placeAreas(dest, source, sourceArea, destX, destY, &src, &dst) || numPixels <= 0)
        return randomSeed;
    *written = dst;
    const int64_t total = static_cast<int64_t>(dst.width()) * dst.height();
    // A full-period walk over the area's pixels: index k goes to
    // (k * step + offset) mod total with step coprime to total; the seed is
    // the position in the walk, so continuing with the answer dissolves the
    // pixels not yet reached.
    int64_t step = static_cast<int64_t>(0x9E3779B1u % static_cast<uint64_t>(total)) | 1;
    while (std::gcd(step, total) != 1)
        step += 2;
    const int64_t offset = static_cast<int64_t>(0x7F4A7C15u % static_cast<uint64_t>(total));
    const int64_t count = std::min<int64_t>(numPixels, total);
    int64_t position = static_cast<int64_t>(static_cast<uint32_t>(randomSeed)) % total;
    const uint32_t fill = intoForm(fillStored, dest.transparent);
    for (int64_t n = 0; n < count; ++n, ++position) {
        const int64_t index = ((position % total) * step + offset) % total;
        const int32_t x = static_cast<int32_t>(index % dst.width());
        const int32_t y = static_cast<int32_t>(index / dst.width());
        dest.at(dst.x0 + x, dst.y0 + y) =
            sameBitmap ? fill : intoForm(source.at(src.x0 + x, src.y0 + y), dest.transparent);
    }
    return static_cast<int32_t>(static_cast<uint32_t>(randomSeed) + static_cast<uint32_t>(count));
}

// ---- Generators

void noise(const PixelView& view, int32_t randomSeed, uint32_t low, uint32_t high, uint32_t channelOptions,
           bool grayScale)
{
    ParkMiller random(randomSeed);
    const uint32_t span = high - low + 1;
    // The high bits of the generator spread over the range (its low bits
    // follow the multiplier's factors for small states).
    auto pick = [&] { return low + static_cast<uint32_t>((static_cast<uint64_t>(random.next()) * span) >> 31); };
    for (int32_t y = 0; y < view.height; ++y) {
        uint32_t* row = view.row(y);
        for (int32_t x = 0; x < view.width; ++x) {
            uint32_t color = 0;
            if (grayScale) {
                const uint32_t v = pick();
                color = (v << 16) | (v << 8) | v;
            } else {
                if (channelOptions & 1)
                    color |= pick() << 16;
                if (channelOptions & 2)
                    color |= pick() << 8;
                if (channelOptions & 4)
                    color |= pick();
            }
            const uint32_t alpha = (channelOptions & 8) && view.transparent ? pick() : 255;
            row[x] = storedForm(color | (alpha << 24), view.transparent);
        }
    }
}

namespace {

// Improved gradient noise over a permutation made from the seed. With a
// period (stitching) the lattice wraps at it.
class GradientNoise {
public:
    explicit GradientNoise(int32_t seed)
    {
        ParkMiller random(seed);
        for (int i = 0; i < 256; ++i)
            m_perm[i] = static_cast<uint8_t>(i);
        for (int i = 255; i > 0; --i)
            std::swap(m_perm[i], m_perm[random.next() % static_cast<uint32_t>(i + 1)]);
    }

    // In -1..1 (about). periodX/periodY 0: no wrap.
    double at(double x, double y, double z, int32_t periodX, int32_t periodY) const
    {
        const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
        int64_t ix = static_cast<int64_t>(fx), iy = static_cast<int64_t>(fy);
        const int64_t iz = static_cast<int64_t>(fz);
        x -= fx;
        y -= fy;
        z -= fz;
        const double u = fade(x), v = fade(y), w = fade(z);
        auto wrap = [](int64_t i, int32_t period) { return period > 0 ? ((i % period) + period) % period : i; };
        const int64_t x0 = wrap(ix, periodX), x1 = wrap(ix + 1, periodX);
        const int64_t y0 = wrap(iy, periodY), y1 = wrap(iy + 1, periodY);
        auto hash = [&](int64_t a, int64_t b, int64_t c) {
            return m_perm[(m_perm[(m_perm[a & 255] + b) & 255] + c) & 255];
        };
        auto corner = [&](int64_t a, int64_t b, int64_t c, double dx, double dy, double dz) {
            return grad(hash(a, b, c), dx, dy, dz);
        };
        const double n000 = corner(x0, y0, iz, x, y, z), n100 = corner(x1, y0, iz, x - 1, y, z);
        const double n010 = corner(x0, y1, iz, x, y - 1, z), n110 = corner(x1, y1, iz, x - 1, y - 1, z);
        const double n001 = corner(x0, y0, iz + 1, x, y, z - 1), n101 = corner(x1, y0, iz + 1, x - 1, y, z - 1);
        const double n011 = corner(x0, y1, iz + 1, x, y - 1, z - 1);
        const double n111 = corner(x1, y1, iz + 1, x - 1, y - 1, z - 1);
        const double a = lerp(u, n000, n100), b = lerp(u, n010, n110);
        const double c = lerp(u, n001, n101), d = lerp(u, n011, n111);
        return lerp(w, lerp(v, a, b), lerp(v, c, d));
    }

private:
    static double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
    static double lerp(double t, double a, double b) { return a + t * (b - a); }
    static double grad(int hash, double x, double y, double z)
    {
        const int h = hash & 15;
        const double u = h < 8 ? x : y;
        const double v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
        return ((h & 1) ? -u : u) + ((h & 2) ? -v : v);
    }

    uint8_t m_perm[256];
};

}  // namespace

bool perlinNoise(const PixelView& view, const PerlinArgs& args)
{
    if (args.octaves == 0 || view.width <= 0 || view.height <= 0)
        return false;
    const GradientNoise noiseField(args.randomSeed);
    const double baseX = args.baseX == 0 || !std::isfinite(args.baseX) ? 1.0 : std::fabs(args.baseX);
    const double baseY = args.baseY == 0 || !std::isfinite(args.baseY) ? 1.0 : std::fabs(args.baseY);
    // The channels drawn: red, green, blue and alpha (alpha only on a
    // transparent view); grey scale draws one value for the three colours.
    int shifts[4];
    int channels = 0;
    if (args.grayScale) {
        shifts[channels++] = 16;
    } else {
        if (args.channelOptions & 1)
            shifts[channels++] = 16;
        if (args.channelOptions & 2)
            shifts[channels++] = 8;
        if (args.channelOptions & 4)
            shifts[channels++] = 0;
    }
    const bool alpha = (args.channelOptions & 8) && view.transparent;
    if (alpha)
        shifts[channels++] = 24;
    double amplitudeSum = 0;
    for (uint32_t o = 0, amp = 1; o < args.octaves; ++o) {
        amplitudeSum += 1.0 / amp;
        amp = amp < 0x40000000u ? amp * 2 : amp;
    }
    for (int32_t y = 0; y < view.height; ++y) {
        uint32_t* row = view.row(y);
        for (int32_t x = 0; x < view.width; ++x) {
            uint32_t values[4] = {0, 0, 0, 255};
            for (int c = 0; c < channels; ++c) {
                double sum = 0;
                double frequency = 1, amplitude = 1;
                for (uint32_t o = 0; o < args.octaves; ++o) {
                    const double fx = frequency / baseX, fy = frequency / baseY;
                    const double px = (x + args.offsetX[o]) * fx;
                    const double py = (y + args.offsetY[o]) * fy;
                    int32_t periodX = 0, periodY = 0;
                    if (args.stitch) {
                        periodX = std::max(1, static_cast<int32_t>(std::lround(view.width * fx)));
                        periodY = std::max(1, static_cast<int32_t>(std::lround(view.height * fy)));
                    }
                    double n = noiseField.at(px, py, c * 17.31, periodX, periodY);
                    if (!args.fractalNoise)
                        n = std::fabs(n);
                    sum += n * amplitude;
                    frequency *= 2;
                    amplitude *= 0.5;
                }
                sum /= amplitudeSum;
                const double unit = args.fractalNoise ? (sum + 1) * 0.5 : sum;
                values[c] = clampChannel(static_cast<int32_t>(unit * 255 + 0.5));
            }
            uint32_t color = 0;
            if (args.grayScale) {
                color = values[0] * 0x010101u;
            } else {
                for (int c = 0; c < channels; ++c)
                    if (shifts[c] != 24)
                        color |= values[c] << shifts[c];
            }
            const uint32_t a = alpha ? values[channels - 1] : 255;
            row[x] = storedForm(color | (a << 24), view.transparent);
        }
    }
    return true;
}

// ---- Queries

bool colorBounds(const PixelView& view, uint32_t mask, uint32_t color, bool findColor, PixelArea* out)
{
    const uint32_t wanted = color & mask;
    int32_t x0 = view.width, y0 = view.height, x1 = -1, y1 = -1;
    for (int32_t y = 0; y < view.height; ++y) {
        const uint32_t* row = view.row(y);
        for (int32_t x = 0; x < view.width; ++x) {
            if (((row[x] & mask) == wanted) == findColor) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = y;
            }
        }
    }
    if (x1 < 0)
        return false;
    *out = {x0, y0, x1 + 1, y1 + 1};
    return true;
}

bool floodFill(const PixelView& view, int32_t x, int32_t y, uint32_t stored, PixelArea* changed)
{
    if (x < 0 || y < 0 || x >= view.width || y >= view.height)
        return false;
    const uint32_t target = view.at(x, y);
    if (target == stored)
        return false;
    PixelArea bounds {x, y, x + 1, y + 1};
    // Spans to examine, kept on an explicit stack: no recursion on the size
    // of the region.
    std::vector<std::pair<int32_t, int32_t>> pending;
    pending.emplace_back(x, y);
    while (!pending.empty()) {
        auto [px, py] = pending.back();
        pending.pop_back();
        uint32_t* row = view.row(py);
        if (row[px] != target)
            continue;
        int32_t left = px, right = px;
        while (left > 0 && row[left - 1] == target)
            --left;
        while (right + 1 < view.width && row[right + 1] == target)
            ++right;
        for (int32_t i = left; i <= right; ++i)
            row[i] = stored;
        bounds = {std::min(bounds.x0, left), std::min(bounds.y0, py), std::max(bounds.x1, right + 1),
                  std::max(bounds.y1, py + 1)};
        for (int32_t ny : {py - 1, py + 1}) {
            if (ny < 0 || ny >= view.height)
                continue;
            const uint32_t* next = view.row(ny);
            for (int32_t i = left; i <= right; ++i) {
                if (next[i] == target && (i == left || next[i - 1] != target))
                    pending.emplace_back(i, ny);
            }
        }
    }
    *changed = bounds;
    return true;
}

void histogram(const PixelView& view, const PixelArea& area, double counts[4][256])
{
    const PixelArea a = clip(area, view.width, view.height);
    for (int32_t y = a.y0; y < a.y1; ++y) {
        const uint32_t* row = view.row(y);
        for (int32_t x = a.x0; x < a.x1; ++x) {
            const uint32_t p = scriptForm(row[x], view.transparent);
            counts[0][(p >> 16) & 0xFF] += 1;
            counts[1][(p >> 8) & 0xFF] += 1;
            counts[2][p & 0xFF] += 1;
            counts[3][p >> 24] += 1;
        }
    }
}

bool differ(const PixelView& a, const PixelView& b, const PixelView* diff)
{
    bool any = false;
    for (int32_t y = 0; y < a.height; ++y) {
        for (int32_t x = 0; x < a.width; ++x) {
            const uint32_t pa = scriptForm(a.at(x, y), a.transparent);
            const uint32_t pb = scriptForm(b.at(x, y), b.transparent);
            uint32_t out = 0;
            if (pa != pb) {
                any = true;
                if ((pa & 0xFFFFFF) != (pb & 0xFFFFFF)) {
                    out = 0xFF000000u;
                    for (int shift : {16, 8, 0})
                        out |= ((channelOf(pa, shift) - channelOf(pb, shift)) & 0xFF) << shift;
                } else {
                    out = (((pa >> 24) - (pb >> 24)) & 0xFF) << 24 | 0xFFFFFF;
                }
            }
            if (diff)
                diff->at(x, y) = storedForm(out, diff->transparent);
        }
    }
    return any;
}

bool anyAlphaAtLeast(const PixelView& view, const PixelArea& area, uint32_t alphaThreshold)
{
    const PixelArea a = clip(area, view.width, view.height);
    for (int32_t y = a.y0; y < a.y1; ++y) {
        const uint32_t* row = view.row(y);
        for (int32_t x = a.x0; x < a.x1; ++x) {
            if ((row[x] >> 24) >= alphaThreshold)
                return true;
        }
    }
    return false;
}

bool hitTestViews(const PixelView& first, int32_t x1, int32_t y1, uint32_t threshold1, const PixelView& second,
                  int32_t x2, int32_t y2, uint32_t threshold2)
{
    // The overlap of the two placed bitmaps, in shared coordinates.
    const int64_t left = std::max<int64_t>(x1, x2), top = std::max<int64_t>(y1, y2);
    const int64_t right = std::min<int64_t>(int64_t {x1} + first.width, int64_t {x2} + second.width);
    const int64_t bottom = std::min<int64_t>(int64_t {y1} + first.height, int64_t {y2} + second.height);
    for (int64_t y = top; y < bottom; ++y) {
        for (int64_t x = left; x < right; ++x) {
            const uint32_t a = first.at(static_cast<int32_t>(x - x1), static_cast<int32_t>(y - y1)) >> 24;
            const uint32_t b = second.at(static_cast<int32_t>(x - x2), static_cast<int32_t>(y - y2)) >> 24;
            if (a >= threshold1 && b >= threshold2)
                return true;
        }
    }
    return false;
}

// ---- Drawing

namespace {

// One pixel through the rasteriser's blend modes.
uint32_t blendWords(uint32_t source, uint32_t dest, uint8_t mode)
{
    auto widen = [](uint32_t w) {
        return RPixel {static_cast<uint16_t>(w & 0xFF), static_cast<uint16_t>(w >> 8 & 0xFF),
                       static_cast<uint16_t>(w >> 16 & 0xFF), static_cast<uint16_t>(w >> 24)};
    };
    const RPixel s = widen(source);
    RPixel d = widen(dest);
    blendPixel(&s, &d, mode, nullptr);
    auto lane = [](uint16_t v) { return static_cast<uint32_t>(v > 255 ? 255 : v); };
    return lane(d.a) << 24 | lane(d.r) << 16 | lane(d.g) << 8 | lane(d.b);
}

}  // namespace

PixelArea drawBitmap(const PixelView& dest, const PixelView& source, const DrawArgs& args)
{
    const double det = args.a * args.d - args.b * args.c;
    if (!std::isfinite(det) || det == 0 || source.width <= 0 || source.height <= 0)
        return {};
    // The destination bounds of the source's corners.
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const auto& corner : {std::pair<double, double> {0, 0}, {double(source.width), 0},
                               {0, double(source.height)}, {double(source.width), double(source.height)}}) {
        const double px = args.a * corner.first + args.c * corner.second + args.tx;
        const double py = args.b * corner.first + args.d * corner.second + args.ty;
        minX = std::min(minX, px);
        maxX = std::max(maxX, px);
        minY = std::min(minY, py);
        maxY = std::max(maxY, py);
    }
    if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY))
        return {};
    auto toInt = [](double v) { return static_cast<int32_t>(std::clamp(v, -1e9, 1e9)); };
    PixelArea area {toInt(std::floor(minX)), toInt(std::floor(minY)), toInt(std::ceil(maxX)), toInt(std::ceil(maxY))};
    area = intersect(clip(area, dest.width, dest.height), args.clip);
    if (area.empty())
        return {};
    // The inverse matrix maps a destination pixel centre into the source.
    const double ia = args.d / det, ib = -args.b / det, ic = -args.c / det, id = args.a / det;
    const double itx = -(ia * args.tx + ic * args.ty), ity = -(ib * args.tx + id * args.ty);
    auto sample = [&](int32_t sx, int32_t sy) -> uint32_t {
        if (sx < 0 || sy < 0 || sx >= source.width || sy >= source.height)
            return 0;
        return intoForm(source.at(sx, sy), true);
    };
    for (int32_t y = area.y0; y < area.y1; ++y) {
        uint32_t* row = dest.row(y);
        for (int32_t x = area.x0; x < area.x1; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            const double u = ia * cx + ic * cy + itx, v = ib * cx + id * cy + ity;
            if (u < 0 || v < 0 || u >= source.width || v >= source.height)
                continue;
            uint32_t p;
            if (args.smoothing) {
                const double fu = u - 0.5, fv = v - 0.5;
                const int32_t x0 = static_cast<int32_t>(std::floor(fu)), y0 = static_cast<int32_t>(std::floor(fv));
                const double wx = fu - x0, wy = fv - y0;
                const uint32_t q00 = sample(std::max(x0, 0), std::max(y0, 0));
                const uint32_t q10 = sample(std::min(x0 + 1, source.width - 1), std::max(y0, 0));
                const uint32_t q01 = sample(std::max(x0, 0), std::min(y0 + 1, source.height - 1));
                const uint32_t q11 = sample(std::min(x0 + 1, source.width - 1), std::min(y0 + 1, source.height - 1));
                p = 0;
                for (int shift : {0, 8, 16, 24}) {
                    const double top = channelOf(q00, shift) * (1 - wx) + channelOf(q10, shift) * wx;
                    const double bottom = channelOf(q01, shift) * (1 - wx) + channelOf(q11, shift) * wx;
                    p |= static_cast<uint32_t>(clampChannel(static_cast<int32_t>(top * (1 - wy) + bottom * wy + 0.5)))
                         << shift;
                }
            } else {
                p = sample(static_cast<int32_t>(u), static_cast<int32_t>(v));
            }
            if (args.colorTransform && args.colorTransform->flags)
                p = premultiply(transformPixel(unpremultiply(p), *args.colorTransform));
            if (args.blendMode > 1) {
                row[x] = blendWords(p, row[x], args.blendMode);
            } else {
                row[x] = overPixel(p, row[x]);
            }
            if (!dest.transparent)
                row[x] |= kAlphaMask;
        }
    }
    return area;
}

}  // namespace tolvane::bitmap_pixels
