// A text-engine line drawn in software: the line's device-font runs, then
// its embedded-font runs (or, when the line asks for outlines of every
// glyph, all its runs in one walk), gathered by glyph batches. Each glyph's
// outline is read from its font (a device font's file, or the compact font
// data of the movie's font character), turned by the run's quarter turns,
// placed at its pen and filled in the run's colour as edges on the node's
// edge list, which the render walk hands to the rasteriser after the node
// drew. Under a blend layer the device-font runs are rasterised first into
// the node's temporary bitmap (a pass of their own), and the node's edges
// fill the bitmap's rectangle with it.
#include "api/text/engine/TextGlyphBatch.h"
#include "api/text/engine/TextLineObject.h"
#include "api/text/engine/TextSObject.h"
#include "player/display/DisplayPlayer.h"
#include "player/display/context/DisplayContext.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/draw/FillSources.h"
#include "player/display/list/DisplayList.h"
#include "player/display/render/CanvasPass.h"
#include "player/display/text/OutlineEdges.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SRECT.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/BitmapFill.h"
#include "render/software/DrawTransform.h"
#include "render/software/RColor.h"
#include "render/software/RRaster.h"
#include "render/software/RasterPaint.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/SBitmapCore.h"
#include "player/foundation/geometry/QuadCurve.h"
#include "player/swf/SCharacter.h"
#include "text/classic/CTEFontSets.h"
#include "text/classic/CTETextServices.h"
#include "text/classic/DeviceGlyphOutlines.h"
#include "text/services/fonts/tykFont.h"

#include <algorithm>
#include <cstdint>

namespace tolvane {

namespace {

// Font units (y up) of one glyph, turned by the run's quarter turns and put
// at the pen (1/2048 pixel, y up), to twips (y down) and on through the
// draw matrix.
class TurnedGlyph final : public DeviceGlyphOutlines::Sink {
public:
    TurnedGlyph(glyphedges::OutlineEdges& edges, const MATRIX& toDevice, double unitsToLine, uint32_t rotation,
                int32_t penX, int32_t penY)
        : m_edges(edges),
          m_a(matrixGetA(&toDevice)),
          m_b(matrixGetB(&toDevice)),
          m_c(matrixGetC(&toDevice)),
          m_d(matrixGetD(&toDevice)),
          m_tx(toDevice.tx),
          m_ty(toDevice.ty),
          m_scale(unitsToLine),
          m_rotation(rotation & 3),
          m_penX(penX),
          m_penY(penY)
    {
    }

    void moveTo(double x, double y) override
    {
        double dx, dy;
        place(x, y, &dx, &dy);
        m_edges.moveTo(dx, dy);
    }
    void lineTo(double x, double y) override
    {
        double dx, dy;
        place(x, y, &dx, &dy);
        m_edges.lineTo(dx, dy);
    }
    void quadTo(double cx, double cy, double x, double y) override
    {
        double px, py, qx, qy;
        place(cx, cy, &px, &py);
        place(x, y, &qx, &qy);
        m_edges.quadTo(px, py, qx, qy);
    }
    void cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) override
    {
        double ax, ay, bx, by, ex, ey;
        place(c1x, c1y, &ax, &ay);
        place(c2x, c2y, &bx, &by);
        place(x, y, &ex, &ey);
        m_edges.cubicTo(ax, ay, bx, by, ex, ey);
    }

private:
    // The quarter turns of the line's y-up frame, as the line's offsets
    // turn (rotateOffset): (x, y) → (-y, x) per turn.
    void turn(double x, double y, double* outX, double* outY) const
    {
        switch (m_rotation) {
        case 1:
            *outX = -y;
            *outY = x;
            return;
        case 2:
            *outX = -x;
            *outY = -y;
            return;
        case 3:
            *outX = y;
            *outY = -x;
            return;
        default:
            *outX = x;
            *outY = y;
            return;
        }
    }
    void place(double x, double y, double* outX, double* outY) const
    {
        double tx, ty;
        turn(x * m_scale, y * m_scale, &tx, &ty);
        // 1/2048 pixel, y up → twips, y down.
        const double lineX = (m_penX + tx) * 20.0 / 2048.0;
        const double lineY = -(m_penY + ty) * 20.0 / 2048.0;
        *outX = m_a * lineX + m_c * lineY + m_tx;
        *outY = m_b * lineX + m_d * lineY + m_ty;
    }

    glyphedges::OutlineEdges& m_edges;
    double m_a, m_b, m_c, m_d, m_tx, m_ty;
    double m_scale;
    uint32_t m_rotation;
    int32_t m_penX;
    int32_t m_penY;
};

// The runs of a batch as fill edges of one colour source per run colour.
class RunEdges final : public TextGlyphBatch::Drawer {
public:
    RunEdges(TextSObject* node, RasterPlayerServices* raster, const DrawTransform& transform)
        : m_node(node), m_raster(raster), m_transform(transform)
    {
    }

    void drawRun(const TextRunKey& key, const TextGlyphSlot* glyphs, int32_t count) override
    {
        if (!key.font || key.size <= 0 || (key.colour >> 24) == 0)
            return;
        tyk::tykStatus status = 0;
        const int32_t em = tyk::tykFontUnitsPerEm(&status, key.font);
        if (status != 0 || em <= 0)
            return;
        const uint8_t rgba[4] = {static_cast<uint8_t>(key.colour >> 16), static_cast<uint8_t>(key.colour >> 8),
                                 static_cast<uint8_t>(key.colour), static_cast<uint8_t>(key.colour >> 24)};
        RColor* colour = m_node->newSolidColorSource(rgba, &m_transform, &m_order);
        if (!colour)
            return;
        glyphedges::OutlineEdges edges(m_raster, m_node->getSurfaceRenderState(), colour, &m_node->edgeCache,
                                       nullptr);
        // A font the text services found on the system is read from its
        // file; any other (an embedded font, the engine's font set) through
        // its font record, falling back to the file.
        SCharacter* record = tyk::tykFontFormatWord(key.font) == 0 ? fontRecordOf(key.font) : nullptr;
        // Font units to the line's 1/2048 pixel: the run size is in those.
        const double unitsToLine = static_cast<double>(key.size) / em;
        for (int32_t i = 0; i < count; ++i) {
            if (record && drawRecordGlyph(record, key, glyphs[i], edges))
                continue;
            TurnedGlyph glyph(edges, m_transform.matrix, unitsToLine, key.rotation, glyphs[i].x, glyphs[i].y);
            if (DeviceGlyphOutlines::walk(key.font, glyphs[i].glyph, glyph))
                edges.close();
        }
    }

private:
    // One glyph of a font record: its outline at the run's size comes in
    // twips, y down, from the glyph's origin; turned from there like a
    // file's outline. False when the record gives no step at all.
    bool drawRecordGlyph(SCharacter* record, const TextRunKey& key, const TextGlyphSlot& slot,
                         glyphedges::OutlineEdges& edges)
    {
        MATRIX size{};
        size.form = kMatrixFormFixed;
        const double pixels = static_cast<double>(key.size) / 2048.0;
        matrixSet(&size, pixels, 0, 0, pixels, 0, 0);
        record->loadGlyphOutline(slot.glyph, &size);
        // Twips (y down) to the line's units (1/2048 pixel, y up).
        TurnedGlyph glyph(edges, m_transform.matrix, 2048.0 / 20.0, key.rotation, slot.x, slot.y);
        QuadCurve step{};
        bool any = false;
        for (int32_t kind = record->nextOutlineStep(nullptr, &step); kind != SCharacter::kOutlineEnd;
             kind = record->nextOutlineStep(nullptr, &step)) {
            any = true;
            if (kind == SCharacter::kOutlineMove)
                glyph.moveTo(step.anchor2.x, -step.anchor2.y);
            else if (step.isLine)
                glyph.lineTo(step.anchor2.x, -step.anchor2.y);
            else
                glyph.quadTo(step.control.x, -step.control.y, step.anchor2.x, -step.anchor2.y);
        }
        if (any)
            edges.close();
        return any;
    }

    TextSObject* m_node;
    RasterPlayerServices* m_raster;
    const DrawTransform& m_transform;
    int32_t m_order = 1;
};

}  // namespace

namespace {

// Premultiplied 0xAARRGGBB, the temporary bitmap's pixels.
constexpr int32_t kTempBitmapFormat = 8;
// The display context makes off-screen canvases for this flag.
constexpr uint32_t kOffscreenCanvas = 0x100;

RasterPlayerServices* rasterOf(SObject* node, DisplayList** listOut)
{
    DisplayList* list = node->getSurfaceDisplayList();
    if (!list) {
        DisplayPlayer* p = DisplayPlayer::ofHeapObject(node);
        list = p ? p->mainDisplayList() : nullptr;
    }
    if (listOut)
        *listOut = list;
    return list ? list->rasterPlayer() : nullptr;
}

// One batch of the line's glyphs of the kind as edges of the node.
void drawBatch(TextSObject* node, TextLineObject* owner, const DrawTransform& transform, TextGlyphBatch::Mode mode,
               uint64_t clusters)
{
    RasterPlayerServices* raster = rasterOf(node, nullptr);
    if (!raster || clusters == 0)
        return;
    RunEdges drawer(node, raster, transform);
    TextGlyphBatch batch(owner->shapedLine(), owner->lineRotation(), mode, drawer);
    batch.reserve(static_cast<int32_t>(std::min<uint64_t>(clusters, INT32_MAX)), owner->toplevel());
}

}  // namespace

void TextSObject::drawDeviceRuns(const DrawTransform& drawTransform)
{
    if (TextLineObject* owner = line())
        drawBatch(this, owner, drawTransform, TextGlyphBatch::kDeviceFonts, owner->deviceClusters());
}

void TextSObject::drawOutlineRuns(const DrawTransform& drawTransform)
{
    TextLineObject* owner = line();
    if (!owner)
        return;
    // Under scaling mode 3 every glyph is an outline.
    if (owner->scalingMode3())
        drawBatch(this, owner, drawTransform, TextGlyphBatch::kAllOutlines,
                  uint64_t{owner->outlineClusters()} + owner->deviceClusters());
    else
        drawBatch(this, owner, drawTransform, TextGlyphBatch::kEmbeddedOutlines, owner->outlineClusters());
}

bool TextSObject::drawDeviceGlyphsToTempBitmap(const DrawTransform& drawTransform)
{
    DisplayRenderState* state = getSurfaceRenderState();
    RRaster* r = state ? state->raster : nullptr;
    DisplayList* list = nullptr;
    RasterPlayerServices* raster = rasterOf(this, &list);
    DisplayContext* context = list ? list->displayContext : nullptr;
    if (!r || !r->canvas || !raster || !context)
        return false;
    // The node's device area in pixels, a pixel wider on every side, cut to
    // the render state's clip.
    const int32_t f = std::max(r->antialias, 1);
    if (rectIsEmpty(&deviceBounds))
        return true;
    SRECT grown = deviceBounds;
    rectDownscale(&grown, f);
    rectInflate(1, &grown);
    SRECT area;
    rectIntersect(&grown, &r->pixelClip, &area);
    if (rectIsEmpty(&area))
        return true;
    const int32_t width = area.xmax - area.xmin;
    const int32_t height = area.ymax - area.ymin;
    if (width < 1 || height < 1)
        return true;
    if (!m_tempBitmap || m_tempBitmap->width() != width || m_tempBitmap->height() != height ||
        m_tempContext != context) {
        releaseTempBitmap();
        m_tempBitmap = context->createCanvas(width, height, kTempBitmapFormat, kOffscreenCanvas);
        if (!m_tempBitmap)
            return false;
        if (m_tempBitmap->width() != width || m_tempBitmap->height() != height ||
            m_tempBitmap->pixelFormat() != kTempBitmapFormat) {
            releaseTempBitmap();
            return false;
        }
        m_tempContext = context;
        m_tempCacheItem = new TextSObjectTempBitmapCacheItem(raster->bitmapCache(), m_tempBitmap, this);
    }
    m_tempCacheItem->moveToFront();
    const SRECT whole{0, width, 0, height};
    // The bitmap stays locked while it exists: the pass that shows it reads
    // it when it finishes. A failed lock draws nothing.
    if (!m_tempBitmapLocked) {
        if (!m_tempBitmap->lock(&whole))
            return true;
        m_tempBitmapLocked = true;
    }
    m_tempBitmap->clearRect(&whole, 0);
    {
        // A pass of the node's own over the bitmap, the area's top-left at
        // its origin, without the layers: the rectangle carries the glyphs
        // into them.
        CanvasPass pass(*state, m_tempBitmap, whole);
        DrawTransform shifted{};
        shifted.copyFrom(drawTransform);
        shifted.matrix.tx -= area.xmin * f;
        shifted.matrix.ty -= area.ymin * f;
        const DrawTransform none{};
        DisplayRenderState* listState = list->swapRenderState(&pass.state);
        freeRenderLists();
        DrawTransform unlayered{};
        unlayered.matrix = shifted.matrix;
        unlayered.colorTransform = shifted.colorTransform;
        drawDeviceRuns(unlayered);
        rasterAddShape(&pass.raster, edgeCache, colorSourceCache, nullptr, nullptr);
        rasterFinishPass(&pass.raster);
        freeRenderLists();
        list->swapRenderState(listState);
        shifted.copyFrom(none);
    }
    // The bitmap, pixel for pixel, as the fill of the area's rectangle.
    if (!m_tempTexture) {
        m_tempTexture = new SBitmapCore();
        m_tempTexture->addUser();
    }
    m_tempTexture->attachSource(m_tempBitmap, width, height);
    auto* colour = new RColor(r, false);
    colour->next = colorSourceCache;
    colorSourceCache = colour;
    MATRIX bitmapMatrix;
    matrixSetScale(20 << 16, 20 << 16, &bitmapMatrix);
    colour->setBitmapFill(nullptr, m_tempTexture, &bitmapMatrix, true, false);
    BitmapFillRecord* fill = colour->bitmapFillRecord();
    fill->inverse = MATRIX{};
    fill->inverse.form = kMatrixFormFixed;
    fill->inverse._fixed = MatrixFixedCoefficients{0x10000, 0, 0, 0x10000};
    fill->inverse.tx = -area.xmin * 65536;
    fill->inverse.ty = -area.ymin * 65536;
    colour->blendMode = kColorNormalAlpha;
    if (state->hasTarget())
        colour->setUp();
    m_tempColorMade = true;
    MATRIX toDevice;
    matrixSetScale(f << 16, f << 16, &toDevice);
    REdge* edges = nullptr;
    addTransformedRectEdges(raster, area, toDevice, colour, state, nullptr, &edges);
    if (edges) {
        REdge* last = edges;
        while (last->next)
            last = last->next;
        last->next = edgeCache;
        edgeCache = edges;
    }
    m_tempEdgesMade = true;
    return true;
}

void TextSObject::draw(const DrawTransform& drawTransform, Scale9Record*, bool, bool)
{
    TextLineObject* owner = line();
    if (!owner || !owner->shapedLine())
        return;
    // The GPU path of text-engine lines is not built: in software only.
    if (corePlayerRenderInterfaceOf(this))
        return;
    // Edges and colours already built are drawn as they are.
    if (edgeCache || colorSourceCache)
        return;
    drawDeviceGlyphs(drawTransform);
    drawOutlineGlyphs(drawTransform);
}

void TextSObject::drawDeviceGlyphs(const DrawTransform& drawTransform)
{
    if (!hasDeviceGlyphs())
        return;
    // Under a blend layer the glyphs go through the temporary bitmap (as
    // edges when it cannot be had).
    if (drawTransform.blendStack.count > 0 && drawDeviceGlyphsToTempBitmap(drawTransform))
        return;
    drawDeviceRuns(drawTransform);
}

void TextSObject::drawOutlineGlyphs(const DrawTransform& drawTransform)
{
    // The embedded fonts' outlines are edges in every case.
    if (hasOutlineGlyphs())
        drawOutlineRuns(drawTransform);
}

}  // namespace tolvane
