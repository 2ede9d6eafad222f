// The rasteriser's working pixel: four unsigned 16-bit lanes, blue, green,
// red, alpha (lane 0 to lane 3), each 0..255 in normal use, colours
// premultiplied by alpha. Every span buffer, colour source and bitmap reader
// produces these; the span writers of the target formats turn them into
// target pixels.
//
// Much of the arithmetic works on the two 32-bit words of a pixel: word 0
// holds blue (low half) and green (high half), word 1 red and alpha.
#pragma once

#include <cstdint>
#include <cstring>

struct alignas(8) RPixel {
    uint16_t b;
    uint16_t g;
    uint16_t r;
    uint16_t a;

    friend constexpr bool operator==(const RPixel&, const RPixel&) = default;
};

static_assert(sizeof(RPixel) == 8);

// Spans handed to one call of a span operation hold at most this many pixels.
constexpr int32_t kMaxSpanPixels = 256;

// A span buffer on the stack, aligned for the vector paths.
struct alignas(16) RPixelSpanBuffer {
    RPixel pixels[kMaxSpanPixels];
};

// Division by 255, rounded: (v + 1 + (v >> 8)) >> 8 with arithmetic shifts.
constexpr int32_t div255(int32_t v) {
    return (v + 1 + (v >> 8)) >> 8;
}

constexpr uint32_t pixelWord0(const RPixel& p) {
    return static_cast<uint32_t>(p.b) | static_cast<uint32_t>(p.g) << 16;
}

constexpr uint32_t pixelWord1(const RPixel& p) {
    return static_cast<uint32_t>(p.r) | static_cast<uint32_t>(p.a) << 16;
}

constexpr RPixel pixelFromWords(uint32_t word0, uint32_t word1) {
    return RPixel{static_cast<uint16_t>(word0), static_cast<uint16_t>(word0 >> 16),
                  static_cast<uint16_t>(word1), static_cast<uint16_t>(word1 >> 16)};
}

// Two lanes packed in a word composited over: the destination word times
// (256 - alpha), shifted right by 8, plus the source word, keeping bytes 0
// and 2. The multiplication runs on the packed word, exactly as the scalar
// compositing of the rasteriser has always done it.
constexpr uint32_t overPackedWord(uint32_t source, uint32_t destination, uint32_t inverseAlpha) {
    return (source + ((destination * inverseAlpha) >> 8)) & 0x00FF00FFu;
}

constexpr RPixel overPixel(const RPixel& source, const RPixel& destination) {
    const uint32_t inverse = 256u - source.a;
    return pixelFromWords(overPackedWord(pixelWord0(source), pixelWord0(destination), inverse),
                          overPackedWord(pixelWord1(source), pixelWord1(destination), inverse));
}
