/*
 * Builds glyph images whose pixels point into byte buffers held by the same object, so image and
 * pixels live as long as the holder. Both makers fill a new buffer completely before passing its
 * address on, because a later insert could move it. Growth of the outer list only moves the inner
 * vectors, which leaves their bytes in place.
 */
#include "tests/support/raster/GlyphImages.h"

#include <cstring>

namespace raster_test {

RGlyphImage* GlyphImages::grey(int32_t width, const std::vector<std::vector<uint8_t>>& rows)
{
    auto& bytes = m_bytes.emplace_back();
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        bytes.insert(bytes.end(), row->begin(), row->end());
    return add(width, static_cast<int32_t>(rows.size()), kGlyphImageGrey, bytes.data());
}

RGlyphImage* GlyphImages::lcd(const std::vector<std::array<uint8_t, 3>>& pixels, const std::vector<uint8_t>& emptyRuns)
{
    auto& bytes = m_bytes.emplace_back(pixels.size() * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t run = i < emptyRuns.size() ? emptyRuns[i] : 0;
        // Run 2 with coverages 0x10, 0x20, 0x30 gives the word 0x02102030, red above green above
        // blue.
        const uint32_t word = run << 24 | uint32_t {pixels[i][0]} << 16 | uint32_t {pixels[i][1]} << 8 | pixels[i][2];
        std::memcpy(bytes.data() + 4 * i, &word, 4);
    }
    return add(static_cast<int32_t>(pixels.size()), 1, kGlyphImageLcd, bytes.data());
}

RGlyphImage* GlyphImages::add(int32_t width, int32_t height, uint8_t format, uint8_t* pixels)
{
    m_images.push_back(std::make_unique<RGlyphImage>(
        RGlyphImage{static_cast<uint16_t>(width), static_cast<uint16_t>(height), format, pixels}));
    return m_images.back().get();
}

RGlyphRecord glyphAt(int16_t left, int16_t top, RGlyphImage* image, uint32_t colour)
{
    RGlyphRecord glyph{};
    glyph.left = left;
    glyph.top = top;
    // Right and bottom are exclusive: left 10 and width 5 give right 15.
    glyph.right = static_cast<int16_t>(left + (image ? image->width : 1));
    glyph.bottom = static_cast<int16_t>(top + (image ? image->height : 1));
    glyph.colour = colour;
    glyph.image = image;
    glyph.hasImage = image ? 1 : 0;
    return glyph;
}

}  // namespace raster_test
