/*
 * Produces a repeatable list of premultiplied pixels, with edge cases in fixed places and seeded
 * random ones behind them. The counting function applies the same test as the generator, so the
 * two must change together.
 */
#include "tests/support/raster/PixelSamples.h"

#include <random>

namespace raster_test {

namespace {

constexpr uint16_t kExtremes[] = {0, 1, 127, 128, 254, 255};

}  // namespace

size_t premultipliedExtremeCount()
{
    // The six values allow 1 + 2 + 3 + 4 + 5 + 6 = 21 pairs with c <= a.
    size_t count = 0;
    for (uint16_t a : kExtremes) {
        for (uint16_t c : kExtremes)
            count += c <= a;
    }
    return count;
}

std::vector<RPixel> premultipliedPixels(size_t count, uint32_t seed)
{
    std::vector<RPixel> pixels;
    for (uint16_t a : kExtremes) {
        for (uint16_t c : kExtremes) {
            if (c <= a)
                pixels.push_back(RPixel{c, a, static_cast<uint16_t>(a - c), a});
        }
    }
    for (int i = 0; i < 64; ++i)
        pixels.push_back(RPixel{static_cast<uint16_t>(i), 0, 255, 255});
    pixels.insert(pixels.end(), 64, RPixel{0, 0, 0, 0});
    std::mt19937 random(seed);
    // The fixed part is 21 + 64 + 64 = 149 pixels, so a smaller count still returns 149.
    while (pixels.size() < count) {
        const auto a = static_cast<uint16_t>(random() % 256);
        // The modulus a + 1 keeps each lane within 0 to a, as premultiplication requires.
        const auto lane = [&] { return static_cast<uint16_t>(random() % (a + 1u)); };
        pixels.push_back(RPixel{lane(), lane(), lane(), a});
    }
    return pixels;
}

}  // namespace raster_test
