// The 32-bit colour with alpha, and the colour helpers.
//
// In the word, alpha occupies bits 24-31, red 16-23, green 8-15 and blue
// 0-7 (in memory: blue, green, red, alpha). Colours passed between the
// rasteriser's stages are premultiplied: no colour channel exceeds alpha.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct SRGB {
    uint32_t all;

    constexpr uint8_t alpha() const { return static_cast<uint8_t>(all >> 24); }
    constexpr uint8_t red() const { return static_cast<uint8_t>(all >> 16); }
    constexpr uint8_t green() const { return static_cast<uint8_t>(all >> 8); }
    constexpr uint8_t blue() const { return static_cast<uint8_t>(all); }

    friend constexpr bool operator==(const SRGB&, const SRGB&) = default;
};

static_assert(sizeof(SRGB) == sizeof(uint32_t));

constexpr size_t kUnpremultiplyTableSize = 256;

// T[0] = 0, T[1] = 0xFF00, T[a] = 0xFF00 / a: 255/a in 8.8 fixed point.
// Built at compile time, so it is ready before any colour is unpremultiplied.
extern const std::array<uint32_t, kUnpremultiplyTableSize> gUnpremultiplyTable;

// Scales all four channels by (factor & 0xFF) / 255.
uint32_t colorScaleChannels(uint32_t colour, int32_t factor);

// Divides the colour channels of a premultiplied colour by its alpha.
uint32_t colorUnpremultiply(uint32_t colour);
