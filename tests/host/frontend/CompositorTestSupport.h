// Helpers of the compositor's tests: a pattern that differs from pixel to
// pixel (and from seed to seed), an image's pixels read out in order, and
// the input that draws one layer tree into a frame.
#pragma once

#include "host/cg/Image.h"
#include "host/frontend/LayerCompositor.h"

#include <memory>
#include <vector>

namespace hosttest {

inline std::shared_ptr<const host::Image> seededImage(uint32_t w, uint32_t h, host::PixelLayout layout,
                                                       uint32_t seed, float scale = 1) {
    std::vector<uint8_t> bytes(size_t{w} * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            host::writePixel(layout, &bytes[(y * w + x) * 4], 0xFF000000u | (x * 7 + seed) << 16 | (y * 5) << 8 | seed);
        }
    }
    return host::Image::create(w, h, layout, w * 4, bytes, scale);
}

// The pixels as premultiplied 0xAARRGGBB, row by row.
inline std::vector<uint32_t> imagePixels(const host::Image& image) {
    std::vector<uint32_t> words;
    for (uint32_t y = 0; y < image.height(); ++y) {
        for (uint32_t x = 0; x < image.width(); ++x) {
            words.push_back(image.pixel(x, y));
        }
    }
    return words;
}

inline host::CompositorInput compositorInput(std::shared_ptr<host::Layer> root, uint32_t width, uint32_t height) {
    host::CompositorInput input;
    input.roots.push_back(std::move(root));
    input.width = width;
    input.height = height;
    return input;
}

}  // namespace hosttest
