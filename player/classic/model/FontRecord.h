// What the font-name reader of SParser reads and writes of a font character
// record. The movie loader's character record carries these among its other
// fields.
#pragma once

#include <cstdint>

struct FontRecord {
    // The code of the tag that defined the font (10, 48, 75 ...).
    uint16_t m_tagCode = 0;
    // The code of the font-information tag being read (13 or 62), or 0.
    uint16_t m_fontInfoTagCode = 0;
    // The defining tag's flags byte (0x02 italic, 0x01 bold, 0x40 ShiftJIS ...).
    uint8_t m_fontFlags = 0;
    uint8_t m_languageCode = 0;
};
