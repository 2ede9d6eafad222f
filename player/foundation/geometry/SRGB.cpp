#include "player/foundation/geometry/SRGB.h"

namespace {

constexpr std::array<uint32_t, kUnpremultiplyTableSize> buildUnpremultiplyTable() {
    std::array<uint32_t, kUnpremultiplyTableSize> table{};
    table[0] = 0;
    for (uint32_t a = 1; a < table.size(); ++a) {
        table[a] = 0xFF00u / a;
    }
    return table;
}

constexpr int kChannelShifts[] = {0, 8, 16, 24};

}  // namespace

constexpr std::array<uint32_t, kUnpremultiplyTableSize> gUnpremultiplyTable = buildUnpremultiplyTable();

uint32_t colorScaleChannels(uint32_t colour, int32_t factor) {
    const uint32_t f = static_cast<uint32_t>(factor) & 0xFF;
    if (f == 0) {
        return 0;
    }
    if (f == 255) {
        return colour;
    }
    uint32_t result = 0;
    for (int shift : kChannelShifts) {
        // v x f / 255, rounded: (p + 128 + ((p + 127) >> 8)) >> 8 with p = v x f.
        const uint32_t p = ((colour >> shift) & 0xFF) * f;
        result |= ((p + 128 + ((p + 127) >> 8)) >> 8) << shift;
    }
    return result;
}

uint32_t colorUnpremultiply(uint32_t colour) {
    const uint32_t alpha = colour >> 24;
    if (colour == 0 || alpha == 255) {
        return colour;
    }
    const uint32_t scale = gUnpremultiplyTable[alpha];
    uint32_t result = alpha << 24;
    for (int shift : {0, 8, 16}) {
        const uint32_t v = ((colour >> shift) & 0xFF) * scale + 127;
        // A channel above alpha (a colour that is not quite premultiplied,
        // as rounding in compositing can leave) saturates instead of
        // spilling into the neighbouring channel.
        const uint32_t channel = v >> 8 > 255 ? 255 : v >> 8;
        result |= channel << shift;
    }
    return result;
}
