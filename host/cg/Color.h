// A colour as the view code gives it: red, green, blue and alpha from 0 to 1,
// not premultiplied.
#pragma once

#include <cstdint>

namespace host {

struct Color {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;
    bool operator==(const Color&) const = default;

    static constexpr Color rgba(float red, float green, float blue, float alpha = 1) {
        return Color{red, green, blue, alpha};
    }
    // From 8-bit channels in 0xAARRGGBB.
    static Color fromArgb(uint32_t argb);

    bool isClear() const { return !(alpha > 0); }
    // Premultiplied 8-bit channels in 0xAARRGGBB, each rounded to the
    // nearest; channels outside 0 … 1 are clamped first (NaN counts as 0).
    uint32_t premultipliedArgb() const;
};

inline constexpr Color kClearColor{};

// Composes premultiplied 0xAARRGGBB colours: `source` over `destination`,
// then the result; with `opacity` (0 … 255) applied to the source first.
uint32_t compositeOver(uint32_t source, uint32_t destination, uint32_t opacity = 255);

}  // namespace host
