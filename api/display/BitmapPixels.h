// What the BitmapData natives own themselves: the script's colour forms and
// a view of a bitmap's 32-bit pixels for the transfers and the histogram.
// The pixel operations are the bitmap operations of
// render/surfaces/bitmapdata/.
//
// A view is a block of 0xAARRGGBB words with a row stride in pixels
// (negative for rows stored bottom-up). A transparent view stores
// premultiplied colour (no colour channel above alpha); an opaque view keeps
// alpha at 0xFF. Areas are half-open: x0 and y0 inside, x1 and y1 outside.
#pragma once

#include <cstdint>

namespace tolvane::bitmap_pixels {

struct PixelArea {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;

    bool empty() const { return x1 <= x0 || y1 <= y0; }
    int32_t width() const { return empty() ? 0 : x1 - x0; }
    int32_t height() const { return empty() ? 0 : y1 - y0; }
    friend bool operator==(const PixelArea&, const PixelArea&) = default;
};

struct PixelView {
    uint32_t* pixels = nullptr;
    int32_t stride = 0;  // in pixels
    int32_t width = 0;
    int32_t height = 0;
    bool transparent = false;

    uint32_t* row(int32_t y) const { return pixels + static_cast<intptr_t>(y) * stride; }
    uint32_t& at(int32_t x, int32_t y) const { return row(y)[x]; }
    PixelArea whole() const { return {0, 0, width, height}; }
};

// ---- Colour forms
// A script colour premultiplied by its own alpha (the alpha stays).
uint32_t premultiply(uint32_t color);
// A stored premultiplied pixel back to script form.
uint32_t unpremultiply(uint32_t stored);
// The stored form of a script colour in the view: premultiplied when
// transparent, alpha forced to 0xFF otherwise.
uint32_t storedForm(uint32_t color, bool transparent);
// The script form of a stored pixel.
uint32_t scriptForm(uint32_t stored, bool transparent);
// The intersection of an area with (0, 0, width, height); empty areas come
// back as all zero.
PixelArea clip(const PixelArea& area, int32_t width, int32_t height);
PixelArea intersect(const PixelArea& a, const PixelArea& b);

// ---- What the natives read themselves
// Histograms of the unpremultiplied pixels of the area: red, green, blue,
// alpha, 256 counts each.
void histogram(const PixelView& view, const PixelArea& area, double counts[4][256]);

}  // namespace tolvane::bitmap_pixels
