// The span kernels and the blur row kernel on small pixel fixtures, with
// expected pixels worked out channel by channel.
#include "player/foundation/geometry/BlurRowKernel.h"
#include "player/foundation/geometry/SpanKernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kGuard32 = 0xDEADBEEFu;
constexpr uint16_t kGuard16 = 0xBEEF;

uint32_t pixel(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

uint16_t rgb565(uint32_t r5, uint32_t g6, uint32_t b5) {
    return static_cast<uint16_t>(r5 << 11 | g6 << 5 | b5);
}

TEST(SpanKernels, DitherTableRowsRepeat) {
    // (red and blue, green) amounts by row and column.
    const uint32_t expected[4][4][2] = {
        {{7, 3}, {0, 0}, {5, 2}, {1, 0}},
        {{2, 1}, {6, 3}, {4, 2}, {3, 1}},
        {{4, 2}, {3, 1}, {7, 3}, {2, 1}},
        {{0, 0}, {6, 3}, {1, 0}, {5, 2}},
    };
    for (size_t y = 0; y < 4; ++y) {
        for (size_t x = 0; x < 8; ++x) {
            const uint32_t rb = expected[y][x % 4][0];
            EXPECT_EQ(gDither565[y][x], pixel(0, rb, expected[y][x % 4][1], rb)) << y << ", " << x;
        }
    }
}

TEST(SpanKernels, SourceOver32) {
    struct Case {
        uint32_t src;
        uint32_t dst;
        uint32_t expected;
    };
    const Case cases[] = {
        // Transparent black source: nothing changes.
        {0, 0x80402010u, 0x80402010u},
        // Opaque source: dst x 1/256 is still added, so white over white
        // saturates and white under red keeps a trace: 0xFF >> 8 = 0.
        {pixel(255, 255, 0, 0), pixel(255, 255, 255, 255), pixel(255, 255, 0, 0)},
        {pixel(255, 10, 20, 30), pixel(0, 0, 0, 0), pixel(255, 10, 20, 30)},
        // Half alpha: each dst byte x 128 >> 8, then + src, alpha included.
        {pixel(128, 100, 0, 50), pixel(200, 60, 255, 9), pixel(228, 130, 127, 54)},
        // Saturation at 255 per byte.
        {pixel(200, 200, 200, 200), pixel(255, 255, 255, 255), pixel(255, 255, 255, 255)},
    };
    std::vector<uint32_t> src;
    std::vector<uint32_t> dst;
    for (const Case& c : cases) {
        src.push_back(c.src);
        dst.push_back(c.dst);
    }
    dst.push_back(kGuard32);
    const SpanJob job{dst.data(), src.data(), static_cast<int32_t>(src.size()), 0, 0};
    spanSourceOver32Neon(&job);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(dst[i], cases[i].expected) << std::hex << cases[i].src << " over " << cases[i].dst;
    }
    EXPECT_EQ(dst.back(), kGuard32);  // nothing past the span
}

TEST(SpanKernels, SourceOver565) {
    // White 565 widens to (F8, FC, F8). Over it a half-transparent dark red
    // (alpha 0x80, red 0x40): each byte halves to (7C, 7E, 7C), red gains
    // 0x40 to BC; dither at (0, 0) adds 7, 3, 7: (C3, 81, 83) packs to red
    // 24, green 32, blue 16.
    std::vector<uint32_t> src(6, pixel(0x80, 0x40, 0, 0));
    std::vector<uint16_t> dst(7, 0xFFFF);
    dst.back() = kGuard16;
    const SpanJob job{dst.data(), src.data(), 6, 0, 0};
    spanSourceOver565Neon(&job);
    EXPECT_EQ(dst[0], rgb565(24, 32, 16));
    // At x = 1 the dither is 0: (BC, 7E, 7C) packs to 23, 31, 15.
    EXPECT_EQ(dst[1], rgb565(23, 31, 15));
    // The dither pattern repeats every four columns.
    EXPECT_EQ(dst[4], dst[0]);
    EXPECT_EQ(dst[5], dst[1]);
    EXPECT_EQ(dst.back(), kGuard16);

    // A transparent black source over black stays black wherever it is.
    std::vector<uint32_t> clear(8, 0);
    std::vector<uint16_t> black(8, 0);
    const SpanJob clearJob{black.data(), clear.data(), 8, 3, 5};
    spanSourceOver565Neon(&clearJob);
    for (uint16_t p : black) {
        EXPECT_EQ(p, 0);
    }
}

TEST(SpanKernels, Convert32To565WithDither) {
    // Blue 5 gains the row's dither before its low three bits are dropped.
    struct Case {
        int32_t x;
        int32_t y;
        uint16_t expected[4];
    };
    const Case cases[] = {
        {0, 0, {1, 0, 1, 0}},  // 5 + (7, 0, 5, 1) = 12, 5, 10, 6
        {0, 3, {0, 1, 0, 1}},  // 5 + (0, 6, 1, 5) = 5, 11, 6, 10
        {2, 4, {1, 0, 1, 0}},  // row 4 is row 0; columns 2, 3, 0, 1: 10, 6, 12, 5
        {1, 1, {1, 1, 1, 0}},  // 5 + (6, 4, 3, 2) = 11, 9, 8, 7
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> src(4, pixel(0, 0, 0, 5));
        std::vector<uint16_t> dst(5, kGuard16);
        const SpanJob job{dst.data(), src.data(), 4, c.y, c.x};
        span32To565DitherNeon(&job);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(dst[k], c.expected[k]) << "x " << c.x + k << " y " << c.y;
        }
        EXPECT_EQ(dst[4], kGuard16);
    }
    // White saturates and stays white; black at the origin stays black.
    std::vector<uint32_t> src = {0xFFFFFFFFu, 0, pixel(0, 0xF8, 0xFC, 0xF8)};
    std::vector<uint16_t> dst(3);
    const SpanJob job{dst.data(), src.data(), 3, 0, 0};
    span32To565DitherNeon(&job);
    EXPECT_EQ(dst[0], 0xFFFF);
    EXPECT_EQ(dst[1], 0);
    EXPECT_EQ(dst[2], 0xFFFF);
}

// A row whose four channels differ, so that mixed-up channels show.
std::vector<uint32_t> blurFixture(int n) {
    std::vector<uint32_t> row;
    for (int i = 0; i < n; ++i) {
        row.push_back(pixel(255 - 20 * i, 30 * i % 256, 17 + 41 * i % 200, 3 * i * i % 256));
    }
    return row;
}

uint32_t channelOf(uint32_t p, int c) {
    return (p >> (8 * c)) & 0xFF;
}

// The sums of the window's first 2r pixels at weight 2^s, packed as the job
// keeps them (channels 1 and 3 in the first word, 0 and 2 in the second).
void primeSums(BlurRowJob* job, const std::vector<uint32_t>& row) {
    uint32_t sums[4] = {0, 0, 0, 0};
    for (int i = 0; i < 2 * job->r; ++i) {
        for (int c = 0; c < 4; ++c) {
            sums[c] += channelOf(row[i], c) << job->s;
        }
    }
    job->sums[0] = sums[1] | sums[3] << 16;
    job->sums[1] = sums[0] | sums[2] << 16;
}

TEST(BlurRowKernel, BoxAndTentWindows) {
    struct Case {
        const char* name;
        int16_t w0;
        int16_t w1;
        int16_t s;
        uint32_t M;
        int32_t r;
        // Expected channel value from the window's pixels p[k .. k + 2r].
        uint32_t (*expected)(const uint32_t* window, int r);
    };
    auto boxAverage = [](const uint32_t* window, int r) {
        uint32_t sum = 0;
        for (int i = 0; i <= 2 * r; ++i) {
            sum += window[i];
        }
        return sum / (2 * r + 1);
    };
    const Case cases[] = {
        // Whole pixels of weight 16: T = 16 x (sum of 3); M = 2^24 / 48,
        // rounded up, so the top byte is the floor of the average.
        {"box of 3, weight 16", 16, 0, 4, 349526, 1, boxAverage},
        {"box of 3, weight 1", 1, 0, 0, 5592406, 1, boxAverage},
        {"box of 5, weight 8", 8, 0, 3, 419431, 2, boxAverage},
        // Half weights at both ends: (p0 + 2 p1 + p2) / 4.
        {"tent", 8, 8, 4, 524288, 1,
         [](const uint32_t* w, int) { return (w[0] + 2 * w[1] + w[2]) / 4; }},
    };
    for (const Case& c : cases) {
        for (int n : {2 * c.r, 2 * c.r + 1, 7, 8}) {
            const std::vector<uint32_t> row = blurFixture(n);
            const int outputs = n - 2 * c.r;
            // Written down a column of a 3-pixel-wide image.
            constexpr int kStridePixels = 3;
            std::vector<uint32_t> image(static_cast<size_t>(kStridePixels) * (outputs + 1), kGuard32);
            BlurRowJob job{row.data(), image.data(), c.w0, c.w1, kStridePixels * 4, n, c.r, c.M, c.s, {0, 0}};
            primeSums(&job, row);
            const uint32_t primed0 = job.sums[0];
            const uint32_t primed1 = job.sums[1];
            blurRowNeon(&job);
            for (int k = 0; k < outputs; ++k) {
                uint32_t expectedPixel = 0;
                for (int ch = 0; ch < 4; ++ch) {
                    uint32_t window[5];
                    for (int i = 0; i <= 2 * c.r; ++i) {
                        window[i] = channelOf(row[k + i], ch);
                    }
                    expectedPixel |= c.expected(window, c.r) << (8 * ch);
                }
                EXPECT_EQ(image[static_cast<size_t>(k) * kStridePixels], expectedPixel)
                    << c.name << " n " << n << " k " << k;
                EXPECT_EQ(image[static_cast<size_t>(k) * kStridePixels + 1], kGuard32);
            }
            EXPECT_EQ(image[static_cast<size_t>(outputs) * kStridePixels], kGuard32) << c.name << " n " << n;
            if (outputs == 0) {
                EXPECT_EQ(job.sums[0], primed0) << c.name;
                EXPECT_EQ(job.sums[1], primed1) << c.name;
            }
        }
    }
}

TEST(BlurRowKernel, SumsCarryOverBetweenCalls) {
    // One call over the row gives what two calls give, the second starting
    // where the first stopped with the sums it wrote back.
    const int n = 9;
    const int r = 1;
    const std::vector<uint32_t> row = blurFixture(n);
    std::vector<uint32_t> whole(n - 2 * r);
    std::vector<uint32_t> parts(n - 2 * r);
    BlurRowJob job{row.data(), whole.data(), 16, 0, 4, n, r, 349526, 4, {0, 0}};
    primeSums(&job, row);
    BlurRowJob first = job;
    blurRowNeon(&job);

    first.dst = parts.data();
    first.n = 5;  // outputs 0, 1, 2
    blurRowNeon(&first);
    BlurRowJob second = first;
    second.src = row.data() + 3;
    second.dst = parts.data() + 3;
    second.n = n - 3;
    blurRowNeon(&second);
    EXPECT_EQ(parts, whole);
    EXPECT_EQ(second.sums[0], job.sums[0]);
    EXPECT_EQ(second.sums[1], job.sums[1]);

    // After the last output the sums hold the last 2r pixels at weight 16.
    BlurRowJob tail{row.data() + n - 2 * r, nullptr, 0, 0, 0, 2 * r, r, 0, 4, {0, 0}};
    primeSums(&tail, std::vector<uint32_t>(row.end() - 2 * r, row.end()));
    EXPECT_EQ(job.sums[0], tail.sums[0]);
    EXPECT_EQ(job.sums[1], tail.sums[1]);
}

}  // namespace
