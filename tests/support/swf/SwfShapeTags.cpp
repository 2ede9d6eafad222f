/*
 * Turns the plain structs for shapes, morphs, sprites and buttons into tags. Parts whose size or
 * content is needed earlier in the tag, such as morph styles, button records and a sprite's nested
 * tags, are first written to a separate buffer, then copied in behind the fields that describe
 * them. Fields that belong to one version only are skipped for the others. rectangleShape() builds
 * on the same path, drawing its outline with ShapeRecordWriter and handing the result to
 * defineShape().
 */
#include "tests/support/swf/SwfShapeTags.h"

#include "tests/support/swf/ShapeRecordWriter.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfTagCodes.h"

#include <stdexcept>

namespace swftest {

namespace {

// These flags share a byte with the button states, which use the low four bits. A record in all
// states with filters and a blend mode gets 0x0F | 0x10 | 0x20 = 0x3F.
constexpr uint8_t kHasFilterList = 0x10;
constexpr uint8_t kHasBlendMode = 0x20;
// The ActionOffset and CondActionSize fields count themselves.
constexpr size_t kOffsetFieldBytes = 2;

uint16_t shapeCode(int version)
{
    switch (version) {
    case 1: return kDefineShape;
    case 2: return kDefineShape2;
    case 3: return kDefineShape3;
    case 4: return kDefineShape4;
    }
    throw std::invalid_argument("DefineShape versions are 1 to 4");
}

// Button2 records carry a colour transform, filters and a blend mode.
void writeButtonRecords(SwfBitWriter& w, const std::vector<ButtonRecord>& records, bool button2)
{
    for (const auto& r : records) {
        uint8_t flags = r.states;
        if (button2 && r.filters)
            flags |= kHasFilterList;
        if (button2 && r.blendMode)
            flags |= kHasBlendMode;
        w.u8(flags);
        w.u16(r.characterId);
        w.u16(r.depth);
        writeMatrix(w, r.matrix);
        // A DefineButton record ends with its matrix; a colour transform, filters or blend mode
        // set on it are ignored.
        if (!button2)
            continue;
        writeColorTransform(w, r.colorTransform, true);
        if (r.filters)
            w.bytes(*r.filters);
        if (r.blendMode)
            w.u8(*r.blendMode);
    }
    // A zero where the next flags byte would be ends the list, so a record needs at least one flag
    // set to be read as a record.
    w.u8(0);  // CharacterEndFlag
}

// Throws instead of wrapping: 65535 passes, while 65536 would otherwise be written as 0, which has
// a meaning of its own in both fields that use this.
uint16_t offsetField(size_t value)
{
    if (value > 0xFFFF)
        throw std::out_of_range("button offset beyond 16 bits");
    return static_cast<uint16_t>(value);
}

}  // namespace

SwfTag defineShape(const DefineShape& s)
{
    const uint16_t code = shapeCode(s.version);
    SwfBitWriter w;
    w.u16(s.id);
    writeRect(w, s.bounds);
    if (s.version == 4) {
        writeRect(w, s.edgeBounds);
        w.u8(s.flags);
    }
    w.bytes(s.shape);
    return makeTag(code, w.take());
}

SwfTag defineMorphShape(const DefineMorphShape& m)
{
    if (m.version != 1 && m.version != 2)
        throw std::invalid_argument("DefineMorphShape versions are 1 and 2");
    // The styles are written first and apart, because the Offset field stands before them and
    // needs their size.
    SwfBitWriter styles;
    writeMorphStyleArrays(styles, m.styles, m.version);

    SwfBitWriter w;
    w.u16(m.id);
    writeRect(w, m.startBounds);
    writeRect(w, m.endBounds);
    if (m.version == 2) {
        writeRect(w, m.startEdgeBounds);
        writeRect(w, m.endEdgeBounds);
        w.u8(m.flags);
    }
    const std::vector<uint8_t>& styleBytes = styles.data();
    // Counted from the end of this field: 30 bytes of styles and 12 of start edges give 42, where
    // the end edges begin.
    w.u32(m.offset.value_or(static_cast<uint32_t>(styleBytes.size() + m.startEdges.size())));
    w.bytes(styleBytes);
    w.bytes(m.startEdges);
    w.bytes(m.endEdges);
    return makeTag(m.version == 2 ? kDefineMorphShape2 : kDefineMorphShape, w.take());
}

SwfTag defineSprite(const DefineSprite& s)
{
    SwfTagWriter tags;
    tags.writeAll(s.tags);
    // The empty check must come first, since back() on an empty vector is undefined. A sprite
    // without tags still gets its End.
    if (s.appendEnd && (s.tags.empty() || s.tags.back().code != kEnd))
        tags.write(end());

    SwfBitWriter w;
    w.u16(s.id);
    w.u16(s.frameCount.value_or(countFrames(s.tags)));
    w.bytes(tags.data());
    return makeTag(kDefineSprite, w.take());
}

SwfTag defineButton(const DefineButton& b)
{
    SwfBitWriter w;
    w.u16(b.id);
    writeButtonRecords(w, b.records, false);
    w.bytes(b.actions);
    return makeTag(kDefineButton, w.take());
}

SwfTag defineButton2(const DefineButton2& b)
{
    SwfBitWriter records;
    writeButtonRecords(records, b.records, true);

    SwfBitWriter w;
    w.u16(b.id);
    w.u8(b.trackAsMenu ? 1 : 0);
    const std::vector<uint8_t>& recordBytes = records.data();
    // The offset counts from its own start, so 20 bytes of records, closing zero included, give
    // 22. Without conditions it is 0.
    const size_t firstCondition = b.conditions.empty() ? 0 : kOffsetFieldBytes + recordBytes.size();
    w.u16(b.actionOffset.value_or(offsetField(firstCondition)));
    w.bytes(recordBytes);
    for (size_t i = 0; i < b.conditions.size(); ++i) {
        const auto& c = b.conditions[i];
        const bool last = i + 1 == b.conditions.size();
        // Each size leads to the next condition and covers itself, the condition word and the
        // actions: one action byte gives 2 + 2 + 1 = 5. The last condition has 0 instead, which
        // ends the chain.
        w.u16(last ? 0 : offsetField(kOffsetFieldBytes + sizeof c.conditions + c.actions.size()));
        w.u16(c.conditions);
        w.bytes(c.actions);
    }
    return makeTag(kDefineButton2, w.take());
}

SwfTag defineButtonSound(uint16_t buttonId, const std::array<ButtonSound, 4>& sounds)
{
    SwfBitWriter w;
    w.u16(buttonId);
    for (const auto& s : sounds) {
        // The id is written for all four slots, even when it is 0, because a sound's position
        // alone tells its transition.
        w.u16(s.soundId);
        if (s.soundId != 0)
            writeSoundInfo(w, s.info);
    }
    return makeTag(kDefineButtonSound, w.take());
}

SwfTag defineButtonCxform(uint16_t buttonId, const ColorTransform& transform)
{
    SwfBitWriter w;
    w.u16(buttonId);
    writeColorTransform(w, transform, false);
    return makeTag(kDefineButtonCxform, w.take());
}

SwfTag defineScalingGrid(uint16_t characterId, const Rect& splitter)
{
    SwfBitWriter w;
    w.u16(characterId);
    writeRect(w, splitter);
    return makeTag(kDefineScalingGrid, w.take());
}

SwfTag rectangleShape(uint16_t id, int32_t widthPixels, int32_t heightPixels, const FillStyle& fill)
{
    // Twips are 1/20 pixel, so 100 pixels become 2000.
    const int32_t width = widthPixels * 20;
    const int32_t height = heightPixels * 20;
    ShapeStyles styles;
    styles.fills.push_back(fill);
    // The writer's version must match shape.version below, since the layout of the styles depends
    // on it.
    ShapeRecordWriter w(3);
    w.styles(styles);
    StyleChange start;
    start.moveTo = std::pair{0, 0};
    // Fill indices start at 1, with 0 meaning no fill, so this selects the only style.
    start.fill0 = 1;
    w.styleChange(start);
    // The four edges are relative moves that add up to zero, which brings the pen back to the
    // origin and closes the outline.
    w.straightEdge(width, 0);
    w.straightEdge(0, height);
    w.straightEdge(-width, 0);
    w.straightEdge(0, -height);
    w.end();
    DefineShape shape;
    shape.version = 3;
    shape.id = id;
    shape.bounds = {0, width, 0, height, {}};
    shape.shape = w.bytes();
    return defineShape(shape);
}

SwfTag squareShape(uint16_t id, int32_t sidePixels, const FillStyle& fill)
{
    return rectangleShape(id, sidePixels, sidePixels, fill);
}

}  // namespace swftest
