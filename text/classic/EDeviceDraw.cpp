// The text device's embedded fonts (finding the font character of a format,
// glyph indices, kerning, metrics and run widths) and its software drawing:
// rectangles, boxes, lines and glyph runs become fill edges on the field's
// display node, in device coordinates, cut by the device's clip.
#include "text/classic/EDevice.h"

#include "player/display/draw/DisplayRenderState.h"
#include "player/display/draw/FillSources.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/text/GlyphEdges.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/tables/HashTable.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/SwfPlayerServices.h"
#include "player/swf/TagCodes.h"
#include "render/software/DrawTransform.h"
#include "render/software/RColor.h"
#include "render/software/SStroker.h"
#include "text/classic/ECharFormat.h"
#include "text/classic/RichEdit.h"
#include "text/glyphs/CSMSettings.h"
#include "text/glyphs/draw/GlyphRun.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int32_t kEmDefineFont3 = 20480;
constexpr int32_t kEmOther = 1024;
constexpr uint8_t kFontSmallTextFlag = 0x20;
constexpr int32_t kTwipsPerPixel = 20;

int32_t emOf(const SCharacter* font)
{
    return font->m_tagCode == swftag::kDefineFont3 ? kEmDefineFont3 : kEmOther;
}

bool wideCodes(const SCharacter* font)
{
    return (font->u.font.flags & SCharacter::kFontWideCodesFlag) != 0;
}

uint16_t readWord(const SCharacter* font, int64_t at)
{
    if (at < 0 || at + 2 > font->m_dataLength)
        return 0;
    const auto* p = static_cast<const uint8_t*>(font->m_data) + at;
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Where the three layout words start: after the code table.
int64_t layoutStart(const SCharacter* font, int32_t codeTableOffset)
{
    return int64_t{codeTableOffset} + int64_t{font->u.font.glyphCount} * (wideCodes(font) ? 2 : 1);
}

int32_t kerningOf(const void* table, uint16_t first, uint16_t second)
{
    uintptr_t value = 0;
    if (!table || !static_cast<const HashTable*>(table)->lookup(uintptr_t{first} << 16 | second, &value))
        return 0;
    return static_cast<int16_t>(static_cast<intptr_t>(value));
}

// A glyph's advance in font units: its table advance, read unsigned, with
// the kerning of the pair (code, next) when a table is given.
int32_t glyphAdvance(const SCharacter* font, int64_t advances, uint16_t glyph, const void* kerningTable,
                     uint16_t code, const EChar* next)
{
    int32_t advance = readWord(font, advances + int64_t{glyph} * 2);
    if (kerningTable && next)
        advance += kerningOf(kerningTable, code, next->code);
    return advance;
}

// Rounds up to whole pixels of twips (pixel snapping of small text).
int32_t snapUp(int32_t w)
{
    return (w + kTwipsPerPixel - 1) / kTwipsPerPixel * kTwipsPerPixel;
}

int32_t snapNearest(int32_t v)
{
    const int32_t r = v - (v / kTwipsPerPixel) * kTwipsPerPixel;
    return r > 9 ? (v + 10) / kTwipsPerPixel * kTwipsPerPixel : (v / kTwipsPerPixel) * kTwipsPerPixel;
}

void requestQuitFor(const SCharacter* font)
{
    if (font->m_player)
        if (SwfPlayerServices* services = font->m_player->services())
            services->requestQuit();
}

MATRIX identityMatrix()
{
    MATRIX m;
    matrixSetScale(0x10000, 0x10000, &m);
    return m;
}

// The grid fitting the node of a draw call's renderer asks for.
int32_t gridFitOf(pellior::SPelliorRenderer* renderer)
{
    SObject* node = renderer->node;
    return pellior::resolveTextAntiAliasMode(renderer->player(), node ? node->getCSMSettings() : nullptr);
}

// The advance (twips) of one glyph the distance-field renderer has just set
// up: s × advance / em, where advance includes the kerning; with pixel
// fitting, for a code that is not a space, it follows the glyph's
// horizontal zone rounding (the scale after rounding over the one before)
// and its alignment correction (pixels), which the setup left in the
// renderer's advanceAdjust.
double distanceFieldAdvance(const pellior::SPelliorRenderer& renderer, int32_t gridFit, uint16_t code, int64_t s,
                            int32_t em, int32_t advance)
{
    const double plain = double(s) * advance / em;
    if (gridFit != pellior::CSMSettings::kGridFitPixel || EDevice::isSpaceForGlyphs(code))
        return plain;
    const float* scales = renderer.advanceAdjust.value;
    const double ratio = scales[0] != 0.0f ? double(scales[2]) / scales[0] : 1.0;
    return plain * ratio + double(scales[4]) * kTwipsPerPixel;
}

// Clears the renderer's glyph scales before a glyph is set up: a glyph the
// renderer skips leaves no adjustment (not the previous glyph's).
void clearAdvanceAdjust(pellior::SPelliorRenderer* renderer)
{
    renderer->advanceAdjust = pellior::DFGlyphScales{};
}

}  // namespace

const SCharacter* EDevice::findEmbeddedFontFor(const ECharFormat& format, int32_t* codeTableOffset)
{
    if (codeTableOffset)
        *codeTableOffset = 0;
    // The device learns its node when it first draws; a field measured
    // before that (a script sets its text first) has its engine's node.
    SObject* fieldNode = node ? node : (owner ? owner->node : nullptr);
    ScriptThread* timeline = fieldNode ? fieldNode->thread.value() : nullptr;
    // A field a script made stands on no timeline until it is added to one:
    // its fonts are those of the movie whose script made it (its
    // character's movie).
    ScriptPlayer* madeBy = !timeline && fieldNode && fieldNode->character ? fieldNode->character->m_player : nullptr;
    if (!timeline && !madeBy)
        return nullptr;
    const int version = owner ? owner->swfVersion() : 10;
    const char* name = format.faceFor(version).buffer();
    if (!name || !*name)
        return nullptr;
    SCharacter* font = timeline ? timeline->findExportedCharacter(name) : nullptr;
    // A placeholder stands for a character of another movie.
    // (its data points at that character, null while the import is pending).
    for (int hops = 0; font && font->m_type == SCharacter::kImportPlaceholder && hops < 64; ++hops)
        font = static_cast<SCharacter*>(const_cast<void*>(font->m_data));
    if (font && font->m_type == SCharacter::kImportPlaceholder)
        font = nullptr;
    if (!font && timeline)
        font = timeline->findFont(name, static_cast<uint8_t>(format.flags & 0xFF), false);
    if (!font && madeBy)
        font = madeBy->findFont(name, static_cast<uint8_t>(format.flags & 0xFF), false, true);
    if (!font || font->m_type != SCharacter::kFont || font->m_tagCode == swftag::kDefineFont4 ||
        !(font->u.font.flags & SCharacter::kFontHasLayoutFlag) || !font->m_data)
        return nullptr;
    const bool wide = (font->u.font.flags & SCharacter::kFontWideOffsetsFlag) != 0;
    const int64_t at = int64_t{font->u.font.glyphCount} * (wide ? 4 : 2);
    int64_t offset = -1;
    if (at + (wide ? 4 : 2) <= font->m_dataLength) {
        const auto* p = static_cast<const uint8_t*>(font->m_data) + at;
        offset = wide ? int64_t{uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24)}
                      : int64_t{uint16_t(p[0] | p[1] << 8)};
    }
    if (offset < 0 || offset > font->m_dataLength) {
        requestQuitFor(font);
        return nullptr;
    }
    if (codeTableOffset)
        *codeTableOffset = static_cast<int32_t>(offset);
    return font;
}

uint16_t EDevice::glyphIndexOf(const SCharacter* font, uint16_t code)
{
    if (!font || font->m_tagCode == swftag::kDefineFont4 || !font->m_data)
        return kNoGlyph;
    const bool wide = wideCodes(font);
    const bool wideOffsets = (font->u.font.flags & SCharacter::kFontWideOffsetsFlag) != 0;
    const int64_t entry = int64_t{font->u.font.glyphCount} * (wideOffsets ? 4 : 2);
    if (entry + (wideOffsets ? 4 : 2) > font->m_dataLength)
        return kNoGlyph;
    const auto* p = static_cast<const uint8_t*>(font->m_data) + entry;
    const int64_t table = wideOffsets ? int64_t{uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24)}
                                      : int64_t{uint16_t(p[0] | p[1] << 8)};
    const auto* data = static_cast<const uint8_t*>(font->m_data);
    int32_t low = 0;
    int32_t high = font->u.font.glyphCount - 1;
    while (low <= high) {
        const int32_t middle = (low + high) / 2;
        const int64_t at = table + int64_t{middle} * (wide ? 2 : 1);
        if (at < 0 || at + (wide ? 2 : 1) > font->m_dataLength)
            return kNoGlyph;
        const uint16_t c = wide ? static_cast<uint16_t>(data[at] | data[at + 1] << 8) : data[at];
        if (c == code)
            return static_cast<uint16_t>(middle);
        if (code < c)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return kNoGlyph;
}

uint16_t* EDevice::getGlyphIndicesFor(const ECharFormat& format, const EChar* items, int count)
{
    if (!items || count <= 0)
        return nullptr;
    const SCharacter* font = findEmbeddedFontFor(format, nullptr);
    if (!font)
        return nullptr;
    auto* indices = new uint16_t[count];
    for (int i = 0; i < count; ++i)
        indices[i] = glyphIndexOf(font, items[i].code);
    return indices;
}

const void* EDevice::getKerningTableFor(const ECharFormat& format)
{
    const SCharacter* font = findEmbeddedFontFor(format, nullptr);
    return font ? font->u.font.kerning : nullptr;
}

void EDevice::embeddedMetrics(int32_t* ascent, int32_t* descent, int32_t* middle)
{
    *ascent = *descent = *middle = 0;
    int32_t offset = 0;
    const auto* font = static_cast<const SCharacter*>(findEmbeddedFont(&offset));
    if (!font)
        return;
    const int64_t layout = layoutStart(font, offset);
    const int64_t s = std::abs(int64_t{fontSize()});
    const int32_t em = emOf(font);
    *ascent = static_cast<int32_t>(s * readWord(font, layout) / em);
    *descent = static_cast<int32_t>(s * readWord(font, layout + 2) / em);
    *middle = (*ascent + *descent) / 2;
}

double EDevice::measureEmbeddedRun(const EChar* items, int count, double* trailingKern,
                                   pellior::SPelliorRenderer* renderer, double origin)
{
    int32_t offset = 0;
    const auto* font = static_cast<const SCharacter*>(findEmbeddedFont(&offset));
    if (!font)
        return 0;
    std::unique_ptr<uint16_t[]> glyphs(getGlyphIndices(items, count));
    if (!glyphs)
        return 0;
    const int version = owner ? owner->swfVersion() : 10;
    const bool kerning = version >= 8 && kerningEnabled();
    const void* table = kerning ? getKerningTable() : nullptr;
    const int32_t spacing = version >= 8 && letterSpacing() != 0 && owner ? owner->scaleByMatrix(letterSpacing(), false)
                                                                          : 0;
    const bool snap = version >= 7 && (font->u.font.flags & kFontSmallTextFlag) != 0;
    const int64_t advances = layoutStart(font, offset) + 6;
    const int64_t s = std::abs(int64_t{fontSize()});
    const int32_t em = emOf(font);
    // The distance-field path measures as the renderer will draw: in
    // floating point, each pixel-fitted glyph set up (layout only) for its
    // zone rounding. A font without distance-field glyph information
    // measures as outlines.
    auto* fontCharacter = const_cast<SCharacter*>(font);
    const uint32_t fontHash = renderer ? renderer->fontHashOf(fontCharacter) : 0;
    if (!fontHash)
        renderer = nullptr;
    const int32_t gridFit = renderer ? gridFitOf(renderer) : 0;
    double width = 0;
    for (int i = 0; i < count; ++i) {
        if (glyphs[i] == kNoGlyph)
            continue;
        int32_t advance = readWord(font, advances + int64_t{glyphs[i]} * 2);
        if (kerning) {
            const int32_t k = i + 1 < count ? kerningOf(table, items[i].code, items[i + 1].code) : 0;
            advance += k;
            if (i + 1 == count && trailingKern)
                *trailingKern = double(s * -k / em);
        }
        if (renderer) {
            const uint16_t code = items[i].code;
            clearAdvanceAdjust(renderer);
            if (gridFit == pellior::CSMSettings::kGridFitPixel && glyphs[i] != 0 && !isSpaceForGlyphs(code)) {
                const pellior::PelliorPen pen{float(origin + width), 0.0f};
                pellior::pelliorRenderTextRun(renderer, fontCharacter, nullptr, fontHash, code, glyphs[i], 0,
                                              static_cast<int32_t>(s), &pen, true);
            }
            const double w = spacing + distanceFieldAdvance(*renderer, gridFit, code, s, em, advance);
            width += snap ? std::ceil(w / kTwipsPerPixel) * kTwipsPerPixel : w;
            continue;
        }
        const auto w = static_cast<int32_t>(s * advance / em + spacing);
        width += snap ? snapUp(w) : w;
    }
    return width;
}

RColor* EDevice::colorFor(uint32_t color)
{
    SoftwareTarget* t = drawTarget;
    if (!t || !t->node)
        return nullptr;
    for (int i = 0; i < t->colourCount; ++i)
        if (t->colours[i] == color)
            return t->sources[i];
    const uint8_t rgba[4] = {static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8),
                             static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 24)};
    RColor* source = t->node->newSolidColorSource(rgba, t->transform, &t->order);
    if (source && t->colourCount < SoftwareTarget::kColourSlots) {
        t->colours[t->colourCount] = color;
        t->sources[t->colourCount++] = source;
    }
    return source;
}

void EDevice::clipToRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (!drawTarget)
        return;
    const SRECT local{left, right, top, bottom};
    SRECT box;
    matrixTransformRect(&drawTarget->toDevice, &local, &box);
    if (clipped) {
        box.xmin = std::max(box.xmin, clipBox.xmin);
        box.xmax = std::min(box.xmax, clipBox.xmax);
        box.ymin = std::max(box.ymin, clipBox.ymin);
        box.ymax = std::min(box.ymax, clipBox.ymax);
    }
    clipBox = box;
    clipped = true;
}

void EDevice::pushClip(const SRECT* rect)
{
    const int slot = std::min<int>(clipStackDepth, kClipSlots - 1);
    clipStack[slot] = clipBox;
    clippedStack[slot] = clipped;
    ++clipStackDepth;
    if (rect)
        clipToRect(rect->xmin, rect->ymin, rect->xmax, rect->ymax);
}

void EDevice::popClip()
{
    if (clipStackDepth == 0)
        return;
    --clipStackDepth;
    const int slot = std::min<int>(clipStackDepth, kClipSlots - 1);
    clipBox = clipStack[slot];
    clipped = clippedStack[slot];
}

// Adds a device rectangle, cut by the clip, as fill edges.
static void addDeviceRect(EDevice& device, SRECT box, RColor* colour)
{
    EDevice::SoftwareTarget* t = device.drawTarget;
    if (device.clipped) {
        box.xmin = std::max(box.xmin, device.clipBox.xmin);
        box.xmax = std::min(box.xmax, device.clipBox.xmax);
        box.ymin = std::max(box.ymin, device.clipBox.ymin);
        box.ymax = std::min(box.ymax, device.clipBox.ymax);
    }
    if (box.xmin >= box.xmax || box.ymin >= box.ymax)
        return;
    addTransformedRectEdges(t->raster, box, identityMatrix(), colour, t->state, nullptr, &t->node->edgeCache);
}

// A field rectangle's device box under the pass's matrix.
static SRECT deviceBoxOf(const EDevice& device, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    const SRECT local{std::min(left, right), std::max(left, right), std::min(top, bottom), std::max(top, bottom)};
    SRECT box;
    matrixTransformRect(&device.drawTarget->toDevice, &local, &box);
    return box;
}

void EDevice::fillRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color)
{
    if (RColor* colour = colorFor(color))
        addDeviceRect(*this, deviceBoxOf(*this, left, top, right, bottom), colour);
}

SStroker* EDevice::lineStroker(bool forOwnerTarget)
{
    SStroker*& stroker = forOwnerTarget ? ownerLineStroker : nodeLineStroker;
    if (!stroker && drawTarget && drawTarget->node)
        stroker = new SStroker(drawTarget->raster, drawTarget->state, &drawTarget->node->edgeCache, 0, 0);
    return stroker;
}

void EDevice::releaseLineStrokers()
{
    delete ownerLineStroker;
    delete nodeLineStroker;
    ownerLineStroker = nullptr;
    nodeLineStroker = nullptr;
}

// Cuts the segment p..q to the box (Liang-Barsky); false when nothing of it
// lies inside.
static bool clipSegment(const SRECT& box, SPOINT* p, SPOINT* q)
{
    const double dx = double(q->x) - p->x;
    const double dy = double(q->y) - p->y;
    double t0 = 0.0;
    double t1 = 1.0;
    const double edges[4][2] = {{-dx, double(p->x) - box.xmin},
                                {dx, double(box.xmax) - p->x},
                                {-dy, double(p->y) - box.ymin},
                                {dy, double(box.ymax) - p->y}};
    for (const auto& e : edges) {
        if (e[0] == 0.0) {
            if (e[1] < 0.0)
                return false;
            continue;
        }
        const double t = e[1] / e[0];
        if (e[0] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const SPOINT from = *p;
    *p = SPOINT{static_cast<int32_t>(std::lrint(from.x + t0 * dx)), static_cast<int32_t>(std::lrint(from.y + t0 * dy))};
    *q = SPOINT{static_cast<int32_t>(std::lrint(from.x + t1 * dx)), static_cast<int32_t>(std::lrint(from.y + t1 * dy))};
    return true;
}

// Strokes the device segments from[i]..to[i] one pixel wide in the colour,
// each cut by the device's clip.
static void strokeDeviceSegments(EDevice& device, const SPOINT* from, const SPOINT* to, int count, RColor* colour)
{
    SStroker* stroker = device.lineStroker(true);
    if (!stroker)
        return;
    // Width 1: the stroker widens it to one pixel of sub-samples.
    stroker->beginStroke(1, colour);
    for (int i = 0; i < count; ++i) {
        SPOINT p = from[i];
        SPOINT q = to[i];
        if (device.clipped && !clipSegment(device.clipBox, &p, &q))
            continue;
        const QuadCurve line{p, SPOINT{(p.x + q.x) / 2, (p.y + q.y) / 2}, q, 1};
        stroker->addCurve(&line);
    }
    stroker->endStroke();
}

void EDevice::drawRuleLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color)
{
    RColor* colour = colorFor(color);
    if (!colour)
        return;
    const SPOINT ends[2] = {{x1, y1}, {x2, y2}};
    SPOINT device[2];
    for (int i = 0; i < 2; ++i)
        matrixTransformPoint(&drawTarget->toDevice, &ends[i], &device[i]);
    strokeDeviceSegments(*this, &device[0], &device[1], 1, colour);
}

void EDevice::drawBox(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t borderColor,
                      uint32_t backgroundColor, bool drawBorder, bool drawBackground)
{
    if (!drawTarget || (!drawBorder && !drawBackground))
        return;
    if (drawBackground)
        fillRectangle(left, top, right, bottom, backgroundColor);
    if (!drawBorder)
        return;
    RColor* colour = colorFor(borderColor);
    if (!colour)
        return;
    // The rectangle's edges stroked one pixel wide: down the left edge,
    // right along the bottom, up the right edge and left along the top, so
    // that the stroke covers the pixels just outside the right and bottom
    // edges and just inside the left and top ones.
    const SRECT local{std::min(left, right), std::max(left, right), std::min(top, bottom), std::max(top, bottom)};
    const SPOINT corners[4] = {{local.xmin, local.ymin},
                               {local.xmin, local.ymax},
                               {local.xmax, local.ymax},
                               {local.xmax, local.ymin}};
    SPOINT from[4];
    SPOINT to[4];
    for (int i = 0; i < 4; ++i) {
        matrixTransformPoint(&drawTarget->toDevice, &corners[i], &from[i]);
        matrixTransformPoint(&drawTarget->toDevice, &corners[(i + 1) % 4], &to[i]);
    }
    strokeDeviceSegments(*this, from, to, 4, colour);
}

void EDevice::drawRun(double x, int32_t y, const EChar* items, int count, uint32_t color)
{
    if (!drawTarget || !items || count <= 0)
        return;
    if (mode == kDeviceModeDeviceFonts) {
        drawText(static_cast<int32_t>(x), y, items, count, color, owner ? owner->swfVersion() : 10);
        return;
    }
    if (mode != kDeviceModeEmbeddedFonts)
        return;
    int32_t offset = 0;
    auto* font = const_cast<SCharacter*>(static_cast<const SCharacter*>(findEmbeddedFont(&offset)));
    if (!font)
        return;
    std::unique_ptr<uint16_t[]> glyphs(getGlyphIndices(items, count));
    if (!glyphs)
        return;
    const int version = owner ? owner->swfVersion() : 10;
    const bool kerning = version > 7 && kerningEnabled();
    const void* table = kerning ? getKerningTable() : nullptr;
    const int32_t spacing =
        version > 7 && letterSpacing() != 0 && owner ? owner->scaleByMatrix(letterSpacing(), false) : 0;
    ensureCurrentMetrics(version);
    const bool snap = version >= 7 && (font->u.font.flags & kFontSmallTextFlag) != 0;
    int32_t penX = snap ? snapNearest(static_cast<int32_t>(x)) : static_cast<int32_t>(x);
    const int32_t penY = snap ? snapNearest(y) : y;
    const int64_t advances = layoutStart(font, offset) + 6;
    const int32_t em = emOf(font);
    const int64_t s = std::abs(int64_t{fontSize()});
    const double scale = double(s) / em;
    // Text is opaque: the format's colour gives red, green and blue.
    RColor* colour = colorFor(0xFF000000u | (color & 0xFFFFFFu));
    if (!colour)
        return;
    const SRECT* clip = clipped ? &clipBox : nullptr;
    // With advanced anti-aliasing the glyphs go to the draw call's
    // distance-field renderer as records of the node's glyph colour.
    pellior::SPelliorRenderer* renderer = owner && owner->rendererActive ? owner->getRenderer() : nullptr;
    RColor* glyphColour = nullptr;
    uint32_t fontHash = 0;
    // The glyph records take the solid colour's bytes: the format's colour
    // through the pass's colour transform, premultiplied.
    const RPixel& rgba = colour->rgba;
    const uint32_t colourBytes = uint32_t(std::min<uint16_t>(rgba.a, 255)) << 24 |
                                 uint32_t(std::min<uint16_t>(rgba.r, 255)) << 16 |
                                 uint32_t(std::min<uint16_t>(rgba.g, 255)) << 8 | std::min<uint16_t>(rgba.b, 255);
    if (renderer) {
        // A font without distance-field glyph information draws as outlines.
        fontHash = renderer->fontHashOf(font);
        glyphColour = fontHash ? renderer->colour() : nullptr;
        if (fontHash && !glyphColour)
            glyphColour = renderer->prepare(false, false, &drawTarget->order, false);
        if (!glyphColour)
            renderer = nullptr;
    }
    const int32_t gridFit = renderer ? gridFitOf(renderer) : 0;
    // The distance-field pen moves in floating point, unsnapped.
    double fieldPenX = x;
    for (int i = 0; i < count; ++i) {
        if (glyphs[i] == kNoGlyph)
            continue;
        if (renderer) {
            clearAdvanceAdjust(renderer);
            const pellior::PelliorPen pen{float(fieldPenX), float(y)};
            pellior::pelliorRenderTextRun(renderer, font, glyphColour, fontHash, items[i].code, glyphs[i],
                                          colourBytes, static_cast<int32_t>(s), &pen, false);
            const int32_t advance = glyphAdvance(font, advances, glyphs[i], kerning ? table : nullptr, items[i].code,
                                                 i + 1 < count ? &items[i + 1] : nullptr);
            fieldPenX += spacing + distanceFieldAdvance(*renderer, gridFit, items[i].code, s, em, advance);
            continue;
        }
        MATRIX glyph;
        matrixSet(&glyph, scale, 0, 0, scale, penX, penY);
        MATRIX toDevice;
        matrixConcat(&glyph, &drawTarget->toDevice, &toDevice);
        if (!glyphedges::addGlyphEdges(font, glyphs[i], toDevice, drawTarget->list, drawTarget->raster,
                                       drawTarget->state, colour, &drawTarget->node->edgeCache, clip)) {
            // A shape outside the font's data ends the run and stops the player.
            requestQuitFor(font);
            return;
        }
        const int32_t advance = glyphAdvance(font, advances, glyphs[i], kerning ? table : nullptr, items[i].code,
                                             i + 1 < count ? &items[i + 1] : nullptr);
        const auto w = static_cast<int32_t>(s * advance / em + spacing);
        penX += snap ? snapUp(w) : w;
    }
}
