// Building gradient ramps and gradient definitions.
#include <algorithm>
#include <cmath>

#include "player/foundation/numeric/SaturatingConversion.h"
#include "render/software/Gradient.h"

namespace {

int32_t stopCount(const GradientDefinition* definition) {
    // Keeps reads within the fixed arrays even when the count byte is larger than 15.
    return std::min<int32_t>(definition->count, kGradientMaxStops);
}

uint32_t channel(uint32_t colour, int shift) {
    return (colour >> shift) & 0xFF;
}

// Applies a transfer function to the three colour bytes of a word.
template <class Transfer>
void transferColourBytes(uint32_t* colour, Transfer transfer) {
    // The transfer's results are not masked, so each must fit in a byte or it would spill into the
    // next channel.
    uint32_t result = *colour & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        result |= transfer(channel(*colour, shift)) << shift;
    *colour = result;
}

uint32_t stopColour(const GradientDefinition* definition, int32_t index, bool linearRgb) {
    // Works on a copy, so the definition keeps its original colours.
    uint32_t colour = definition->colors[index];
    if (linearRgb)
        colourSrgbToLinear(&colour);
    return colour;
}

// Each byte (previous * (current ratio - j) + current * (j - previous ratio))
// / span, in signed integer division.
uint32_t interpolate(uint32_t previous, uint32_t current, int32_t previousRatio, int32_t currentRatio, int32_t j) {
    const int32_t span = currentRatio - previousRatio;
    // Stops with equal or falling ratios have no room between them; returning early also avoids
    // dividing by zero.
    if (span <= 0)
        return previous;
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t p = static_cast<int32_t>(channel(previous, shift));
        const int32_t c = static_cast<int32_t>(channel(current, shift));
        // From 100 at ratio 0 to 200 at ratio 128, entry 32 gives (100 x 96 + 200 x 32) / 128 =
        // 125.
        const int32_t byte = (p * (currentRatio - j) + c * (j - previousRatio)) / span;
        result |= static_cast<uint32_t>(byte & 0xFF) << shift;
    }
    return result;
}

uint32_t premultiply(uint32_t colour) {
    const uint32_t alpha = colour >> 24;
    // Both early returns give what the formula below would give, only sooner. In between, 200 at
    // alpha 127 becomes 200 x 128 >> 8 = 100.
    if (alpha == 255)
        return colour;
    if (alpha == 0)
        return 0;
    uint32_t result = colour & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        result |= ((channel(colour, shift) * (alpha + 1)) >> 8) << shift;
    return result;
}

}  // namespace

void colourSrgbToLinear(uint32_t* colour)
{
    transferColourBytes(colour, [](uint32_t k) {
        const float x = static_cast<float>(k) / 255.0f;
        const double y = x > 0.04045 ? std::pow((x + 0.055) / 1.055, 2.4) : x / 12.92;
        // Truncated, not rounded: byte 128 gives 55.04 and is stored as 55.
        return static_cast<uint32_t>(y * 255.0);
    });
}

void colourLinearToSrgb(uint32_t* colour)
{
    transferColourBytes(colour, [](uint32_t k) {
        const float x = static_cast<float>(k) / 255.0f;
        const double y = x > 0.0031308 ? 1.055 * std::pow(x, 1.0 / 2.4) - 0.055 : x * 12.92;
        // Also truncated: byte 55 gives 127.95 and is stored as 127.
        return static_cast<uint32_t>(y * 255.0);
    });
}

void gradientBuildRamp(GradientRamp* ramp, const GradientDefinition* definition, uint8_t mode)
{
    if (!ramp)
        return;
    const bool linearRgb = (mode & kGradientInterpolationMask) == kGradientLinearRgb;
    const int32_t count = stopCount(definition);
    // Both ends start as stop 0, so entries up to its ratio hold its plain colour. A count of 0 or
    // 1 gives that colour throughout.
    uint32_t previous = stopColour(definition, 0, linearRgb);
    uint32_t current = previous;
    int32_t previousRatio = 0;
    int32_t currentRatio = definition->ratios[0];
    int32_t next = 1;
    for (int32_t j = 0; j < kGradientRampEntries; ++j) {
        // At most one stop is passed per entry.
        if (j > currentRatio) {
            // With two stops at ratio 100, entry 101 still shows the first of them and entry 102
            // starts from the second.
            previous = current;
            previousRatio = currentRatio;
            if (next >= count) {
                // The current colour stays the last stop's, so the rest of the ramp is flat. No
                // entry exceeds 256, so this branch is not entered again.
                currentRatio = 256;
            } else {
                current = stopColour(definition, next, linearRgb);
                currentRatio = definition->ratios[next];
                ++next;
            }
        }
        uint32_t entry = interpolate(previous, current, previousRatio, currentRatio, j);
        // The conversion back must come before premultiplying, because the transfer curve applies
        // to colours not yet scaled by alpha.
        if (linearRgb)
            colourLinearToSrgb(&entry);
        (*ramp)[j] = premultiply(entry);
    }
}

void gradientRecordFromArrays(GradientDefinition* definition, int32_t count, const int32_t* ratios,
                              const uint32_t* colors, const float* alphas)
{
    // A negative count becomes 0, and slots from kept onwards are left as they were.
    const int32_t kept = std::clamp<int32_t>(count, 0, kGradientMaxStops);
    definition->count = static_cast<uint8_t>(kept);
    for (int32_t i = 0; i < kept; ++i) {
        definition->ratios[i] = static_cast<uint8_t>(ratios[i]);
        // The percentage scaled to a byte, converted as the processor's
        // unsigned conversion does; the alpha byte is its low byte.
        const uint32_t alpha = saturatingTruncateToUint32(static_cast<double>(alphas[i]) / 100.0 * 255.0);
        // 50 percent is 127.5, truncated to 127, so colour 0x123456 is stored as 0x7F123456.
        definition->colors[i] = (colors[i] & 0x00FFFFFFu) | (alpha & 0xFF) << 24;
    }
}
