#include "player/foundation/geometry/SpanKernels.h"

#include <cstring>

namespace {

// The dither amounts (red and blue, green) by row y & 3 and column x & 3.
struct DitherAmount {
    uint32_t redBlue;
    uint32_t green;
};
constexpr DitherAmount kDitherAmounts[kDitherRows][4] = {
    {{7, 3}, {0, 0}, {5, 2}, {1, 0}},
    {{2, 1}, {6, 3}, {4, 2}, {3, 1}},
    {{4, 2}, {3, 1}, {7, 3}, {2, 1}},
    {{0, 0}, {6, 3}, {1, 0}, {5, 2}},
};

constexpr std::array<std::array<uint32_t, kDitherRowWords>, kDitherRows> buildDitherTable() {
    std::array<std::array<uint32_t, kDitherRowWords>, kDitherRows> table{};
    for (size_t row = 0; row < kDitherRows; ++row) {
        for (size_t column = 0; column < kDitherRowWords; ++column) {
            const DitherAmount& amount = kDitherAmounts[row][column % 4];
            table[row][column] = amount.redBlue << 16 | amount.green << 8 | amount.redBlue;
        }
    }
    return table;
}

uint32_t wordByteAt(uint32_t word, int index) {
    return (word >> (8 * index)) & 0xFF;
}

// Adds two pixels byte by byte, each byte saturating at 255.
uint32_t addSaturatingBytes(uint32_t a, uint32_t b) {
    uint32_t result = 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t sum = wordByteAt(a, i) + wordByteAt(b, i);
        result |= (sum > 255 ? 255 : sum) << (8 * i);
    }
    return result;
}

// Every byte of the pixel scaled by (256 - alpha) / 256, truncated.
uint32_t scaleBytes(uint32_t pixel, uint32_t inverseAlpha) {
    uint32_t result = 0;
    for (int i = 0; i < 4; ++i) {
        result |= ((wordByteAt(pixel, i) * inverseAlpha) >> 8) << (8 * i);
    }
    return result;
}

// 565 widened to bytes without bit replication (low bits stay zero).
uint32_t widen565(uint16_t d) {
    return ((static_cast<uint32_t>(d) << 8) & 0xF80000u) | ((static_cast<uint32_t>(d) << 5) & 0xFC00u) |
           ((static_cast<uint32_t>(d) << 3) & 0xF8u);
}

uint16_t pack565(uint32_t c) {
    return static_cast<uint16_t>(((c & 0xF8u) >> 3) + ((c & 0xFC00u) >> 5) + ((c & 0xF80000u) >> 8));
}

uint32_t ditherWord(int32_t x, int32_t y) {
    return gDither565[static_cast<uint32_t>(y) & 3][static_cast<uint32_t>(x) & 3];
}

// Pixel words are read and written with memcpy: spans need not be aligned.
template <typename Word>
Word loadPixel(const void* base, int32_t index) {
    Word w;
    std::memcpy(&w, static_cast<const unsigned char*>(base) + static_cast<size_t>(index) * sizeof(Word), sizeof(Word));
    return w;
}

template <typename Word>
void storePixel(void* base, int32_t index, Word w) {
    std::memcpy(static_cast<unsigned char*>(base) + static_cast<size_t>(index) * sizeof(Word), &w, sizeof(Word));
}

}  // namespace

constexpr std::array<std::array<uint32_t, kDitherRowWords>, kDitherRows> gDither565 = buildDitherTable();

void spanSourceOver32Neon(const SpanJob* job) {
    for (int32_t k = 0; k < job->count; ++k) {
        const uint32_t src = loadPixel<uint32_t>(job->src, k);
        const uint32_t dst = loadPixel<uint32_t>(job->dst, k);
        storePixel<uint32_t>(job->dst, k, addSaturatingBytes(src, scaleBytes(dst, 256 - (src >> 24))));
    }
}

void spanSourceOver565Neon(const SpanJob* job) {
    for (int32_t k = 0; k < job->count; ++k) {
        const uint32_t src = loadPixel<uint32_t>(job->src, k);
        const uint32_t dst = widen565(loadPixel<uint16_t>(job->dst, k));
        const uint32_t blended = addSaturatingBytes(src, scaleBytes(dst, 256 - (src >> 24)));
        const uint32_t dithered = addSaturatingBytes(blended, ditherWord(job->x + k, job->y));
        storePixel<uint16_t>(job->dst, k, pack565(dithered));
    }
}

void span32To565DitherNeon(const SpanJob* job) {
    for (int32_t k = 0; k < job->count; ++k) {
        const uint32_t src = loadPixel<uint32_t>(job->src, k);
        storePixel<uint16_t>(job->dst, k, pack565(addSaturatingBytes(src, ditherWord(job->x + k, job->y))));
    }
}
