// The pixel operations of script bitmaps, on plain 32-bit pixel views.
//
// A view is a block of 0xAARRGGBB words with a row stride in pixels. A
// transparent view stores premultiplied colour (no colour channel above
// alpha); an opaque view keeps alpha at 0xFF. Areas are half-open: x0 and y0
// inside, x1 and y1 outside. Every operation clips what it is given to the
// views it touches, so no caller can make it read or write outside them.
#pragma once

#include <cstdint>

struct ColorTransform;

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

// ---- Whole-area operations
void fill(const PixelView& view, const PixelArea& area, uint32_t stored);
void applyColorTransform(const PixelView& view, const PixelArea& area, const ColorTransform& transform);
// Moves the pixels by (dx, dy); uncovered pixels keep their old values.
void scroll(const PixelView& view, int32_t dx, int32_t dy);

// ---- Source-to-destination operations. The source area is clipped to the
// source, the destination area (the source area moved to destX, destY) to
// the destination; the two clips shrink each other. The area written in the
// destination is returned.
struct CopyArgs {
    const PixelView* source = nullptr;
    PixelArea sourceArea;
    int32_t destX = 0;
    int32_t destY = 0;
    // An optional alpha view (transparent) whose alpha scales the source's.
    const PixelView* alpha = nullptr;
    int32_t alphaX = 0;
    int32_t alphaY = 0;
    bool mergeAlpha = false;
};
PixelArea copyPixels(const PixelView& dest, const CopyArgs& args);
// The premultiplied OVER of count source pixels onto count destination
// pixels (both premultiplied), four at a time.
void compositeRowOver(const uint32_t* source, uint32_t* dest, int32_t count);

// Channel bits: 1 red, 2 green, 4 blue, 8 alpha.
PixelArea copyChannel(const PixelView& dest, const PixelView& source, const PixelArea& sourceArea, int32_t destX,
                      int32_t destY, uint32_t sourceChannel, uint32_t destChannel);
PixelArea merge(const PixelView& dest, const PixelView& source, const PixelArea& sourceArea, int32_t destX,
                int32_t destY, uint32_t redMultiplier, uint32_t greenMultiplier, uint32_t blueMultiplier,
                uint32_t alphaMultiplier);
// tables: red, green, blue, alpha; a null table keeps that channel. The
// result of a pixel is the sum of the four entries of its unpremultiplied
// channels.
PixelArea paletteMap(const PixelView& dest, const PixelView& source, const PixelArea& sourceArea, int32_t destX,
                     int32_t destY, const uint32_t* const tables[4]);
// Operation codes: 0 <, 1 >, 2 ==, 3 !=, 4 <=, 5 >=. The pixels (source
// words masked) that pass the test become color (stored form as given);
// the others become the source pixel when copySource is set and are left
// otherwise. Answers the number of pixels set to color.
uint32_t threshold(const PixelView& dest, const PixelView& source, const PixelArea& sourceArea, int32_t destX,
                   int32_t destY, int32_t operation, uint32_t thresholdValue, uint32_t color, uint32_t mask,
                   bool copySource, PixelArea* written);
// Sets numPixels pixels of the area (a fixed pseudo-random order of its
// pixels from randomSeed) to the source's pixel, or to fillColor when the
// source is the destination. Answers the seed to continue with.
int32_t pixelDissolve(const PixelView& dest, const PixelView& source, bool sameBitmap, const PixelArea& sourceArea,
                      int32_t destX, int32_t destY, int32_t randomSeed, int32_t numPixels, uint32_t fillStored,
                      PixelArea* written);

// ---- Generators. Channel options as the channel bits above.
void noise(const PixelView& view, int32_t randomSeed, uint32_t low, uint32_t high, uint32_t channelOptions,
           bool grayScale);
struct PerlinArgs {
    double baseX = 0;
    double baseY = 0;
    uint32_t octaves = 0;
    int32_t randomSeed = 0;
    bool stitch = false;
    bool fractalNoise = false;
    uint32_t channelOptions = 7;
    bool grayScale = false;
    const double* offsetX = nullptr;  // octaves entries
    const double* offsetY = nullptr;
};
// False when nothing was drawn (no octave, or no pixel).
bool perlinNoise(const PixelView& view, const PerlinArgs& args);

// ---- Queries
// The bounds of the pixels whose (stored word & mask) equals color (or
// differs, when findColor is false); false when none.
bool colorBounds(const PixelView& view, uint32_t mask, uint32_t color, bool findColor, PixelArea* out);
// Fills the 4-connected region of pixels equal to the one at (x, y) with
// the stored colour; the changed area, false when nothing changed.
bool floodFill(const PixelView& view, int32_t x, int32_t y, uint32_t stored, PixelArea* changed);
// Histograms of the unpremultiplied pixels of the area: red, green, blue,
// alpha, 256 counts each.
void histogram(const PixelView& view, const PixelArea& area, double counts[4][256]);
// Whether the two views of equal size differ; the difference pixels are
// written to diff (same size, transparent) when given: per channel the
// difference of the colours with alpha 0xFF, or, when only alpha differs,
// 0xZZFFFFFF with ZZ the alpha difference.
bool differ(const PixelView& a, const PixelView& b, const PixelView* diff);
// Any pixel of the area (in the view's coordinates) with alpha >= threshold.
bool anyAlphaAtLeast(const PixelView& view, const PixelArea& area, uint32_t alphaThreshold);
// Two bitmaps placed at (x1, y1) and (x2, y2): a common position where both
// reach their thresholds.
bool hitTestViews(const PixelView& first, int32_t x1, int32_t y1, uint32_t threshold1, const PixelView& second,
                  int32_t x2, int32_t y2, uint32_t threshold2);

// ---- Drawing of a bitmap through an affine matrix (pixels), a colour
// transform (or null) and a clip: nearest or bilinear sampling, composited
// OVER the destination, or by the blend mode (the blend-mode codes; 0 and
// "normal" composite OVER).
struct DrawArgs {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    const ColorTransform* colorTransform = nullptr;
    uint8_t blendMode = 0;
    PixelArea clip;
    bool smoothing = false;
};
PixelArea drawBitmap(const PixelView& dest, const PixelView& source, const DrawArgs& args);

}  // namespace tolvane::bitmap_pixels
