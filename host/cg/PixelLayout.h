// The pixel layouts of the host's bitmaps.
//
// These are the layouts the shell's bitmap contexts ask for, named by the
// bytes in memory:
//   Xrgb32Little: 32 bits in little-endian order with the alpha byte skipped,
//     bytes B, G, R, x (the software rasteriser's format 8). Opaque.
//   Argb32LittlePremultiplied: 32 bits in little-endian order with
//     premultiplied alpha first, bytes B, G, R, A (an image context's).
//   Xrgb1555Little: 16 bits in little-endian order, 5 bits per component, the
//     top bit skipped (x RRRRR GGGGG BBBBB). Opaque.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

enum class PixelLayout : uint8_t {
    Xrgb32Little,
    Argb32LittlePremultiplied,
    Xrgb1555Little,
};

constexpr uint32_t bytesPerPixel(PixelLayout layout) { return layout == PixelLayout::Xrgb1555Little ? 2 : 4; }
constexpr uint32_t bitsPerComponent(PixelLayout layout) { return layout == PixelLayout::Xrgb1555Little ? 5 : 8; }
constexpr bool isOpaqueLayout(PixelLayout layout) { return layout != PixelLayout::Argb32LittlePremultiplied; }

// The pixel at `at` as premultiplied 0xAARRGGBB (opaque layouts answer alpha
// 255; 5-bit components widen by repeating their top bits).
inline uint32_t readPixel(PixelLayout layout, const uint8_t* at) {
    if (layout == PixelLayout::Xrgb1555Little) {
        const uint32_t v = uint32_t{at[0]} | uint32_t{at[1]} << 8;
        const uint32_t r = (v >> 10) & 0x1F, g = (v >> 5) & 0x1F, b = v & 0x1F;
        return 0xFF000000u | (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
    }
    const uint32_t v = uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
    return layout == PixelLayout::Xrgb32Little ? (v | 0xFF000000u) : v;
}

// Stores premultiplied 0xAARRGGBB; opaque layouts drop the alpha (the skipped
// byte is written as 0xFF), 5-bit components keep their top bits.
inline void writePixel(PixelLayout layout, uint8_t* at, uint32_t argb) {
    if (layout == PixelLayout::Xrgb1555Little) {
        const uint32_t v = ((argb >> 19) & 0x1F) << 10 | ((argb >> 11) & 0x1F) << 5 | ((argb >> 3) & 0x1F);
        at[0] = static_cast<uint8_t>(v);
        at[1] = static_cast<uint8_t>(v >> 8);
        return;
    }
    if (layout == PixelLayout::Xrgb32Little) {
        argb |= 0xFF000000u;
    }
    at[0] = static_cast<uint8_t>(argb);
    at[1] = static_cast<uint8_t>(argb >> 8);
    at[2] = static_cast<uint8_t>(argb >> 16);
    at[3] = static_cast<uint8_t>(argb >> 24);
}

}  // namespace host
