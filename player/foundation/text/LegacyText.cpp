/*
 * Packs units into bytes and back, treating a negative count as zero and null input as empty text.
 * No byte counts as a lead byte here, so a unit 0x8140 written as 81 40 reads back as two units.
 */
#include "player/foundation/text/LegacyText.h"

#include "vm/gc/SystemAlloc.h"

#include <cstddef>

uint16_t* legacyBytesToNewUtf16(const char* bytes, int offset, int count) {
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    auto* units = static_cast<uint16_t*>(Krgc::systemAlloc((n + 1) * sizeof(uint16_t)));
    // The offset is added only to a real pointer; the loops test for null again before reading.
    const auto* in = reinterpret_cast<const uint8_t*>(bytes) + (bytes ? offset : 0);
    size_t written = 0;
    for (size_t i = 0; bytes && i < n; ++i) {
        if (!isLegacyLeadByte(in[i])) {
            units[written++] = in[i];
            continue;
        }
        if (i + 1 == n) {
            break;
        }
        units[written++] = static_cast<uint16_t>(in[i] << 8 | in[i + 1]);
        ++i;
    }
    units[written] = 0;
    return units;
}

char* utf16ToNewLegacyBytes(const uint16_t* units, int start, int count) {
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    // Sized for the worst case, two bytes for each unit plus the terminator.
    char* out = static_cast<char*>(Krgc::systemAlloc(2 * n + 1));
    size_t written = 0;
    for (size_t i = 0; units && i < n; ++i) {
        const uint16_t unit = units[static_cast<size_t>(start) + i];
        if (unit >= 0x100) {
            out[written++] = static_cast<char>(unit >> 8);
        }
        out[written++] = static_cast<char>(unit & 0xFF);
    }
    out[written] = '\0';
    return out;
}
