// The device's embedded-font services applied to the format it applied
// last, and device-font text drawn in software: each glyph's outline from
// the font's file, scaled to the pixel size, placed where the measuring walk
// puts it and filled as edges on the field's node.
#include "text/classic/CTEDevice.h"

#include "player/display/draw/DisplayRenderState.h"
#include "player/display/node/SObject.h"
#include "player/display/text/OutlineEdges.h"
#include "player/foundation/geometry/MATRIX.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/ColorTransformTable.h"
#include "render/software/RColor.h"
#include "render/software/REdge.h"
#include "render/software/RRaster.h"
#include "render/software/RasterPaint.h"
#include "render/software/RasterPlayerServices.h"
#include "text/classic/DeviceGlyphOutlines.h"
#include "text/services/fonts/tykFont.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Font units (y up) of one glyph to the rasteriser's device coordinates:
// scaled to pixels, flipped, put at the pen, then through the pass's matrix.
class PlacedGlyph final : public DeviceGlyphOutlines::Sink {
public:
    PlacedGlyph(glyphedges::OutlineEdges& edges, const MATRIX& toDevice, double scale, double penX, double penY)
        : m_edges(edges),
          m_a(matrixGetA(&toDevice)),
          m_b(matrixGetB(&toDevice)),
          m_c(matrixGetC(&toDevice)),
          m_d(matrixGetD(&toDevice)),
          m_tx(toDevice.tx),
          m_ty(toDevice.ty),
          m_scale(scale),
          m_penX(penX),
          m_penY(penY)
    {
    }

    void moveTo(double x, double y) override
    {
        m_edges.moveTo(deviceX(x, y), deviceY(x, y));
    }
    void lineTo(double x, double y) override
    {
        m_edges.lineTo(deviceX(x, y), deviceY(x, y));
    }
    void quadTo(double cx, double cy, double x, double y) override
    {
        m_edges.quadTo(deviceX(cx, cy), deviceY(cx, cy), deviceX(x, y), deviceY(x, y));
    }
    void cubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) override
    {
        m_edges.cubicTo(deviceX(c1x, c1y), deviceY(c1x, c1y), deviceX(c2x, c2y), deviceY(c2x, c2y), deviceX(x, y),
                        deviceY(x, y));
    }

private:
    double layoutX(double x) const { return m_penX + x * m_scale; }
    double layoutY(double y) const { return m_penY - y * m_scale; }
    double deviceX(double x, double y) const { return m_a * layoutX(x) + m_c * layoutY(y) + m_tx; }
    double deviceY(double x, double y) const { return m_b * layoutX(x) + m_d * layoutY(y) + m_ty; }

    glyphedges::OutlineEdges& m_edges;
    double m_a, m_b, m_c, m_d, m_tx, m_ty;
    double m_scale;
    double m_penX;
    double m_penY;
};

}  // namespace

const void* CTEDevice::findEmbeddedFont(int32_t* codeTableOffset)
{
    return findEmbeddedFontFor(current, codeTableOffset);
}

uint16_t* CTEDevice::getGlyphIndices(const EChar* items, int count)
{
    return getGlyphIndicesFor(current, items, count);
}

const void* CTEDevice::getKerningTable()
{
    return getKerningTableFor(current);
}

void CTEDevice::setGpuTextRuns(std::unique_ptr<GpuTextRuns> runs)
{
    m_gpuRuns = std::move(runs);
}

void CTEDevice::resetTextImageEntry()
{
    if (m_gpuRuns)
        m_gpuRuns->resetFont();
}

bool CTEDevice::renderRunIntoCanvas(RasterPlayerServices* player, Canvas* canvas, int32_t factor, int32_t x,
                                    int32_t y, const EChar* items, int count, uint32_t color, int swfVersion)
{
    RasterGlobals* globals = player ? player->rasterGlobals() : nullptr;
    if (!globals || !canvas || !uiFont || !tykFont || !items || count <= 0)
        return false;
    std::vector<GlyphPlacement> placed;
    walkRun(items, count, swfVersion, &placed);
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t middle = 0;
    getDeviceMetrics(&ascent, &descent, &middle);
    const int32_t f = std::max(factor, 1);
    // Rows below the run's descent are not the run's: its image ends there.
    const SRECT rows{0, canvas->width(), 0, std::min(canvas->height(), y + descent)};
    if (rows.ymax <= 0 || rows.xmax <= 0)
        return true;
    if (!canvas->lock(&rows))
        return false;
    if (!canvas->pixels()) {
        canvas->unlock(false);
        return false;
    }
    RRaster raster{};
    rasterInit(&raster, globals);
    raster.player = player;
    rasterAttachCanvas(&raster, canvas, &rows, f);
    rasterEnsureRowBuffers(&raster);
    raster.passCount = 0;
    raster.clearOnFirstPass = 0;
    raster.targetValid = 1;
    DisplayRenderState state;
    state.raster = &raster;
    state.pixelScale = f;
    state.antialiasMode = f == 1 ? 1 : 2;
    REdge* edges = nullptr;
    {
        RColor colour(&raster, false);
        colour.setColorType(kColorSolid);
        colorTransformApplyToColour(&colour, nullptr, static_cast<uint8_t>(color >> 16),
                                    static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color), 255);
        colour.setUp();
        MATRIX toDevice;
        matrixSetScale(f << 16, f << 16, &toDevice);
        glyphedges::OutlineEdges outline(player, &state, &colour, &edges, nullptr);
        // Glyphs whose pen lies more than two ems outside the canvas cannot
        // reach it and are not read (a run may be far longer than it).
        const double reach = 2.0 * std::max(pixelSize, 1.0f);
        for (const GlyphPlacement& g : placed) {
            if (x + g.x < -reach || x + g.x > canvas->width() + reach)
                continue;
            tyk::tykStatus status = 0;
            const int32_t em = tyk::tykFontUnitsPerEm(&status, g.font);
            if (em <= 0)
                continue;
            PlacedGlyph glyph(outline, toDevice, pixelSize / em, x + g.x, y);
            DeviceGlyphOutlines::walk(g.font, g.glyph, glyph);
            outline.close();
        }
        if (edges)
            rasterAddShape(&raster, edges, &colour, nullptr, nullptr);
        rasterFinishPass(&raster);
    }
    while (edges) {
        REdge* next = edges->next;
        player->freeEdge(edges);
        edges = next;
    }
    rasterDestroy(&raster);
    canvas->unlock(false);
    return true;
}

void CTEDevice::drawText(int32_t x, int32_t y, const EChar* items, int count, uint32_t color, int swfVersion)
{
    if (m_gpuRuns) {
        m_gpuRuns->drawRun(*this, x, y, items, count, color, swfVersion);
        return;
    }
    if (!drawTarget || !drawTarget->node || !uiFont || !tykFont || !items || count <= 0)
        return;
    std::vector<GlyphPlacement> placed;
    walkRun(items, count, swfVersion, &placed);
    if (placed.empty())
        return;
    // Device text is opaque: the colour's red, green and blue.
    RColor* colour = colorFor(0xFF000000u | (color & 0xFFFFFFu));
    if (!colour)
        return;
    glyphedges::OutlineEdges edges(drawTarget->raster, drawTarget->state, colour, &drawTarget->node->edgeCache,
                                   clipped ? &clipBox : nullptr);
    // Glyphs wholly left or right of the clip are not read: a pen more than
    // two ems away from it (layout x; the matrix only scales and moves).
    double left = -HUGE_VAL;
    double right = HUGE_VAL;
    const double a = matrixGetA(&drawTarget->toDevice);
    if (clipped && a > 0 && matrixGetB(&drawTarget->toDevice) == 0 && matrixGetC(&drawTarget->toDevice) == 0) {
        const double reach = 2.0 * std::max(pixelSize, 1.0f);
        left = (clipBox.xmin - drawTarget->toDevice.tx) / a - reach - x;
        right = (clipBox.xmax - drawTarget->toDevice.tx) / a + reach - x;
    }
    for (const GlyphPlacement& g : placed) {
        if (g.x < left || g.x > right)
            continue;
        tyk::tykStatus status = 0;
        const int32_t em = tyk::tykFontUnitsPerEm(&status, g.font);
        if (em <= 0)
            continue;
        PlacedGlyph glyph(edges, drawTarget->toDevice, pixelSize / em, x + g.x, y);
        DeviceGlyphOutlines::walk(g.font, g.glyph, glyph);
        edges.close();
    }
}
