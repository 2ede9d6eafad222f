// The rasteriser's fixed tables and its process-wide settings.
//
// The fixed tables are computed at compile time; rasterBuildGlobalTables
// (RasterGlobals.h) settles the rest once per process: the worker count, the
// painters' point transform and the vector-unit flag.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SPOINT.h"

// Reciprocal table A: A[i] = 0xFF00 / i (A[0] = 0); un-premultiplying a
// colour lane c of alpha i is (c x A[i]) >> 8.
constexpr std::array<uint32_t, 256> makeReciprocalTableA() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 1; i < table.size(); ++i)
        table[i] = 0xFF00u / i;
    return table;
}

// Reciprocal table B: B[k] = 0x1000000 / k (B[0] = 0), the curve step 1/k
// in 8.24. A curve edge takes at most 512 steps.
constexpr uint32_t kMaxCurveSteps = 512;
constexpr std::array<uint32_t, kMaxCurveSteps + 1> makeReciprocalTableB() {
    std::array<uint32_t, kMaxCurveSteps + 1> table{};
    for (uint32_t k = 1; k < table.size(); ++k)
        table[k] = 0x1000000u / k;
    return table;
}

// Bilinear weights in eighths for the sub-pixel position (i, j): the raw
// weights (8-i)(8-j), i(8-j), (8-i)j, ij are rounded to eighths and the
// rounding error goes to the first largest one, so that each entry sums to 8.
using BilinearWeights = std::array<uint8_t, 4>;
constexpr std::array<std::array<BilinearWeights, 8>, 8> makeBilinearTable() {
    std::array<std::array<BilinearWeights, 8>, 8> table{};
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            const int raw[4] = {(8 - i) * (8 - j), i * (8 - j), (8 - i) * j, i * j};
            int rounded[4];
            int sum = 0;
            int largest = 0;
            for (int k = 0; k < 4; ++k) {
                rounded[k] = (raw[k] + 4) / 8;
                sum += rounded[k];
                if (rounded[k] > rounded[largest])
                    largest = k;
            }
            rounded[largest] += 8 - sum;
            for (int k = 0; k < 4; ++k)
                table[i][j][k] = static_cast<uint8_t>(rounded[k]);
        }
    }
    return table;
}

// The 4 x 4 ordered-dither matrix of 16-bit targets and of the pixel
// converters that reduce 32-bit colour to 16 bits, by row & 3, then column
// & 3 (16 bytes: entry (column & 3) + 4 x (row & 3) in memory order).
constexpr uint8_t ditherMatrix4x4[4][4] = {
    {7, 0, 5, 1},
    {2, 6, 4, 3},
    {4, 3, 7, 2},
    {0, 6, 1, 5},
};

// The dither words of the 16-bit writer: word k of row y holds D[y][k] in
// bytes 0 and 1 and D[y][(k + 1) & 3] in bytes 2 and 3.
constexpr std::array<std::array<uint32_t, 4>, 4> makeDitherWords() {
    std::array<std::array<uint32_t, 4>, 4> words{};
    for (int y = 0; y < 4; ++y) {
        for (int k = 0; k < 4; ++k) {
            const uint32_t first = ditherMatrix4x4[y][k];
            const uint32_t second = ditherMatrix4x4[y][(k + 1) & 3];
            words[y][k] = first | first << 8 | second << 16 | second << 24;
        }
    }
    return words;
}

// Five-bit channel values of 16-bit targets expanded to eight bits: v x 8 +
// 7 for v above 0, except 12 and 28, which repeat 95 and 223 (not 103 and
// 231). Every reader of 16-bit pixels (the rasteriser's targets, the bitmap
// fetchers and the pixel converters) widens through this one table, so a
// 16-bit canvas reads one way everywhere.
constexpr std::array<uint8_t, 32> expand5To8 = {
    0,   15,  23,  31,  39,  47,  55,  63,  71,  79,  87,  95,  95,  111, 119, 127,
    135, 143, 151, 159, 167, 175, 183, 191, 199, 207, 215, 223, 223, 239, 247, 255,
};

inline constexpr std::array<uint32_t, 256> kReciprocalA = makeReciprocalTableA();
inline constexpr std::array<uint32_t, kMaxCurveSteps + 1> kReciprocalB = makeReciprocalTableB();
inline constexpr auto kBilinearWeights = makeBilinearTable();
inline constexpr auto kDitherWords = makeDitherWords();

static_assert(kReciprocalA[0] == 0 && kReciprocalA[1] == 0xFF00 && kReciprocalA[2] == 0x7F80);
static_assert(kReciprocalA[255] == 0x100);
static_assert(kReciprocalB[0] == 0 && kReciprocalB[1] == 0x1000000 && kReciprocalB[512] == 0x8000);
static_assert(kBilinearWeights[0][0] == BilinearWeights{8, 0, 0, 0});
static_assert(kBilinearWeights[4][4] == BilinearWeights{2, 2, 2, 2});
// (1, 4): rounded 4, 1, 4, 1 sum to 10; the first largest weight takes the -2.
static_assert(kBilinearWeights[1][4] == BilinearWeights{2, 1, 4, 1});
static_assert(kDitherWords[0][0] == 0x00000707 && kDitherWords[0][3] == 0x07070101);
static_assert(kDitherWords[3][1] == 0x01010606);
static_assert(expand5To8[1] == 15 && expand5To8[12] == 0x5F && expand5To8[28] == 0xDF && expand5To8[31] == 255);

// Render workers and colour clone arrays never exceed this.
constexpr int32_t kMaxRenderWorkers = 15;

// min(processors, 15), at least 1; set by every rasterInit.
extern std::atomic<int32_t> gRasterWorkerCount;

// The point transform of the painters: matrixTransformPoint.
using RasterPointTransform = void (*)(const MATRIX* m, const SPOINT* p, SPOINT* out);
extern std::atomic<RasterPointTransform> gRasterPointTransform;
