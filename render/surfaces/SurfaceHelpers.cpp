#include "render/surfaces/SurfaceHelpers.h"

#include "render/surfaces/filters/SurfaceFilter.h"

#include <cassert>

namespace {

constexpr int32_t kParkMillerModulus = 0x7FFFFFFF;
constexpr int32_t kParkMillerLargestSeed = 0x7FFFFFFE;
constexpr int32_t kParkMillerMultiplier = 16807;
constexpr int32_t kSchrageQuotient = 127773;   // modulus / multiplier
constexpr int32_t kSchrageRemainder = 2836;    // modulus % multiplier

}  // namespace

int32_t parkMillerSeed(int32_t s)
{
    if (s <= 0)
        s = 1 - s % kParkMillerLargestSeed;
    return s == kParkMillerModulus ? kParkMillerLargestSeed : s;
}

int32_t parkMillerNext(int32_t x)
{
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
    if (x < rect.xmin || x >= rect.xmax || y < rect.ymin || y >= rect.ymax)
        return false;
    const uint32_t pixel = pixels[x + y * stride];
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
