// Glyph outlines from the SWF glyph shapes of font characters.
#include "text/glyphs/draw/GlyphOutlines.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "player/display/text/GlyphEdges.h"
#include "player/foundation/geometry/QuadCurve.h"
#include "player/foundation/tables/HashTable.h"
#include "player/swf/EmbeddedFontServices.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ShapeParser.h"
#include "player/swf/SwfPlayerServices.h"
#include "player/swf/TagCodes.h"
#include "text/glyphs/GlyphRunParams.h"
#include "vm/gc/SystemAlloc.h"

namespace pellior {

namespace {

// A DefineFont3 glyph is drawn at 20 times the em of the older tags.
constexpr float kDefineFont3Divisor = 20.0f;
constexpr float kEm = 1024.0f;
constexpr uint32_t kZoneMaskBits = kDFZoneX | kDFZoneY;
// DefineFontInfo's flags: bit 0 marks 16-bit codes.
constexpr uint8_t kInfoWideCodes = 0x01;

bool wideOffsets(const SCharacter* font)
{
    return font->m_tagCode != swftag::kDefineFont && (font->u.font.flags & SCharacter::kFontWideOffsetsFlag) != 0;
}

uint32_t readLittle(const uint8_t* p, int width)
{
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// The DefineFontInfo codes of a DefineFont font: where they start in the
// info body, their width, and the body's end; false without them.
bool fontInfoCodes(const SCharacter* font, const uint8_t** codes, int* width, const uint8_t** end)
{
    const SCharacter::FontData& f = font->u.font;
    if (!f.fontInfo || f.fontInfoLength < 1)
        return false;
    // Name length, name, flags, then (DefineFontInfo2) the language code.
    const int64_t nameLength = f.fontInfo[0];
    int64_t at = 1 + nameLength;
    if (at >= f.fontInfoLength)
        return false;
    const uint8_t flags = f.fontInfo[at++];
    if (f.fontInfoTagCode == swftag::kDefineFontInfo2)
        ++at;
    *width = (flags & kInfoWideCodes) ? 2 : 1;
    *codes = f.fontInfo + at;
    *end = f.fontInfo + f.fontInfoLength;
    return at <= f.fontInfoLength;
}

// The elements of an outline as they are read, with their bounds and
// contours; outline() hands them over as a new outline record.
class OutlineElements {
public:
    void add(int32_t type, float x, float y, float cx, float cy)
    {
        m_elements.push_back(DFPathElement{type, x, y, cx, cy});
        include(x, y);
        if (type == kDFCurveTo)
            include(cx, cy);
        if (type == kDFMoveTo)
            ++m_contours;
    }
    bool empty() const { return m_elements.empty(); }
    size_t size() const { return m_elements.size(); }
    DFGlyphOutline* outline(int32_t code) const
    {
        auto* outline = static_cast<DFGlyphOutline*>(Krgc::systemAlloc(sizeof(DFGlyphOutline), Krgc::kSystemAllocZero));
        outline->elements =
            static_cast<DFPathElement*>(Krgc::systemAlloc(m_elements.size() * sizeof(DFPathElement)));
        std::copy(m_elements.begin(), m_elements.end(), outline->elements);
        outline->kind = kDFKindOutline;
        outline->strokeWidth = 0;
        outline->xMin = m_xMin;
        outline->yMin = m_yMin;
        outline->xMax = m_xMax;
        outline->yMax = m_yMax;
        outline->emSize = kEm;
        outline->charCode = code;
        outline->contourCount = m_contours;
        outline->elementCount = static_cast<int32_t>(m_elements.size());
        return outline;
    }

private:
    void include(float x, float y)
    {
        m_xMin = std::min(m_xMin, x);
        m_xMax = std::max(m_xMax, x);
        m_yMin = std::min(m_yMin, y);
        m_yMax = std::max(m_yMax, y);
    }

    std::vector<DFPathElement> m_elements;
    int32_t m_contours = 0;
    float m_xMin = std::numeric_limits<float>::max();
    float m_yMin = std::numeric_limits<float>::max();
    float m_xMax = -std::numeric_limits<float>::max();
    float m_yMax = -std::numeric_limits<float>::max();
};

// The text services' outline commands.
constexpr int32_t kOutlineMove = 1;
constexpr int32_t kOutlineLine = 2;
constexpr int32_t kOutlineQuadratic = 3;
// The slant of an oblique style the font lacks: x moves by a fifth of y.
constexpr double kObliqueShear = 0.2;
// Above this many pixels to the em the 16.16 scale would not fit.
constexpr float kLargestOutlineSize = 16384.0f;

}  // namespace

void requestQuitForFont(const SCharacter* fontCharacter)
{
    if (fontCharacter && fontCharacter->m_player)
        if (SwfPlayerServices* services = fontCharacter->m_player->services())
            services->requestQuit();
}

int32_t fontGlyphIndexOfCode(const SCharacter* font, uint16_t code)
{
    const SCharacter::FontData& f = font->u.font;
    const uint8_t* codes = nullptr;
    const uint8_t* end = nullptr;
    int width = 1;
    if (font->m_tagCode == swftag::kDefineFont) {
        if (!fontInfoCodes(font, &codes, &width, &end))
            return -1;
    } else {
        // The checked reader: an offset table the data cannot hold answers
        // -1 instead of a read past the data.
        const int32_t table = font->getCodeTableOffset();
        if (table < 0 || table > font->m_dataLength)
            return -2;
        codes = static_cast<const uint8_t*>(font->m_data) + table;
        end = static_cast<const uint8_t*>(font->m_data) + font->m_dataLength;
        width = (f.flags & SCharacter::kFontWideCodesFlag) ? 2 : 1;
    }
    const int64_t available = (end - codes) / width;
    const int64_t count = std::min<int64_t>(f.glyphCount, available);
    for (int64_t i = 0; i < count; ++i)
        if (readLittle(codes + i * width, width) == code)
            return static_cast<int32_t>(i);
    return -1;
}

uint32_t fontCharacterGetGlyphInfo(SCharacter* font)
{
    if (!font || !font->m_data || font->m_dataLength <= 0)
        return 0;
    const auto* data = static_cast<const uint8_t*>(font->m_data);
    if (font->m_tagCode == swftag::kDefineFont4) {
        uint32_t hash = 0;
        pelliorHashBytes(data, size_t(font->m_dataLength), &hash);
        return hash;
    }
    const int64_t width = wideOffsets(font) ? 4 : 2;
    const int64_t start = int64_t{font->u.font.glyphCount} * width;
    int64_t end = font->m_dataLength;
    if (font->m_tagCode != swftag::kDefineFont) {
        const int32_t table = font->getCodeTableOffset();
        end = table;
        // The shapes sit between the end of the offset table (and its
        // code-table entry) and the code table.
        if (table < 0 || table > font->m_dataLength || start + width > table) {
            requestQuitForFont(font);
            return 0;
        }
    } else if (start > end) {
        requestQuitForFont(font);
        return 0;
    }
    uint32_t hash = 0;
    pelliorHashBytes(data + start, size_t(end - start), &hash);
    return hash;
}

void loadGlyphZones(Pellior*, SCharacter* font, DFGlyphOutline* outline)
{
    std::fill(std::begin(outline->zoneWords), std::end(outline->zoneWords), uint16_t{0});
    outline->zoneFlags = 0;
    uintptr_t value = 0;
    HashTable* zones = font ? font->u.font.alignZones : nullptr;
    if (!zones || !zones->lookup(uintptr_t(uint32_t(outline->charCode)), &value) || !value)
        return;
    const auto* zone = reinterpret_cast<const SCharacter::FontAlignZone*>(value);
    // A zone record: the coordinate in the low half, the range in the high.
    outline->zoneWords[0] = uint16_t(zone->zones[0]);
    outline->zoneWords[1] = uint16_t(zone->zones[1]);
    outline->zoneWords[2] = uint16_t(zone->zones[0] >> 16);
    outline->zoneWords[3] = uint16_t(zone->zones[1] >> 16);
    outline->zoneFlags = zone->mask & kZoneMaskBits;
}

SADFPath::SADFPath(Pellior* renderer, SCharacter* fontCharacter, uint16_t code)
    : m_renderer(renderer), m_font(fontCharacter), m_code(code)
{
}

SADFPath::~SADFPath()
{
    releaseOutline();
}

void SADFPath::releaseOutline()
{
    if (m_outline && !m_handedOver)
        freeOutline(m_outline);
    m_outline = nullptr;
    m_handedOver = false;
}

DFGlyphOutline* SADFPath::markOutlineHandedOver()
{
    m_handedOver = m_outline != nullptr;
    return m_outline;
}

void SADFPath::freeOutline(DFGlyphOutline* outline)
{
    if (!outline)
        return;
    Krgc::systemFreeIfSet(outline->elements);
    Krgc::systemFree(outline);
}

bool SADFPath::buildFromGlyphShape()
{
    releaseOutline();
    SCharacter* font = m_font;
    if (!font || font->m_type != SCharacter::kFont || font->m_tagCode == swftag::kDefineFont4)
        return false;
    const float d = font->m_tagCode == swftag::kDefineFont3 ? kDefineFont3Divisor : 1.0f;
    const int32_t glyph = fontGlyphIndexOfCode(font, m_code);
    if (glyph == -2) {
        requestQuitForFont(font);
        return false;
    }
    if (glyph < 0)
        return false;
    const int64_t offset = glyphedges::glyphShapeOffset(font, static_cast<uint16_t>(glyph));
    if (offset < 0) {
        requestQuitForFont(font);
        return false;
    }

    MATRIX identity;
    matrixSetScale(0x10000, 0x10000, &identity);
    auto* data = static_cast<uint8_t*>(const_cast<void*>(font->m_data));
    ShapeParser parser(font->m_player, nullptr, data, static_cast<int32_t>(offset), font->m_dataLength, identity);
    glyphedges::beginGlyphShape(parser);

    OutlineElements elements;
    bool remembered = false;
    SPOINT rememberedPoint{0, 0};
    auto add = [&](int32_t type, SPOINT p, SPOINT c) {
        elements.add(type, float(p.x) / d, -float(p.y) / d, float(c.x) / d, -float(c.y) / d);
    };
    auto move = [&](SPOINT p) {
        if (remembered && p.x == rememberedPoint.x && p.y == rememberedPoint.y) {
            // A move back to the contour's start is dropped.
            remembered = false;
            return;
        }
        if (!remembered) {
            remembered = true;
            rememberedPoint = p;
        }
        add(kDFMoveTo, p, p);
    };
    // The reader answers zero bits past the data's end: a shape whose
    // records needed them was cut short.
    const int64_t dataBits = int64_t{font->m_dataLength} * 8;
    auto ranPast = [&] { return int64_t{parser.m_pos} * 8 - std::max(parser.m_bitCount, 0) > dataBits; };
    for (;;) {
        QuadCurve edge;
        const int result = parser.getEdge(&edge);
        if (parser.m_outOfRange || ranPast()) {
            // The shape records run past the font's data.
            requestQuitForFont(font);
            return false;
        }
        if (result == ShapeParser::kEndOfShape)
            break;
        if (result != 0) {
            if (result & ShapeParser::kMoveTo)
                move(parser.m_currentPoint);
            continue;
        }
        // An edge before any move starts its contour where the pen is.
        if (elements.empty())
            move(edge.anchor1);
        if (edge.isLine)
            add(kDFLineTo, edge.anchor2, edge.anchor2);
        else
            add(kDFCurveTo, edge.anchor2, edge.control);
    }
    if (elements.size() < 2)
        return false;
    m_outline = elements.outline(m_code);
    return true;
}

bool SADFPath::buildFromFontOutline(float size)
{
    releaseOutline();
    SCharacter* font = m_font;
    if (!font || font->m_type != SCharacter::kFont || font->m_tagCode != swftag::kDefineFont4 || !(size > 0.0f) ||
        size > kLargestOutlineSize)
        return false;
    EmbeddedFontServices* services = font->fontServices();
    EmbeddedGlyphScaler* scaler = services ? font->getTextServicesFont() : nullptr;
    if (!scaler)
        return false;
    // The glyph at size pixels to the em, y up, slanted when the font's
    // style asks for an oblique it lacks.
    const double scale = double(size) * 65536.0;
    const bool oblique = services->fontStyleFlags(font->getFontData()) != 0;
    const int32_t transform[4] = {static_cast<int32_t>(std::lrint(scale)), 0,
                                  oblique ? static_cast<int32_t>(std::lrint(scale * kObliqueShear)) : 0,
                                  static_cast<int32_t>(std::lrint(scale))};
    // 16.16 pixels to the renderer's em.
    const double toEm = double(kEm) / (double(size) * 65536.0);
    OutlineElements elements;
    {
        EmbeddedFontGuard guard(services);
        EmbeddedGlyphOutline outline;
        if (services->glyphOutline(scaler, m_code, transform, &outline) != 0 || !outline.commands)
            return false;
        const int32_t* point = outline.coordinates;
        const int32_t* pointsEnd = point ? point + std::max(outline.coordinateCount, 0) : nullptr;
        // The next point in em units; false when the coordinates run out.
        auto next = [&](float* x, float* y) {
            if (!point || pointsEnd - point < 2)
                return false;
            *x = float(point[0] * toEm);
            *y = float(point[1] * toEm);
            point += 2;
            return true;
        };
        for (int32_t i = 0; i < outline.commandCount; ++i) {
            float x = 0, y = 0, cx = 0, cy = 0;
            const int32_t command = outline.commands[i];
            if (command == kOutlineMove || command == kOutlineLine) {
                if (!next(&x, &y))
                    return false;
                elements.add(command == kOutlineMove ? kDFMoveTo : kDFLineTo, x, y, x, y);
            } else if (command == kOutlineQuadratic) {
                if (!next(&cx, &cy) || !next(&x, &y))
                    return false;
                elements.add(kDFCurveTo, x, y, cx, cy);
            } else {
                return false;
            }
        }
    }
    if (elements.size() < 2)
        return false;
    m_outline = elements.outline(m_code);
    return true;
}

}  // namespace pellior
