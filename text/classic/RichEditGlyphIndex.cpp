// The glyph of a code in an embedded font: the font's code table lists one
// code per glyph (16-bit little-endian with wide codes, else 8-bit), found at
// the offset the offset table's last entry gives.
#include "player/swf/SCharacter.h"
#include "text/classic/EDevice.h"

#include <cstdint>

int EDevice::glyphIndexOf(const void* font, uint16_t code) {
    const auto* character = static_cast<const SCharacter*>(font);
    if (!character || !character->m_data) {
        return -1;
    }
    int32_t offset = character->getCodeTableOffset();
    if (offset < 0) {
        return -1;
    }
    const auto* data = static_cast<const uint8_t*>(character->m_data);
    const int64_t length = character->m_dataLength;
    const int count = character->u.font.glyphCount;
    const bool wide = (character->u.font.flags & SCharacter::kFontWideCodesFlag) != 0;
    const int64_t width = wide ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        int64_t at = offset + int64_t{i} * width;
        if (at + width > length) {
            break;
        }
        uint16_t entry = wide ? static_cast<uint16_t>(data[at] | data[at + 1] << 8) : data[at];
        if (entry == code) {
            return i;
        }
    }
    return -1;
}
