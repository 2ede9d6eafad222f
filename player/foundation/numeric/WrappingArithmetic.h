// 32-bit integer arithmetic that wraps around like the processor's registers.
//
// Fixed-point geometry and hashing rely on two's-complement wrap-around of
// 32-bit words. Signed overflow is undefined in C++, so these helpers do the
// arithmetic on unsigned words and convert back (a modular conversion).
#pragma once

#include <cmath>
#include <cstdint>

constexpr int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

constexpr int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

constexpr int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

constexpr int32_t wrapNeg(int32_t a) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}

// Left shift of a signed word, bits shifted out of the top are lost.
constexpr int32_t wrapShl(int32_t a, int shift) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) << shift);
}

// The low 32 bits of a 64-bit value, as a signed word.
constexpr int32_t truncateToInt32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint64_t>(v));
}

// The classic conversion of a number to a 32-bit integer (the arithmetic of
// CorePlayer::doubleToInt32): NaN and the infinities give 0; otherwise the
// value is truncated toward zero and taken modulo 2^32, as an unsigned word
// read back as signed (4294967297 gives 1, 2147483648 gives -2147483648).
inline int32_t classicDoubleToInt32(double x) {
    if (!std::isfinite(x)) {
        return 0;
    }
    constexpr double kTwoTo32 = 4294967296.0;
    double t = std::copysign(std::floor(std::fabs(x)), x);
    if (std::fabs(t) > kTwoTo32 - 1.0) {
        t = std::fmod(t, kTwoTo32);
    }
    if (t < 0.0) {
        t += kTwoTo32;
    }
    // t now lies in [0, 2^32): the conversion to unsigned is exact.
    return static_cast<int32_t>(static_cast<uint32_t>(t));
}
