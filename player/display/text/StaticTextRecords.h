// The reader of a static text character's records (DefineText and
// DefineText2), shared by the glyph walk, the text extraction and the
// device-font drawing: the text matrix, the two field widths, then one
// record header at a time and its glyph entries. Reads past the data end
// the text; field widths above 32 bits make it empty.
#pragma once

#include "player/classic/model/SParser.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/swf/SCharacter.h"
#include "player/swf/TagCodes.h"

#include <cstdint>

namespace statictext {

namespace recordflags {
constexpr uint8_t kRecordHasFont = 0x08;
constexpr uint8_t kRecordHasColour = 0x04;
constexpr uint8_t kRecordHasY = 0x02;
constexpr uint8_t kRecordHasX = 0x01;
}  // namespace recordflags

constexpr int kMaxFieldBits = 32;

inline bool hasData(const SCharacter* c)
{
    return c->m_data && c->m_dataLength > 0 && c->m_dataLength != SCharacter::kUnknownLength;
}

inline uint32_t readLE(const uint8_t* p, int width)
{
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// The reader of a static text's records, positioned after the text matrix
// and the two field widths.
class TextRecords {
public:
    explicit TextRecords(SCharacter* text)
    {
        if (!hasData(text))
            return;
        m_parser.attachData(static_cast<uint8_t*>(const_cast<void*>(text->m_data)), 0, text->m_dataLength);
        m_parser.getMatrix(&textMatrix);
        glyphBits = m_parser.getByte();
        advanceBits = m_parser.getByte();
        withAlpha = text->m_tagCode == swftag::kDefineText2;
        m_open = !m_parser.m_outOfRange && glyphBits <= kMaxFieldBits && advanceBits <= kMaxFieldBits;
    }
    bool isOpen() const { return m_open; }

    // The next record's header; false at the end of the text (a flags byte
    // of 0, or the data ran out).
    bool nextRecord()
    {
        if (!m_open)
            return false;
        flags = m_parser.getByte();
        if (flags == 0 || m_parser.m_outOfRange)
            return false;
        if (flags & recordflags::kRecordHasFont)
            fontId = m_parser.getWord();
        if (flags & recordflags::kRecordHasColour) {
            colour[0] = m_parser.getByte();
            colour[1] = m_parser.getByte();
            colour[2] = m_parser.getByte();
            colour[3] = withAlpha ? m_parser.getByte() : 255;
        }
        if (flags & recordflags::kRecordHasX)
            x = static_cast<int16_t>(m_parser.getWord());
        if (flags & recordflags::kRecordHasY)
            y = static_cast<int16_t>(m_parser.getWord());
        if (flags & recordflags::kRecordHasFont)
            height = m_parser.getWord();
        glyphCount = m_parser.getByte();
        m_parser.initBits();
        m_glyphsLeft = glyphCount;
        return !m_parser.m_outOfRange;
    }
    // The next glyph entry of the record; false after the last.
    bool nextGlyph(uint32_t* index, int32_t* advance)
    {
        if (m_glyphsLeft == 0) {
            m_parser.flushBits();
            return false;
        }
        --m_glyphsLeft;
        *index = m_parser.getUBits(glyphBits);
        *advance = m_parser.getSBits(advanceBits);
        if (m_glyphsLeft == 0)
            m_parser.flushBits();
        return !m_parser.m_outOfRange;
    }

    MATRIX textMatrix{};
    int glyphBits = 0;
    int advanceBits = 0;
    bool withAlpha = false;
    uint8_t flags = 0;
    uint16_t fontId = 0;
    uint8_t colour[4] = {0, 0, 0, 255};
    int32_t x = 0;
    int32_t y = 0;
    int32_t height = 0;
    int32_t glyphCount = 0;

private:
    SParser m_parser;
    bool m_open = false;
    int32_t m_glyphsLeft = 0;
};

}  // namespace statictext
