// Sine, cosine and two-argument arctangent on fixed-point angles in degrees.
//
// Fixed-point numbers are signed 32-bit integers with a given count of
// fraction bits; the display list uses 16 for both angles and results.
// Angles may carry at most 20 fraction bits (360 degrees must fit), results
// at most 30.
#pragma once

#include <cstdint>

// Sine of an angle in degrees with angleFracBits fraction bits, as a
// fixed-point number with resultFracBits fraction bits.
int32_t fixedSinDeg(int32_t angle, int angleFracBits, int resultFracBits);

// Cosine, likewise.
int32_t fixedCosDeg(int32_t angle, int angleFracBits, int resultFracBits);

// Sine of an angle from 0 to 90 degrees by the quarter-degree table with
// linear interpolation; sin 90 degrees gives exactly 2^resultFracBits.
int32_t fixedSinTableLookup(int32_t angle, int angleFracBits, int resultFracBits);

// Angle of the vector (x, y) in degrees, from -180 (exclusive) to 180, with
// outFracBits fraction bits; x and y carry inFracBits (their ratio does).
int32_t fixedAtan2Deg(int32_t y, int32_t x, int inFracBits, int outFracBits);

// Arctangent in degrees of t from 0 to 1 (inFracBits fraction bits) by the
// interpolating polynomial.
int32_t atanDegPoly(int32_t t, int inFracBits, int outFracBits);
