// A bitmap context: a drawing record over pixel memory, as the shell's CPU
// display context and its image code use one.
//
// The context does not own pixels given to it: the caller keeps them alive
// and writable while the context lives (the canvas of the CPU display
// context allocates its own aligned block and hands it over). A context made
// without pixels owns zeroed pixels of its own. Rows are addressed with
// size_t row bytes: width × height × 4 may pass 2^31 bytes before a caller's
// own size check.
//
// Drawing follows the platform's coordinate rules. Device space has its
// origin at the bottom-left corner, y up, one unit per pixel; the current
// transform (CTM) maps user space to device space and starts as the
// identity. An image is drawn upright in user space: its first row along the
// top (maximum y) of the rectangle. An image context (createImageContext) is
// flipped as the view framework opens one: origin at the top left, y down,
// one unit per point. Drawing samples the nearest pixel, so a transform by
// multiples of 90° with unit scale remaps pixels exactly. Colours are
// composed over what is there (premultiplied); opaque layouts keep alpha 255.
#pragma once

#include "host/cg/Color.h"
#include "host/cg/Geometry.h"
#include "host/cg/Image.h"
#include "host/cg/PixelLayout.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace host {

// Bitmap information words, as the platform composes them: an alpha kind
// or'ed with a byte order.
inline constexpr uint32_t kImageAlphaPremultipliedFirst = 2;
inline constexpr uint32_t kImageAlphaNoneSkipFirst = 6;
inline constexpr uint32_t kBitmapAlphaInfoMask = 0x1F;
inline constexpr uint32_t kBitmapByteOrder16Little = 1u << 12;
inline constexpr uint32_t kBitmapByteOrder32Little = 2u << 12;
inline constexpr uint32_t kBitmapByteOrderMask = 0x7000;

class BitmapContext {
public:
    // A context over caller-owned pixels. The accepted combinations are those
    // of the host's layouts: 8 bits per component with 32-bit little-endian
    // order and the first byte skipped or premultiplied, and 5 bits per
    // component with 16-bit little-endian order and the first bit skipped.
    // None for any other combination, a null pointer, a zero size, or rows
    // shorter than the width.
    static std::unique_ptr<BitmapContext> create(void* pixels, uint32_t width, uint32_t height,
                                                 uint32_t bitsPerComponent, size_t rowBytes, uint32_t bitmapInfo);
    static std::unique_ptr<BitmapContext> create(void* pixels, uint32_t width, uint32_t height, size_t rowBytes,
                                                 PixelLayout layout);
    // A context with zeroed pixels of its own; rowBytes 0 packs the rows.
    // None for a zero size or a byte count that does not fit in memory sizes.
    static std::unique_ptr<BitmapContext> createOwning(uint32_t width, uint32_t height, PixelLayout layout,
                                                       size_t rowBytes = 0);
    // An image context of `size` points at `scale` pixels per point (the
    // pixel size rounded up), premultiplied unless opaque, flipped so that
    // user space runs from the top left in points. None for an empty size or
    // a scale that is not positive.
    static std::unique_ptr<BitmapContext> createImageContext(Size size, bool opaque, float scale);

    // Row bytes for rows of `width` pixels rounded up to a multiple of 16
    // pixels (the CPU canvas's rows); none when they do not fit.
    static std::optional<size_t> alignedRowBytes(uint32_t width, uint32_t bytesPerPixel);

    BitmapContext(const BitmapContext&) = delete;
    BitmapContext& operator=(const BitmapContext&) = delete;
    ~BitmapContext();

    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }
    size_t rowBytes() const { return m_rowBytes; }
    PixelLayout layout() const { return m_layout; }
    uint32_t bitsPerComponent() const { return host::bitsPerComponent(m_layout); }
    uint32_t bitsPerPixel() const { return bytesPerPixel(m_layout) * 8; }
    uint32_t bitmapInfo() const;
    uint8_t* data() const { return m_pixels; }
    // The points-to-pixels scale of an image context (1 otherwise); images
    // made from the context carry it.
    float scale() const { return m_scale; }

    // The pixel at (x, y), row 0 at the top, as premultiplied 0xAARRGGBB.
    uint32_t pixel(uint32_t x, uint32_t y) const;

    const AffineTransform& ctm() const { return m_state.ctm; }
    void saveGState();
    // Does nothing without a saved state.
    void restoreGState();
    void translateCTM(float tx, float ty);
    void scaleCTM(float sx, float sy);
    void rotateCTM(float angle);
    void concatCTM(const AffineTransform& transform);

    void fillRect(const Rect& rect, const Color& color);
    // Sets the covered pixels to transparent (black in opaque layouts).
    void clearRect(const Rect& rect);
    void drawImage(const Rect& rect, const Image& image);

    // A copy of the pixels as an image, rows packed; none when the context
    // cannot make one.
    std::shared_ptr<const Image> createImage() const;

private:
    struct GState {
        AffineTransform ctm;
    };

    BitmapContext(uint8_t* pixels, uint32_t width, uint32_t height, size_t rowBytes, PixelLayout layout,
                  std::vector<uint8_t> owned);
    // Calls visit(x, y, sx, sy) for every device pixel whose centre lies in
    // `rect`, with (sx, sy) the centre's offset from the rectangle's top-left
    // corner as fractions of its width and height (0 … 1).
    template <class Visit>
    void forEachCoveredPixel(const Rect& rect, Visit&& visit);

    uint8_t* m_pixels;
    uint32_t m_width;
    uint32_t m_height;
    size_t m_rowBytes;
    PixelLayout m_layout;
    float m_scale = 1;
    std::vector<uint8_t> m_owned;
    GState m_state;
    std::vector<GState> m_saved;
};

}  // namespace host
