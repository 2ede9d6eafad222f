/*
 * Blends colours, rectangles and matrices by a 16.16 ratio, steps a pseudo-random sequence, and
 * answers small questions about pixels, filter lists and rectangles. The integer blends share one
 * rounding helper, which gives exactly the end value at 0x10000. A seed goes through
 * parkMillerSeed first, and each result of parkMillerNext is the input of the next call. Nothing
 * is kept between calls.
 */
#include "render/surfaces/SurfaceHelpers.h"

#include "render/surfaces/filters/SurfaceFilter.h"

#include <algorithm>
#include <cassert>
#include <climits>

namespace {

constexpr int32_t kParkMillerModulus = 0x7FFFFFFF;
constexpr int32_t kParkMillerLargestSeed = 0x7FFFFFFE;
constexpr int32_t kParkMillerMultiplier = 16807;
constexpr int32_t kSchrageQuotient = 127773;   // modulus / multiplier
constexpr int32_t kSchrageRemainder = 2836;    // modulus % multiplier

// s + (t (e - s) >> 16) + bit 15 of the product. The product of a 32-bit
// ratio and the difference of two 32-bit values needs up to 65 bits.
int64_t lerpRounded(int64_t s, int64_t e, int32_t t)
{
    // The shift rounds down, so adding bit 15 rounds to nearest with halves going up: 0 to 255 at
    // 0x8000 gives 127 + 1 = 128, and 255 to 0 gives 255 - 128 + 1 = 128.
    const __int128 p = static_cast<__int128>(t) * (e - s);
    return static_cast<int64_t>(s + (p >> 16) + ((p >> 15) & 1));
}

MATRIX inForm(const MATRIX& m, bool floatForm)
{
    MATRIX copy = m;
    if (floatForm && !matrixIsFloat(&copy))
        matrixToFloat(&copy);
    else if (!floatForm && matrixIsFloat(&copy))
        matrixToFixed(&copy);
    return copy;
}

}  // namespace

void lerpColor(const uint8_t start[4], const uint8_t end[4], int32_t t, uint8_t out[4])
{
    for (int i = 0; i < 4; ++i) {
        if (t <= 0)
            out[i] = start[i];
        else if (t >= 0x10000)
            out[i] = end[i];
        else
            out[i] = static_cast<uint8_t>(lerpRounded(start[i], end[i], t));
    }
}

void lerpColor16(const uint16_t start[4], const uint16_t end[4], int32_t t, uint16_t out[4])
{
    // Unlike lerpColor, the ratio is not clamped: outside 0 to 0x10000 it extrapolates and the
    // cast keeps the low 16 bits.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint16_t>(lerpRounded(start[i], end[i], t));
}

void lerpRect(const SRECT& start, const SRECT& end, int32_t t, SRECT* out)
{
    *out = {static_cast<int32_t>(lerpRounded(start.xmin, end.xmin, t)),
            static_cast<int32_t>(lerpRounded(start.xmax, end.xmax, t)),
            static_cast<int32_t>(lerpRounded(start.ymin, end.ymin, t)),
            static_cast<int32_t>(lerpRounded(start.ymax, end.ymax, t))};
}

void lerpMatrix(const MATRIX& start, const MATRIX& end, int32_t t, MATRIX* out, const IContentVersion* player)
{
    // The player's preference decides the form of the result; both inputs are converted to it
    // first, so a fixed and a float matrix can be mixed.
    const bool floatForm = prefersFloatMatrices(player);
    const MATRIX s = inForm(start, floatForm);
    const MATRIX e = inForm(end, floatForm);
    MATRIX result{};
    if (floatForm) {
        const float ratio = static_cast<float>(t) * (1.0f / 65536.0f);
        auto mix = [ratio](float a, float b) { return a + (b - a) * ratio; };
        result._fp = {mix(s._fp.a, e._fp.a), mix(s._fp.b, e._fp.b), mix(s._fp.c, e._fp.c), mix(s._fp.d, e._fp.d)};
        result.form = kMatrixFormFloat;
    } else {
        auto mix = [t](int32_t a, int32_t b) { return static_cast<int32_t>(lerpRounded(a, b, t)); };
        result._fixed = {mix(s._fixed.a, e._fixed.a), mix(s._fixed.b, e._fixed.b), mix(s._fixed.c, e._fixed.c),
                         mix(s._fixed.d, e._fixed.d)};
        result.form = kMatrixFormFixed;
    }
    // The translation is an integer in either form, so it takes the rounded blend even beside
    // float coefficients.
    result.tx = static_cast<int32_t>(lerpRounded(s.tx, e.tx, t));
    result.ty = static_cast<int32_t>(lerpRounded(s.ty, e.ty, t));
    *out = result;
}

void clampPoint16(SPOINT* point)
{
    // The range is symmetric, leaving out -0x8000, so a negated coordinate also fits 16 bits.
    point->x = std::clamp(point->x, -0x7FFF, 0x7FFF);
    point->y = std::clamp(point->y, -0x7FFF, 0x7FFF);
}

int32_t parkMillerSeed(int32_t s)
{
    // Zero and negative seeds fold into 1 to 0x7FFFFFFE: 0 becomes 1, -5 becomes 6. The modulus is
    // moved down by one because parkMillerNext would map it to itself for ever.
    if (s <= 0)
        s = 1 - s % kParkMillerLargestSeed;
    return s == kParkMillerModulus ? kParkMillerLargestSeed : s;
}

int32_t parkMillerNext(int32_t x)
{
    // Schrage's method computes 16807 * x modulo 0x7FFFFFFF without leaving 32 bits, for x from 1
    // to 0x7FFFFFFE. With x = 127773, hi is 1 and lo is 0, so the difference is -2836 and adding
    // the modulus gives 2147480811.
    const int32_t hi = x / kSchrageQuotient;
    const int32_t lo = x % kSchrageQuotient;
    int32_t next = kParkMillerMultiplier * lo - kSchrageRemainder * hi;
    if (next <= 0)
        next += kParkMillerModulus;
    return next;
}

bool isBoundaryPixel(const SRECT& rect, const uint32_t* pixels, int32_t x, int32_t y, ptrdiff_t stride,
                     uint32_t replacement, uint32_t target)
{
    // The right and bottom edges are exclusive, and this test must precede the read, which has no
    // other bounds check. stride counts pixels, not bytes.
    if (x < rect.xmin || x >= rect.xmax || y < rect.ymin || y >= rect.ymax)
        return false;
    const uint32_t pixel = pixels[x + y * stride];
    // When target equals replacement no pixel qualifies, so a fill has nothing to repaint.
    return pixel == target && pixel != replacement;
}

int32_t bitLength(int64_t v)
{
    assert(v >= 0);
    int32_t n = 0;
    for (; v > 0; v >>= 1)
        ++n;
    return n;
}

bool filterListsEqual(const SurfaceFilterList* a, const SurfaceFilterList* b)
{
    if (a == b)
        return true;
    // A null list counts as an empty one. Otherwise order matters, since filters are compared
    // pairwise.
    const int32_t countA = a ? a->count() : 0;
    const int32_t countB = b ? b->count() : 0;
    if (countA != countB)
        return false;
    if (countA == 0)
        return true;
    for (const SurfaceFilter *x = a->first(), *y = b->first(); x && y; x = x->next, y = y->next) {
        if (x->filterType() != y->filterType() || !x->isEqual(*y))
            return false;
    }
    return true;
}

void alignRectOut(SRECT* rect, int32_t step)
{
    assert(step > 0 && (step & (step - 1)) == 0);
    if (rectIsEmpty(rect))
        return;
    // Masking rounds towards negative infinity, also below zero: with step 16, -5 becomes -16,
    // while up turns 17 into 32 and leaves 32 alone.
    const int32_t mask = ~(step - 1);
    // Rounding up saturates below the largest coordinate.
    auto up = [mask, step](int32_t v) {
        return static_cast<int32_t>(std::min<int64_t>((int64_t{v} + step - 1) & mask, INT32_MAX & mask));
    };
    rect->xmin &= mask;
    rect->ymin &= mask;
    rect->xmax = up(rect->xmax);
    rect->ymax = up(rect->ymax);
}
