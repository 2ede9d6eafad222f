/*
 * Factories check a pixel buffer against its dimensions before an image is made over it, so row
 * and pixel reads can rely on the sizes. Filling builds a tightly packed buffer and passes through
 * the same checks. A failed check answers null.
 */
#include "host/cg/Image.h"

#include <cmath>

namespace host {

Image::Image(uint32_t width, uint32_t height, PixelLayout layout, size_t rowBytes, std::vector<uint8_t> pixels,
             float scale)
    : m_width(width), m_height(height), m_layout(layout), m_rowBytes(rowBytes), m_scale(scale),
      m_pixels(std::move(pixels)) {}

std::shared_ptr<const Image> Image::create(uint32_t width, uint32_t height, PixelLayout layout, size_t rowBytes,
                                           std::vector<uint8_t> pixels, float scale) {
    // The form !(scale > 0) refuses NaN too, and a zero height must be gone before the division
    // below.
    if (width == 0 || height == 0 || !(scale > 0) || !std::isfinite(scale)) {
        return nullptr;
    }
    const size_t minimumRow = size_t{width} * bytesPerPixel(layout);
    // This bound keeps the size product below from wrapping. Width 3 at 4 bytes, height 2 and
    // stride 16 need 16 + 12 = 28 bytes.
    if (rowBytes < minimumRow || rowBytes > SIZE_MAX / height) {
        return nullptr;
    }
    // The last row needs only its pixels, not the whole stride.
    if (pixels.size() < (size_t{height} - 1) * rowBytes + minimumRow) {
        return nullptr;
    }
    return std::make_shared<const Image>(width, height, layout, rowBytes, std::move(pixels), scale);
}

std::shared_ptr<const Image> Image::filled(uint32_t width, uint32_t height, PixelLayout layout, uint32_t argb,
                                           float scale) {
    const size_t rowBytes = size_t{width} * bytesPerPixel(layout);
    if (width == 0 || height == 0 || rowBytes > SIZE_MAX / height) {
        return nullptr;
    }
    std::vector<uint8_t> pixels(rowBytes * height);
    uint8_t sample[4];
    writePixel(layout, sample, argb);
    const uint32_t step = bytesPerPixel(layout);
    // Rows have no padding here, so the buffer is a whole number of pixels.
    for (size_t at = 0; at < pixels.size(); at += step) {
        for (uint32_t k = 0; k < step; ++k) {
            pixels[at + k] = sample[k];
        }
    }
    return create(width, height, layout, rowBytes, std::move(pixels), scale);
}

Size Image::size() const {
    return {static_cast<float>(m_width) / m_scale, static_cast<float>(m_height) / m_scale};
}

}  // namespace host
