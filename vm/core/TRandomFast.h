// A fast pseudo-random generator: a 32-bit Galois shift register whose
// states are scrambled by mixInt32. One instance belongs to one thread.
#pragma once

#include <cstdint>

struct TRandomFast {
    uint32_t uValue = 0;           // the shift register; 0 means "not seeded"
    uint32_t uXorMask = 0;         // the feedback taps
    uint32_t uSequenceLength = 0;  // set by seed; not used by random

    // Seeds the register from the elapsed clock.
    void seed();

    // The next number from 0 to 2^31 - 1; seeds first when the register is 0.
    int32_t random();
};

static_assert(sizeof(TRandomFast) == 3 * sizeof(uint32_t));
