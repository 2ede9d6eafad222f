// Source over of premultiplied rows as cached images are composited: every
// channel against the rounded quotient computed apart, for rows of every
// kind of group (clear, opaque, translucent, mixed) and lengths around the
// group size, with and without the alpha bits a target without alpha gets.
#include "render/surfaces/ImageOver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace image_over_test {

// sc + round(dc * (255 - sa) / 255), at most 255, channel by channel; a
// clear source leaves the destination alone.
uint32_t expectedOver(uint32_t s, uint32_t d, uint32_t setBits)
{
    const uint32_t sa = s >> 24;
    if (sa == 0)
        return d;
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double sc = (s >> shift) & 0xFF;
        const double dc = (d >> shift) & 0xFF;
        const double value = std::min(255.0, sc + std::floor(dc * (255 - sa) / 255.0 + 0.5));
        result |= static_cast<uint32_t>(value) << shift;
    }
    return result | setBits;
}

// A premultiplied pixel of alpha a with random colour.
uint32_t premultiplied(std::mt19937& random, uint32_t a)
{
    auto channel = [&] { return static_cast<uint32_t>(random() % 256) * a / 255; };
    return a << 24 | channel() << 16 | channel() << 8 | channel();
}

TEST(ImageOver, RowsMatchTheRoundedQuotientInEveryChannel)
{
    struct Row {
        const char* name;
        // The alpha of source pixel i of random draw r.
        std::function<uint32_t(int32_t i, uint32_t r)> alpha;
    };
    const Row rows[] = {
        {"all clear", [](int32_t, uint32_t) { return 0u; }},
        {"all opaque", [](int32_t, uint32_t) { return 255u; }},
        {"all translucent", [](int32_t, uint32_t r) { return 1 + r % 254; }},
        {"every alpha", [](int32_t i, uint32_t) { return static_cast<uint32_t>(i % 256); }},
        {"opaque with one clear pixel a group", [](int32_t i, uint32_t) { return i % 16 == 5 ? 0u : 255u; }},
        {"clear with one translucent pixel a group", [](int32_t i, uint32_t) { return i % 16 == 9 ? 128u : 0u; }},
        {"runs of each kind", [](int32_t i, uint32_t r) {
             const int32_t run = (i / 7) % 3;
             return run == 0 ? 0u : run == 1 ? 255u : 1 + r % 254;
         }},
    };
    const int32_t lengths[] = {0, 1, 3, 15, 16, 17, 31, 32, 33, 64, 100, 257};
    std::mt19937 random(147);
    for (const Row& row : rows) {
        for (const int32_t length : lengths) {
            for (const uint32_t setBits : {0u, 0xFF000000u}) {
                SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(length) + " pixels, set bits " +
                             std::to_string(setBits));
                std::vector<uint32_t> source(static_cast<size_t>(length));
                std::vector<uint32_t> target(static_cast<size_t>(length));
                for (int32_t i = 0; i < length; ++i) {
                    source[static_cast<size_t>(i)] = premultiplied(random, row.alpha(i, random()));
                    target[static_cast<size_t>(i)] = random();
                }
                std::vector<uint32_t> expected(target);
                for (int32_t i = 0; i < length; ++i)
                    expected[static_cast<size_t>(i)] =
                        expectedOver(source[static_cast<size_t>(i)], target[static_cast<size_t>(i)], setBits);
                overRow(source.data(), target.data(), length, setBits);
                int mismatches = 0;
                for (int32_t i = 0; i < length && mismatches < 5; ++i) {
                    if (target[static_cast<size_t>(i)] != expected[static_cast<size_t>(i)]) {
                        ++mismatches;
                        ADD_FAILURE() << "pixel " << i << " of " << std::hex << source[static_cast<size_t>(i)]
                                      << ": " << target[static_cast<size_t>(i)] << " not "
                                      << expected[static_cast<size_t>(i)];
                    }
                }
            }
        }
    }
}

// Every source alpha and channel over every destination channel, one pixel
// at a time and in a group of its own: the two forms agree with the
// quotient everywhere.
TEST(ImageOver, EveryChannelPairAgreesInBothForms)
{
    std::vector<uint32_t> source;
    std::vector<uint32_t> target;
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t c = 0; c <= a; c += 3) {
            for (uint32_t d = 0; d < 256; d += 5) {
                source.push_back(a << 24 | c << 16 | (a - c) << 8 | c / 2);
                target.push_back(d << 24 | (255 - d) << 16 | d << 8 | (d * 7) % 256);
            }
        }
    }
    std::vector<uint32_t> rowOut(target);
    overRow(source.data(), rowOut.data(), static_cast<int32_t>(source.size()), 0);
    size_t wrong = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        const uint32_t expected = expectedOver(source[i], target[i], 0);
        const uint32_t single = source[i] >> 24 ? overPixel(source[i], target[i]) : target[i];
        wrong += (rowOut[i] != expected) + (single != expected);
    }
    EXPECT_EQ(wrong, 0u) << "of " << source.size() << " pairs";
}

}  // namespace image_over_test
