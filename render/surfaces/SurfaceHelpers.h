// Small numeric helpers of the bitmap operations: the minimal-standard
// random generator of Park and Miller with its seed preparation, the flood
// fill's pixel test, and the bit length of a count.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/foundation/geometry/SRECT.h"

class SurfaceFilterList;

// A seed in 1 .. 0x7FFFFFFE: a positive seed stays (0x7FFFFFFF becomes
// 0x7FFFFFFE); 0 or a negative one becomes 1 - (s mod 0x7FFFFFFE), the
// remainder taking the sign of s.
int32_t parkMillerSeed(int32_t s);

// The next value of the generator (16807 x mod (2^31 - 1) by Schrage's
// method); it is also the next state.
int32_t parkMillerNext(int32_t x);

// Whether (x, y) lies in rect (pixels, xmax and ymax outside) and the pixel
// at x + y x stride equals target and differs from replacement.
bool isBoundaryPixel(const SRECT& rect, const uint32_t* pixels, int32_t x, int32_t y, ptrdiff_t stride,
                     uint32_t replacement, uint32_t target);

// floor(log2 v) + 1 for v > 0, 0 for 0 (v >= 0).
int32_t bitLength(int64_t v);

// Whether two filter lists hold filters of the same kinds with equal
// parameters in the same order (SurfaceFilter::isEqual). A list is equal to
// itself without a filter being compared; null stands for an empty list.
bool filterListsEqual(const SurfaceFilterList* a, const SurfaceFilterList* b);
