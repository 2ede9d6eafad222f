// An image: immutable pixels in one of the host's layouts, with the scale
// that relates its pixels to points (an image of scale 2 is half as many
// points as pixels). Images are shared, never changed: a layer's contents, an
// image view's image, the frame a front end shows.
#pragma once

#include "host/cg/Geometry.h"
#include "host/cg/PixelLayout.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace host {

class Image {
public:
    // An image over the given pixels: `height` rows of `rowBytes` bytes. None
    // when the sizes are 0, the rows are too short for the width, the bytes
    // are fewer than the rows, or the scale is not positive.
    static std::shared_ptr<const Image> create(uint32_t width, uint32_t height, PixelLayout layout, size_t rowBytes,
                                               std::vector<uint8_t> pixels, float scale = 1);
    // An image filled with one premultiplied 0xAARRGGBB colour.
    static std::shared_ptr<const Image> filled(uint32_t width, uint32_t height, PixelLayout layout, uint32_t argb,
                                               float scale = 1);

    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }
    PixelLayout layout() const { return m_layout; }
    size_t rowBytes() const { return m_rowBytes; }
    float scale() const { return m_scale; }
    // The size in points.
    Size size() const;
    const uint8_t* bytes() const { return m_pixels.data(); }
    // The pixels to write, for whoever made the image and holds it alone
    // (a front end drawing the next frame into a buffer no one else
    // holds): an image anyone else holds is never written.
    uint8_t* mutableBytes() { return m_pixels.data(); }
    const uint8_t* row(uint32_t y) const { return m_pixels.data() + y * m_rowBytes; }
    // The pixel as premultiplied 0xAARRGGBB; (x, y) must be inside.
    uint32_t pixel(uint32_t x, uint32_t y) const {
        return readPixel(m_layout, row(y) + size_t{x} * bytesPerPixel(m_layout));
    }

    Image(uint32_t width, uint32_t height, PixelLayout layout, size_t rowBytes, std::vector<uint8_t> pixels,
          float scale);

private:
    uint32_t m_width;
    uint32_t m_height;
    PixelLayout m_layout;
    size_t m_rowBytes;
    float m_scale;
    std::vector<uint8_t> m_pixels;
};

}  // namespace host
