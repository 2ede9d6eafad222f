// Integer mixing and power-of-two rounding.
#pragma once

#include <cstdint>

// Scrambles the bits of a 32-bit integer (a hash finaliser). All arithmetic
// wraps on 32-bit words; right shifts are arithmetic.
constexpr int32_t mixInt32(int32_t value) {
    auto step = [](uint32_t x) {
        return (x ^ (x << 13)) - static_cast<uint32_t>(static_cast<int32_t>(x) >> 21);
    };
    uint32_t x = step(static_cast<uint32_t>(value));
    x += (x * (x * x * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu;
    return static_cast<int32_t>(step(x));
}

// The smallest power of two that is >= n, at least 2. 2^30 is the largest
// power an int holds, so every n above it saturates there: the function is
// total, and a caller sizing a table from it checks its own limit.
constexpr int nextPowerOfTwo(int n) {
    constexpr int kLargest = 1 << 30;
    if (n > kLargest) {
        return kLargest;
    }
    int power = 2;
    while (power < n) {
        power <<= 1;
    }
    return power;
}
