// Glyph images and glyph records for tests of glyph runs: images built from
// coverage bytes (greyscale) or (red, green, blue) coverages (LCD), kept
// alive by the holder, and glyph records placed at a pixel.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/software/RDensityInfo.h"

namespace raster_test {

// Rows are given top-down and stored bottom-up.
class GlyphImages {
public:
    RGlyphImage* grey(int32_t width, const std::vector<std::vector<uint8_t>>& rows);
    // One row; each pixel's empty-run byte from emptyRuns (0 past its end).
    RGlyphImage* lcd(const std::vector<std::array<uint8_t, 3>>& pixels, const std::vector<uint8_t>& emptyRuns = {});

private:
    RGlyphImage* add(int32_t width, int32_t height, uint8_t format, uint8_t* pixels);
    std::vector<std::vector<uint8_t>> m_bytes;
    std::vector<std::unique_ptr<RGlyphImage>> m_images;
};

// A glyph of the image (none: a one-pixel glyph without an image) with its
// top left corner at (left, top) in pixels.
RGlyphRecord glyphAt(int16_t left, int16_t top, RGlyphImage* image, uint32_t colour);

}  // namespace raster_test
