// A per-pixel model of the canvas pixel converters, written from their
// rules and independent of the product's tables: the tests of the
// converters, of canvas copies and of the copy fuzzer compare against it.
//
// Pixels are raw values of their format (a 16-bit word, three bytes blue,
// green, red in the low 24 bits, a 32-bit word).
#pragma once

#include <cstdint>
#include <cstring>

namespace raster_test::formulas {

constexpr uint8_t kDither[4][4] = {{7, 0, 5, 1}, {2, 6, 4, 3}, {4, 3, 7, 2}, {0, 6, 1, 5}};

constexpr uint32_t dither(int32_t row, int32_t column) {
    return kDither[row & 3][column & 3];
}

// 5 bits to 8: v x 8 + 7, with 12 and 28 read as 0x5F and 0xDF.
constexpr uint32_t expand5(uint32_t v) {
    return v == 0 ? 0 : v == 12 ? 0x5F : v == 28 ? 0xDF : v * 8 + 7;
}
constexpr uint32_t widen6(uint32_t g) { return g ? g * 4 + 3 : 0; }
constexpr uint32_t q5(uint32_t s) { return s >= 255 ? 31 : s >> 3; }
constexpr uint32_t q6(uint32_t s) { return s >= 255 ? 63 : s >> 2; }

constexpr int32_t bytesOf(int32_t format) {
    return format == 3 ? 1 : format == 4 || format == 5 ? 2 : format == 6 ? 3 : format == 7 || format == 8 ? 4 : 0;
}

inline uint32_t readRaw(int32_t format, const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, static_cast<size_t>(bytesOf(format)));
    return v;
}

inline void writeRaw(int32_t format, uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, static_cast<size_t>(bytesOf(format)));
}

// The pairs the converter table supports (destination, source).
constexpr bool supported(int32_t destination, int32_t source) {
    switch (destination) {
    case 7:
    case 8:
        return source == 4 || source == 5 || source == 7 || source == 8;
    case 6:
        return source == 7 || source == 8;
    case 4:
    case 5:
        return source == 4 || source == 5 || source == 7 || source == 8;
    default:
        return false;
    }
}

constexpr uint32_t byteOf(uint32_t v, int shift) { return (v >> shift) & 0xFF; }

constexpr uint32_t over(uint32_t s, uint32_t d, uint32_t a) {
    const uint32_t v = s + ((d * (256 - a)) >> 8);
    return v > 255 ? 255 : v;
}

// What a converter makes of destination pixel d when source pixel s lands
// on it at (column, row).
constexpr uint32_t convert(int32_t destination, int32_t source, uint32_t s, uint32_t d, int32_t row, int32_t column) {
    const uint32_t a = source == 8 ? s >> 24 : 255;
    const uint32_t k = dither(row, column);
    uint32_t r = byteOf(s, 16), g = byteOf(s, 8), b = byteOf(s, 0);
    switch (destination) {
    case 7:
    case 8:
        if (source == 4)
            return 0xFF000000u | expand5(s >> 10 & 31) << 16 | expand5(s >> 5 & 31) << 8 | expand5(s & 31);
        if (source == 5)
            return 0xFF000000u | expand5(s >> 11 & 31) << 16 | widen6(s >> 5 & 63) << 8 | expand5(s & 31);
        if (source == 7)
            return destination == 7 ? s : s | 0xFF000000u;
        if (a == 255)
            return s;
        if (a == 0)
            return d;
        return over(byteOf(s, 24), byteOf(d, 24), a) << 24 | over(r, byteOf(d, 16), a) << 16 |
               over(g, byteOf(d, 8), a) << 8 | over(b, byteOf(d, 0), a);
    case 6:
        if (source == 7 || a == 255)
            return s & 0xFFFFFF;
        if (a == 0)
            return d;
        return over(r, byteOf(d, 16), a) << 16 | over(g, byteOf(d, 8), a) << 8 | over(b, byteOf(d, 0), a);
    case 5:
        if (source == 5)
            return s;
        if (source == 4)
            return (s >> 10 & 31) << 11 | ((s >> 5 & 31) << 1 | (s >> 9 & 1)) << 5 | (s & 31);
        if (a == 0)
            return d;
        if (a != 255) {
            r += (expand5(d >> 11) * (256 - a)) >> 8;
            g += (widen6(d >> 5 & 63) * (256 - a)) >> 8;
            b += (expand5(d & 31) * (256 - a)) >> 8;
        }
        return q5(r + k) << 11 | q6(g + (k >> 1)) << 5 | q5(b + k);
    case 4:
        if (source == 4)
            return s;
        if (source == 5)
            return (s >> 6) << 5 | (s & 31);
        if (a == 0)
            return d;
        if (a != 255) {
            r += (expand5(d >> 10 & 31) * (256 - a)) >> 8;
            g += (expand5(d >> 5 & 31) * (256 - a)) >> 8;
            b += (expand5(d & 31) * (256 - a)) >> 8;
        }
        return q5(r + k) << 10 | q5(g + k) << 5 | q5(b + k);
    default:
        return d;
    }
}

// A mask pixel's alpha applied to a premultiplied pixel.
constexpr uint32_t masked(uint32_t p, uint32_t mask) {
    const uint32_t a = mask >> 24;
    if (a == 0)
        return 0;
    if (a == 255)
        return p;
    return ((p >> 24) * a >> 8) << 24 | (byteOf(p, 16) * a >> 8) << 16 | (byteOf(p, 8) * a >> 8) << 8 |
           (byteOf(p, 0) * a >> 8);
}

// A premultiplied pixel of the given alpha and straight colour bytes.
constexpr uint32_t premultiplied(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
}

}  // namespace raster_test::formulas
