/*
 * Decodes shape records into edges in device coordinates and into the fill and line styles those
 * edges refer to by index. A caller reads the styles first, which also sets the bit widths of the
 * indices, and then asks for one record after another; a record with new styles replaces the style
 * arrays on the way. Morph styles take the same path, but read a start and an end value for each
 * property and mix them by the morph ratio. Colours are held in one linked list that outlives the
 * arrays pointing into it, until they are handed over or the parser is destroyed. Bad input sets a
 * shared out-of-range flag, which the style loops test after each style.
 */
#include "player/swf/ShapeParser.h"

#include <algorithm>

#include "player/foundation/geometry/MatrixTransform.h"
#include "player/swf/ShapeParserHost.h"
#include "render/software/BitmapFill.h"
#include "render/software/ColorTransformTable.h"
#include "render/software/Gradient.h"
#include "render/software/RColor.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/SBitmapCore.h"
#include "vm/gc/SystemAlloc.h"

namespace {

constexpr int32_t kExtendedCount = 0xFF;
constexpr int32_t kMinExtendedFills = 255;
constexpr int32_t kMinExtendedLines = 128;
constexpr uint8_t kFillSolid = 0x00;
constexpr uint8_t kFillGradientBit = 0x10;
constexpr uint8_t kFillBitmapBit = 0x40;
constexpr uint8_t kFillSmoothingOffBit = 0x02;
constexpr uint8_t kGradientCountMask = 0x0F;
constexpr uint16_t kMiterFloor = 0x100;
// A non-scaling stroke in both directions: width x render-state scale / 20.
constexpr int32_t kShapeParserTwipsPerPixel = 20;
constexpr int32_t kScaleWithoutDisplayList = 4;

// Shape coordinates accumulate deltas from content: wrap, never overflow.
int32_t wrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t midpoint(int32_t a, int32_t b)
{
    // The sum is formed in 64 bits, so two large coordinates cannot overflow. The shift rounds
    // down: 0 and 5 give 2, 0 and -3 give -2.
    return static_cast<int32_t>((int64_t{a} + b) >> 1);
}

// A straight edge is stored as a curve whose control point lies halfway, so code that treats it as
// a curve still gets the same line.
void setMidpointControl(QuadCurve* edge)
{
    edge->control = SPOINT{midpoint(edge->anchor1.x, edge->anchor2.x), midpoint(edge->anchor1.y, edge->anchor2.y)};
    edge->isLine = 1;
}

uint16_t clampWidth(int64_t width)
{
    return static_cast<uint16_t>(std::clamp<int64_t>(width, 0, 0xFFFF));
}

uint32_t packColour(const uint16_t (&channels)[4])
{
    // Channels are stored blue first, so alpha 0xFF, red 0x12, green 0x34 and blue 0x56 pack to
    // 0xFF123456. A channel above 255 would spill into its neighbour.
    return uint32_t{channels[3]} << 24 | uint32_t{channels[2]} << 16 | uint32_t{channels[1]} << 8 | channels[0];
}

// Whether a colour transform can lower alpha.
bool lowersAlpha(const ColorTransform& t)
{
    // A multiplier of 256 stands for one, as in the constructor's neutral transform; with flags 0
    // the other members are ignored.
    return t.flags != 0 && (t.aMul < 256 || t.aAdd < 0);
}

}  // namespace

// Starts on the inline style arrays, with entry 0 empty in both. A start position outside the data
// marks the parser out of range at once and asks the host, if there is one, to quit.
ShapeParser::ShapeParser(ScriptPlayer* movie, ShapeParserHost* displayList, uint8_t* data, int32_t start,
                         int32_t length, const MATRIX& matrix)
    : m_displayList(displayList), m_movie(movie), m_matrix(matrix), m_colorTransform{0, 256, 0, 256, 0, 256, 0, 256, 0},
      m_fills(m_inlineFills), m_lines(m_inlineLines)
{
    m_inlineFills[0] = nullptr;
    m_inlineLines[0] = ShapeLineStyle{};
    attachData(data, start, length);
    if (!isInsideBlock(m_pos)) {
        m_outOfRange = true;
        if (m_displayList)
            m_displayList->requestQuit();
    }
}

// Colours still in the list belong to the parser: a host gets them back for reuse, and without one
// they are deleted here. After takeColours the list is empty and only the arrays are freed.
ShapeParser::~ShapeParser()
{
    freeFillArray();
    freeLineArray();
    if (m_displayList) {
        if (m_colours)
            m_displayList->recycleRenderObjects(m_colours);
    } else {
        while (m_colours) {
            // The link is read before the delete, since it lies in the colour being deleted.
            RColor* next = m_colours->next;
            delete m_colours;
            m_colours = next;
        }
    }
}

// Moves from a to b by ratio / 65536, rounding a half up through the highest bit shifted out. From
// 0 to 101 at ratio 32768 the exact value is 50.5 and the result 51. At the largest ratio, 65535,
// the rounding still reaches b when the two are at most 32768 apart.
int32_t ShapeParser::blend(int32_t a, int32_t b, uint16_t ratio)
{
    const int64_t product = int64_t{ratio} * (int64_t{b} - a);
    return static_cast<int32_t>(a + (product >> 16) + ((product >> 15) & 1));
}

void ShapeParser::transformPoint(const SPOINT& point, SPOINT* out) const
{
    matrixTransformPoint(&m_matrix, &point, out);
}

// Callers must have checked m_gridMapping, which is used here without a test.
void ShapeParser::gridMap(const SPOINT& point, SPOINT* out) const
{
    m_gridMapping->mapPoint(point, out);
}

bool ShapeParser::usesFloatMatrices() const
{
    RasterPlayerServices* player = m_displayList ? m_displayList->rasterPlayer() : nullptr;
    return player && player->isVersion8OrLater();
}

// Appends at the tail, so the list keeps the order in which styles were read. The list owns the
// colour; the style arrays only point to it.
RColor* ShapeParser::newColour(int32_t order)
{
    auto* colour = new RColor(m_renderSource, false);
    colour->order = static_cast<uint32_t>(order);
    *m_colourTail = colour;
    m_colourTail = &colour->next;
    return colour;
}

// Makes each fill of the current arrays paint with one colour and leaves the lines without any.
// The clip joins the colour list and so passes to the parser; a null clip leaves the fills as they
// are. Entry 0 is skipped because it means no fill.
void ShapeParser::useClipColour(RColor* clip)
{
    if (clip) {
        clip->next = nullptr;
        *m_colourTail = clip;
        m_colourTail = &clip->next;
        for (int32_t i = 1; i <= m_fillCount; ++i)
            m_fills[i] = clip;
    }
    for (int32_t i = 1; i <= m_lineCount; ++i)
        m_lines[i].colour = nullptr;
}

// Ownership passes to the caller. The tail must return to the list head, or the next new colour
// would be linked into a list the parser no longer owns. The style arrays still point to the
// colours taken.
RColor* ShapeParser::takeColours()
{
    RColor* colours = m_colours;
    m_colours = nullptr;
    m_colourTail = &m_colours;
    return colours;
}

// Frees only the array of pointers; its colours stay in the list, so edges read under earlier
// styles keep theirs. Falling back to the inline array makes a second call harmless.
void ShapeParser::freeFillArray()
{
    if (m_fills != m_inlineFills)
        Krgc::systemFree(m_fills);
    m_fills = m_inlineFills;
}

void ShapeParser::freeLineArray()
{
    if (m_lines != m_inlineLines)
        Krgc::systemFree(m_lines);
    m_lines = m_inlineLines;
}

// The heap array is sized from the count after it has been raised, so that
// every style read has its entry.
bool ShapeParser::sizeFillArray(int32_t count)
{
    // The old array goes first, so a failed allocation leaves the inline array and a count of 0.
    freeFillArray();
    m_fillCount = 0;
    if (count < kMinExtendedFills)
        return true;
    // One entry more than the count, because styles are numbered from 1 and entry 0 means none.
    // The zeroed room keeps entries null until their style is read.
    void* room = Krgc::systemAlloc(static_cast<size_t>(count + 1) * sizeof(RColor*),
                                   Krgc::kSystemAllocCanFail | Krgc::kSystemAllocZero);
    if (!room)
        return false;
    m_fills = static_cast<RColor**>(room);
    return true;
}

bool ShapeParser::sizeLineArray(int32_t count)
{
    freeLineArray();
    m_lineCount = 0;
    if (count < kInlineLines)
        return true;
    void* room = Krgc::systemAlloc(static_cast<size_t>(count + 1) * sizeof(ShapeLineStyle),
                                   Krgc::kSystemAllocCanFail | Krgc::kSystemAllocZero);
    if (!room)
        return false;
    m_lines = static_cast<ShapeLineStyle*>(room);
    return true;
}

// A byte below 0xFF is the count itself; 0xFF announces a word, raised to the given minimum. With
// a minimum of 255, 0xFF followed by 300 gives 300, and followed by 10 gives 255.
int32_t ShapeParser::readStyleCount(int32_t minimumExtended)
{
    const int32_t count = getByte();
    if (count != kExtendedCount)
        return count;
    return std::max<int32_t>(getWord(), minimumExtended);
}

void ShapeParser::checkPosition()
{
    if (!isInsideBlock(m_pos))
        m_outOfRange = true;
}

void ShapeParser::buildSource(RColor* colour)
{
    if (m_displayList)
        m_displayList->buildFillSource(*this, colour, m_gridMapping ? false : m_fillSourceOption);
}

// Applies the colour transform first and then multiplies the colour by alpha, since the transform
// works on plain channels. Red 200 with alpha 127 is stored as 200 * 128 >> 8 = 100.
void ShapeParser::setSolid(RColor* colour, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
{
    const ColorTransform& t = m_colorTransform;
    if (t.flags != 0) {
        red = colorTransformChannel(&t, static_cast<int32_t>(red), t.rMul, t.rAdd);
        green = colorTransformChannel(&t, static_cast<int32_t>(green), t.gMul, t.gAdd);
        blue = colorTransformChannel(&t, static_cast<int32_t>(blue), t.bMul, t.bAdd);
        alpha = colorTransformChannel(&t, static_cast<int32_t>(alpha), t.aMul, t.aAdd);
    }
    // Alpha 255 needs no multiplication and lets the fill be marked opaque.
    if (alpha <= 254) {
        red = red * (alpha + 1) >> 8;
        green = green * (alpha + 1) >> 8;
        blue = blue * (alpha + 1) >> 8;
        colour->blendMode = kColorNormalAlpha;
    } else {
        colour->blendMode = kColorOpaque;
    }
    colour->rgba = RPixel{static_cast<uint16_t>(blue), static_cast<uint16_t>(green), static_cast<uint16_t>(red),
                          static_cast<uint16_t>(alpha)};
}

void ShapeParser::readSolid(RColor* colour)
{
    uint16_t channels[4];
    getColor16(channels, m_colorsHaveAlpha);
    // getColor16 delivers blue first, so the channels are passed in reverse to match red, green,
    // blue.
    setSolid(colour, channels[2], channels[1], channels[0], channels[3]);
}

// Shared by plain and morph gradients once their values are final. A focal gradient counts as
// radial when the fill is set up.
void ShapeParser::makeGradient(RColor* colour, uint8_t type, const MATRIX& matrix, uint8_t modeBits,
                               const GradientDefinition& definition, bool transparent, int16_t focal)
{
    const bool radial = type == kGradientRadial || type == kGradientFocal;
    const bool padded = ((modeBits >> kGradientSpreadShift) & 3) == kSpreadPad;
    colour->setGradientFill(m_colorTransform.flags != 0 ? &m_colorTransform : nullptr, !radial, modeBits, focal,
                            &matrix, &definition);
    // The record is only fetched after setGradientFill, which is given the values it is to hold.
    auto* gradient = static_cast<GradientRecord*>(colour->record);
    // The record keeps the type byte as read; only a radial gradient that
    // does not pad becomes a focal one (focal point 0).
    gradient->type = type == kGradientRadial && !padded ? kGradientFocal : type;
    // Either a stop below full alpha or a transform that may lower alpha is enough to require
    // blending.
    if (transparent || lowersAlpha(m_colorTransform))
        colour->blendMode = kColorNormalAlpha;
}

void ShapeParser::readGradient(RColor* colour, uint8_t type)
{
    MATRIX matrix;
    getMatrix(&matrix);
    // The low four bits count the stops and the high four hold the mode: 0x43 means three stops
    // and mode bits 4. There can be at most 15 stops.
    const uint8_t head = getByte();
    GradientDefinition definition{};
    definition.count = head & kGradientCountMask;
    bool transparent = false;
    for (int32_t i = 0; i < definition.count; ++i) {
        definition.ratios[i] = getByte();
        uint16_t channels[4];
        getColor16(channels, m_colorsHaveAlpha);
        transparent |= channels[3] < 0xFF;
        definition.colors[i] = packColour(channels);
    }
    // The focal point follows the stops and is present for the focal type only, so reading it for
    // others would shift all later styles.
    const int16_t focal = type == kGradientFocal ? static_cast<int16_t>(getWord()) : int16_t{0};
    makeGradient(colour, type, matrix, static_cast<uint8_t>(head >> 4), definition, transparent, focal);
}

void ShapeParser::makeBitmapFill(RColor* colour, uint8_t type, uint16_t id, const MATRIX& matrix)
{
    // Opaque red stands for a bitmap that is not there.
    colour->rgba = RPixel{0, 0, 255, 255};
    colour->blendMode = kColorOpaque;
    // Without a host no bitmap can be looked up, and the red fill stays.
    SBitmapCore* bitmap = m_displayList ? m_displayList->findBitmap(m_movie, id) : nullptr;
    if (!bitmap)
        return;
    if (RasterPlayerServices* player = m_displayList->rasterPlayer())
        bitmap->decode(player, m_movie, false);
    // A quit request ends the parse too: the style loop sees the flag and stops.
    if (m_displayList->quitRequested())
        m_outOfRange = true;
    // Clearing the bit turns type 0x43 into 0x41, while the other bits, such as clipping, keep
    // their meaning.
    if (m_smoothingForced)
        type = static_cast<uint8_t>(type & ~kFillSmoothingOffBit);
    colour->setBitmapFill(&m_colorTransform, bitmap, &matrix, (type & kBitmapFillClippedBit) != 0,
                          (type & kBitmapFillNoSmoothingBit) == 0);
}

void ShapeParser::readBitmap(RColor* colour, uint8_t type)
{
    const uint16_t id = getWord();
    MATRIX matrix;
    getMatrix(&matrix);
    makeBitmapFill(colour, type, id, matrix);
}

// Solid is matched exactly, the other kinds by a bit, with gradient tested before bitmap. The
// length of an unknown type cannot be told, so nothing after it could be read correctly and the
// parser goes out of range.
void ShapeParser::getFillStyle(RColor* colour)
{
    const uint8_t type = getByte();
    if (type == kFillSolid)
        readSolid(colour);
    else if (type & kFillGradientBit)
        readGradient(colour, type);
    else if (type & kFillBitmapBit)
        readBitmap(colour, type);
    else
        m_outOfRange = true;
    checkPosition();
}

// The miter limit is in the data only for a miter join; otherwise the line keeps its default. The
// result tells the caller whether a full fill style follows instead of a plain colour.
bool ShapeParser::readLineFlags(ShapeLineStyle* line)
{
    line->flags = getWord();
    if ((line->flags & kLineJoinMask) == kLineJoinMiter) {
        line->miterLimit = getWord();
        if (line->miterLimit <= 0xFF)
            line->miterLimit = kMiterFloor;
    }
    return (line->flags & kLineHasFill) != 0;
}

// Turns a width as read into a device width, limited to 16 bits. The flags that switch scaling off
// count only in line style format 2.
uint16_t ShapeParser::lineWidth(int32_t raw, uint16_t flags) const
{
    const bool noH = m_lineStyleFormat == 2 && (flags & kLineNoHScale) != 0;
    const bool noV = m_lineStyleFormat == 2 && (flags & kLineNoVScale) != 0;
    if (noH && noV) {
        const int32_t scale = m_displayList ? m_displayList->renderStateScaleFactor() : kScaleWithoutDisplayList;
        // The matrix plays no part here: a raw width of 40 at scale factor 4 gives 40 * 4 / 20 =
        // 8. Thin lines are kept at 1 or more.
        return clampWidth(std::max<int64_t>(int64_t{raw} * scale / kShapeParserTwipsPerPixel, 1));
    }
    if (noH || noV) {
        // The vector is transformed without translation, and the width comes from the axis that
        // still scales: x when vertical scaling is off, y when horizontal scaling is off.
        const SPOINT vector{raw, raw};
        SPOINT mapped;
        matrixDeltaTransformPoint(&m_matrix, &vector, &mapped);
        const int32_t width = noV ? mapped.x : mapped.y;
        return clampWidth(width > 0 ? width : 1);
    }
    if (m_gridMapping)
        return clampWidth(m_gridMapping->mapLineWidth(raw));
    return clampWidth(matrixScaleLength(&m_matrix, raw));
}

bool ShapeParser::getStyles()
{
    if (!readStyleArrays(false, 0))
        return false;
    // The index widths are bit fields that start on a byte boundary after the arrays. getEdge
    // depends on them to read fill and line indices.
    initBits();
    m_fillIndexBits = static_cast<int32_t>(getBits(4));
    m_lineIndexBits = static_cast<int32_t>(getBits(4));
    return true;
}

bool ShapeParser::getMorphStyles(int32_t endPosition)
{
    return readStyleArrays(true, endPosition);
}

// Reads the fill array and then the line array, each with its count in front. A false result means
// a style was cut short or an array could not be allocated. endPosition matters to morph styles
// only.
bool ShapeParser::readStyleArrays(bool morph, int32_t endPosition)
{
    flushBits();
    initBits();
    // A morph style that starts at or ends past the end position is cut short.
    const auto failed = [this, morph, endPosition](bool started) {
        // A style may end exactly at endPosition, but none may start there.
        if (morph && (started ? m_pos > endPosition : m_pos >= endPosition))
            m_outOfRange = true;
        return m_outOfRange;
    };
    const int32_t fills = readStyleCount(kMinExtendedFills);
    if (!sizeFillArray(fills))
        return false;
    m_fills[0] = nullptr;
    for (int32_t i = 1; i <= fills; ++i) {
        if (morph && failed(false))
            return false;
        RColor* colour = newColour(i + m_fillBase);
        m_fills[i] = colour;
        // Counted one by one, so that after a failure the count covers just the entries that have
        // a colour.
        m_fillCount = i;
        if (morph)
            getMorphFillStyle(colour);
        else
            getFillStyle(colour);
        if (failed(true))
            return false;
        buildSource(colour);
    }
    m_fillCount = fills;

    const int32_t lines = readStyleCount(kMinExtendedLines);
    if (!sizeLineArray(lines))
        return false;
    m_lines[0] = ShapeLineStyle{};
    for (int32_t i = 1; i <= lines; ++i) {
        if (morph && failed(false))
            return false;
        ShapeLineStyle& line = m_lines[i];
        // Flags stay 0 unless readLineFlags fills them in.
        line = ShapeLineStyle{newColour(i + fills + m_fillBase), 0, kDefaultMiterLimit, 0};
        m_lineCount = i;
        int32_t raw = getWord();
        if (morph) {
            const int32_t endWidth = getWord();
            // A morph line stores both widths side by side, ahead of any flags.
            raw = blend(raw, endWidth, m_ratio);
        }
        if (m_lineStyleFormat == 2 && readLineFlags(&line)) {
            if (morph)
                getMorphFillStyle(line.colour);
            else
                getFillStyle(line.colour);
        } else if (morph) {
            readMorphSolid(line.colour);
        } else {
            readSolid(line.colour);
        }
        // Has to follow the flags, which decide how the width scales.
        line.width = lineWidth(raw, line.flags);
        if (failed(true))
            return false;
        buildSource(line.colour);
    }
    m_lineCount = lines;
    return true;
}

// Reads one record. A style change returns its flags, the end record returns kEndOfShape, and an
// edge returns 0 with its points filled in. gridEdge may be null; the grid point is still kept up
// to date for later calls.
int ShapeParser::getEdge(QuadCurve* edge, QuadCurve* gridEdge)
{
    // A shape may draw before its first move, so the pen's starting point, the origin, is mapped
    // once here.
    if (m_gridMapping && m_gridPoint.x == kNoGridPoint && m_gridPoint.y == kNoGridPoint)
        gridMap(SPOINT{0, 0}, &m_gridPoint);
    if (!getBit()) {
        const int flags = static_cast<int>(getBits(5));
        if (flags == 0)
            return kEndOfShape;
        if (flags & kMoveTo) {
            const int n = static_cast<int>(getBits(5));
            // A move gives an absolute position, unlike the deltas of an edge.
            m_rawPoint.x = getSBits(n);
            m_rawPoint.y = getSBits(n);
            if (m_gridMapping)
                gridMap(m_rawPoint, &m_gridPoint);
            transformPoint(m_rawPoint, &m_currentPoint);
        }
        if (flags & kFill0)
            m_currentFill0 = static_cast<int32_t>(getUBits(m_fillIndexBits));
        if (flags & kFill1)
            m_currentFill1 = static_cast<int32_t>(getUBits(m_fillIndexBits));
        if (flags & kLine)
            m_currentLine = static_cast<int32_t>(getUBits(m_lineIndexBits));
        if (flags & kNewStyles) {
            // The base moves on before getStyles, which resets both counts. The indices above were
            // read with the old bit widths, as the new ones come with the new arrays.
            m_fillBase += m_fillCount + m_lineCount;
            getStyles();
        }
        bool outside = false;
        // Checked after any new styles, so that an index, whether just read or kept from before,
        // is measured against the arrays now in use. With three fills, index 5 becomes 0, which
        // means none.
        for (int32_t* index : {&m_currentFill0, &m_currentFill1}) {
            if (*index > m_fillCount) {
                *index = 0;
                outside = true;
            }
        }
        if (m_currentLine > m_lineCount) {
            m_currentLine = 0;
            outside = true;
        }
        // With m_lenientIndices the index is merely dropped; otherwise the parser is marked out of
        // range.
        if (outside && !m_lenientIndices)
            m_outOfRange = true;
        return flags;
    }

    edge->anchor1 = m_currentPoint;
    if (gridEdge)
        gridEdge->anchor1 = m_gridPoint;
    const bool straight = getBit() != 0;
    // The four bits store the delta width less 2, so widths run from 2 to 17.
    const int n = static_cast<int>(getBits(4)) + 2;
    if (straight) {
        int32_t dx = 0;
        int32_t dy = 0;
        // A first bit set means both deltas follow. Otherwise a second bit chooses a vertical
        // line, or a horizontal one when it is clear, and just that delta is stored.
        if (getBit()) {
            dx = getSBits(n);
            dy = getSBits(n);
        } else if (getBit()) {
            dy = getSBits(n);
        } else {
            dx = getSBits(n);
        }
        // Deltas add up in untransformed coordinates and each sum is transformed afresh, so
        // rounding in the matrix does not build up along the outline.
        m_rawPoint = SPOINT{wrapAdd(m_rawPoint.x, dx), wrapAdd(m_rawPoint.y, dy)};
        transformPoint(m_rawPoint, &edge->anchor2);
        setMidpointControl(edge);
        if (m_gridMapping) {
            gridMap(m_rawPoint, &m_gridPoint);
            if (gridEdge) {
                gridEdge->anchor2 = m_gridPoint;
                setMidpointControl(gridEdge);
            }
        }
    } else {
        // The control point is relative to the start and the end point relative to the control
        // point. From (100, 100), deltas (10, 0) and (0, 10) give control (110, 100) and end (110,
        // 110).
        const int32_t cx = getSBits(n);
        const int32_t cy = getSBits(n);
        m_rawPoint = SPOINT{wrapAdd(m_rawPoint.x, cx), wrapAdd(m_rawPoint.y, cy)};
        transformPoint(m_rawPoint, &edge->control);
        if (m_gridMapping && gridEdge)
            gridMap(m_rawPoint, &gridEdge->control);
        const int32_t ax = getSBits(n);
        const int32_t ay = getSBits(n);
        m_rawPoint = SPOINT{wrapAdd(m_rawPoint.x, ax), wrapAdd(m_rawPoint.y, ay)};
        transformPoint(m_rawPoint, &edge->anchor2);
        edge->isLine = 0;
        if (m_gridMapping) {
            gridMap(m_rawPoint, &m_gridPoint);
            if (gridEdge) {
                gridEdge->anchor2 = m_gridPoint;
                gridEdge->isLine = 0;
            }
        }
    }
    // The next edge starts from this very point, so neighbouring edges meet without a gap.
    m_currentPoint = edge->anchor2;
    return 0;
}

// ---- Morph styles

void ShapeParser::blendMatrix(const MATRIX& start, const MATRIX& end, MATRIX* out) const
{
    out->tx = blend(start.tx, end.tx, m_ratio);
    out->ty = blend(start.ty, end.ty, m_ratio);
    // Both inputs are read through their fixed members, so they must be in fixed form. The
    // translation is blended as integers for either form of result.
    if (!usesFloatMatrices()) {
        out->form = kMatrixFormFixed;
        out->_fixed.a = blend(start._fixed.a, end._fixed.a, m_ratio);
        out->_fixed.b = blend(start._fixed.b, end._fixed.b, m_ratio);
        out->_fixed.c = blend(start._fixed.c, end._fixed.c, m_ratio);
        out->_fixed.d = blend(start._fixed.d, end._fixed.d, m_ratio);
        return;
    }
    // The float form keeps fractions that blend would round away. A fixed value of 65536 becomes
    // 1.0.
    const float t = static_cast<float>(m_ratio) / 65536.0f;
    const auto mix = [t](int32_t a, int32_t b) {
        const float from = static_cast<float>(a) / 65536.0f;
        const float to = static_cast<float>(b) / 65536.0f;
        return from + (to - from) * t;
    };
    out->form = kMatrixFormFloat;
    out->_fp.a = mix(start._fixed.a, end._fixed.a);
    out->_fp.b = mix(start._fixed.b, end._fixed.b);
    out->_fp.c = mix(start._fixed.c, end._fixed.c);
    out->_fp.d = mix(start._fixed.d, end._fixed.d);
}

namespace {

void blendChannels(const uint16_t (&start)[4], const uint16_t (&end)[4], uint16_t ratio, uint16_t (&out)[4])
{
    for (int k = 0; k < 4; ++k)
        out[k] = static_cast<uint16_t>(ShapeParser::blend(start[k], end[k], ratio));
}

}  // namespace

void ShapeParser::readMorphSolid(RColor* colour)
{
    uint16_t start[4];
    uint16_t end[4];
    uint16_t mixed[4];
    // Morph colours are read with alpha whatever m_colorsHaveAlpha says, start before end.
    getColor16(start, true);
    getColor16(end, true);
    blendChannels(start, end, m_ratio, mixed);
    setSolid(colour, mixed[2], mixed[1], mixed[0], mixed[3]);
}

// Follows getFillStyle, with start and end values stored in pairs and mixed before the fill is
// made, so the shared makers see only one set of values.
void ShapeParser::getMorphFillStyle(RColor* colour)
{
    const uint8_t type = getByte();
    if (type == kFillSolid) {
        readMorphSolid(colour);
    } else if (type & kFillGradientBit) {
        MATRIX start;
        MATRIX end;
        MATRIX matrix;
        getMatrix(&start);
        getMatrix(&end);
        blendMatrix(start, end, &matrix);
        const uint8_t head = getByte();
        GradientDefinition definition{};
        definition.count = head & kGradientCountMask;
        bool transparent = false;
        for (int32_t i = 0; i < definition.count; ++i) {
            // The pairs are interleaved stop by stop: start ratio and colour, then end ratio and
            // colour.
            const int32_t startRatio = getByte();
            uint16_t startColour[4];
            getColor16(startColour, true);
            const int32_t endRatio = getByte();
            uint16_t endColour[4];
            getColor16(endColour, true);
            uint16_t mixed[4];
            blendChannels(startColour, endColour, m_ratio, mixed);
            definition.ratios[i] = static_cast<uint8_t>(blend(startRatio, endRatio, m_ratio));
            // Judged on the mixed colour: at ratio 0 a stop fading from alpha 255 to 0 is still
            // opaque.
            transparent |= mixed[3] < 0xFF;
            definition.colors[i] = packColour(mixed);
        }
        int16_t focal = 0;
        if (type == kGradientFocal) {
            const int16_t startFocal = static_cast<int16_t>(getWord());
            const int16_t endFocal = static_cast<int16_t>(getWord());
            focal = static_cast<int16_t>(blend(startFocal, endFocal, m_ratio));
        }
        makeGradient(colour, type, matrix, static_cast<uint8_t>(head >> 4), definition, transparent, focal);
    } else if (type & kFillBitmapBit) {
        // One bitmap serves both ends; only its matrix is blended.
        const uint16_t id = getWord();
        MATRIX start;
        MATRIX end;
        MATRIX matrix;
        getMatrix(&start);
        getMatrix(&end);
        blendMatrix(start, end, &matrix);
        makeBitmapFill(colour, type, id, matrix);
    } else {
        m_outOfRange = true;
    }
    checkPosition();
}
