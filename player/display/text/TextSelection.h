// TextSelection: the selection record of a static-text node, kept in its
// extension record: the highlight colour, one byte per glyph of the node
// (0 not selected) and how many of them are set. Drawing shows the
// selection only while selectedCount is above 0.
#pragma once

#include <cstdint>

struct TextSelection {
    static constexpr uint32_t kDefaultColour = 0xFFFFFF00u;

    uint32_t colour = kDefaultColour;
    uint32_t length = 0;
    uint8_t* bytes = nullptr;
    int32_t selectedCount = 0;

    // The byte of a glyph of the node; 0 outside the record.
    uint8_t byteAt(int64_t index) const
    {
        return bytes && index >= 0 && index < static_cast<int64_t>(length) ? bytes[index] : 0;
    }

    // A record of length zero bytes in the colour; null when the record or
    // its bytes cannot be allocated.
    static TextSelection* create(uint32_t length, uint32_t colour);
    // Frees the bytes and the record (null: nothing).
    static void destroy(TextSelection* selection);
};
