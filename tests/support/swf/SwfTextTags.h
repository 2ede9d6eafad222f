#pragma once

// Tag helpers: fonts and text. Glyph shapes are SHAPE records from
// ShapeRecordWriter (index widths 1 and 0 as a rule). Offset tables, code
// widths and bit widths are computed unless a test writes its own.

#include "tests/support/swf/SwfRecords.h"
#include "tests/support/swf/SwfTagWriter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace swftest {

struct DefineFont {
    uint16_t id = 1;
    std::vector<std::vector<uint8_t>> glyphs;  // SHAPE records
    std::optional<std::vector<uint16_t>> offsets;  // OffsetTable as written
};

SwfTag defineFont(const DefineFont& font);

struct FontGlyph {
    std::vector<uint8_t> shape;  // SHAPE records
    uint16_t code = 0;
    int16_t advance = 0;  // layout
    Rect bounds;          // layout
};

struct KerningRecord {
    uint16_t code1 = 0, code2 = 0;
    int16_t adjustment = 0;
};

struct FontLayout {
    uint16_t ascent = 0, descent = 0;
    int16_t leading = 0;
    std::vector<KerningRecord> kerning;
};

enum FontFlag : uint8_t {
    kFontBold = 0x01,
    kFontItalic = 0x02,
    kFontWideCodes = 0x04,
    kFontWideOffsets = 0x08,
    kFontAnsi = 0x10,
    kFontSmallText = 0x20,
    kFontShiftJis = 0x40,
    kFontHasLayout = 0x80,
};

struct DefineFont2 {
    int version = 2;  // 2: DefineFont2 (48); 3: DefineFont3 (75)
    uint16_t id = 1;
    bool shiftJis = false, smallText = false, ansi = false, italic = false, bold = false;
    std::optional<bool> wideOffsets;  // by default when an offset needs more than 16 bits
    std::optional<bool> wideCodes;    // by default for DefineFont3 and for codes above 255
    uint8_t language = 0;
    std::string name;
    std::optional<uint8_t> nameLength;  // FontNameLen as written
    std::vector<FontGlyph> glyphs;
    std::optional<FontLayout> layout;
    std::optional<uint16_t> glyphCount;  // NumGlyphs as written
    // The offset table and then CodeTableOffset as written; in the 16-bit form
    // each value is stored as its low 16 bits, so -2 becomes 0xFFFE.
    std::optional<std::vector<int32_t>> offsets;
};

SwfTag defineFont2(const DefineFont2& font);

struct DefineFont4 {
    uint16_t id = 1;
    bool italic = false, bold = false;
    std::optional<bool> hasFontData;  // by default when `data` is not empty
    std::string name;
    bool terminateName = true;  // false: the name runs to the end of the tag when there is no data
    std::vector<uint8_t> data;  // CFF font data, as given
};

SwfTag defineFont4(const DefineFont4& font);

struct DefineFontInfo {
    int version = 1;  // 1: DefineFontInfo (13); 2: DefineFontInfo2 (62)
    uint16_t fontId = 1;
    std::string name;
    std::optional<uint8_t> nameLength;
    bool smallText = false, shiftJis = false, ansi = false, italic = false, bold = false;
    std::optional<bool> wideCodes;  // by default for version 2 and for codes above 255
    uint8_t language = 0;           // version 2
    std::vector<uint16_t> codes;
    std::optional<uint8_t> flags;  // the flags byte as written
};

SwfTag defineFontInfo(const DefineFontInfo& info);

struct ZoneData {
    uint16_t alignmentCoordinate = 0;  // FLOAT16 bits (toFloat16)
    uint16_t range = 0;                // FLOAT16 bits
};

struct ZoneRecord {
    std::vector<ZoneData> zones;  // two, as a rule
    bool maskX = true, maskY = true;
};

struct DefineFontAlignZones {
    uint16_t fontId = 1;
    uint8_t csmTableHint = 0;  // 0 thin, 1 medium, 2 thick
    std::vector<ZoneRecord> zones;
};

SwfTag defineFontAlignZones(const DefineFontAlignZones& zones);

struct CsmTextSettings {
    uint16_t textId = 1;
    uint8_t rendererType = 1;  // renderer, 2 bits
    uint8_t gridFit = 0;       // 3 bits: 0 none, 1 pixel, 2 sub-pixel
    float thickness = 0, sharpness = 0;
};

SwfTag csmTextSettings(const CsmTextSettings& settings);

struct GlyphEntry {
    uint32_t index = 0;
    int32_t advance = 0;
};

struct TextRecord {
    std::optional<uint16_t> fontId;  // with the height below (StyleFlagsHasFont)
    uint16_t height = 240;
    std::optional<Rgba> color;  // RGB in DefineText, RGBA in DefineText2
    std::optional<int16_t> xOffset, yOffset;
    std::vector<GlyphEntry> glyphs;
};

struct DefineText {
    int version = 1;  // 1: DefineText (11); 2: DefineText2 (33)
    uint16_t id = 1;
    Rect bounds;
    Matrix matrix;
    std::vector<TextRecord> records;
    // By default the smallest widths that hold every index and advance.
    std::optional<uint8_t> glyphBits, advanceBits;
};

SwfTag defineText(const DefineText& text);
// The widths DefineText writes by default.
uint8_t glyphBitsFor(const std::vector<TextRecord>& records);
uint8_t advanceBitsFor(const std::vector<TextRecord>& records);

struct EditTextLayout {
    uint8_t align = 0;  // 0 left, 1 right, 2 centre, 3 justify
    uint16_t leftMargin = 0, rightMargin = 0, indent = 0;
    int16_t leading = 0;
};

struct DefineEditText {
    uint16_t id = 1;
    Rect bounds;
    bool wordWrap = false, multiline = false, password = false, readOnly = false;
    bool autoSize = false, noSelect = false, border = false, wasStatic = false, html = false,
         useOutlines = false;
    std::optional<uint16_t> fontId;
    std::optional<std::string> fontClass;
    uint16_t fontHeight = 240;  // written with a font id or a font class
    std::optional<Rgba> color;
    std::optional<uint16_t> maxLength;
    std::optional<EditTextLayout> layout;
    std::string variableName;
    std::optional<std::string> initialText;
};

SwfTag defineEditText(const DefineEditText& text);

}  // namespace swftest
