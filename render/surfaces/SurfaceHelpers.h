// Small numeric helpers of the surfaces, the bitmap operations and the morph
// shapes: interpolation of colours, rectangles and matrices by a 16.16
// ratio, the minimal-standard random generator of Park and Miller with its
// seed preparation, the flood fill's pixel test, the bit length of a count,
// the equality of two filter lists and the point clamp of edge building.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SPOINT.h"
#include "player/foundation/geometry/SRECT.h"

class SurfaceFilterList;

// Interpolation by t in 16.16 fixed point (0 the start, 0x10000 the end):
// for a start s and an end e, p = t x (e - s) in 64 bits and the result is
// s + (p >> 16) + bit 15 of p (nearest, halves up).
//
// Four bytes (a colour record's channels in its own order): t <= 0 copies
// start, t >= 0x10000 copies end.
void lerpColor(const uint8_t start[4], const uint8_t end[4], int32_t t, uint8_t out[4]);
// Four 16-bit values, t not clamped (results keep their low 16 bits).
void lerpColor16(const uint16_t start[4], const uint16_t end[4], int32_t t, uint16_t out[4]);
void lerpRect(const SRECT& start, const SRECT& end, int32_t t, SRECT* out);
// In float form when the player's content is of version 8 or later (a, b,
// c, d as s + t (e - s) 2^-16 in float), else in fixed form with the integer
// rounding; tx and ty always with the integer rounding. out is in the form
// used.
void lerpMatrix(const MATRIX& start, const MATRIX& end, int32_t t, MATRIX* out, const IContentVersion* player);

// Each coordinate limited to -0x7FFF .. 0x7FFF (-32768 becomes -32767).
void clampPoint16(SPOINT* point);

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

// Widens a non-empty rectangle outwards to multiples of step (a power of
// two): xmin and ymin down, xmax and ymax up.
void alignRectOut(SRECT* rect, int32_t step);

// Whether two filter lists hold filters of the same kinds with equal
// parameters in the same order (SurfaceFilter::isEqual). A list is equal to
// itself without a filter being compared; null stands for an empty list.
bool filterListsEqual(const SurfaceFilterList* a, const SurfaceFilterList* b);
