/*
 * Serialises font, glyph text and edit text structs into SwfTag values. The public helpers settle
 * derived values first (offset tables, code widths, bit widths), then write the body in order
 * through a local SwfBitWriter and pass it to makeTag. An optional override replaces the derived
 * value in the output and does not alter the data written around it, so a body may contradict its
 * own counts or offsets. Code width is chosen once per tag, since one flag covers the whole table.
 */
#include "tests/support/swf/SwfTextTags.h"

#include "tests/support/swf/SwfTagCodes.h"

#include <algorithm>
#include <stdexcept>

namespace swftest {

namespace {

// These bits belong to the font info tags and differ from FontFlag: bold is 0x02 here but 0x01
// there, so the two sets cannot be interchanged.
enum FontInfoFlag : uint8_t {
    kInfoWideCodes = 0x01,
    kInfoBold = 0x02,
    kInfoItalic = 0x04,
    kInfoAnsi = 0x08,
    kInfoShiftJis = 0x10,
    kInfoSmallText = 0x20,
};

enum Font4Flag : uint8_t { kFont4Bold = 0x01, kFont4Italic = 0x02, kFont4HasFontData = 0x04 };

constexpr uint32_t kMaxNarrowValue = 0xFF;
constexpr uint32_t kMaxShortOffset = 0xFFFF;

bool anyWideCode(const std::vector<uint16_t>& codes)
{
    // A single code above 255 widens the whole table; an empty list stays narrow.
    return std::any_of(codes.begin(), codes.end(), [](uint16_t c) { return c > kMaxNarrowValue; });
}

void writeCode(SwfBitWriter& w, uint16_t code, bool wide)
{
    // The narrow form keeps the low byte, so forcing it on code 0x0141 writes 0x41.
    if (wide)
        w.u16(code);
    else
        w.u8(static_cast<uint8_t>(code));
}

void writeNamePrefixed(SwfBitWriter& w, const std::string& name, std::optional<uint8_t> declared)
{
    // Only a derived length is checked. A declared one is written as given, followed by the full
    // name whatever its size.
    if (!declared && name.size() > 0xFF)
        throw std::out_of_range("a font name holds at most 255 bytes");
    w.u8(declared.value_or(static_cast<uint8_t>(name.size())));
    w.unterminatedString(name);
}

// The offset table entries (one per glyph, then CodeTableOffset), from the
// start of the table.
std::vector<int32_t> glyphOffsets(const std::vector<FontGlyph>& glyphs, size_t entryBytes)
{
    std::vector<int32_t> offsets;
    // The table has one entry more than there are glyphs, so the first shape starts after all of
    // them. Two 5-byte shapes with 2-byte entries give 6, 11, 16; with 4-byte entries they give
    // 12, 17, 22.
    size_t at = (glyphs.size() + 1) * entryBytes;
    for (const auto& g : glyphs) {
        offsets.push_back(static_cast<int32_t>(at));
        at += g.shape.size();
    }
    offsets.push_back(static_cast<int32_t>(at));
    return offsets;
}

void writeTextRecord(SwfBitWriter& w, const TextRecord& r, int version, unsigned glyphBits, unsigned advanceBits)
{
    w.ub(1, 1);  // TextRecordType
    w.ub(0, 3);  // reserved
    w.bit(r.fontId.has_value());
    w.bit(r.color.has_value());
    // The y flag precedes the x flag, while the values below go x first.
    w.bit(r.yOffset.has_value());
    w.bit(r.xOffset.has_value());
    if (r.fontId)
        w.u16(*r.fontId);
    if (r.color) {
        // Version 1 stores no alpha, so the colour's alpha is dropped there.
        if (version == 2)
            writeRgba(w, *r.color);
        else
            writeRgb(w, {r.color->red, r.color->green, r.color->blue});
    }
    if (r.xOffset)
        w.s16(*r.xOffset);
    if (r.yOffset)
        w.s16(*r.yOffset);
    // The height hangs on the font flag but comes after the offsets, not beside the font id.
    // Without a font id it is left out.
    if (r.fontId)
        w.u16(r.height);
    if (r.glyphs.size() > 0xFF)
        throw std::out_of_range("a text record holds at most 255 glyphs");
    w.u8(static_cast<uint8_t>(r.glyphs.size()));
    for (const auto& g : r.glyphs) {
        w.ub(g.index, glyphBits);
        w.sb(g.advance, advanceBits);
    }
    // Glyph entries are bit-packed and may end inside a byte: three glyphs of 5 + 9 bits take 42
    // bits. The flush closes that byte before the next record or the end marker.
    w.flush();
}

}  // namespace

SwfTag defineFont(const DefineFont& f)
{
    std::vector<uint16_t> offsets;
    // Given offsets are written untouched, without a range check or a match against the number of
    // glyphs.
    if (f.offsets) {
        offsets = *f.offsets;
    } else {
        // Offsets count from the start of the table, which has no closing entry here: two 5-byte
        // glyphs give 4 and 9.
        size_t at = f.glyphs.size() * sizeof(uint16_t);
        for (const auto& g : f.glyphs) {
            // Tests where a glyph starts, before the cast could wrap it. The last glyph may
            // therefore end beyond 65535.
            if (at > kMaxShortOffset)
                throw std::out_of_range("DefineFont offsets are 16 bits");
            offsets.push_back(static_cast<uint16_t>(at));
            at += g.size();
        }
    }
    SwfBitWriter w;
    w.u16(f.id);
    for (uint16_t o : offsets)
        w.u16(o);
    for (const auto& g : f.glyphs)
        w.bytes(g);
    return makeTag(kDefineFont, w.take());
}

SwfTag defineFont2(const DefineFont2& f)
{
    if (f.version != 2 && f.version != 3)
        throw std::invalid_argument("DefineFont2 versions are 2 and 3");
    std::vector<uint16_t> codes;
    for (const auto& g : f.glyphs)
        codes.push_back(g.code);
    const bool wideCodes = f.wideCodes.value_or(f.version == 3 || anyWideCode(codes));
    // The table's own size depends on the entry width, so the 16-bit layout is tried first. Its
    // last entry is the largest; if that passes 65535, the offsets are computed again with 4-byte
    // entries.
    const bool wideOffsets = f.wideOffsets.value_or(
        static_cast<uint32_t>(glyphOffsets(f.glyphs, sizeof(uint16_t)).back()) > kMaxShortOffset);
    const std::vector<int32_t> offsets =
        f.offsets.value_or(glyphOffsets(f.glyphs, wideOffsets ? sizeof(uint32_t) : sizeof(uint16_t)));

    uint8_t flags = 0;
    if (f.layout)
        flags |= kFontHasLayout;
    if (f.shiftJis)
        flags |= kFontShiftJis;
    if (f.smallText)
        flags |= kFontSmallText;
    if (f.ansi)
        flags |= kFontAnsi;
    if (wideOffsets)
        flags |= kFontWideOffsets;
    if (wideCodes)
        flags |= kFontWideCodes;
    if (f.italic)
        flags |= kFontItalic;
    if (f.bold)
        flags |= kFontBold;

    SwfBitWriter w;
    w.u16(f.id);
    w.u8(flags);
    w.u8(f.language);
    writeNamePrefixed(w, f.name, f.nameLength);
    // An overridden count changes only this field; the tables below still follow the glyphs
    // vector.
    w.u16(f.glyphCount.value_or(static_cast<uint16_t>(f.glyphs.size())));
    for (int32_t o : offsets) {
        if (wideOffsets)
            w.s32(o);
        else
            w.u16(static_cast<uint16_t>(o));
    }
    for (const auto& g : f.glyphs)
        w.bytes(g.shape);
    // The code table directly follows the shapes, which is the position the last computed offset
    // names.
    for (uint16_t c : codes)
        writeCode(w, c, wideCodes);
    if (f.layout) {
        w.u16(f.layout->ascent);
        w.u16(f.layout->descent);
        w.s16(f.layout->leading);
        // Advances and bounds are separate arrays in glyph order, hence two loops instead of one.
        // Both are left out when there is no layout.
        for (const auto& g : f.glyphs)
            w.s16(g.advance);
        for (const auto& g : f.glyphs)
            writeRect(w, g.bounds);
        w.u16(static_cast<uint16_t>(f.layout->kerning.size()));
        for (const auto& k : f.layout->kerning) {
            // Kerning codes take the width of the code table, so a forced narrow table cuts them
            // to their low byte too.
            writeCode(w, k.code1, wideCodes);
            writeCode(w, k.code2, wideCodes);
            w.s16(k.adjustment);
        }
    }
    return makeTag(f.version == 3 ? kDefineFont3 : kDefineFont2, w.take());
}

SwfTag defineFont4(const DefineFont4& f)
{
    uint8_t flags = 0;
    // The flag can be forced either way; the data bytes are written regardless of it.
    if (f.hasFontData.value_or(!f.data.empty()))
        flags |= kFont4HasFontData;
    if (f.italic)
        flags |= kFont4Italic;
    if (f.bold)
        flags |= kFont4Bold;
    SwfBitWriter w;
    w.u16(f.id);
    w.u8(flags);
    if (f.terminateName)
        w.string(f.name);
    else
        w.unterminatedString(f.name);
    w.bytes(f.data);
    return makeTag(kDefineFont4, w.take());
}

SwfTag defineFontInfo(const DefineFontInfo& i)
{
    if (i.version != 1 && i.version != 2)
        throw std::invalid_argument("DefineFontInfo versions are 1 and 2");
    // Version 2 defaults to wide codes even when all of them fit a byte.
    const bool wideCodes = i.wideCodes.value_or(i.version == 2 || anyWideCode(i.codes));
    uint8_t flags = 0;
    if (i.smallText)
        flags |= kInfoSmallText;
    if (i.shiftJis)
        flags |= kInfoShiftJis;
    if (i.ansi)
        flags |= kInfoAnsi;
    if (i.italic)
        flags |= kInfoItalic;
    if (i.bold)
        flags |= kInfoBold;
    if (wideCodes)
        flags |= kInfoWideCodes;

    SwfBitWriter w;
    w.u16(i.fontId);
    writeNamePrefixed(w, i.name, i.nameLength);
    // Overriding the flags byte leaves the code width alone: the table still follows wideCodes,
    // whatever the written byte says.
    w.u8(i.flags.value_or(flags));
    if (i.version == 2)
        w.u8(i.language);
    for (uint16_t c : i.codes)
        writeCode(w, c, wideCodes);
    return makeTag(i.version == 2 ? kDefineFontInfo2 : kDefineFontInfo, w.take());
}

SwfTag defineFontAlignZones(const DefineFontAlignZones& z)
{
    SwfBitWriter w;
    w.u16(z.fontId);
    w.ub(z.csmTableHint, 2);
    w.ub(0, 6);
    for (const auto& record : z.zones) {
        // The zone count comes from each record's own vector, so records may differ in length. The
        // closing byte holds six zero bits, then the Y mask, then the X mask in the lowest bit.
        w.u8(static_cast<uint8_t>(record.zones.size()));
        for (const auto& d : record.zones) {
            w.u16(d.alignmentCoordinate);
            w.u16(d.range);
        }
        w.ub(0, 6);
        w.bit(record.maskY);
        w.bit(record.maskX);
    }
    return makeTag(kDefineFontAlignZones, w.take());
}

SwfTag csmTextSettings(const CsmTextSettings& s)
{
    SwfBitWriter w;
    w.u16(s.textId);
    // The fields of 2, 3 and 3 bits fill one byte ahead of the floats. A zero byte closes the
    // body.
    w.ub(s.rendererType, 2);
    w.ub(s.gridFit, 3);
    w.ub(0, 3);
    w.f32(s.thickness);
    w.f32(s.sharpness);
    w.u8(0);
    return makeTag(kCsmTextSettings, w.take());
}

uint8_t glyphBitsFor(const std::vector<TextRecord>& records)
{
    // The width must suit the widest index across all records, because the tag states it once.
    // Without glyphs it stays 0.
    unsigned bits = 0;
    for (const auto& r : records)
        for (const auto& g : r.glyphs)
            bits = std::max(bits, SwfBitWriter::unsignedBits(g.index));
    return static_cast<uint8_t>(bits);
}

uint8_t advanceBitsFor(const std::vector<TextRecord>& records)
{
    // Advances are signed, so a sign bit counts: 240 takes 9 bits, not 8.
    unsigned bits = 0;
    for (const auto& r : records)
        for (const auto& g : r.glyphs)
            bits = std::max(bits, SwfBitWriter::signedBits(g.advance));
    return static_cast<uint8_t>(bits);
}

SwfTag defineText(const DefineText& t)
{
    if (t.version != 1 && t.version != 2)
        throw std::invalid_argument("DefineText versions are 1 and 2");
    // Both widths are settled before any record is written, since they precede the records and
    // each record is packed with them.
    const uint8_t glyphBits = t.glyphBits.value_or(glyphBitsFor(t.records));
    const uint8_t advanceBits = t.advanceBits.value_or(advanceBitsFor(t.records));
    SwfBitWriter w;
    w.u16(t.id);
    writeRect(w, t.bounds);
    writeMatrix(w, t.matrix);
    w.u8(glyphBits);
    w.u8(advanceBits);
    for (const auto& r : t.records)
        writeTextRecord(w, r, t.version, glyphBits, advanceBits);
    // A record starts with a 1 bit, so a zero byte cannot be mistaken for another one.
    w.u8(0);  // EndOfRecordsFlag
    return makeTag(t.version == 2 ? kDefineText2 : kDefineText, w.take());
}

SwfTag defineEditText(const DefineEditText& t)
{
    SwfBitWriter w;
    w.u16(t.id);
    writeRect(w, t.bounds);
    // Sixteen flags fill two bytes, and their order is fixed by the format. The has_value() flags
    // must agree with the optional fields written below.
    w.bit(t.initialText.has_value());
    w.bit(t.wordWrap);
    w.bit(t.multiline);
    w.bit(t.password);
    w.bit(t.readOnly);
    w.bit(t.color.has_value());
    w.bit(t.maxLength.has_value());
    w.bit(t.fontId.has_value());
    w.bit(t.fontClass.has_value());
    w.bit(t.autoSize);
    w.bit(t.layout.has_value());
    w.bit(t.noSelect);
    w.bit(t.border);
    w.bit(t.wasStatic);
    w.bit(t.html);
    w.bit(t.useOutlines);
    if (t.fontId)
        w.u16(*t.fontId);
    if (t.fontClass)
        w.string(*t.fontClass);
    // One height serves either kind of font reference and is written once even if both are set.
    if (t.fontId || t.fontClass)
        w.u16(t.fontHeight);
    if (t.color)
        writeRgba(w, *t.color);
    if (t.maxLength)
        w.u16(*t.maxLength);
    if (t.layout) {
        w.u8(t.layout->align);
        w.u16(t.layout->leftMargin);
        w.u16(t.layout->rightMargin);
        w.u16(t.layout->indent);
        w.s16(t.layout->leading);
    }
    // The variable name has no presence flag, so it is written even when empty; the initial text
    // after it is optional.
    w.string(t.variableName);
    if (t.initialText)
        w.string(*t.initialText);
    return makeTag(kDefineEditText, w.take());
}

}  // namespace swftest
