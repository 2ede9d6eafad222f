// A text-engine line drawn: the line's device-font runs, then its
// embedded-font runs (or, when the line asks for outlines of every glyph,
// all its runs in one walk), gathered by glyph batches.
//
// Device-font glyphs are outlines read from the font's file, turned by the
// run's quarter turns, placed at their pens and filled in the run's colour
// as edges on the node's edge list, which the render walk hands to the
// rasteriser after the node drew. Under a blend layer, and on the GPU, they
// are rasterised first into the node's temporary bitmap (a pass of their
// own), which the node's edges fill a rectangle with, or the render
// interface draws as a texture.
//
// Embedded-font glyphs go to the node's glyph colour as glyph records: of
// the distance-field renderer when the line asks for distance fields, else
// images the text services rasterise. A run neither takes (no font record,
// a skewed matrix, a size beyond glyph images, a clip layer above) is drawn
// from its outlines: edges in software, glyph shapes of the glyph run on
// the GPU, where the run is then drawn through the render interface.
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
#include "render/software/RDensityInfo.h"
#include "render/software/TextRunGpu.h"
#include "render/gpu/interface/IGPURenderInterface.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixDecompose.h"
#include "player/swf/EmbeddedFontServices.h"
#include "text/glyphs/CSMSettings.h"
#include "text/glyphs/Pellior.h"
#include "text/glyphs/draw/GlyphRun.h"
#include "player/foundation/geometry/QuadCurve.h"
#include "player/swf/SCharacter.h"
#include "text/classic/CTEFontSets.h"
#include "text/classic/CTETextServices.h"
#include "text/classic/DeviceGlyphOutlines.h"
#include "text/services/fonts/tykFont.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tolvane {

namespace {

// The lean of a synthetic oblique: x moves by this part of the height.
constexpr double kObliqueSlant = 0.2;

// Font units (y up) of one glyph, turned by the run's quarter turns and put
// at the pen (1/2048 pixel, y up), to twips (y down) and on through the
// draw matrix.
class TurnedGlyph final : public DeviceGlyphOutlines::Sink {
public:
    TurnedGlyph(glyphedges::OutlineEdges& edges, const MATRIX& toDevice, double unitsToLine, uint32_t rotation,
                int32_t penX, int32_t penY, double slant = 0)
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
          m_penY(penY),
          m_slant(slant)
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
        // A synthetic oblique leans the glyph right by its slant per unit
        // of height (y up), before it turns with the run.
        turn((x + m_slant * y) * m_scale, y * m_scale, &tx, &ty);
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
    double m_slant;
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
        // A font the text services slant gets the oblique of its
        // outlines here: the record's outline is upright.
        const double slant = tyk::tykFontStyleFlags(key.font) ? kObliqueSlant : 0.0;
        TurnedGlyph glyph(edges, m_transform.matrix, 2048.0 / 20.0, key.rotation, slot.x, slot.y, slant);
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

// The run's colour (0xAARRGGBB) through the draw's colour transform, then
// premultiplied: the glyph records and images of both renderers take the
// premultiplied word (the GPU batch makes it straight again).
uint32_t glyphColourOf(uint32_t argb, const ColorTransform& cx, bool premultiply = true)
{
    int32_t channel[4] = {static_cast<int32_t>(argb >> 24), static_cast<int32_t>((argb >> 16) & 0xFF),
                          static_cast<int32_t>((argb >> 8) & 0xFF), static_cast<int32_t>(argb & 0xFF)};
    if (cx.flags) {
        const int16_t mul[4] = {cx.aMul, cx.rMul, cx.gMul, cx.bMul};
        const int16_t add[4] = {cx.aAdd, cx.rAdd, cx.gAdd, cx.bAdd};
        for (int i = 0; i < 4; ++i) {
            int32_t v = channel[i];
            if (cx.flags & kColorTransformHasMultipliers)
                v = (v * mul[i]) >> 8;
            if (cx.flags & kColorTransformHasAddends)
                v += add[i];
            channel[i] = std::clamp(v, 0, 255);
        }
    }
    const int32_t a = channel[0];
    if (premultiply && a != 255)
        for (int i = 1; i < 4; ++i)
            channel[i] = (channel[i] * (a + 1)) >> 8;
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(channel[1]) << 16 |
           static_cast<uint32_t>(channel[2]) << 8 | static_cast<uint32_t>(channel[3]);
}

// The quarter turns of a run in the line's space (twips, y down) as a
// matrix (a, b, c, d): the way the glyph outlines turn (TurnedGlyph).
void turnOf(uint32_t rotation, double out[4])
{
    static constexpr double kTurns[4][4] = {{1, 0, 0, 1}, {0, -1, 1, 0}, {-1, 0, 0, -1}, {0, 1, -1, 0}};
    for (int i = 0; i < 4; ++i)
        out[i] = kTurns[rotation & 3][i];
}

// The glyph's em to the line (y down): scale, lean (the top, at negative
// y, moves right), then the run's turns.
void leanedTurnOf(uint32_t rotation, double scale, double slant, double out[4])
{
    double t[4];
    turnOf(rotation, t);
    out[0] = scale * t[0];
    out[1] = scale * t[1];
    out[2] = scale * (t[2] - slant * t[0]);
    out[3] = scale * (t[3] - slant * t[1]);
}

bool underClipLayer(SObject* node)
{
    for (SObject* n = node; n; n = n->parent)
        if (n->ext().clipDepth != 0)
            return true;
    return false;
}

// The embedded runs of an outline batch: through the distance-field
// renderer when the line asks for distance fields, else as glyph images
// the text services rasterise; a run neither can take (its font has no
// record, a skewed or flattened matrix, a size beyond what glyph images
// serve, a clip layer on the way up) is drawn as outline edges in software
// or as glyph shapes of the node's glyph run on the GPU.
class RendererRuns final : public TextGlyphBatch::Drawer {
public:
    RendererRuns(TextSObject* node, TextLineObject* line, RasterPlayerServices* raster,
                 const DrawTransform& transform, IGPURenderInterface* gpu)
        : m_node(node), m_line(line), m_transform(transform), m_gpu(gpu), m_edges(node, raster, transform)
    {
        DisplayPlayer* owner = DisplayPlayer::ofHeapObject(node);
        DisplayPlayerServices* services = owner ? owner->displayServices() : nullptr;
        m_services = services ? services->glyphServices() : nullptr;
        m_renderer = m_services ? pellior::getPelliorInstance(m_services) : nullptr;
        const DisplayRenderState* state = node->getSurfaceRenderState();
        const RRaster* r = state ? state->raster : nullptr;
        m_factor = std::max(r ? r->antialias : 1, 1);
        m_clipped = underClipLayer(node);
        m_forceGrey = gpu != nullptr || transform.blendStack.count > 0;
    }

    void drawRun(const TextRunKey& key, const TextGlyphSlot* glyphs, int32_t count) override
    {
        if (!key.font || key.size <= 0 || (key.colour >> 24) == 0)
            return;
        SCharacter* record = tyk::tykFontFormatWord(key.font) == 0 ? fontRecordOf(key.font) : nullptr;
        // The renderer paths: every run on the GPU (grid fitted), in
        // software the runs whose flags word is below 256 (its low byte the
        // grid-fit request).
        const bool mayRender = record && m_renderer && !m_clipped && (m_gpu || key.flags < 256);
        const int32_t gridFit = m_gpu ? 1 : static_cast<int32_t>(key.flags & 0xFF);
        const double s = static_cast<double>(key.size) / 2048.0;
        const double slant = tyk::tykFontStyleFlags(key.font) ? kObliqueSlant : 0.0;
        const uint32_t colour = glyphColourOf(key.colour, m_transform.colorTransform);
        if (mayRender) {
            const bool drawn = m_line->compatFlag()
                                   ? drawDistanceFields(key, record, glyphs, count, s, gridFit, colour)
                                   : drawRasterGlyphs(key, record, glyphs, count, s, slant, gridFit, colour);
            if (drawn)
                return;
        }
        if (m_gpu && record) {
            // A solid fill takes the colour straight.
            drawGlyphShapes(key, record, glyphs, count, s, slant,
                            glyphColourOf(key.colour, m_transform.colorTransform, false));
            return;
        }
        if (!m_gpu)
            m_edges.drawRun(key, glyphs, count);
    }

private:
    // Distance fields: the renderer's space is the line's turned by the
    // run, so the glyphs turn with it; each pen (twips) is turned back into
    // that space.
    bool drawDistanceFields(const TextRunKey& key, SCharacter* record, const TextGlyphSlot* glyphs, int32_t count,
                            double s, int32_t gridFit, uint32_t colour)
    {
        // The node's settings: advanced, fitted to sub-pixels when the run
        // asks for grid fitting.
        if (pellior::CSMSettings* settings = m_node->getCSMSettings()) {
            settings->useAdvanced = 1;
            settings->gridFit = gridFit == 1 ? pellior::CSMSettings::kGridFitSubpixel
                                             : pellior::CSMSettings::kGridFitNone;
        }
        int32_t scales[2] = {0, 0};
        int32_t rotation = 0;
        uint8_t skew = 0;
        matrixDecompose(&m_transform.matrix, scales, &rotation, &skew, m_node->getVersion());
        if (scales[0] == 0 || scales[1] == 0 || skew)
            return false;
        double t[4];
        turnOf(key.rotation, t);
        MATRIX turn;
        matrixSet(&turn, t[0], t[1], t[2], t[3], 0, 0);
        MATRIX toDevice;
        matrixConcat(&turn, &m_transform.matrix, &toDevice);
        pellior::SPelliorRenderer renderer(m_services, m_renderer, m_node, nullptr, &toDevice,
                                           &m_transform.matrix);
        const auto sizeTwips = static_cast<int32_t>(s * 20.0);
        if (sizeTwips * renderer.scaleY > 5120.0f)
            return false;
        const uint32_t hash = renderer.fontHashOf(record);
        if (!hash)
            return false;
        RColor* glyphColour = renderer.prepare(false, m_forceGrey, &m_order, true);
        if (!glyphColour)
            return false;
        for (int32_t i = 0; i < count; ++i) {
            const double x = glyphs[i].x * 20.0 / 2048.0;
            const double y = -glyphs[i].y * 20.0 / 2048.0;
            // The turn's inverse is its transpose.
            const pellior::PelliorPen pen{static_cast<float>(x * t[0] + y * t[1]),
                                          static_cast<float>(x * t[2] + y * t[3])};
            pellior::pelliorRenderTextRun(&renderer, record, glyphColour, hash, glyphs[i].glyph, glyphs[i].glyph,
                                          colour, sizeTwips, &pen, false);
        }
        return true;
    }

    // The glyph's em (y down) to device pixels: s pixels an em, leaned and
    // turned with the run, then the draw matrix's linear part.
    EmbeddedGlyphMatrix glyphMatrix(uint32_t rotation, double s, double slant, double penX, double penY) const
    {
        double g[4];
        leanedTurnOf(rotation, s, slant, g);
        const MATRIX& m = m_transform.matrix;
        const double k = 20.0 / m_factor;
        const double ma = matrixGetA(&m) * k, mb = matrixGetB(&m) * k;
        const double mc = matrixGetC(&m) * k, md = matrixGetD(&m) * k;
        const auto fixed = [](double v) { return static_cast<int32_t>(std::lrint(v * 65536.0)); };
        EmbeddedGlyphMatrix out;
        // The scaler applies the matrix to its y-up outline and writes
        // rows down: the y-down matrix with b and c negated.
        out.a = fixed(g[0] * ma + g[1] * mc);
        out.b = -fixed(g[0] * mb + g[1] * md);
        out.c = -fixed(g[2] * ma + g[3] * mc);
        out.d = fixed(g[2] * mb + g[3] * md);
        // The pen (twips of the line) on the device, in pixels.
        out.tx = fixed((penX * matrixGetA(&m) + penY * matrixGetC(&m) + m.tx) / m_factor);
        out.ty = fixed((penX * matrixGetB(&m) + penY * matrixGetD(&m) + m.ty) / m_factor);
        return out;
    }

    // Glyph images the text services rasterise, unless they would be
    // large: s x (20 / factor) x the largest whole magnitude of the draw
    // matrix above 256 draws shapes.
    bool drawRasterGlyphs(const TextRunKey& key, SCharacter* record, const TextGlyphSlot* glyphs, int32_t count,
                          double s, double slant, int32_t gridFit, uint32_t colour)
    {
        const MATRIX& m = m_transform.matrix;
        const double largest = std::max({std::fabs(std::trunc(matrixGetA(&m))), std::fabs(std::trunc(matrixGetB(&m))),
                                         std::fabs(std::trunc(matrixGetC(&m))), std::fabs(std::trunc(matrixGetD(&m)))});
        if (s * (20.0 / m_factor) * largest > 256.0)
            return false;
        const bool subPixel = pellior::ensureTextColor(m_renderer, m_node, &m, m_forceGrey) ==
                              pellior::Pellior::kDisplaySubpixel;
        for (int32_t i = 0; i < count; ++i) {
            const EmbeddedGlyphMatrix at = glyphMatrix(key.rotation, s, slant, glyphs[i].x * 20.0 / 2048.0,
                                                       -glyphs[i].y * 20.0 / 2048.0);
            pellior::drawRasterGlyph(m_renderer, m_node, record, glyphs[i].glyph, at, colour, gridFit == 1,
                                     subPixel);
        }
        return true;
    }

    // On the GPU a run no renderer path takes goes as glyph shapes of the
    // node's glyph run (tessellated at 1024 pixels to the em, twips): the
    // record's matrix scales that em to the run's, leans and turns it and
    // puts it at its pen through the draw matrix.
    void drawGlyphShapes(const TextRunKey& key, SCharacter* record, const TextGlyphSlot* glyphs, int32_t count,
                         double s, double slant, uint32_t colour)
    {
        pellior::ensureTextColor(m_renderer, m_node, &m_transform.matrix, true);
        RDensityInfo* run = nullptr;
        for (RColor* c = m_node->colorSourceCache; c && !run; c = c->next)
            if (c->kind == kColorGreyGlyphs)
                run = static_cast<RDensityInfo*>(c->record);
        if (!run)
            return;
        double g[4];
        leanedTurnOf(key.rotation, s / 1024.0, slant, g);
        for (int32_t i = 0; i < count; ++i) {
            MATRIX glyph;
            matrixSet(&glyph, g[0], g[1], g[2], g[3],
                      static_cast<int32_t>(std::trunc(glyphs[i].x * 20.0 / 2048.0 + 0.5)),
                      static_cast<int32_t>(std::trunc(-glyphs[i].y * 20.0 / 2048.0 + 0.5)));
            RGlyphShapeRecord shape{};
            // Blue, green, red, alpha.
            shape.colour[0] = static_cast<uint8_t>(colour);
            shape.colour[1] = static_cast<uint8_t>(colour >> 8);
            shape.colour[2] = static_cast<uint8_t>(colour >> 16);
            shape.colour[3] = static_cast<uint8_t>(colour >> 24);
            shape.font = record;
            shape.glyphIndex = glyphs[i].glyph;
            matrixConcat(&glyph, &m_transform.matrix, &shape.matrix);
            run->appendSecondary(&shape);
        }
    }

    TextSObject* m_node;
    TextLineObject* m_line;
    const DrawTransform& m_transform;
    IGPURenderInterface* m_gpu;
    RunEdges m_edges;
    GlyphPlayerServices* m_services = nullptr;
    pellior::Pellior* m_renderer = nullptr;
    int32_t m_factor = 1;
    int32_t m_order = 1;
    bool m_clipped = false;
    bool m_forceGrey = false;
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

// One batch of the line's glyphs of the kind: device-font runs as edges of
// the node, outline runs through the renderer paths (or as edges).
void drawBatch(TextSObject* node, TextLineObject* owner, const DrawTransform& transform, TextGlyphBatch::Mode mode,
               uint64_t clusters, IGPURenderInterface* gpu)
{
    RasterPlayerServices* raster = rasterOf(node, nullptr);
    if (!raster || clusters == 0)
        return;
    const int32_t n = static_cast<int32_t>(std::min<uint64_t>(clusters, INT32_MAX));
    if (mode == TextGlyphBatch::kDeviceFonts) {
        RunEdges drawer(node, raster, transform);
        TextGlyphBatch batch(owner->shapedLine(), owner->lineRotation(), mode, drawer);
        batch.reserve(n, owner->toplevel());
        return;
    }
    RendererRuns drawer(node, owner, raster, transform, gpu);
    TextGlyphBatch batch(owner->shapedLine(), owner->lineRotation(), mode, drawer);
    batch.reserve(n, owner->toplevel());
}

// The render interface the node draws through: none for a cached
// surface's list, which draws in software.
IGPURenderInterface* gpuOf(SObject* node)
{
    DisplayList* list = node->getSurfaceDisplayList();
    if (list && list->softwareDrawing)
        return nullptr;
    return corePlayerRenderInterfaceOf(node);
}

}  // namespace

void TextSObject::drawDeviceRuns(const DrawTransform& drawTransform)
{
    if (TextLineObject* owner = line())
        drawBatch(this, owner, drawTransform, TextGlyphBatch::kDeviceFonts, owner->deviceClusters(), nullptr);
}

void TextSObject::drawOutlineRuns(const DrawTransform& drawTransform)
{
    TextLineObject* owner = line();
    if (!owner)
        return;
    IGPURenderInterface* gpu = gpuOf(this);
    // Under scaling mode 3 every glyph is an outline.
    if (owner->scalingMode3())
        drawBatch(this, owner, drawTransform, TextGlyphBatch::kAllOutlines,
                  uint64_t{owner->outlineClusters()} + owner->deviceClusters(), gpu);
    else
        drawBatch(this, owner, drawTransform, TextGlyphBatch::kEmbeddedOutlines, owner->outlineClusters(), gpu);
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
    // Attaching drops the texture made of the earlier pixels: the next
    // bind uploads these.
    m_tempTexture->attachSource(m_tempBitmap, width, height);
    if (IGPURenderInterface* gpu = gpuOf(this)) {
        // The render interface draws the bitmap at 20 units a pixel under
        // a scale of f / 20, the area's corner at its device place.
        DrawTransform placed{};
        // (In float form: f / 20 in 16.16 would drift by a part in 3,000.)
        matrixSetScaleFloat(static_cast<float>(f) / 20.0f, static_cast<float>(f) / 20.0f, &placed.matrix);
        placed.matrix.tx = area.xmin * f;
        placed.matrix.ty = area.ymin * f;
        placed.colorTransform = kIdentityColorTransform;
        gpu->drawTextureScaled(m_tempTexture, &placed, 20.0f);
        return true;
    }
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
    if (gpuOf(this)) {
        // On the GPU the glyphs are drawn every pass, from glyph records
        // and images made for this pass's matrix.
        freeRenderData();
        m_builtOnGpu = true;
    } else if (m_builtOnGpu) {
        // What a GPU pass made (glyph shapes, colours forced grey, no
        // device-glyph edges) is no software drawing.
        freeRenderData();
        m_builtOnGpu = false;
    } else if (edgeCache || colorSourceCache) {
        // In software, edges and colours already built are drawn as they are.
        return;
    }
    drawDeviceGlyphs(drawTransform);
    drawOutlineGlyphs(drawTransform);
}

void TextSObject::drawDeviceGlyphs(const DrawTransform& drawTransform)
{
    if (!hasDeviceGlyphs())
        return;
    // On the GPU and under a blend layer the glyphs go through the
    // temporary bitmap (as edges in software when it cannot be had).
    const bool gpu = gpuOf(this) != nullptr;
    if ((gpu || drawTransform.blendStack.count > 0) && drawDeviceGlyphsToTempBitmap(drawTransform))
        return;
    if (!gpu)
        drawDeviceRuns(drawTransform);
}

void TextSObject::drawOutlineGlyphs(const DrawTransform& drawTransform)
{
    if (!hasOutlineGlyphs())
        return;
    // In software the glyph colours and edges go to the rasteriser with
    // the node's other edges after the draw.
    drawOutlineRuns(drawTransform);
    IGPURenderInterface* gpu = gpuOf(this);
    if (!gpu || !colorSourceCache)
        return;
    // On the GPU: each grey glyph run through the render interface, in
    // the layer's text mode.
    gpu->setTextBlendMode(drawTransform.blendStack.count > 0 ? std::max<int32_t>(ext().blendMode, 1) : 1);
    bool drew = false;
    for (RColor* c = colorSourceCache; c; c = c->next) {
        if (c->kind != kColorGreyGlyphs || !c->record)
            continue;
        drawTextRunGpu(static_cast<RDensityInfo*>(c->record), gpu);
        drew = true;
    }
    gpu->setTextBlendMode(1);
    if (!drew)
        freeRenderData();
}

}  // namespace tolvane
