/*
 * Converts float colours to premultiplied bytes and blends such bytes in integer arithmetic, with
 * the same rounded multiply for opacity and coverage.
 */
#include "host/cg/Color.h"

#include <cmath>

namespace host {

namespace {

uint32_t channelByte(float value) {
    if (!(value > 0)) {
        return 0;
    }
    if (value >= 1) {
        return 255;
    }
    return static_cast<uint32_t>(std::lround(value * 255.0f));
}

// (a × b) / 255, rounded, for bytes.
uint32_t mulDiv255(uint32_t a, uint32_t b) {
    // Divides without a division: 128 * 128 gives 16512 with the rounding term, then 16576 >> 8 =
    // 64.
    const uint32_t product = a * b + 128;
    return (product + (product >> 8)) >> 8;
}

}  // namespace

Color Color::fromArgb(uint32_t argb) {
    return Color{static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
}

// Channels are scaled by the alpha as stored, after rounding: white at alpha 0.5 gives 0x80808080.
uint32_t Color::premultipliedArgb() const {
    const uint32_t a = channelByte(alpha);
    const float alphaFloat = static_cast<float>(a) / 255.0f;
    const uint32_t r = channelByte(red * alphaFloat);
    const uint32_t g = channelByte(green * alphaFloat);
    const uint32_t b = channelByte(blue * alphaFloat);
    return a << 24 | r << 16 | g << 8 | b;
}

// Half red 0x80800000 over opaque blue 0xFF0000FF keeps 127/255 of the blue and yields 0xFF80007F.
uint32_t compositeOver(uint32_t source, uint32_t destination, uint32_t opacity) {
    if (opacity < 255) {
        source = mulDiv255(source >> 24, opacity) << 24 | mulDiv255((source >> 16) & 0xFF, opacity) << 16 |
                 mulDiv255((source >> 8) & 0xFF, opacity) << 8 | mulDiv255(source & 0xFF, opacity);
    }
    const uint32_t sourceAlpha = source >> 24;
    if (sourceAlpha == 255) {
        return source;
    }
    // Zero alpha with colour left is not skipped: its colour is added to the destination.
    if (sourceAlpha == 0 && (source & 0xFFFFFF) == 0) {
        return destination;
    }
    const uint32_t keep = 255 - sourceAlpha;
    uint32_t result = 0;
    for (int shift = 0; shift <= 24; shift += 8) {
        const uint32_t value = ((source >> shift) & 0xFF) + mulDiv255((destination >> shift) & 0xFF, keep);
        // The cap stops a sum above 255 from carrying into the next channel.
        result |= (value > 255 ? 255 : value) << shift;
    }
    return result;
}

}  // namespace host
