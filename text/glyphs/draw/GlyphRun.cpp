// One draw call's renderer, one glyph of a run, and the glyph images the
// rasteriser's painter asks for.
#include "text/glyphs/draw/GlyphRun.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/draw/FillSources.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/swf/EmbeddedFontServices.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/TagCodes.h"
#include "render/software/RColor.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/RDensityInfo.h"
#include "text/glyphs/CSMSettings.h"
#include "text/glyphs/CSMTables.h"
#include "text/glyphs/GlyphPlayerServices.h"
#include "text/glyphs/GlyphRunParams.h"
#include "text/glyphs/Pellior.h"
#include "text/glyphs/PlayerLockHold.h"
#include "text/glyphs/draw/GlyphOutlines.h"
#include "vm/gc/CoreCriticalSectionBase.h"
#include "vm/gc/SpinLock.h"

namespace pellior {

namespace {

// The text's bounds grow by this on every side (twips).
constexpr int32_t kBoundsMargin = 60;
// Below this (radians) a grid-fitted run counts as unrotated.
constexpr float kUnrotated = 0.001f;
// The image's extra words: the glyph info, then the rasteriser's view of
// the image, then the image's own address (from the view back to it).
constexpr uint16_t kInfoWords = sizeof(DFGlyphInfo) / 4;
constexpr uint16_t kViewWords = sizeof(RGlyphImage) / 4;
constexpr uint16_t kBackWords = sizeof(DFImage*) / 4;
constexpr uint16_t kExtraWords = kInfoWords + kViewWords + kBackWords;
static_assert(sizeof(RGlyphImage) % 8 == 0 && sizeof(DFImage) % 8 == 0 && kInfoWords % 2 == 0);

bool isDefineFont4(const SCharacter* font)
{
    return font->m_tagCode == swftag::kDefineFont4;
}

RGlyphImage* viewOf(DFImage* image)
{
    return reinterpret_cast<RGlyphImage*>(image->extra + kInfoWords);
}

DFImage* imageOfView(RGlyphImage* view)
{
    DFImage* image;
    std::memcpy(&image, reinterpret_cast<uint32_t*>(view) + kViewWords, sizeof image);
    return image;
}

// Fills the rasteriser's view of an image made here.
void bindView(DFImage* image)
{
    RGlyphImage* view = viewOf(image);
    view->width = image->width;
    view->height = image->height;
    view->format = image->format ? kGlyphImageLcd : kGlyphImageGrey;
    view->pixels = image->pixels;
    std::memcpy(reinterpret_cast<uint32_t*>(view) + kViewWords, &image, sizeof image);
}

// The record's rectangle from a placement (y up in the core, down on the
// device).
void placeRecord(RGlyphRecord* g, const DFPlacement& p)
{
    g->left = static_cast<int16_t>(p.originX);
    g->right = static_cast<int16_t>(p.originX + p.imageWidth);
    g->top = static_cast<int16_t>(-p.originY - p.imageHeight);
    g->bottom = static_cast<int16_t>(g->top + p.imageHeight);
}

bool tooLarge(const DFPlacement& p)
{
    return p.imageWidth > kLargestGlyphImage || p.imageHeight > kLargestGlyphImage;
}

// The shape of the key: from the cache, or built from the glyph's outline
// and inserted. The render setup fills params, placement, scales and
// info. *owned is set when the shape is the caller's to destroy (the
// cache refused it). Under the player lock.
const DFShape* findOrBuildShape(Pellior* renderer, SCharacter* font, uint16_t code, float outlineSize,
                                const PelliorShapeKey& key, const DFRunParams& run, int32_t halfPixelShift,
                                DFRenderParams* params, DFPlacement* placement, DFGlyphScales* scales,
                                DFGlyphInfo* info, bool* owned)
{
    *owned = false;
    DFContext* context = renderer->context();
    DFCache* cache = renderer->shapeCache();
    int32_t found = 0;
    void* hit = dfCacheLookup(context, cache, key.words, 1, &found, renderer->stamp);
    if (found) {
        const auto* shape = static_cast<const DFShape*>(hit);
        dfSetupGlyphRender(context, shape, &run, params, placement, scales, info, halfPixelShift);
        return shape;
    }
    // DefineFont4 outlines come from the text services at the outline size.
    SADFPath path(renderer, font, code);
    const bool built = isDefineFont4(font) ? path.buildFromFontOutline(outlineSize) : path.buildFromGlyphShape();
    if (!built || path.outline()->elementCount < 2)
        return nullptr;
    loadGlyphZones(renderer, font, path.outline());
    dfSetupGlyphRenderFromOutline(context, path.outline(), &run, params, placement, scales, info, halfPixelShift);
    DFShape* shape = dfCreateShape(context, path.outline());
    if (!shape)
        return nullptr;
    if (dfCacheInsert(context, cache, hit, key.words, shape, renderer->stamp) != 0)
        *owned = true;
    return shape;
}

Pellior* rendererOfRecord(const RGlyphRecord* glyph, GlyphPlayerServices** player)
{
    *player = nullptr;
    if (!glyph->font || !glyph->font->m_player)
        return nullptr;
    DisplayPlayer* owner = DisplayPlayer::ofHeapObject(glyph->font->m_player);
    DisplayPlayerServices* services = owner ? owner->displayServices() : nullptr;
    *player = services ? services->glyphServices() : nullptr;
    return *player ? (*player)->pelliorSlot() : nullptr;
}

class GlyphImageRenderer final : public DistanceFieldGlyphRenderer {
public:
    void releaseGlyphImage(RGlyphImage* view) override
    {
        if (!view)
            return;
        DFImage* image = imageOfView(view);
        if (image->refCount > 0)
            --image->refCount;
        if (image->refCount == 0)
            dfDestroyImage(nullptr, image);
    }
    void retainGlyphImage(RGlyphImage* view) override
    {
        if (view)
            ++imageOfView(view)->refCount;
    }
    void renderGlyphImage(RDensityInfo* run, RGlyphRecord* glyph) override
    {
        // Painters sharing the run (the workers' clones) test the record
        // before they take the lock: the one that comes second finds the
        // image here and takes no second reference, which would be lost.
        if (glyph->image || glyph->hasImage == 1)
            return;
        GlyphPlayerServices* player = nullptr;
        Pellior* renderer = rendererOfRecord(glyph, &player);
        if (!renderer || !getGlyphImage(renderer, player, run, glyph)) {
            // Asked once: a glyph that cannot be drawn is not asked again.
            glyph->image = nullptr;
            glyph->hasImage = 1;
        }
    }
};

// The movie of the glyph's timeline: the node's variable scope, else its
// placing timeline, else (DefineFont4 fonts only) its character's movie.
ScriptPlayer* timelineMovieOf(SObject* node, const SCharacter* font)
{
    if (!node)
        return nullptr;
    if (ScriptThread* scope = node->getVariableScope())
        return scope->m_movie;
    if (node->thread)
        return node->thread->m_movie;
    if (isDefineFont4(font) && node->character)
        return node->character->m_player;
    return nullptr;
}

// The node's first glyph colour of the kind, or null.
RColor* glyphColourOf(SObject* node, uint8_t kind)
{
    for (RColor* c = node->colorSourceCache; c; c = c->next)
        if (c->kind == kind)
            return c;
    return nullptr;
}

}  // namespace

RColor* newGlyphColour(SObject* node, uint8_t kind, const SRECT& box, int32_t* counter)
{
    DisplayList* list = node->getSurfaceDisplayList();
    if (!list) {
        DisplayPlayer* owner = DisplayPlayer::ofHeapObject(node);
        list = owner ? owner->mainDisplayList() : nullptr;
    }
    RasterPlayerServices* raster = list ? list->rasterPlayer() : nullptr;
    const DisplayRenderState* state = node->getSurfaceRenderState();
    if (!raster || !state)
        return nullptr;
    int32_t ignored = 1;
    RColor* colour = node->newTextColor(counter ? counter : &ignored, kind == kColorLcdGlyphs);
    auto* run = static_cast<RDensityInfo*>(colour->record);
    run->init();
    run->owner = raster;
    run->renderer = pelliorGlyphImageRenderer();
    if (!rectIsEmpty(&box)) {
        MATRIX identity;
        matrixSetScale(0x10000, 0x10000, &identity);
        addTransformedRectEdges(raster, box, identity, colour, state, nullptr, &node->edgeCache);
    }
    if (state->hasTarget())
        colour->setUp();
    return colour;
}

bool textNeedsGreyscale(SObject* node)
{
    const DisplayRenderState* state = node ? node->getSurfaceRenderState() : nullptr;
    // Sub-pixel coverage is made for the device's own pixel order: a cached
    // image (composited later, perhaps moved or scaled) and a projected
    // surface are not shown in it.
    return state && (state->imagePass != 0 || state->projecting != 0);
}

DistanceFieldGlyphRenderer* pelliorGlyphImageRenderer()
{
    static GlyphImageRenderer renderer;
    return &renderer;
}

SPelliorRenderer::SPelliorRenderer(GlyphPlayerServices* player, Pellior* pellior, SObject* textNode,
                                   const SRECT* fieldBounds, const MATRIX* drawMatrix, const MATRIX* boundsMatrixIn)
    : node(textNode), textField(fieldBounds), matrix(drawMatrix), boundsMatrix(boundsMatrixIn), renderer(pellior),
      m_player(player)
{
    const DisplayRenderState* state = node ? node->getSurfaceRenderState() : nullptr;
    m_pixelScale = state && state->pixelScale > 0 ? state->pixelScale : 1;
    if (!matrix)
        return;
    const double n = m_pixelScale;
    const double ma = matrixGetA(matrix), mb = matrixGetB(matrix);
    const double mc = matrixGetC(matrix), md = matrixGetD(matrix);
    a = float(ma / n);
    b = float(mb / n);
    c = float(mc / n);
    d = float(md / n);
    tx = static_cast<int32_t>(std::lrint(matrix->tx / n));
    ty = static_cast<int32_t>(std::lrint(matrix->ty / n));
    angle = float(-std::atan2(mb, ma));
    scaleX = float(std::sqrt(ma * ma + mb * mb) * 20.0 / n);
    scaleY = float(std::sqrt(mc * mc + md * md) * 20.0 / n);
}

void SPelliorRenderer::computeBounds()
{
    SRECT local;
    const MATRIX* with = nullptr;
    if (textField && matrix) {
        local = *textField;
        with = matrix;
    } else if (node && boundsMatrix) {
        node->calcCharacterBounds(false, &local);
        with = boundsMatrix;
    }
    if (!with || local.xmin > local.xmax || local.ymin > local.ymax) {
        rectSetEmpty(&bounds);
        return;
    }
    local.xmin -= kBoundsMargin;
    local.ymin -= kBoundsMargin;
    local.xmax += kBoundsMargin;
    local.ymax += kBoundsMargin;
    matrixTransformRect(with, &local, &bounds);
}

RColor* SPelliorRenderer::prepare(bool boundsOnly, bool forceGrey, int32_t* colourCounter, bool searchExisting)
{
    if (!node || !renderer)
        return nullptr;
    node->refreshCSMSettings();
    mode = renderer->displayMode;
    if (boundsOnly) {
        computeBounds();
        return nullptr;
    }
    if (mode == Pellior::kDisplaySubpixel && (forceGrey || textNeedsGreyscale(node) || angle != 0.0f))
        mode = Pellior::kDisplayGrey;
    if (mode != Pellior::kDisplaySubpixel)
        mode = Pellior::kDisplayGrey;
    const uint8_t kind = mode == Pellior::kDisplaySubpixel ? kColorLcdGlyphs : kColorGreyGlyphs;
    if (searchExisting) {
        if (RColor* existing = glyphColourOf(node, kind))
            return m_colour = existing;
    }
    computeBounds();
    return m_colour = newGlyphColour(node, kind, bounds, colourCounter);
}

int32_t ensureTextColor(Pellior* renderer, SObject* node, const MATRIX* matrix, bool forceGrey)
{
    if (!renderer || !node || !matrix)
        return Pellior::kDisplayGrey;
    const int32_t mode = renderer->displayMode == Pellior::kDisplaySubpixel && !forceGrey && !textNeedsGreyscale(node)
                             ? Pellior::kDisplaySubpixel
                             : Pellior::kDisplayGrey;
    const uint8_t kind = mode == Pellior::kDisplaySubpixel ? kColorLcdGlyphs : kColorGreyGlyphs;
    if (glyphColourOf(node, kind))
        return mode;
    // The node's bounds on the device, rounded out to whole 4-unit steps.
    SRECT box;
    node->calcTransformedBounds(*matrix, &box);
    if (!rectIsEmpty(&box)) {
        box.xmin &= ~3;
        box.ymin &= ~3;
        box.xmax = (box.xmax + 3) & ~3;
        box.ymax = (box.ymax + 3) & ~3;
    }
    int32_t counter = 1;
    newGlyphColour(node, kind, box, &counter);
    return mode;
}

uint32_t SPelliorRenderer::fontHashOf(SCharacter* font)
{
    if (font != m_hashedFont) {
        m_hashedFont = font;
        m_fontHash = fontCharacterGetGlyphInfo(font);
    }
    return m_fontHash;
}

CSMTable* SPelliorRenderer::csmTableOf(SCharacter* font, ScriptPlayer* movie)
{
    if (font == m_tableFont && m_table)
        return m_table;
    m_tableFont = font;
    m_table = nullptr;
    char name[256];
    if (isDefineFont4(font)) {
        const char* own = font->u.font.cffName;
        std::snprintf(name, sizeof name, "%s", own && *own ? own : "Builtin-Notdef");
    } else if (font->m_tagCode == swftag::kDefineFont) {
        // A DefineFont font's body is its offset table: its name, when it
        // has one, is the DefineFontInfo's (a length byte, then the name).
        // Without one the name is empty and the CSM hint picks the table.
        const SCharacter::FontData& f = font->u.font;
        name[0] = '\0';
        if (f.fontInfo && f.fontInfoLength > 0) {
            if (f.fontInfoLength < 1 + f.fontInfo[0]) {
                requestQuitForFont(font);
                return nullptr;
            }
            std::memcpy(name, f.fontInfo + 1, f.fontInfo[0]);
            name[f.fontInfo[0]] = '\0';
        }
    } else {
        // The name's length byte stands at offset 2 of the font's body.
        const SCharacter::FontData& f = font->u.font;
        const uint8_t* body = f.data;
        if (!body || f.dataLength < 3 || f.dataLength < 3 + body[2]) {
            requestQuitForFont(font);
            return nullptr;
        }
        std::memcpy(name, body + 3, body[2]);
        name[body[2]] = '\0';
    }
    m_table = renderer->findCSMTable(movie, name, font);
    return m_table;
}

bool pelliorRenderTextRun(SPelliorRenderer* r, SCharacter* font, RColor* colourList, uint32_t fontHash, uint16_t code,
                          uint16_t, uint32_t colourBytes, int32_t sizeTwips, const PelliorPen* pen, bool layoutOnly)
{
    if (!r || !r->renderer || !r->player() || !font || !pen)
        return false;
    SObject* node = r->node;
    // 1. The timeline.
    ScriptPlayer* movie = timelineMovieOf(node, font);
    if (!movie)
        return false;
    GlyphPlayerServices* player = r->player();
    Pellior* renderer = r->renderer;
    PlayerLockHold hold(player);

    // 2. Size in device pixels and grid fitting.
    const float size = float(sizeTwips) * r->scaleY / 20.0f;
    const int32_t gridFit = node->resolveGridFitType();
    float angle = r->angle;
    if (gridFit != 0 && std::fabs(angle) < kUnrotated)
        angle = 0.0f;

    // 4. The font's CSM table.
    CSMTable* table = r->csmTableOf(font, movie);
    if (!table)
        return false;
    // 5. Rows of the colour's type, else of the other type, else the
    // default row.
    const uint32_t colourType = pelliorColourType(colourBytes);
    const CSMRow* lower = nullptr;
    const CSMRow* upper = nullptr;
    table->findRows(node, player, size, colourType, &lower, &upper);
    if (!lower && !upper)
        table->findRows(node, player, size, colourType ^ 1u, &lower, &upper);
    if (!lower && !upper)
        lower = &kDefaultCSMRow;
    // 6. The working row.
    CSMRow working = kDefaultCSMRow;
    if (colourList) {
        const CSMSettings* settings = node->getCSMSettings();
        const CSMSettings plain(node, 0);
        pelliorBlendCSMRows(settings ? *settings : plain, size, &working, lower, upper);
    } else {
        working = lower ? *lower : *upper;
    }

    // 7. The device pen, snapped on axis-aligned runs.
    float x = r->a * pen->x + r->c * pen->y + float(r->tx);
    float y = r->b * pen->x + r->d * pen->y + float(r->ty);
    pelliorSnapPen(isDefineFont4(font), angle, gridFit, &x, &y);

    // 8. Run parameters.
    DisplayPlayer* owner = DisplayPlayer::ofHeapObject(node);
    const int32_t governing = owner ? owner->currentVersion() : player->movieVersion(movie);
    const int32_t movieVersion = player->movieVersion(movie);
    const float quarterPixels = std::rint(float(sizeTwips) / 5.0f);
    DFRunParams run{};
    pelliorFillRunParams(&run, x, -y, quarterPixels / 4.0f, r->scaleX, r->scaleY, angle, r->mode, gridFit,
                         working.insideCutoff, working.outsideCutoff, governing, movieVersion, code);

    RGlyphRecord g{};
    if (!pelliorPlaceGlyph(renderer, font, fontHash, code, run, int32_t(quarterPixels), gridFit, governing,
                           movieVersion, &r->advanceAdjust, layoutOnly || !r->colour() ? nullptr : &g))
        return false;
    if (layoutOnly || !r->colour())
        return true;

    // 11. The record goes to the colour with the working row.
    g.colour = colourBytes;
    g.colourClass = static_cast<uint8_t>(textColourClass(colourBytes & 0xFFFFFFu));
    textColorAddGlyph(static_cast<RDensityInfo*>(r->colour()->record), &g, working);
    return true;
}

bool pelliorPlaceGlyph(Pellior* renderer, SCharacter* font, uint32_t fontHash, uint16_t code, const DFRunParams& run,
                       int32_t sizeQuarterPixels, int32_t gridFit, int32_t governing, int32_t movieVersion,
                       DFGlyphScales* scales, RGlyphRecord* g)
{
    // 9-10. The shape, from the cache or built (the outline size of a
    // DefineFont4 glyph; 0 for SWF glyph shapes).
    const float outlineSize =
        isDefineFont4(font) ? pelliorOutlineSize(sizeQuarterPixels, gridFit, run.angle, run.scaleX, run.scaleY) : 0.0f;
    PelliorShapeKey key;
    pelliorMakeShapeKey(&key, fontHash, code, outlineSize);
    DFRenderParams params{};
    DFPlacement placement{};
    DFGlyphInfo info{};
    DFGlyphScales ignored{};
    bool owned = false;
    const DFShape* shape = findOrBuildShape(renderer, font, code, outlineSize, key, run, movieVersion > 8, &params,
                                            &placement, scales ? scales : &ignored, &info, &owned);
    if (!shape)
        return false;
    if (owned)
        dfDestroyShape(renderer->context(), const_cast<DFShape*>(shape));
    if (tooLarge(placement))
        return false;
    if (!g)
        return true;
    placeRecord(g, placement);
    g->font = font;
    g->angle = run.angle;
    g->scaleX = run.scaleX;
    g->scaleY = run.scaleY;
    g->mode = static_cast<uint8_t>(run.aaMode);
    g->gridFit = static_cast<uint8_t>(gridFit);
    g->code = code;
    g->fontHash = fontHash;
    g->penX = run.penX;
    g->penY = run.penY;
    g->sizeQuarterPixels = static_cast<int16_t>(sizeQuarterPixels);
    g->governingVersion = static_cast<uint8_t>(std::clamp(governing, 0, 255));
    g->movieVersion = static_cast<uint8_t>(std::clamp(movieVersion, 0, 255));
    return true;
}

bool getGlyphImage(Pellior* renderer, GlyphPlayerServices* player, RDensityInfo* run, RGlyphRecord* g)
{
    if (!renderer || !player || !run || !g || !g->font)
        return false;
    // 1. Run parameters with the adjusted cut-offs of the record's row.
    const CSMRow row = g->styleIndex < run->styleCount ? csmRowOfStyle(run->styles[g->styleIndex]) : kDefaultCSMRow;
    DFRunParams params{};
    pelliorFillRunParams(&params, g->penX, g->penY, float(g->sizeQuarterPixels) / 4.0f, g->scaleX, g->scaleY,
                         g->angle, g->mode, g->gridFit, row.adjustedInside, row.adjustedOutside,
                         g->governingVersion, g->movieVersion, g->code);
    const int32_t halfPixelShift = g->movieVersion > 8;
    DFContext* context = renderer->context();
    const bool cacheable = g->angle == 0.0f;
    PelliorImageKey imageKey;
    // 2. An unrotated glyph's image from the cache, placed at its pen.
    if (cacheable) {
        pelliorMakeImageKey(&imageKey, params, g->fontHash, g->code, row.adjustedInside, row.adjustedOutside,
                            g->governingVersion, g->movieVersion);
        int32_t found = 0;
        void* hit = dfCacheLookup(context, renderer->glyphImageCache(), imageKey.words, 1, &found, renderer->stamp);
        if (found) {
            auto* image = static_cast<DFImage*>(hit);
            DFPlacement placement{};
            DFGlyphScales scales{};
            dfPlaceGlyphImage(context, &params, reinterpret_cast<const DFGlyphInfo*>(image->extra), &placement,
                              &scales, halfPixelShift);
            // The placement gives the origin; the size is the image's.
            placement.imageWidth = image->width;
            placement.imageHeight = image->height;
            placeRecord(g, placement);
            g->image = viewOf(image);
            g->hasImage = 0;
            g->gamma = 0;
            ++image->refCount;
            return true;
        }
    }
    // 3-5. Render it from the shape under the player lock.
    PlayerLockHold hold(player);
    const float outlineSize = isDefineFont4(g->font) ? pelliorOutlineSize(g->sizeQuarterPixels, g->gridFit, g->angle,
                                                                          g->scaleX, g->scaleY)
                                                     : 0.0f;
    PelliorShapeKey shapeKey;
    pelliorMakeShapeKey(&shapeKey, g->fontHash, g->code, outlineSize);
    DFRenderParams render{};
    DFPlacement placement{};
    DFGlyphScales scales{};
    DFGlyphInfo info{};
    bool owned = false;
    const DFShape* shape = findOrBuildShape(renderer, g->font, g->code, outlineSize, shapeKey, params,
                                            halfPixelShift, &render, &placement, &scales, &info, &owned);
    if (!shape)
        return false;
    DFImage* image = nullptr;
    if (!tooLarge(placement) && placement.imageWidth > 0 && placement.imageHeight > 0) {
        image = dfCreateImage(context, params.aaMode != 0, placement.imageWidth, placement.imageHeight, kExtraWords);
        dfRenderShape(context, shape, &render, image);
        if (image->format != 0)
            pelliorFillLcdAlpha(image);
    }
    if (owned)
        dfDestroyShape(context, const_cast<DFShape*>(shape));
    if (!image)
        return false;
    std::memcpy(image->extra, &info, sizeof info);
    bindView(image);
    if (cacheable) {
        // The slot is looked up again: the cache may have changed while the
        // image was rendered.
        int32_t found = 0;
        DFCache* cache = renderer->glyphImageCache();
        void* slot = dfCacheLookup(context, cache, imageKey.words, 0, &found, renderer->stamp);
        if (!found && dfCacheInsert(context, cache, slot, imageKey.words, image, renderer->stamp) == 0)
            ++image->refCount;
    }
    placeRecord(g, placement);
    g->image = viewOf(image);
    g->hasImage = 0;
    g->gamma = 0;
    ++image->refCount;
    return true;
}

namespace {

constexpr int32_t kOnePixel = 0x10000;
constexpr int32_t kSixthOfAPixel = 0x10000 / 6;

// Rounds a 16.16 value to a multiple of step (a power of two) (v + step/2) & ~(step - 1).
int32_t roundTo(int32_t v, int32_t step)
{
    return static_cast<int32_t>((static_cast<int64_t>(v) + step / 2) & ~static_cast<int64_t>(step - 1));
}

int32_t floorDiv(int64_t v, int64_t by)
{
    return static_cast<int32_t>(v >= 0 ? v / by : -((-v + by - 1) / by));
}

// The rasterised image of the glyph at the snapped matrix (its first two
// extra words the bitmap's origin less the whole pixels of tx and ty), or
// null.
DFImage* rasterisedImage(Pellior* renderer, SCharacter* font, uint16_t glyph, const EmbeddedGlyphMatrix& snapped,
                         bool snapRows, bool subPixel)
{
    if (!font->rasterizeGlyph(glyph, snapped, snapRows, subPixel))
        return nullptr;
    const EmbeddedGlyphBitmap& b = font->u.font.glyphBitmap;
    if (b.width <= 0 || b.height <= 0 || b.width > kLargestGlyphImage || b.height > kLargestGlyphImage ||
        !b.rows || b.bytesPerPixel != (subPixel ? 3 : 1))
        return nullptr;
    DFImage* image = dfCreateImage(renderer->context(), subPixel, static_cast<uint16_t>(b.width),
                                   static_cast<uint16_t>(b.height), kExtraWords);
    if (!image)
        return nullptr;
    const PelliorGlyphBitmap bitmap{b.width, b.height, b.stride, b.rows};
    pelliorConvertGlyphPixels(renderer, &bitmap, subPixel, nullptr, image);
    if (subPixel)
        pelliorFillLcdAlpha(image);
    image->extra[0] = static_cast<uint32_t>(b.left - (snapped.tx >> 16));
    image->extra[1] = static_cast<uint32_t>(b.top - (snapped.ty >> 16));
    bindView(image);
    return image;
}

}  // namespace

bool drawRasterGlyph(Pellior* renderer, SObject* node, SCharacter* font, uint16_t glyphIndex,
                     const EmbeddedGlyphMatrix& glyphMatrix, uint32_t colourBytes, bool snapRows, bool subPixel)
{
    if (!renderer || !renderer->player() || !node || !font)
        return false;
    // 1. The timeline's movie (a node without one draws only DefineFont4
    // glyphs, through its character's movie).
    ScriptPlayer* movie = timelineMovieOf(node, font);
    if (!movie)
        return false;
    // 2. The node's glyph colour of the mode.
    RColor* colour = glyphColourOf(node, subPixel ? kColorLcdGlyphs : kColorGreyGlyphs);
    auto* run = colour ? static_cast<RDensityInfo*>(colour->record) : nullptr;
    if (!run || !run->owner)
        return false;

    // 3. The translation snapped.
    EmbeddedGlyphMatrix snapped = glyphMatrix;
    snapped.tx = roundTo(glyphMatrix.tx, kOnePixel / 4);
    snapped.ty = roundTo(glyphMatrix.ty, kOnePixel / 4);
    const bool rotated = glyphMatrix.b != 0 || glyphMatrix.c != 0;
    int32_t phase = 0;
    if (rotated) {
        if (glyphMatrix.a == 0 && snapRows)
            snapped.tx = roundTo(snapped.tx, kOnePixel);
    } else {
        if (subPixel) {
            // Sixths of a pixel: the glyph is rasterised at the third below
            // (keeping an odd sixth) and the painter shifts it by the
            // remaining whole thirds, the sub-pixels.
            const int64_t sixths = std::llround(double(snapped.tx) * 6.0 / kOnePixel);
            const int32_t whole = floorDiv(sixths, 6);
            const int32_t within = static_cast<int32_t>(sixths - int64_t{whole} * 6);
            phase = within / 2;
            snapped.tx = static_cast<int32_t>(int64_t{whole} * kOnePixel + (within % 2) * kSixthOfAPixel);
        }
        if (snapRows)
            snapped.ty = roundTo(snapped.ty, kOnePixel);
    }

    // 4. Unrotated and quarter-turned glyphs are cached.
    const bool cacheable = !rotated || glyphMatrix.a == 0;
    DisplayPlayer* owner = DisplayPlayer::ofHeapObject(node);
    GlyphPlayerServices* player = renderer->player();
    const int32_t movieVersion = player->movieVersion(movie);
    const int32_t governing = owner ? owner->currentVersion() : movieVersion;
    const int32_t abcd[4] = {glyphMatrix.a, glyphMatrix.b, glyphMatrix.c, glyphMatrix.d};
    PelliorImageKey key;
    pelliorMakeRasterKey(&key, snapRows, subPixel, fontCharacterGetGlyphInfo(font), glyphIndex, snapped.tx,
                         snapped.ty, abcd, 0, governing, movieVersion);

    Krgc::SpinLockHolder hold(run->owner->renderSpinLock());
    DFContext* context = renderer->context();
    DFCache* cache = renderer->glyphImageCache();
    DFImage* image = nullptr;
    void* slot = nullptr;
    if (cacheable) {
        int32_t found = 0;
        void* hit = dfCacheLookup(context, cache, key.words, 1, &found, renderer->stamp);
        if (found)
            image = static_cast<DFImage*>(hit);
        else
            slot = hit;
    }
    // 5. A miss is rasterised (and cached when it may be).
    if (!image) {
        image = rasterisedImage(renderer, font, glyphIndex, snapped, snapRows, subPixel);
        if (!image)
            return false;
        if (cacheable && dfCacheInsert(context, cache, slot, key.words, image, renderer->stamp) == 0)
            ++image->refCount;
    }
    // 6. The record, with its image.
    RGlyphRecord g{};
    g.left = static_cast<int16_t>((snapped.tx >> 16) + static_cast<int32_t>(image->extra[0]));
    g.top = static_cast<int16_t>((snapped.ty >> 16) + static_cast<int32_t>(image->extra[1]));
    g.right = static_cast<int16_t>(g.left + image->width + (phase != 0 ? 1 : 0));
    g.bottom = static_cast<int16_t>(g.top + image->height);
    g.colour = colourBytes;
    g.colourClass = static_cast<uint8_t>(textColourClass(colourBytes & 0xFFFFFFu));
    g.image = viewOf(image);
    g.hasImage = 1;
    g.lcdFilter = static_cast<uint8_t>(phase);
    g.font = font;
    g.code = glyphIndex;
    g.mode = subPixel ? 1 : 0;
    g.governingVersion = static_cast<uint8_t>(std::clamp(governing, 0, 255));
    g.movieVersion = static_cast<uint8_t>(std::clamp(movieVersion, 0, 255));
    ++image->refCount;
    textColorAddRasterGlyph(run, &g, 0);
    return true;
}

}  // namespace pellior
