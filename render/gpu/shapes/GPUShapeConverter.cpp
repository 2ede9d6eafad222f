// Shape, morph shape and glyph records to GPU shapes: see GPUShapeConverter.h.
#include "render/gpu/shapes/GPUShapeConverter.h"

#include "player/classic/model/SharedDataRef.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/swf/ShapeParser.h"
#include "player/swf/ShapeParserHost.h"
#include "render/gpu/interface/GPUFillStyles.h"
#include "render/gpu/interface/GPUShapeList.h"
#include "render/gpu/interface/IGPUShapeBuilder.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/SBitmapCore.h"

#include <algorithm>
#include <new>

namespace {

// Turns SWF shape, morph shape and glyph records into GPU shapes by feeding decoded edges to a
// builder. For shapes and morphs the style arrays are read first, because the builder's begin
// needs their counts; the bit-packed records follow, and the held styles are handed to the
// finished shape last. A plain shape repeats this cycle for each segment that a new-styles record
// opens, a morph runs two readers side by side over its start and end edges, and a glyph goes
// straight to the records. The converter's fills and lines arrays own the styles between reading
// and handing over, so a failure midway frees them with the converter.
constexpr uint8_t kFillSolid = 0x00;
constexpr uint8_t kFillLinear = 0x10;
constexpr uint8_t kFillRadial = 0x12;
constexpr uint8_t kFillFocal = 0x13;
constexpr uint8_t kFillBitmapFirst = 0x40;
constexpr uint8_t kFillBitmapLast = 0x43;
// Colours are packed with alpha in the top byte, then red, green and blue. These two stand in for
// a bitmap that cannot be found: red in a plain fill, blue in a morph fill.
constexpr uint32_t kOpaqueRed = 0xFFFF0000u;
constexpr uint32_t kOpaqueBlue = 0xFF0000FFu;
constexpr uint8_t kJoinMiter = 2;
constexpr uint8_t kLineHasFill = 0x08;

// The end of the bytes the reader may read: its tag end, lowered to the
// block's length and to the bytes the block holds.
int64_t readableEnd(const ShapeParser* parser)
{
    const SharedDataRef* block = parser->m_script;
    if (!block)
        return 0;
    // The smallest bound wins: with 500 bytes held, a block length of 800 and a tag end of 600,
    // the result is 500. A block of open length has no length bound, so just the other two count.
    // With no block at all the end is 0.
    int64_t end = block->held;
    if (!block->hasOpenLength())
        end = std::min<int64_t>(end, block->length);
    return std::min<int64_t>(end, parser->m_tagEnd);
}

// Whether the reader has stayed inside its data.
bool readerIntact(const ShapeParser* parser)
{
    // A position equal to the end still counts as intact, since a reader that has just consumed
    // its last byte stands there.
    return !parser->m_outOfRange && parser->m_pos >= 0 && parser->m_pos <= readableEnd(parser);
}

uint32_t readColour(ShapeParser* parser, bool withAlpha)
{
    // The alpha choice has to match the record's format, or later fields are read from the wrong
    // place. Plain styles pass the parser's m_colorsHaveAlpha; morph styles pass true, as SWF
    // stores their colours as RGBA.
    return parser->getRGBA(withAlpha).all;
}

GPUFixedMatrix readFixedMatrix(ShapeParser* parser)
{
    MATRIX m;
    parser->getMatrix(&m);
    GPUFixedMatrix out;
    out.a = m._fixed.a;
    out.b = m._fixed.b;
    out.c = m._fixed.c;
    out.d = m._fixed.d;
    out.tx = m.tx;
    out.ty = m.ty;
    return out;
}

// The bitmap character a fill names, decoded; none when the id names
// nothing or no bitmap.
SBitmapCore* findFillBitmap(ShapeParser* parser, uint16_t id)
{
    ShapeParserHost* host = parser->m_displayList;
    if (!host)
        return nullptr;
    SBitmapCore* bitmap = host->findBitmap(parser->m_movie, id);
    if (!bitmap)
        return nullptr;
    // With no raster player the bitmap is returned without a decode call. The call comes before
    // the return because setBitmapFields then reads hasAlpha from the bitmap.
    if (RasterPlayerServices* player = host->rasterPlayer())
        bitmap->decode(player, parser->m_movie, false);
    return bitmap;
}

// The bitmap must not be null. The type picks two independent properties: 0x40 repeats and
// smooths, 0x41 only smooths, 0x42 only repeats, 0x43 does neither.
void setBitmapFields(GPUBitmapFillStyle* style, SBitmapCore* bitmap, uint8_t type)
{
    style->bitmap = bitmap;
    style->translucent = bitmap->hasAlpha ? 1 : 0;
    style->repeat = (type == 0x40 || type == 0x42) ? 1 : 0;
    style->smooth = (type == 0x40 || type == 0x41) ? 1 : 0;
    style->textureMatrixCached = 0;
}

// SWF spread 1 (reflect) is the renderer's 2, SWF 2 (repeat) its 1.
int32_t spreadOf(uint8_t swfSpread)
{
    return swfSpread == 1 ? 2 : swfSpread == 2 ? 1 : 0;
}

// The stroke fields of LINESTYLE2 and MORPHLINESTYLE2 after the widths;
// the first flag byte.
uint8_t readStrokeFlags(ShapeParser* parser, GPUStrokeStyle* stroke)
{
    const uint8_t f1 = parser->getByte();
    const uint8_t f2 = parser->getByte();
    const uint8_t join = (f1 >> 4) & 3;
    // The miter word is in the stream only for a miter join, so reading it in other cases would
    // shift the colour or fill that follows. For example, a first byte of 0x68 gives start cap 1,
    // join 2 (miter) and the has-fill bit, and a limit word comes next.
    const uint16_t factor = join == kJoinMiter ? parser->getWord() : 0;
    stroke->setMiterLimit(factor);
    stroke->startCap = (f1 >> 6) & 3;
    stroke->endCap = f2 & 3;
    stroke->join = join;
    return f1;
}

GPUSolidMorphFillStyle* newSolidMorph(uint32_t start, uint32_t end)
{
    auto* style = new GPUSolidMorphFillStyle;
    style->startColor = start;
    style->endColor = end;
    // Until a morph position is applied, the fill shows its start colour.
    style->setColor(start);
    return style;
}

}  // namespace

GPUShapeConverter::~GPUShapeConverter()
{
    releaseHeldStyles();
    delete[] fills;
    delete[] lines;
}

void GPUShapeConverter::releaseHeldStyles()
{
    // Walks the capacity, not the count: after a large array and then a smaller one the two
    // differ, and buildGlyphShape sets a count with no array behind it. Unused slots are null,
    // which delete accepts.
    for (uint32_t i = 0; i < fillCapacity; ++i) {
        delete fills[i];
        fills[i] = nullptr;
    }
    for (uint32_t i = 0; i < lineCapacity; ++i) {
        delete lines[i];
        lines[i] = nullptr;
    }
}

// Prepares one of the two arrays for count new styles. Styles still held there are deleted first,
// so those of an earlier segment must already have been handed over by attachStyles. The array
// only grows: with a capacity of 8, a count of 3 keeps it and a count of 20 replaces it.
void GPUShapeConverter::ensureStyleArray(bool wantLines, uint32_t count)
{
    if (wantLines) {
        for (uint32_t i = 0; i < lineCapacity; ++i) {
            delete lines[i];
            lines[i] = nullptr;
        }
        if (count != 0 && count > lineCapacity) {
            delete[] lines;
            // The trailing parentheses null the slots. The delete loops run over the whole
            // capacity, so a slot left unset by a failed read must not hold garbage.
            lines = new GPUStrokeStyle*[count]();
            lineCapacity = count;
        }
        lineCount = count;
        return;
    }
    for (uint32_t i = 0; i < fillCapacity; ++i) {
        delete fills[i];
        fills[i] = nullptr;
    }
    if (count != 0 && count > fillCapacity) {
        delete[] fills;
        fills = new GPUFillStyle*[count]();
        fillCapacity = count;
    }
    fillCount = count;
}

uint32_t GPUShapeConverter::readStyleCount(ShapeParser* parser)
{
    uint32_t count = parser->getByte();
    // 0xFF is an escape for a 16-bit count: the bytes FF 2C 01 mean 300. A count of exactly 255
    // therefore also needs the long form, FF FF 00.
    if (count == 0xFF)
        count = parser->getWord();
    return count;
}

// Reads the count, readies the array, then lets readOne fill each slot. The slots parameter is a
// reference to the member pointer because ensureStyleArray may replace the array; a pointer copied
// at the call would be stale. On false the array may be partly filled, and the converter still
// owns what was read.
template <class Style, class ReadOne>
bool GPUShapeConverter::readStyleArray(ShapeParser* parser, bool lineStyles, Style** const& slots, ReadOne readOne)
{
    const uint32_t count = readStyleCount(parser);
    // Checked before the count is used, so a count taken from beyond the data never sizes an
    // array.
    if (!readerIntact(parser))
        return false;
    ensureStyleArray(lineStyles, count);
    for (uint32_t i = 0; i < count; ++i) {
        // Stored before it is checked, so that a style read past the end of the data is freed with
        // the converter.
        slots[i] = readOne();
        if (!slots[i] || !readerIntact(parser))
            return false;
    }
    return true;
}

bool GPUShapeConverter::readFillStyles(ShapeParser* parser)
{
    return readStyleArray(parser, false, fills, [&] { return readFillStyle(parser); });
}

bool GPUShapeConverter::readMorphFillStyles(ShapeParser* parser)
{
    return readStyleArray(parser, false, fills, [&] { return readMorphFillStyle(parser); });
}

bool GPUShapeConverter::readLineStyles(ShapeParser* parser, bool lineStyle2)
{
    return readStyleArray(parser, true, lines, [&] { return readLineStyle(parser, lineStyle2); });
}

bool GPUShapeConverter::readMorphLineStyles(ShapeParser* parser, bool lineStyle2)
{
    return readStyleArray(parser, true, lines, [&] { return readMorphLineStyle(parser, lineStyle2); });
}

// Dispatches on the type byte and returns a new style owned by the caller. An unknown type gives
// null: its record length is unknown, so the reader could not find the next style, and
// readStyleArray gives up.
GPUFillStyle* GPUShapeConverter::readFillStyle(ShapeParser* parser)
{
    const uint8_t type = parser->getByte();
    if (type == kFillSolid) {
        auto* style = new GPUSolidFillStyle;
        style->setColor(readColour(parser, parser->m_colorsHaveAlpha));
        return style;
    }
    if (type == kFillLinear || type == kFillRadial || type == kFillFocal)
        return readGradientFill(parser, type);
    if (type >= kFillBitmapFirst && type <= kFillBitmapLast)
        return readBitmapFill(parser, type);
    return nullptr;
}

GPUFillStyle* GPUShapeConverter::readGradientFill(ShapeParser* parser, uint8_t type)
{
    // Maps 0x10 to 0 (linear), 0x12 to 1 (radial) and 0x13 to 2 (focal).
    const int32_t kind = (type & 2) == 0 ? 0 : (type & 1) == 0 ? 1 : 2;
    auto* style = new GPUGradientFillStyle(kind);
    style->setMatrix(readFixedMatrix(parser));
    // Packs spread, interpolation and stop count. For 0x95 the top two bits are 2 (repeat, the
    // renderer's 1), the next two are 1 (linear RGB) and the low four give 5 stops.
    const uint8_t header = parser->getByte();
    const uint32_t count = header & 0x0F;
    // The count comes from four bits and can reach 15 with no further check in the loop, so
    // kMaxStops must not drop below 15.
    uint32_t colours[GPUGradientRampRecord::kMaxStops] = {};
    uint8_t ratios[GPUGradientRampRecord::kMaxStops] = {};
    for (uint32_t i = 0; i < count; ++i) {
        ratios[i] = parser->getByte();
        colours[i] = readColour(parser, parser->m_colorsHaveAlpha);
    }
    style->setStops(count, colours, ratios);
    style->setSpreadMode(spreadOf(static_cast<uint8_t>(header >> 6)));
    style->setLinearRGB(((header >> 4) & 3) == 1 ? 1 : 0);
    if (type == kFillFocal) {
        // The focal point is a signed 8.8 value that follows the stops, so it can be read only
        // after them. A raw 128 gives 128 * 256 / 65535, about 0.5, and a negative value moves the
        // focus the other way.
        const auto v = static_cast<int16_t>(parser->getWord());
        style->setFocalPoint(static_cast<float>((static_cast<double>(v) * 256.0) / 65535.0));
    }
    return style;
}

GPUFillStyle* GPUShapeConverter::readBitmapFill(ShapeParser* parser, uint8_t type)
{
    const uint16_t id = parser->getWord();
    // Read before the bitmap is looked up, so that the reader stands past the whole record even
    // when the fill falls back to a solid colour.
    const GPUFixedMatrix matrix = readFixedMatrix(parser);
    SBitmapCore* bitmap = findFillBitmap(parser, id);
    if (!bitmap) {
        // A missing bitmap shows as opaque red.
        auto* style = new GPUSolidFillStyle;
        style->setColor(kOpaqueRed);
        return style;
    }
    auto* style = new GPUBitmapFillStyle;
    setBitmapFields(style, bitmap, type);
    style->setFixedMatrix(matrix);
    return style;
}

// The older line style is a width and a colour. The newer one puts flags after the width and then
// holds either a full fill record or a colour. Null comes back only when that nested fill has an
// unknown type, which fails the whole style array.
GPUStrokeStyle* GPUShapeConverter::readLineStyle(ShapeParser* parser, bool lineStyle2)
{
    auto* stroke = new GPUStrokeStyle;
    stroke->setWidth(parser->getWord());
    if (!lineStyle2) {
        auto* fill = new GPUSolidFillStyle;
        fill->setColor(readColour(parser, parser->m_colorsHaveAlpha));
        stroke->setFill(fill);
        return stroke;
    }
    const uint8_t f1 = readStrokeFlags(parser, stroke);
    // Keeps bits 0x02 and 0x04, which in SWF turn off vertical and horizontal stroke scaling.
    stroke->scaleFlags = f1 & 6;
    if (f1 & kLineHasFill) {
        GPUFillStyle* fill = readFillStyle(parser);
        if (!fill) {
            delete stroke;
            return nullptr;
        }
        stroke->setFill(fill);
    } else {
        auto* fill = new GPUSolidFillStyle;
        fill->setColor(readColour(parser, parser->m_colorsHaveAlpha));
        stroke->setFill(fill);
    }
    return stroke;
}

// Like readFillStyle, but with start and end values stored together in each record. Null means a
// type that is not handled here and ends the reading of the array.
GPUFillStyle* GPUShapeConverter::readMorphFillStyle(ShapeParser* parser)
{
    const uint8_t type = parser->getByte();
    if (type == kFillSolid) {
        const uint32_t start = readColour(parser, true);
        const uint32_t end = readColour(parser, true);
        return newSolidMorph(start, end);
    }
    if (type == kFillLinear || type == kFillRadial) {
        auto* style = new GPUGradientMorphFillStyle((type >> 1) & 1);
        style->startMatrix = readFixedMatrix(parser);
        style->endMatrix = readFixedMatrix(parser);
        const uint8_t header = parser->getByte();
        const uint32_t count = header & 0x0F;
        // The spread bits sit where they do in a plain gradient: 0x40 gives the renderer's 2
        // (reflect), 0x80 its 1 (repeat).
        const int32_t spread = (header & 0x40) ? 2 : (header & 0x80) ? 1 : 0;
        uint32_t startColours[GPUGradientRampRecord::kMaxStops] = {};
        uint32_t endColours[GPUGradientRampRecord::kMaxStops] = {};
        uint8_t startRatios[GPUGradientRampRecord::kMaxStops] = {};
        uint8_t endRatios[GPUGradientRampRecord::kMaxStops] = {};
        for (uint32_t i = 0; i < count; ++i) {
            // Each stop is stored as start ratio, start colour, end ratio, end colour, so the four
            // reads must stay in this order.
            startRatios[i] = parser->getByte();
            startColours[i] = readColour(parser, true);
            endRatios[i] = parser->getByte();
            endColours[i] = readColour(parser, true);
        }
        style->setMorphStops(count, startColours, startRatios, endColours, endRatios);
        style->setSpreadMode(spread);
        return style;
    }
    if (type >= kFillBitmapFirst && type <= kFillBitmapLast) {
        const uint16_t id = parser->getWord();
        const GPUFixedMatrix start = readFixedMatrix(parser);
        SBitmapCore* bitmap = findFillBitmap(parser, id);
        // The end matrix has to be consumed even when the bitmap is missing or the matrix goes
        // unused below, or the next style would start in the middle of this one.
        const GPUFixedMatrix end = readFixedMatrix(parser);
        if (!bitmap)
            return newSolidMorph(kOpaqueBlue, kOpaqueBlue);
        auto* style = new GPUBitmapMorphFillStyle;
        setBitmapFields(style, bitmap, type);
        style->startMatrix = start;
        // Movies before version 8 keep the start matrix at both ends.
        RasterPlayerServices* player = parser->m_displayList ? parser->m_displayList->rasterPlayer() : nullptr;
        // With no display list or no raster player the version is unknown, and the start matrix
        // serves for both ends as well.
        style->endMatrix = player && player->isVersion8OrLater() ? end : start;
        style->setFixedMatrix(start);
        return style;
    }
    return nullptr;
}

GPUStrokeStyle* GPUShapeConverter::readMorphLineStyle(ShapeParser* parser, bool lineStyle2)
{
    auto* stroke = new GPUMorphStrokeStyle;
    stroke->startWidth = parser->getWord();
    stroke->endWidth = parser->getWord();
    // The stroke begins at its start width, matching the start colour that newSolidMorph sets.
    stroke->setWidth(stroke->startWidth);
    if (lineStyle2) {
        const uint8_t f1 = readStrokeFlags(parser, stroke);
        if (f1 & kLineHasFill) {
            GPUFillStyle* fill = readMorphFillStyle(parser);
            if (!fill) {
                delete stroke;
                return nullptr;
            }
            stroke->setFill(fill);
            return stroke;
        }
    }
    // Reached by the older style and by the newer one without the has-fill bit; both store a start
    // and an end colour here.
    const uint32_t start = readColour(parser, true);
    const uint32_t end = readColour(parser, true);
    stroke->setFill(newSolidMorph(start, end));
    return stroke;
}

// Decodes one edge whose type bit the caller has already consumed, moves current to its end and
// returns whether it was straight. Control and anchor are absolute positions and are filled in
// both cases.
bool GPUShapeConverter::readEdge(ShapeParser* parser, SPOINT* current, SPOINT* control, SPOINT* anchor)
{
    // The type bit is read; the straight flag and the field width follow.
    const uint32_t straight = parser->getBits(1);
    // Four bits plus 2 give delta widths from 2 to 17 bits.
    const int n = static_cast<int>(parser->getBits(4)) + 2;
    if (straight) {
        int32_t dx = 0;
        int32_t dy = 0;
        // A set bit means both deltas follow. Otherwise a second bit picks the single one stored:
        // 1 for vertical, 0 for horizontal, the other delta staying 0.
        if (parser->getBits(1)) {
            dx = parser->getSBits(n);
            dy = parser->getSBits(n);
        } else if (parser->getBits(1)) {
            dy = parser->getSBits(n);
        } else {
            dx = parser->getSBits(n);
        }
        const SPOINT from = *current;
        // The sums are formed in 64 bits, so adding a delta to a coordinate near the limit of 32
        // bits is no signed overflow.
        anchor->x = static_cast<int32_t>(int64_t{from.x} + dx);
        anchor->y = static_cast<int32_t>(int64_t{from.y} + dy);
        // The midpoint turns the line into an equal quadratic curve, which readMorphRecords needs
        // when a line at one end pairs with a curve at the other. From (0, 0) to (100, 40) the
        // control is (50, 20).
        control->x = static_cast<int32_t>((int64_t{from.x} + anchor->x) >> 1);
        control->y = static_cast<int32_t>((int64_t{from.y} + anchor->y) >> 1);
        *current = *anchor;
        return true;
    }
    const int32_t dx1 = parser->getSBits(n);
    const int32_t dy1 = parser->getSBits(n);
    const int32_t dx2 = parser->getSBits(n);
    const int32_t dy2 = parser->getSBits(n);
    // The second pair of deltas counts from the control point, not from the start. From (10, 10),
    // deltas (5, 0) and (5, 10) give control (15, 10) and anchor (20, 20).
    control->x = static_cast<int32_t>(int64_t{current->x} + dx1);
    control->y = static_cast<int32_t>(int64_t{current->y} + dy1);
    anchor->x = static_cast<int32_t>(int64_t{control->x} + dx2);
    anchor->y = static_cast<int32_t>(int64_t{control->y} + dy2);
    *current = *anchor;
    return false;
}

// Feeds one segment's records to the builder and returns what finish gives, even when the segment
// broke off. Callers must check complete: it is true only for a real end record, and false both
// for a new-styles record and for data that ran out. fillCount, lineCount and evenOdd must be set
// beforehand.
IGPUShape* GPUShapeConverter::readShapeRecords(ShapeParser* parser, uint8_t option, bool* complete)
{
    *complete = false;
    builder->setOption(1, option);
    parser->initBits();
    const uint8_t styleBits = parser->getByte();
    // The two halves give the widths of the style selectors: 0x21 means 2 bits for each fill and 1
    // bit for the line.
    const int fillBits = styleBits >> 4;
    const int lineBits = styleBits & 0x0F;
    builder->begin(static_cast<int32_t>(fillCount), static_cast<int32_t>(lineCount));
    builder->moveTo(0, 0);
    SPOINT current{0, 0};
    bool endRecord = false;
    while (!parser->m_outOfRange) {
        if (parser->getBits(1) == 0) {
            // The bits mean new styles (0x10), line (0x08), fill 1 (0x04), fill 0 (0x02) and move
            // (0x01). All clear is the end record.
            const uint32_t flags = parser->getBits(5);
            if (flags == 0) {
                endRecord = true;
                break;
            }
            // The fields go into locals first, because the whole record must be consumed before
            // the new-styles test leaves the loop; otherwise the next style array would be read
            // from inside this record.
            SPOINT moveTo = current;
            if (flags & 0x01) {
                const int n = static_cast<int>(parser->getBits(5));
                // Move coordinates replace the position, whereas edge deltas add to it.
                moveTo.x = parser->getSBits(n);
                moveTo.y = parser->getSBits(n);
            }
            const int32_t fill0 = (flags & 0x02) ? static_cast<int32_t>(parser->getBits(fillBits)) : 0;
            const int32_t fill1 = (flags & 0x04) ? static_cast<int32_t>(parser->getBits(fillBits)) : 0;
            const int32_t line = (flags & 0x08) ? static_cast<int32_t>(parser->getBits(lineBits)) : 0;
            // A new-styles record ends the segment; what it selects belongs
            // to the styles that follow and is not applied.
            if (flags & 0x10)
                break;
            if (flags & 0x02)
                builder->setFillStyle0(fill0, evenOdd);
            if (flags & 0x04)
                builder->setFillStyle1(fill1, evenOdd);
            if (flags & 0x08)
                builder->setLineStyle(line);
            if (flags & 0x01) {
                current = moveTo;
                builder->moveTo(current.x, current.y);
            }
            continue;
        }
        SPOINT control;
        SPOINT anchor;
        const bool straight = readEdge(parser, &current, &control, &anchor);
        // With selector widths of zero no style can be selected, so the edge is not drawn. It was
        // still decoded, which keeps the reader and the current point in step.
        if (styleBits == 0)
            continue;
        if (straight)
            builder->lineTo(anchor.x, anchor.y);
        else
            builder->curveTo(control.x, control.y, anchor.x, anchor.y);
    }
    // Drops the rest of a partly used byte, so that a following style array is read from a byte
    // boundary.
    parser->flushBits();
    // A segment is complete at an end record that lies inside the data; a
    // record read past the data's end is no end.
    *complete = endRecord && readerIntact(parser);
    return builder->finish();
}

// Reads both edge streams in step and returns a shape owned by the caller, or null. Each stream's
// next type bit is read ahead; style records are consumed one stream at a time until both stand at
// an edge, and then one edge from each forms a pair. Style selections come from the start stream
// alone.
IGPUMorphShape* GPUShapeConverter::readMorphRecords(ShapeParser* s, ShapeParser* e, uint8_t option)
{
    IGPUMorphShapeBuilder* b = morphBuilder;
    b->setOption(1, option);
    s->initBits();
    const uint8_t styleBits = s->getByte();
    const int fillBits = styleBits >> 4;
    const int lineBits = styleBits & 0x0F;
    e->initBits();
    // Steps over the end stream's own selector widths to reach its first record.
    e->getByte();
    b->begin(static_cast<int32_t>(fillCount), static_cast<int32_t>(lineCount));
    b->moveTo(SPOINT{0, 0}, SPOINT{0, 0});
    SPOINT startPoint{0, 0};
    SPOINT endPoint{0, 0};
    bool movePending = false;
    bool ended = false;
    uint32_t startType = s->getBits(1);
    uint32_t endType = e->getBits(1);
    while (!s->m_outOfRange && !e->m_outOfRange) {
        if (startType == 0) {
            const uint32_t flags = s->getBits(5);
            // Morph shapes have a single set of styles, so a new-styles record ends the reading
            // just as an end record does. Whichever stream ends first ends the shape.
            if (flags == 0 || (flags & 0x10)) {
                ended = true;
                break;
            }
            if (flags & 0x01) {
                const int n = static_cast<int>(s->getBits(5));
                startPoint.x = s->getSBits(n);
                startPoint.y = s->getSBits(n);
                // The move is only noted here, because the end stream may have its own move still
                // to come. Both points then go to the builder in one call; if just one stream
                // moved, the other contributes its current position.
                movePending = true;
            }
            if (flags & 0x02)
                b->setFillStyle0(static_cast<int32_t>(s->getBits(fillBits)));
            if (flags & 0x04)
                b->setFillStyle1(static_cast<int32_t>(s->getBits(fillBits)));
            if (flags & 0x08)
                b->setLineStyle(static_cast<int32_t>(s->getBits(lineBits)));
            startType = s->getBits(1);
            continue;
        }
        if (endType == 0) {
            const uint32_t flags = e->getBits(5);
            if (flags == 0 || (flags & 0x10)) {
                ended = true;
                break;
            }
            if (flags & 0x01) {
                const int n = static_cast<int>(e->getBits(5));
                endPoint.x = e->getSBits(n);
                endPoint.y = e->getSBits(n);
                movePending = true;
            }
            // The end records' style selections name no styles of their own.
            if (flags & 0x02)
                e->getBits(fillBits);
            if (flags & 0x04)
                e->getBits(fillBits);
            if (flags & 0x08)
                e->getBits(lineBits);
            endType = e->getBits(1);
            continue;
        }
        // Must come before readEdge, which advances both points to the ends of their edges.
        if (movePending)
            b->moveTo(startPoint, endPoint);
        SPOINT startControl;
        SPOINT startAnchor;
        SPOINT endControl;
        SPOINT endAnchor;
        const bool startStraight = readEdge(s, &startPoint, &startControl, &startAnchor);
        const bool endStraight = readEdge(e, &endPoint, &endControl, &endAnchor);
        if (styleBits != 0) {
            // The builder gets a line only if both ends are straight. In a mixed pair the straight
            // side passes its midpoint as control, so both sides are curves.
            if (startStraight && endStraight) {
                b->lineTo(startAnchor, endAnchor);
            } else {
                b->curveTo(GPUMorphCurve{startControl.x, startControl.y, startAnchor.x, startAnchor.y},
                           GPUMorphCurve{endControl.x, endControl.y, endAnchor.x, endAnchor.y});
            }
        }
        movePending = false;
        startType = s->getBits(1);
        endType = e->getBits(1);
    }
    s->flushBits();
    e->flushBits();
    // Called even after a failed read, so the started shape comes out of the builder and can be
    // deleted below.
    IGPUMorphShape* shape = b->finish();
    // Records that ran past either end's data are no morph shape.
    if (!ended || !readerIntact(s) || !readerIntact(e)) {
        delete shape;
        return nullptr;
    }
    return shape;
}

// Passes the held styles to the shape. Slot i becomes style i + 1, because selector 0 in the
// records means no style. Each slot is cleared first, so the converter cannot free a style the
// shape now owns; a false result means the shape did not take the style, which is then deleted
// here.
void GPUShapeConverter::attachStyles(IGPUShape* shape)
{
    for (uint32_t i = 0; i < fillCount; ++i) {
        GPUFillStyle* style = fills[i];
        fills[i] = nullptr;
        if (style && !shape->setFillStyle(static_cast<int32_t>(i + 1), style))
            delete style;
    }
    for (uint32_t i = 0; i < lineCount; ++i) {
        GPUStrokeStyle* style = lines[i];
        lines[i] = nullptr;
        if (style && !shape->setLineStyle(static_cast<int32_t>(i + 1), style))
            delete style;
    }
}

// Keeps the same index shift and ownership rule as the overload for plain shapes; a change to one
// belongs in both.
void GPUShapeConverter::attachStyles(IGPUMorphShape* shape)
{
    for (uint32_t i = 0; i < fillCount; ++i) {
        GPUFillStyle* style = fills[i];
        fills[i] = nullptr;
        if (style && !shape->setFillStyle(static_cast<int32_t>(i + 1), style))
            delete style;
    }
    for (uint32_t i = 0; i < lineCount; ++i) {
        GPUStrokeStyle* style = lines[i];
        lines[i] = nullptr;
        if (style && !shape->setLineStyle(static_cast<int32_t>(i + 1), style))
            delete style;
    }
}

// Builds one shape for each segment and returns the list only if the last segment reached its end
// record. Data that breaks off yields null, not the segments read so far.
GPUShapeList* GPUShapeConverter::buildShapeList(IGPUShapeBuilder* builder, ShapeParser* parser, bool lineStyle2,
                                                uint8_t option)
{
    if (!builder || !parser)
        return nullptr;
    GPUShapeConverter converter;
    converter.builder = builder;
    // Shapes that ask for the non-zero rule get it; all others even-odd.
    converter.evenOdd = parser->m_fillWinding ? 0 : 1;
    GPUShapeList* list = nullptr;
    while (!parser->m_outOfRange) {
        // Fills come before lines in the stream, and a failed fill array stops the line array from
        // being read.
        if (!converter.readFillStyles(parser) || !converter.readLineStyles(parser, lineStyle2))
            break;
        bool complete = false;
        IGPUShape* shape = converter.readShapeRecords(parser, option, &complete);
        if (!shape)
            break;
        // Must run before the next pass, whose ensureStyleArray deletes any style still held in
        // the arrays.
        converter.attachStyles(shape);
        if (!list)
            list = new GPUShapeList;
        list->addShape(shape);
        if (complete)
            return list;
        // A new-styles record: the next segment's style arrays follow.
    }
    delete list;
    return nullptr;
}

// The stream holds an offset word, the styles with both ends' values, the start edges and then the
// end edges. The given parser reads all but the last, for which a second parser is opened at the
// offset. The result is a list of one shape, or null on any failed step.
GPUMorphShapeList* GPUShapeConverter::buildMorphShapeList(IGPUMorphShapeBuilder* builder, ShapeParser* parser,
                                                          bool lineStyle2, uint8_t option)
{
    if (!builder || !parser || !parser->m_script)
        return nullptr;
    // The end edges start offset bytes after the offset word; an offset
    // past the data is refused (computed in 64 bits).
    const int64_t offsetAt = parser->m_pos;
    const uint32_t offset = parser->getDWord();
    // With the offset word at 100 and an offset of 50, the end edges start at 154.
    const int64_t endStart = offsetAt + 4 + int64_t{offset};
    const int64_t dataEnd = readableEnd(parser);
    if (parser->m_outOfRange || endStart > dataEnd)
        return nullptr;
    // The casts come after the range check, when neither position lies beyond the reader's tag
    // end.
    ShapeParser end(parser->m_movie, parser->m_displayList, parser->m_script->data, static_cast<int32_t>(endStart),
                    static_cast<int32_t>(dataEnd), parser->m_matrix);
    GPUShapeConverter converter;
    converter.morphBuilder = builder;
    converter.evenOdd = 1;
    if (!converter.readMorphFillStyles(parser) || !converter.readMorphLineStyles(parser, lineStyle2))
        return nullptr;
    IGPUMorphShape* shape = converter.readMorphRecords(parser, &end, option);
    if (!shape)
        return nullptr;
    converter.attachStyles(shape);
    auto* list = new GPUMorphShapeList;
    list->addShape(shape);
    return list;
}

// Glyph records have no style arrays, so the readers for them are skipped and no styles are
// attached; the shape comes back for the caller to own. A glyph without a proper end record,
// including one that asks for new styles, gives null.
IGPUShape* GPUShapeConverter::buildGlyphShape(IGPUShapeBuilder* builder, ShapeParser* parser, uint8_t option)
{
    if (!builder || !parser)
        return nullptr;
    GPUShapeConverter converter;
    converter.builder = builder;
    // Glyphs are filled by the non-zero rule.
    converter.evenOdd = 0;
    // Announces one fill to the builder, which the glyph's records select as number 1. No array
    // slot backs this count, so attachStyles must not be called on this converter.
    converter.fillCount = 1;
    converter.lineCount = 0;
    bool complete = false;
    IGPUShape* shape = converter.readShapeRecords(parser, option, &complete);
    if (shape && !complete) {
        delete shape;
        return nullptr;
    }
    return shape;
}
