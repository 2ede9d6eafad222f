// Embedded fonts: a font character's text-services objects (stream, font,
// glyph scaler) opened lazily, glyph metrics and outlines walked in twips,
// and the mapping between character codes and glyph indices both ways.
#include "player/swf/SCharacter.h"

#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/geometry/QuadCurve.h"
#include "player/swf/EmbeddedFontServices.h"
#include "player/swf/TagCodes.h"
#include "render/gpu/interface/IGPURenderInterface.h"
#include "render/software/FillEdgeBuilder.h"
#include "render/software/RColor.h"
#include "render/software/RDensityInfo.h"

#include <cstring>

namespace {

// Only a character with this tag has its font opened from its own tag data: getFontData tests
// m_tagCode against it before making a stream.
constexpr uint16_t kCompactFontTagCode = swftag::kDefineFont4;
constexpr int32_t kScalerMode = 1;
constexpr int32_t kOutlineCommandMove = 1;
constexpr int32_t kOutlineCommandLine = 2;
constexpr int32_t kOutlineCommandCurve = 3;
// The scale glyph outlines are loaded at for edge drawing: 1024 pixels to
// the em (16.16).
constexpr int32_t kEdgeOutlineScale = 0x4000000;

// A 16.16 pixel coordinate in twips, rounded: ((v >> 8) * 20 + 128) >> 8.
int32_t outlineToTwips(int32_t v)
{
    // One pixel, 0x10000, becomes 256 * 20 = 5120, plus 128 is 5248, and the last shift gives 20
    // twips. Half a pixel, 0x8000, gives 10.
    return static_cast<int32_t>(((static_cast<int64_t>(v) >> 8) * 20 + 128) >> 8);
}

} // namespace

// Sets a character up over a font object that is already open. The same pointer goes into fontData
// and borrowedFont, and that equality is how closeEmbeddedFont knows not to close it. With
// fontData set, getFontData returns at once and makes no stream.
void SCharacter::initTextServicesFont(SCharacter* character, EmbeddedFontServices* allocator,
                                      EmbeddedFontObject* font)
{
    character->m_type = kFont;
    character->m_tagCode = kCompactFontTagCode;
    FontData& f = character->u.font;
    f.textServices = allocator;
    f.fontData = font;
    f.borrowedFont = font;
    f.flags = kFontWideCodesFlag;
    f.language = 0;
    f.isCff = 1;
}

// The type is checked before u.font is read, so a character of another type gives null.
// getFontData relies on that as its own test for a font.
EmbeddedFontServices* SCharacter::fontServices() const
{
    if (m_type != kFont)
        return nullptr;
    return static_cast<EmbeddedFontServices*>(u.font.textServices);
}

EmbeddedFontObject* SCharacter::getFontData()
{
    EmbeddedFontServices* services = fontServices();
    if (!services)
        return nullptr;
    FontData& f = u.font;
    if (f.fontData)
        return f.fontData;
    // A stream is made only from compact font data whose length is known and positive. A stream
    // that is already set is used whatever the tag code is.
    if (!f.fontStream && m_tagCode == kCompactFontTagCode && m_data && m_dataLength > 0 &&
        m_dataLength != kUnknownLength)
        f.fontStream = services->createStream(static_cast<const uint8_t*>(m_data), m_dataLength);
    if (!f.fontStream)
        return nullptr;
    // If opening fails the stream stays in fontStream, so the next call tries to open the font
    // again without making another stream.
    f.fontData = services->openFont(f.fontStream);
    // Only a font opened here is tied back to this character; a borrowed one has already been
    // returned above.
    if (f.fontData)
        services->setFontUserData(f.fontData, this);
    return f.fontData;
}

// Opens the scaler on first use and keeps it in textFont. Null means that the character is not a
// font, or that its font or scaler could not be had; nothing is stored then, so a later call
// starts again.
EmbeddedGlyphScaler* SCharacter::getTextServicesFont()
{
    FontData& f = u.font;
    if (m_type != kFont)
        return nullptr;
    if (f.textFont)
        return f.textFont;
    EmbeddedFontObject* font = getFontData();
    if (!font)
        return nullptr;
    EmbeddedFontServices* services = fontServices();
    EmbeddedGlyphScaler* scaler = services->createScaler(font, kScalerMode);
    if (!scaler)
        return nullptr;
    const uint16_t count = services->glyphCount(scaler);
    // A scaler that refuses its mode is closed rather than kept: a later
    // call would otherwise be handed the scaler this one refused.
    if (services->setThirdMode(scaler, 1) != 0) {
        services->closeScaler(scaler);
        return nullptr;
    }
    // The scaler and its glyph count are stored together, after the last step that can fail.
    // codeForGlyphIndex sizes its table by this count, and closeEmbeddedFont resets both.
    f.textFont = scaler;
    f.scalerGlyphCount = count;
    return scaler;
}

// The result tells whether the scaler reported success; out should be read only when it is true.
bool SCharacter::getGlyphMetrics(uint16_t glyph, bool hinting, bool pixelSize, EmbeddedGlyphMetrics* out)
{
    EmbeddedGlyphScaler* scaler = getTextServicesFont();
    if (!scaler)
        return false;
    EmbeddedFontServices* services = fontServices();
    EmbeddedFontGuard guard(services);
    services->setSizeMode(scaler, pixelSize ? 2 : 1);
    services->setFlags(scaler, hinting ? 3 : 2);
    const int32_t error = services->glyphMetrics(scaler, glyph, out);
    // The scaler is shared with the bitmap and outline calls, so its flags are put back to 1
    // whether or not the metrics were obtained.
    services->setFlags(scaler, 1);
    return error == 0;
}

// Leaves the result in glyphBitmap instead of returning it. On true the field holds the new glyph,
// on false an empty bitmap, except that a character which is not a font is left untouched.
bool SCharacter::rasterizeGlyph(uint16_t glyph, const EmbeddedGlyphMatrix& matrix, bool snapRows, bool subPixel)
{
    if (m_type != kFont)
        return false;
    FontData& f = u.font;
    // Emptied before the scaler is even asked for, so that a failure cannot leave the previous
    // glyph's bitmap to be taken for this one.
    f.glyphBitmap = EmbeddedGlyphBitmap{};
    EmbeddedGlyphScaler* scaler = getTextServicesFont();
    if (!scaler)
        return false;
    EmbeddedFontServices* services = fontServices();
    EmbeddedFontGuard guard(services);
    // The flags are not set when the size mode is refused, but both failures pass through the
    // reset to 1 before returning.
    if (services->setSizeMode(scaler, subPixel ? 2 : 1) != 0 || services->setFlags(scaler, snapRows ? 1 : 0) != 0) {
        services->setFlags(scaler, 1);
        return false;
    }
    EmbeddedGlyphBitmap bitmap{};
    const int32_t error = services->glyphBitmap(scaler, glyph, matrix, &bitmap);
    services->setFlags(scaler, 1);
    if (error != 0)
        return false;
    f.glyphBitmap = bitmap;
    return true;
}

// Prepares the walk that nextOutlineStep then makes, by pointing the cursors at the commands and
// coordinates of one glyph. The matrix must not be null. It is copied first, so converting it to
// fixed point leaves the caller's matrix as it was.
void SCharacter::loadGlyphOutline(uint16_t glyph, const MATRIX* matrix)
{
    if (m_type != kFont)
        return;
    // Nothing is left to walk when no outline can be had.
    FontData& f = u.font;
    f.outlineCursor = f.outlineEnd = nullptr;
    f.outlineCoordinates = f.outlineCoordinatesEnd = nullptr;
    EmbeddedGlyphScaler* scaler = getTextServicesFont();
    if (!scaler)
        return;
    EmbeddedFontServices* services = fontServices();
    EmbeddedFontGuard guard(services);
    MATRIX fixed = *matrix;
    if (matrixIsFloat(&fixed))
        matrixToFixed(&fixed);
    // The scaler's y axis points up.
    const int32_t transform[4] = {fixed._fixed.a, -fixed._fixed.b, fixed._fixed.c, -fixed._fixed.d};
    EmbeddedGlyphOutline outline;
    // On failure the cursors stay null, which nextOutlineStep reports as the end of the outline on
    // its first call.
    if (services->glyphOutline(scaler, glyph, transform, &outline) != 0 || !outline.commands)
        return;
    f.outlineCursor = outline.commands;
    // A negative count is taken as zero, so the end pointer cannot fall before the start.
    f.outlineEnd = outline.commands + (outline.commandCount > 0 ? outline.commandCount : 0);
    f.outlineCoordinates = outline.coordinates;
    f.outlineCoordinatesEnd =
        outline.coordinates ? outline.coordinates + (outline.coordinateCount > 0 ? outline.coordinateCount : 0)
                            : nullptr;
}

// Consumes one command per call. The current point is kept in outlineX and outlineY after mapping,
// and becomes anchor1 of the next segment, so one walk must use the same matrix from start to end.
// A move fills only anchor2.
int32_t SCharacter::nextOutlineStep(const MATRIX* matrix, QuadCurve* segment)
{
    FontData& f = u.font;
    if (m_type != kFont || !f.outlineCursor || f.outlineCursor >= f.outlineEnd)
        return kOutlineEnd;
    // Reads the next point in twips, mapped by the matrix; false when the
    // outline's coordinates run out (the walk then ends).
    auto nextPoint = [&](SPOINT* out) {
        // A point takes two coordinates, so a curve needs four. A single one left over counts as
        // none.
        if (!f.outlineCoordinates || f.outlineCoordinatesEnd - f.outlineCoordinates < 2)
            return false;
        SPOINT p{outlineToTwips(f.outlineCoordinates[0]), outlineToTwips(f.outlineCoordinates[1])};
        f.outlineCoordinates += 2;
        if (matrix)
            matrixTransformPoint(matrix, &p, out);
        else
            *out = p;
        return true;
    };
    const int32_t command = *f.outlineCursor++;
    SPOINT start{f.outlineX, f.outlineY};
    SPOINT end;
    switch (command) {
    case kOutlineCommandMove:
        if (!nextPoint(&end))
            break;
        f.outlineX = end.x;
        f.outlineY = end.y;
        segment->anchor2 = end;
        return kOutlineMove;
    case kOutlineCommandLine:
        if (!nextPoint(&end))
            break;
        segment->anchor1 = start;
        segment->anchor2 = end;
        // A line also gets a control point, halfway between its ends: from (0, 0) to (40, 20) it
        // is (20, 10).
        segment->control = SPOINT{(start.x + end.x) >> 1, (start.y + end.y) >> 1};
        segment->isLine = 1;
        f.outlineX = end.x;
        f.outlineY = end.y;
        return kOutlineSegment;
    case kOutlineCommandCurve: {
        SPOINT control;
        if (!nextPoint(&control) || !nextPoint(&end))
            break;
        segment->anchor1 = start;
        segment->control = control;
        segment->anchor2 = end;
        segment->isLine = 0;
        f.outlineX = end.x;
        f.outlineY = end.y;
        return kOutlineSegment;
    }
    default:
        break;
    }
    // An unknown command, or one whose points are missing, ends the outline.
    f.outlineCursor = f.outlineEnd;
    return kOutlineEnd;
}

uint16_t SCharacter::glyphIndexForCode(uint16_t code)
{
    EmbeddedFontObject* font = getFontData();
    if (!font)
        return kNoGlyph;
    uint16_t glyph = 0;
    // Glyph 0 is treated as no glyph, just like a failed lookup.
    if (fontServices()->glyphForCode(font, code, &glyph) != 0 || glyph == 0)
        return kNoGlyph;
    return glyph;
}

// Inverts glyphForCode through a table indexed by glyph, made by the first call that needs it.
// That call can cost 65536 lookups; later ones find glyphTables set and only index it.
uint16_t SCharacter::codeForGlyphIndex(uint16_t glyph)
{
    if (!getTextServicesFont())
        return kNoCode;
    FontData& f = u.font;
    const uint16_t count = f.scalerGlyphCount;
    if (count == 0)
        return kNoCode;
    EmbeddedFontServices* services = fontServices();
    if (!f.glyphTables) {
        auto* table = static_cast<uint16_t*>(services->allocate(sizeof(uint16_t) * count));
        if (!table)
            return kNoCode;
        // Glyphs that no code leads to keep this value.
        for (uint16_t i = 0; i < count; ++i)
            table[i] = kNoCode;
        f.glyphTables = table;
        // Codes downwards, so that the lowest code of a shared glyph stays.
        for (int32_t code = 0xFFFF; code >= 0; --code) {
            uint16_t found = 0;
            if (services->glyphForCode(f.fontData, static_cast<uint16_t>(code), &found) != 0)
                return kNoCode;
            // The test against count keeps the write inside the table. If codes 0x391 and 0x41
            // share glyph 36, 0x391 is written first and 0x41 then replaces it.
            if (found != 0 && found < count)
                table[found] = static_cast<uint16_t>(code);
        }
    }
    if (glyph >= count)
        return kNoCode;
    return f.glyphTables[glyph];
}

// Without a GPU target the outline becomes fill edges at once; with one, a glyph record is queued
// on a colour of the chain. The GPU path copies the matrix, so it must not be null there.
void SCharacter::drawEmbeddedGlyph(const GlyphDrawTarget& target, uint8_t rule, RColor* colour, uint16_t glyph,
                                   const MATRIX* matrix)
{
    if (m_type != kFont || !colour)
        return;
    if (!target.gpu) {
        MATRIX outline;
        matrixSetScale(kEdgeOutlineScale, kEdgeOutlineScale, &outline);
        loadGlyphOutline(glyph, &outline);
        FillEdgeBuilder builder;
        builder.init(target.owner, target.renderState, target.edges);
        builder.rule = rule;
        builder.color0 = colour;
        QuadCurve segment{};
        for (int32_t step = nextOutlineStep(matrix, &segment); step != kOutlineEnd;
             step = nextOutlineStep(matrix, &segment)) {
            // Moves only set the current point, so they add no edge.
            if (step == kOutlineSegment)
                builder.addCurve(&segment);
        }
        return;
    }
    RColor* glyphColour = nullptr;
    RColor* last = nullptr;
    // One colour of kind kColorGreyGlyphs collects the glyph records of the whole chain. If there
    // is none yet, it is made below and linked at the end.
    for (RColor* c = colour; c; c = c->next) {
        if (c->kind == kColorGreyGlyphs) {
            glyphColour = c;
            break;
        }
        last = c;
    }
    if (!glyphColour) {
        glyphColour = new RColor(target.renderState ? target.renderState->raster : nullptr, false);
        glyphColour->setColorType(kColorGreyGlyphs);
        auto* run = static_cast<RDensityInfo*>(glyphColour->record);
        run->init();
        run->owner = target.owner;
        glyphColour->setUp();
        // The chain has at least the colour passed in, and the loop got to its end without a
        // match, so last is not null here.
        last->next = glyphColour;
    }
    RGlyphShapeRecord record{};
    const RPixel& c = colour->rgba;
    const uint16_t channels[4] = {c.b, c.g, c.r, c.a};
    // Channels are wider than a byte and can exceed 255: 256 is stored as 255, where a plain cast
    // would give 0.
    for (int32_t i = 0; i < 4; ++i)
        record.colour[i] = static_cast<uint8_t>(channels[i] > 255 ? 255 : channels[i]);
    record.font = this;
    record.glyphIndex = glyph;
    record.matrix = *matrix;
    static_cast<RDensityInfo*>(glyphColour->record)->appendSecondary(&record);
}

// Releases what was opened on demand, the scaler before its font and the font before its stream,
// since each was made from the next. Running it twice is harmless, because the fields are reset.
void SCharacter::closeEmbeddedFont()
{
    if (m_type != kFont)
        return;
    FontData& f = u.font;
    EmbeddedFontServices* services = fontServices();
    if (!services)
        return;
    if (f.textFont)
        services->closeScaler(f.textFont);
    if (f.fontData && f.fontData != f.borrowedFont)
        services->closeFont(f.fontData);
    if (f.fontStream)
        services->closeStream(f.fontStream);
    if (f.glyphTables)
        services->release(f.glyphTables);
    f.textFont = nullptr;
    // A borrowed font stays usable after closing. For a font opened here this stores null, so
    // getFontData opens it again when asked.
    f.fontData = f.borrowedFont;
    f.fontStream = nullptr;
    f.glyphTables = nullptr;
    f.scalerGlyphCount = 0;
    f.outlineCursor = f.outlineEnd = nullptr;
    f.outlineCoordinates = f.outlineCoordinatesEnd = nullptr;
}
