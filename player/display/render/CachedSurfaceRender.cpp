// Cached surfaces in software: a node drawn through its surface has its
// subtree drawn once into the canvas Surface::ensureBitmaps keeps or makes
// through the view (on the opaque colour when it has one), its filters run
// into the filtered canvas made the same way, and the image composited into
// the target. The image is reused while nothing under the
// node changes and the node's matrix changes only by translation; a change
// under it draws only the changed part again, into the kept canvas, with
// only the nodes that meet that part, and the target shows only that part
// again.
#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/display/render/CanvasPass.h"
#include "player/display/render/SurfaceImageDraw.h"
#include "player/display/surfaces/SurfaceBitmapCacheItem.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "render/gpu/interface/Canvas.h"
#include "player/display/draw/FillSources.h"
#include "player/display/shapes/ShapeDrawerLayout.h"
#include "player/display/node/SObjectExtension.h"
#include "render/software/BitmapCache.h"
#include "render/software/BitmapFill.h"
#include "render/software/REdge.h"
#include "render/software/RColor.h"
#include "render/software/SBitmapCore.h"
#include "render/software/PixelConverters.h"
#include "render/software/DrawTransform.h"
#include "render/software/RRaster.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/RasterPaint.h"
#include "render/software/SpanCompositing.h"
#include "render/software/TargetFormats.h"
#include "render/surfaces/ImageOver.h"
#include "render/surfaces/filters/FilterCanvas.h"
#include "render/surfaces/filters/FilterChain.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kPremultipliedFormat = 8;
constexpr int32_t kOpaqueFormat = 7;
// The creation flags of a software surface's canvases: unfiltered and
// filtered (clones and temporaries of the view, kept as a surface's).
constexpr uint32_t kSoftwareCanvasFlags = 0x4100;
constexpr uint32_t kSoftwareFilteredFlags = 0x2100;

int32_t floorDiv(int32_t v, int32_t n)
{
    return v >= 0 ? v / n : -((-v + n - 1) / n);
}

int32_t ceilDiv(int32_t v, int32_t n)
{
    return v >= 0 ? (v + n - 1) / n : -((-v) / n);
}

uint32_t clampChannel(int32_t v)
{
    return static_cast<uint32_t>(std::clamp(v, 0, 255));
}

// A premultiplied pixel under a colour transform (8.8 multipliers).
uint32_t transformPixel(uint32_t p, const ColorTransform& cx)
{
    const uint32_t a = p >> 24;
    if (a == 0 && cx.aAdd <= 0)
        return 0;
    auto straight = [a](uint32_t c) { return a ? static_cast<int32_t>(std::min<uint32_t>(c * 255 / a, 255)) : 0; };
    const int32_t r = straight((p >> 16) & 0xFF);
    const int32_t g = straight((p >> 8) & 0xFF);
    const int32_t b = straight(p & 0xFF);
    const uint32_t na = clampChannel(static_cast<int32_t>(a) * cx.aMul / 256 + cx.aAdd);
    const uint32_t nr = clampChannel(r * cx.rMul / 256 + cx.rAdd);
    const uint32_t ng = clampChannel(g * cx.gMul / 256 + cx.gAdd);
    const uint32_t nb = clampChannel(b * cx.bMul / 256 + cx.bAdd);
    auto pre = [na](uint32_t c) { return (c * na + 127) / 255; };
    return na << 24 | pre(nr) << 16 | pre(ng) << 8 | pre(nb);
}

// A 32-bit image's row y (its rows top-down, rowBytes apart).
const uint32_t* imageRow(const Canvas* image, int32_t y)
{
    const uint8_t* base = const_cast<Canvas*>(image)->pixels();
    return reinterpret_cast<const uint32_t*>(base + static_cast<intptr_t>(y) * image->rowBytes());
}

}  // namespace

int64_t compositeSurfacePixels(Canvas* target, const SRECT& clip, Canvas* image, int32_t left, int32_t top,
                               const ColorTransform& cx)
{
    const uint32_t opaqueBits = target->pixelFormat() == kOpaqueFormat ? 0xFF000000u : 0u;
    const bool opaqueImage = image->pixelFormat() == kOpaqueFormat;
    const SRECT area{std::max({clip.xmin, left, 0}), std::min({clip.xmax, left + image->width(), target->width()}),
                     std::max({clip.ymin, top, 0}), std::min({clip.ymax, top + image->height(), target->height()})};
    if (area.xmin >= area.xmax || area.ymin >= area.ymax)
        return 0;
    uint8_t* base = target->pixels();
    const int32_t stride = target->rowBytes();
    const int32_t count = area.xmax - area.xmin;
    for (int32_t y = area.ymin; y < area.ymax; ++y) {
        const int32_t row = target->isBottomUp() ? target->height() - 1 - y : y;
        uint32_t* out = reinterpret_cast<uint32_t*>(base + static_cast<intptr_t>(row) * stride) + area.xmin;
        const uint32_t* in =
            reinterpret_cast<const uint32_t*>(image->pixels() + static_cast<intptr_t>(y - top) * image->rowBytes()) +
            (area.xmin - left);
        if (opaqueImage && !cx.flags) {
            for (int32_t i = 0; i < count; ++i)
                out[i] = in[i] | 0xFF000000u;
            continue;
        }
        if (!cx.flags) {
            overRow(in, out, count, opaqueBits);
            continue;
        }
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t s = transformPixel(opaqueImage ? in[i] | 0xFF000000u : in[i], cx);
            if (s >> 24)
                out[i] = overPixel(s, out[i]) | opaqueBits;
        }
    }
    return int64_t{count} * (area.ymax - area.ymin);
}

int64_t copySurfacePixels16(Canvas* target, const SRECT& clip, Canvas* image, const SRECT& painted, int32_t left,
                            int32_t top)
{
    const SRECT& p = painted;
    const SRECT area{std::max({clip.xmin, left + p.xmin, 0}), std::min({clip.xmax, left + p.xmax, target->width()}),
                     std::max({clip.ymin, top + p.ymin, 0}), std::min({clip.ymax, top + p.ymax, target->height()})};
    if (area.xmin >= area.xmax || area.ymin >= area.ymax)
        return 0;
    const int32_t count = area.xmax - area.xmin;
    for (int32_t y = area.ymin; y < area.ymax; ++y) {
        const int32_t row = target->isBottomUp() ? target->height() - 1 - y : y;
        auto* out = reinterpret_cast<uint16_t*>(target->pixels() + static_cast<intptr_t>(row) * target->rowBytes()) +
                    area.xmin;
        const auto* in =
            reinterpret_cast<const uint16_t*>(image->pixels() + static_cast<intptr_t>(y - top) * image->rowBytes()) +
            (area.xmin - left);
        std::copy(in, in + count, out);
    }
    return int64_t{count} * (area.ymax - area.ymin);
}

namespace {

// A 16-bit image is not cleared: its opaque colour is queued as the pass's
// background, under everything the subtree draws, so that what the subtree
// draws over it is rounded to 16 bits once, with the colour, as on a 16-bit
// target drawn directly. Only the painted area of it is shown, so the
// colour may cover the whole pass.
void queueOpaqueColour(SurfaceImageDraw& draw, const coreplayer::Surface& surface)
{
    const bool opaque = surface.requested.flags & coreplayer::Surface::kOpaqueBackground;
    if (draw.format == SurfacePixelCanvas::kRgb555Format && opaque)
        rasterFillBackground(&draw.pass->raster, SRGB{surface.opaqueColor()});
}

// Whether a node's image is drawn through the rasteriser rather than
// copied: under a clip colour (a mask, a clip layer or a scroll clip
// above), or in a blend layer of its own or one open above it.
bool drawsImageThroughRaster(const SObject* node, const DrawTransform& transform, const RColor* clipColour)
{
    return clipColour || transform.blendStack.count || node->ext().blendMode > SObjectExtension::kBlendNormal;
}

bool isRotatedOrSkewed(const MATRIX& m)
{
    return matrixGetB(&m) != 0 || matrixGetC(&m) != 0;
}

// The format a node's image is made in for the canvas it is shown on: the
// surface's choice for the node's own record when that record draws into
// the canvas (16-bit 5-5-5 for an opaque, unfiltered, unrotated image over
// a 5-5-5 target); any other choice keeps premultiplied 32 bits, whose
// opaque pixels composite as an opaque image's would.
int32_t imageFormatFor(const coreplayer::Surface& surface, const SubDisp* record, const Canvas* target,
                       const MATRIX& matrix)
{
    const SubDisp* own = record && record->target == target ? record : nullptr;
    return surface.chooseFormat(own, isRotatedOrSkewed(matrix)) == SurfacePixelCanvas::kRgb555Format
               ? SurfacePixelCanvas::kRgb555Format
               : SurfacePixelCanvas::kPremultipliedFormat;
}

// Every node of the subtree, the root first (pre-order by the links: no
// stack, however deep the subtree).
std::vector<SObject*> subtreeOf(SObject* root)
{
    std::vector<SObject*> nodes;
    SObject* n = root;
    while (n) {
        nodes.push_back(n);
        if (n->firstChild) {
            n = n->firstChild;
            continue;
        }
        while (n != root && !n->nextSibling)
            n = n->parent;
        n = n == root ? nullptr : static_cast<SObject*>(n->nextSibling);
    }
    return nodes;
}

// Whether freeing a node's render data has anything to do beyond its
// drawing: the flag of a drawing kept in an image's space, or a text
// field's own drawing.
bool holdsRenderData(const SObject* n)
{
    return (n->flags & SObject::ImageSpaceCache) || n->kind == SCharacter::kEditText;
}

// Stands the subtree of root aside for a draw into its image, one record a
// node in pre-order (by the links: no stack, however deep the subtree):
// each node's device bounds are kept, and replaced by area, or with shift
// moved by it (the target's space taken into the image's) when it has
// bounds, so that the pass leaves out what lies outside the part it draws.
// A drawing kept on the image's own node in the image's space is drawn
// again as it is when the image is drawn in part; every other drawing
// cached on the subtree (in the target's space, or in the space of an image
// below) goes.
void standNodesAside(SObject* root, SurfaceImageDraw& draw, const SRECT& area, const SPOINT* shift)
{
    const bool reuse = draw.keepsDrawings && shift;
    // The outermost surface root below root whose subtree the walk is in.
    const SObject* nested = nullptr;
    SObject* n = root;
    while (n) {
        const uint8_t direct = nested ? 0 : 1;
        const uint8_t had = reuse && direct && (n->flags & SObject::ImageSpaceCache) ? 1 : 0;
        draw.nodes.push_back(coreplayer::SurfaceImageNode{n, n->deviceBounds, direct, had});
        if (!had && (n->edgeCache || n->colorSourceCache || holdsRenderData(n)))
            n->freeRenderData();
        SRECT& b = n->deviceBounds;
        if (shift && !rectIsEmpty(&b)) {
            // Wrapping, as rectOffset moves a rectangle.
            const auto add = [](int32_t v, int32_t d) {
                return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(d));
            };
            b = SRECT{add(b.xmin, shift->x), add(b.xmax, shift->x), add(b.ymin, shift->y), add(b.ymax, shift->y)};
        } else {
            b = area;
        }
        if (n->firstChild) {
            if (!nested && n != root && coreplayer::Surface::isSurfaceRoot(n))
                nested = n;
            n = n->firstChild;
            continue;
        }
        while (n != root && !n->nextSibling) {
            n = n->parent;
            if (n == nested)
                nested = nullptr;
        }
        n = n == root ? nullptr : static_cast<SObject*>(n->nextSibling);
    }
}

// Lets the subtree's drawings kept in the root's image space go.
void dropImageDrawings(SObject* root)
{
    for (SObject* n : subtreeOf(root)) {
        if (n->flags & SObject::ImageSpaceCache)
            n->freeRenderData();
    }
}

// What the subtree covers in the target's drawing units under the matrices
// its drawing uses: each node's matrix followed by its parent's composed
// one, the translation rounded to whole units at each step, and the node's
// own bounds under that (a scroll rectangle bounds all its node shows).
// Mapping the subtree's exact bounds through the parent's matrix rounds
// once instead of at each step: edges landing on half units are then found
// a unit from where the rasteriser draws them (a row above, a column to the
// right), a whole pixel at one unit a pixel. The walk keeps its own stack.
SRECT drawnUnitsOf(SObject* top, const MATRIX& parentMatrix)
{
    DisplayPlayer* p = DisplayPlayer::ofHeapObject(top);
    DisplayPlayerServices* ds = p ? p->displayServices() : nullptr;
    SRECT out;
    rectSetEmpty(&out);
    std::vector<std::pair<SObject*, MATRIX>> stack;
    MATRIX first;
    matrixConcat(&top->matrix, &parentMatrix, &first);
    stack.emplace_back(top, first);
    while (!stack.empty()) {
        auto [n, m] = stack.back();
        stack.pop_back();
        SRECT own;
        if (n->scrollClipRect(&own)) {
            SRECT mapped;
            matrixTransformRect(&m, &own, &mapped);
            rectUnion(&out, &mapped, &out);
            continue;
        }
        n->calcTransformedBounds(m, &own);
        rectUnion(&out, &own, &out);
        if (n->kind == SCharacter::kEditText)
            continue;
        for (SObject* c = n->firstChild; c; c = c->nextSibling) {
            if (ds && ds->hasTransform3D(c))
                continue;
            MATRIX childMatrix;
            matrixConcat(&c->matrix, &m, &childMatrix);
            stack.emplace_back(c, childMatrix);
        }
    }
    return out;
}

// The subtree's area in device pixels under parentMatrix at f units a pixel:
// every pixel its drawing touches, and with an opaque background the
// background's rectangle too (empty for an empty subtree). *local: with an
// opaque background, the subtree's bounds in the node's parent's space,
// which the background fills; else empty (nothing reads it).
SRECT contentPixelsOf(SObject* node, const MATRIX& parentMatrix, int32_t f, SRECT* local)
{
    rectSetEmpty(local);
    SRECT units;
    units = drawnUnitsOf(node, parentMatrix);
    const coreplayer::Surface* surface = node->ext().cachedSurface;
    if (surface && (surface->requested.flags & coreplayer::Surface::kOpaqueBackground)) {
        node->getBounds(local, false, false);
        SRECT background;
        matrixTransformRect(&parentMatrix, local, &background);
        rectUnion(&units, &background, &units);
    }
    if (rectIsEmpty(&units))
        return units;
    return SRECT{floorDiv(units.xmin, f), ceilDiv(units.xmax, f), floorDiv(units.ymin, f), ceilDiv(units.ymax, f)};
}

// Whether two matrices have the same linear part, compared as floats.
bool sameLinearPart(const MATRIX& a, const MATRIX& b)
{
    return static_cast<float>(matrixGetA(&a)) == static_cast<float>(matrixGetA(&b)) &&
           static_cast<float>(matrixGetB(&a)) == static_cast<float>(matrixGetB(&b)) &&
           static_cast<float>(matrixGetC(&a)) == static_cast<float>(matrixGetC(&b)) &&
           static_cast<float>(matrixGetD(&a)) == static_cast<float>(matrixGetD(&b));
}


}  // namespace

SRECT coreplayer::Surface::flatContentPixels(SObject* node, const MATRIX& parentMatrix, int32_t f)
{
    SRECT local;
    return contentPixelsOf(node, parentMatrix, f, &local);
}

void coreplayer::Surface::placeFlatImage(SObject* node, const MATRIX& parentMatrix, int32_t f)
{
    placeImagePixels(flatContentPixels(node, parentMatrix, f), f);
    appliedMatrix = parentMatrix;
}

void coreplayer::Surface::placeImagePixels(const SRECT& content, int32_t f)
{
    unitSize = f;
    if (rectIsEmpty(&content)) {
        bitmapWidth = bitmapHeight = filteredWidth = filteredHeight = 0;
        return;
    }
    const auto span = [](int32_t lo, int32_t hi) {
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{hi} - lo, 0, INT32_MAX));
    };
    const auto units = [f](int64_t pixels) {
        return static_cast<int32_t>(std::clamp<int64_t>(pixels * f, INT32_MIN, INT32_MAX));
    };
    bitmapWidth = span(content.xmin, content.xmax);
    bitmapHeight = span(content.ymin, content.ymax);
    origin = SPOINT{units(content.xmin), units(content.ymin)};
    const SRECT whole{0, bitmapWidth, 0, bitmapHeight};
    const SRECT grown = filters && !filters->empty() ? filteredBoundsOf(*filters, whole, filterScale()) : whole;
    filteredWidth = span(grown.xmin, grown.xmax);
    filteredHeight = span(grown.ymin, grown.ymax);
    filteredOrigin = SPOINT{units(int64_t{content.xmin} + grown.xmin), units(int64_t{content.ymin} + grown.ymin)};
}

namespace coreplayer {

Surface::Surface(DisplayList* list, DisplayPlayer* owner, const SurfaceSettings* initial) : SubDisp(list, owner)
{
    // The matrices start as the identity.
    for (MATRIX* m : {&contentMatrix, &relativeMatrix, &drawMatrix, &nextDrawMatrix, &appliedMatrix,
                      &appliedRelativeMatrix})
        matrixSetIdentity(m, nullptr);
    if (initial) {
        requested = *initial;
        applied = *initial;
    }
}

bool Surface::isSurfaceRoot(const SObject* node)
{
    const Surface* surface = node ? node->ext().cachedSurface : nullptr;
    return surface && (surface->requested.flags & SURFACE_ROOT_FLAGS) && node->ext().clipDepth == 0;
}

bool Surface::wasSurfaceRoot(const SObject* node)
{
    const Surface* surface = node ? node->ext().cachedSurface : nullptr;
    return surface && (surface->applied.flags & SURFACE_ROOT_FLAGS) && node->ext().clipDepth == 0;
}

Surface::~Surface()
{
    // The clip's colour and edges, the filtered and the unfiltered canvas
    // (their cache items go with them), then the filters and the target.
    releaseScrollClip();
    releaseQuad();
    delete maskedImage;
    maskedImage = nullptr;
    delete imageView;
    imageView = nullptr;
    delete contentImage;
    contentImage = nullptr;
    Krgc::systemFreeIfSet(backgroundEdges);
    backgroundEdges = nullptr;
    DisplayList::recycleRenderObjects(&backgroundColour);
    backgroundColour = nullptr;
    releaseBitmaps();
    delete filters;
    filters = nullptr;
    delete surface3D;
    surface3D = nullptr;
    // Last, the count on the surface the image was composited into.
    setTargetSurface(nullptr);
}

void Surface::releaseQuad()
{
    Krgc::systemFreeIfSet(quadEdges);
    quadEdges = nullptr;
    DisplayList::recycleRenderObjects(&quadColour);
    quadColour = nullptr;
    delete bitmapSource;
    bitmapSource = nullptr;
}

int64_t Surface::drawBitmapQuad(const SObject* node, DisplayRenderState* state, Canvas* image, int32_t left,
                                int32_t top, const DrawTransform& transform, RColor* clipColour)
{
    RRaster* r = state->raster;
    const int32_t f = std::max(r->antialias, 1);
    const int32_t w = image->width();
    const int32_t h = image->height();
    // The last composite's colour was painted with the pass that ended since.
    DisplayList::recycleRenderObjects(&quadColour);
    quadColour = nullptr;
    if (w <= 0 || h <= 0)
        return 0;
    if (!bitmapSource)
        bitmapSource = new SBitmapCore();
    bitmapSource->attachSource(image, w, h);

    auto* colour = new RColor(r, false);
    quadColour = colour;
    MATRIX bitmapMatrix;
    matrixSetScale(drawing::kTwipsPerPixel << 16, drawing::kTwipsPerPixel << 16, &bitmapMatrix);
    colour->setBitmapFill(&transform.colorTransform, bitmapSource, &bitmapMatrix, true, false);
    BitmapFillRecord* fill = colour->bitmapFillRecord();
    // Device pixel to image pixel: a whole-pixel move.
    fill->inverse = MATRIX{};
    fill->inverse.form = kMatrixFormFixed;
    fill->inverse._fixed = MatrixFixedCoefficients{0x10000, 0, 0, 0x10000};
    fill->inverse.tx = -left * 65536;
    fill->inverse.ty = -top * 65536;
    colour->blendMode = kColorNormalAlpha;
    if (state->hasTarget())
        colour->setUp();

    // The image's four sides in render units (room for them made once).
    if (!quadEdges)
        quadEdges = static_cast<REdge*>(Krgc::systemAlloc(sizeof(REdge) * 4, Krgc::kSystemAllocZero));
    const auto unit = [f](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v * f, -32767, 32767)); };
    const SPOINT corners[4] = {{unit(left), unit(top)},
                               {unit(int64_t{left} + w), unit(top)},
                               {unit(int64_t{left} + w), unit(int64_t{top} + h)},
                               {unit(left), unit(int64_t{top} + h)}};
    REdge* edges = edgesOfQuadrilateral(corners, colour, quadEdges);

    // The layers open above, and the node's own blend layer on top.
    RBlendStack stack = transform.blendStack;
    addOwnBlendLayer(node, r, &stack);
    rasterAddShape(r, edges, colour, clipColour, stack.count ? &stack : nullptr);
    const SRECT& c = r->pixelClip;
    const int64_t cw = std::max(0, std::min(c.xmax, left + w) - std::max(c.xmin, left));
    const int64_t ch = std::max(0, std::min(c.ymax, top + h) - std::max(c.ymin, top));
    return cw * ch;
}

void Surface::addOwnBlendLayer(const SObject* node, const RRaster* r, RBlendStack* stack)
{
    const uint8_t mode = node->ext().blendMode;
    if (mode <= SObjectExtension::kBlendNormal || stack->count >= kBlendStackDepth)
        return;
    const int32_t k = stack->count;
    stack->modes[k] = mode;
    stack->shaders[k] = nullptr;
    stack->entries[k] = nullptr;
    stack->layers[k] = static_cast<uint16_t>(r->layer >> 16);
    stack->count = static_cast<uint8_t>(k + 1);
}

bool Surface::applyFilterToDirtyRects(const uint32_t* pixels, int32_t rowPixels, const SRECT& whole,
                                      const SRECT& grown, const SRECT& redrawn, const FilterContext& context)
{
    if (rectIsEmpty(&redrawn))
        return true;
    const SurfaceFilterList& list = *filters;
    const FilterScale scale = filterScale();
    const SRECT unit{0, 1, 0, 1};
    SRECT reach;
    list.first()->growBounds(unit, unit, &reach, 1, scale);
    const int32_t rx = std::max({-reach.xmin, reach.xmax - 1, 0});
    const int32_t ry = std::max({-reach.ymin, reach.ymax - 1, 0});
    SRECT out{redrawn.xmin - rx, redrawn.xmax + rx, redrawn.ymin - ry, redrawn.ymax + ry};
    rectIntersect(&out, &grown, &out);
    SRECT part{redrawn.xmin - 2 * rx, redrawn.xmax + 2 * rx, redrawn.ymin - 2 * ry, redrawn.ymax + 2 * ry};
    rectIntersect(&part, &whole, &part);
    if (rectIsEmpty(&out) || rectIsEmpty(&part))
        return true;
    const int32_t pw = part.xmax - part.xmin;
    const int32_t ph = part.ymax - part.ymin;
    std::unique_ptr<FilterCanvas> source = FilterCanvas::create(pw, ph, FilterCanvas::kPremultipliedFormat);
    const SRECT partGrown = filteredBoundsOf(list, SRECT{0, pw, 0, ph}, scale);
    std::unique_ptr<FilterCanvas> result =
        FilterCanvas::create(partGrown.xmax - partGrown.xmin, partGrown.ymax - partGrown.ymin,
                             FilterCanvas::kPremultipliedFormat);
    if (!source || !result)
        return false;
    for (int32_t y = part.ymin; y < part.ymax; ++y) {
        const uint32_t* from = pixels + static_cast<intptr_t>(y) * rowPixels + part.xmin;
        std::copy(from, from + pw, source->row(y - part.ymin));
    }
    if (!applyFilterList(list, source.get(), pw, ph, result.get(), scale, context))
        return false;
    Canvas* filtered = filteredBitmap;
    for (int32_t y = out.ymin; y < out.ymax; ++y) {
        const uint32_t* from = result->row(y - part.ymin - partGrown.ymin) + (out.xmin - part.xmin - partGrown.xmin);
        auto* to = reinterpret_cast<uint32_t*>(filtered->pixels() +
                                               static_cast<intptr_t>(y - grown.ymin) * filtered->rowBytes()) +
                   (out.xmin - grown.xmin);
        std::copy(from, from + (out.xmax - out.xmin), to);
    }
    return true;
}

void Surface::releaseBitmaps()
{
    // The sizes stay: they are the surface pass's, which the next render
    // draws at.
    delete filteredBitmap;
    filteredBitmap = nullptr;
    delete bitmap;
    bitmap = nullptr;
    // And what was made from them.
    delete maskedGpuImage;
    maskedGpuImage = nullptr;
    maskedGpuMaskSerial = 0;
    delete filterSource;
    filterSource = nullptr;
}

void Surface::setFilters(const SurfaceFilterList* list)
{
    delete filters;
    filters = nullptr;
    if (list && !list->empty()) {
        filters = new SurfaceFilterList;
        filters->copyFrom(*list);
    }
    dropPixels();
}

void Surface::dropPixels()
{
    releaseBitmaps();
    hasOffset = 0;
    resetImageDirtyList();
    trackingEnabled = 0;
}

SPOINT Surface::toPixels(const SPOINT& units) const
{
    const int32_t f = std::max(unitSize, 1);
    return SPOINT{floorDiv(units.x, f), floorDiv(units.y, f)};
}

void Surface::resetImageDirtyList()
{
    const int32_t f = std::max(unitSize, 1);
    oversampling = f;
    bounds = SRECT{0, bitmapWidth * f, 0, bitmapHeight * f};
    trackingEnabled = 1;
    fixedScale = 0;
    dirtyCount = 0;
    rectSetEmpty(&dirtyUnion);
    pendingTargetRects.clear();
    childChanged = 0;
}

void Surface::markImageArea(const SRECT& targetUnits)
{
    childChanged = 1;
    if (rectIsEmpty(&targetUnits))
        return;
    if (!bitmap || !hasOffset || !trackingEnabled) {
        needsUpdate = 1;
        return;
    }
    SRECT r = targetUnits;
    rectOffset(-offset.x, -offset.y, &r);
    addDirtyRect(r, true);
}

void Surface::takePendingRects(const SPOINT& imageOffset)
{
    for (SRECT r : pendingTargetRects) {
        rectOffset(-imageOffset.x, -imageOffset.y, &r);
        addDirtyRect(r, true);
    }
    pendingTargetRects.clear();
}

Surface* Surface::soleImageAbove(const SObject* node, SObject** owner)
{
    Surface* found = nullptr;
    for (SObject* n = node ? static_cast<SObject*>(node->parent) : nullptr; n; n = n->parent) {
        Surface* surface = n->ext().cachedSurface;
        if (!surface || !(surface->requested.flags & (SURFACE_BITMAP_FLAGS | kOpaqueBackground)) || !isSurfaceRoot(n))
            continue;
        if (found)
            return nullptr;
        found = surface;
        if (owner)
            *owner = n;
    }
    return found;
}

bool Surface::keepsImageFor(const MATRIX& nodeMatrix, int32_t f) const
{
    // The surface pass moved the image with the node and asked for a whole
    // redraw wherever the kept pixels no longer hold the subtree.
    return !needsUpdate && bitmap && hasOffset && trackingEnabled && unitSize == f && bitmapWidth > 0 &&
           bitmapHeight > 0 && sameLinearPart(nodeMatrix, appliedMatrix);
}

}  // namespace coreplayer

int32_t SurfacePixelCanvas::pixelFormat() const
{
    return m_format;
}

void SurfacePixelCanvas::clearRect(const SRECT* rect, uint32_t value)
{
    // A 16-bit software canvas is not cleared.
    if (m_format == kRgb555Format)
        return;
    const int32_t x0 = std::max(rect->xmin, 0);
    const int32_t x1 = std::min(rect->xmax, m_width);
    const int32_t y1 = std::min(rect->ymax, m_height);
    if (x0 >= x1)
        return;
    uint8_t* base = pixels();
    const intptr_t stride = rowBytes();
    for (int32_t y = std::max(rect->ymin, 0); y < y1; ++y)
        fillWords32Vector(reinterpret_cast<uint32_t*>(base + y * stride) + x0, value, x1 - x0);
}

bool SurfacePixelCanvas::scroll(int32_t dx, int32_t dy, int32_t height, int32_t width)
{
    const int32_t w = std::min(width, m_width);
    const int32_t h = std::min(height, m_height);
    if (w <= 0 || h <= 0)
        return false;
    if ((dx == 0 && dy == 0) || std::abs(dx) >= w || std::abs(dy) >= h)
        return true;
    const size_t pixelBytes = m_format == kRgb555Format ? 2 : 4;
    uint8_t* base = pixels();
    const intptr_t stride = rowBytes();
    // The part that stays inside the block, moved row by row in the order
    // that never reads a row already written.
    const int32_t count = w - std::abs(dx);
    const int32_t from = dx < 0 ? -dx : 0;
    const int32_t to = dx < 0 ? 0 : dx;
    const auto moveRow = [&](int32_t source, int32_t destination) {
        std::memmove(base + destination * stride + to * pixelBytes, base + source * stride + from * pixelBytes,
                     static_cast<size_t>(count) * pixelBytes);
    };
    if (dy > 0) {
        for (int32_t y = h - 1; y >= dy; --y)
            moveRow(y - dy, y);
    } else {
        for (int32_t y = 0; y < h + dy; ++y)
            moveRow(y - dy, y);
    }
    return true;
}

SurfaceImageDraw::SurfaceImageDraw(uint32_t* keptPixels, int32_t width, int32_t height, int32_t format,
                                   int32_t rowBytes)
    : canvas(keptPixels, width, height, format, rowBytes), format(format)
{
}

SurfaceImageDraw::~SurfaceImageDraw()
{
    const DrawTransform none{};
    transform.copyFrom(none);
}

coreplayer::Surface::ImageUse coreplayer::Surface::imageUse(SObject* node, DisplayRenderState* state,
                                                            const DrawTransform& transform, RColor* clipColour)
{
    Surface* surface = this;
    constexpr uint32_t kCachingBits =
        coreplayer::Surface::kCacheAsBitmap | coreplayer::Surface::kOpaqueBackground | coreplayer::Surface::kFilters;
    if (!(surface->requested.flags & kCachingBits) || surface->surface3D || node->ext().clipDepth)
        return ImageUse::None;
    RRaster* r = state ? state->raster : nullptr;
    Canvas* target = r ? r->canvas : nullptr;
    if (!target)
        return ImageUse::None;
    if (corePlayerRenderInterfaceOf(node)) {
        // The GPU frame shows the image its canvas holds, drawn before the
        // frame; without a current one the node is drawn directly. Drawn
        // into anything but the list's own target (a bitmap), the node is
        // drawn directly too, and so is a node of a list that always draws
        // in software (it has no GPU images: gpuInterfaceOf).
        DisplayList* list = node->getSurfaceDisplayList();
        const bool frame = list && list->mainSurface && target == list->mainSurface->target;
        if (!frame || list->softwareDrawing || !surface->cacheActive || !surface->usesGpuImage(node, transform))
            return ImageUse::None;
        return surface->gpuImageCurrent(transform, std::max(r->antialias, 1)) ? ImageUse::Reuse : ImageUse::None;
    }
    // A clip colour or a blend layer takes the image through the
    // rasteriser: a 32-bit image (the rasteriser's bitmap fill), and a blend
    // mode other than a shader's.
    const bool throughRaster = drawsImageThroughRaster(node, transform, clipColour);
    if (throughRaster && node->ext().blendMode == kBlendShader)
        return ImageUse::None;
    // A 16-bit target takes only a 16-bit image, copied as it is: no colour
    // transform on the way.
    const int32_t format = imageFormatFor(*surface, node->renderRecord, target, transform.matrix);
    if (format == SurfacePixelCanvas::kRgb555Format) {
        if (target->pixelFormat() != format || transform.colorTransform.flags || throughRaster)
            return ImageUse::None;
    } else if (target->pixelFormat() != kPremultipliedFormat && target->pixelFormat() != kOpaqueFormat) {
        return ImageUse::None;
    }
    const int32_t f = std::max(r->antialias, 1);
    // The surface pass found no usable image (a size the player refuses,
    // outside the view, never prepared): the node is drawn directly.
    if (!surface->cacheActive)
        return ImageUse::None;
    // An image kept in another format, or in a GPU canvas (drawn for a
    // frame through a render interface), is drawn again in this one.
    if (surface->bitmap && (surface->bitmap->pixelFormat() != format || surface->bitmap->textureInterface()))
        surface->needsUpdate = 1;

    // A scroll the surface pass recorded (the dirty list moved with the
    // content, the uncovered strips marked) moves the kept pixels, when the
    // scroll rectangle's edges lie on whole pixels: the pixels along them are
    // whole, and move as they are. Else the image is drawn whole.
    if (surface->scrollPending.x || surface->scrollPending.y) {
        SPOINT shift;
        node->scrollShift(transform.matrix, f, &shift);
        MATRIX unscrolled = transform.matrix;
        unscrolled.tx += shift.x;
        unscrolled.ty += shift.y;
        SRECT area;
        SRECT units;
        const bool clipped = node->scrollClipRect(&area);
        if (clipped)
            matrixTransformRect(&unscrolled, &area, &units);
        const bool wholePixels = clipped && units.xmin % f == 0 && units.xmax % f == 0 && units.ymin % f == 0 &&
                                 units.ymax % f == 0;
        if (!surface->needsUpdate && wholePixels && surface->bitmap && surface->unitSize == f) {
            surface->flushScroll();
            // Every pixel moved: the filters run again over the whole image,
            // and the content's drawings kept in the image's space go.
            surface->state |= coreplayer::Surface::kFilterWhole;
            dropImageDrawings(node);
        } else {
            surface->scrollPending = SPOINT{0, 0};
            surface->needsUpdate = 1;
        }
    }
    // A change under the node with no area recorded draws the image whole.
    if (surface->childChanged && !surface->dirtyCount && surface->pendingTargetRects.empty())
        surface->needsUpdate = 1;
    const bool reusable = !surface->needsUpdate && surface->shownImage() && surface->unitSize == f &&
                          sameLinearPart(transform.matrix, surface->appliedMatrix);
    // Dirty parts are drawn again over the kept image.
    const bool dirty = surface->dirtyCount || !surface->pendingTargetRects.empty();
    return reusable && !dirty ? ImageUse::Reuse : ImageUse::Redraw;
}

bool coreplayer::Surface::canBlitDirect(const SObject* node, const DisplayRenderState* state,
                                        const DrawTransform& transform, const RColor* clipColour) const
{
    const RRaster* r = state ? state->raster : nullptr;
    const Canvas* target = r ? r->canvas : nullptr;
    const Canvas* image = shownImage();
    if (!target || !image)
        return false;
    // A mask, a clip layer or a scroll clip above, and a blend layer of the
    // node's own or one open above it, take the rasteriser.
    if (drawsImageThroughRaster(node, transform, clipColour))
        return false;
    // A 16-bit image goes only onto a target of its own format; a 32-bit one
    // onto a 32-bit target, opaque or not.
    if (image->pixelFormat() == SurfacePixelCanvas::kRgb555Format)
        return target->pixelFormat() == SurfacePixelCanvas::kRgb555Format && !transform.colorTransform.flags;
    return target->pixelFormat() == kPremultipliedFormat || target->pixelFormat() == kOpaqueFormat;
}

int64_t coreplayer::Surface::compositeInto(RRaster* target, Canvas* image, int32_t left, int32_t top,
                                           const ColorTransform& cx, const SRECT* within)
{
    if (!image || !target || !target->canvas)
        return 0;
    // What was queued below the node is painted first; what follows is
    // painted over the image in later passes.
    rasterFinishPass(target);
    SRECT clip = target->pixelClip;
    if (within)
        rectIntersect(&clip, within, &clip);
    if (rectIsEmpty(&clip))
        return 0;
    if (image->pixelFormat() == SurfacePixelCanvas::kRgb555Format)
        return copySurfacePixels16(target->canvas, clip, image, paintedArea, left, top);
    return compositeSurfacePixels(target->canvas, clip, image, left, top, cx);
}

void coreplayer::Surface::noteRectangleMask(const SObject* maskNode, const RRaster* r, RColor* clip)
{
    rectangleMaskClip = nullptr;
    if (!maskNode || !r || !clip || maskNode->firstChild)
        return;
    // Two vertical edges of the clip colour over the same rows, winding
    // opposite ways (edges run top-down): the mask's one rectangle. Edges
    // winding the same way fill on past the second.
    const REdge* first = maskNode->edgeCache;
    const REdge* second = first ? first->next : nullptr;
    if (!second || second->next)
        return;
    for (const REdge* e : {first, second}) {
        if (e->x0 != e->cx || e->cx != e->x1 || e->color0 != clip || (e->color1 && e->color1 != clip))
            return;
    }
    if (first->y0 != second->y0 || first->y1 != second->y1 || first->direction == 0 ||
        first->direction != -second->direction)
        return;
    const SRECT units{std::min(first->x0, second->x0), std::max(first->x0, second->x0), first->y0, first->y1};
    if (units.xmin >= units.xmax || units.ymin >= units.ymax)
        return;
    // On whole pixels: the rasteriser covers the pixels inside wholly.
    const int32_t f = std::max(r->antialias, 1);
    if (units.xmin % f || units.xmax % f || units.ymin % f || units.ymax % f)
        return;
    rectangleMaskPixels = SRECT{units.xmin / f, units.xmax / f, units.ymin / f, units.ymax / f};
    rectangleMaskClip = clip;
}

void coreplayer::Surface::touchCacheItems(SObject* node)
{
    // The subtree's images were all shown with the node's: each is the most
    // recently used of the bitmap cache, so the least recently drawn
    // surfaces are purged first.
    // Pre-order by the links alone: nothing is allocated for a frame that
    // only shows the image.
    SObject* n = node;
    while (n) {
        if (Surface* s = n->ext().cachedSurface) {
            SurfaceBitmapCacheItem::touch(s->filteredBitmap);
            SurfaceBitmapCacheItem::touch(s->bitmap);
        }
        if (n->firstChild) {
            n = n->firstChild;
            continue;
        }
        while (n != node && !n->nextSibling)
            n = n->parent;
        n = n == node ? nullptr : static_cast<SObject*>(n->nextSibling);
    }
}

void coreplayer::Surface::fillBackground(SObject* node, DisplayRenderState* state, const MATRIX& parentMatrix,
                                         RColor* clipColour)
{
    RRaster* r = state ? state->raster : nullptr;
    // The last background was painted with the pass that ended since.
    DisplayList::recycleRenderObjects(&backgroundColour);
    backgroundColour = nullptr;
    SRECT local;
    node->getBounds(&local, false, false);
    if (!r || rectIsEmpty(&local))
        return;
    auto* colour = new RColor(r, false);
    backgroundColour = colour;
    colour->setColorType(kColorSolid);
    colour->order = 0;
    const uint32_t argb = opaqueColor();
    colour->rgba = RPixel{static_cast<uint16_t>(argb & 0xFF), static_cast<uint16_t>((argb >> 8) & 0xFF),
                          static_cast<uint16_t>((argb >> 16) & 0xFF), 0xFF};
    colour->blendMode = kColorOpaque;
    if (state->hasTarget())
        colour->setUp();
    // The subtree's bounds (in the parent's space) under the parent's
    // matrix: a rotated parent turns the rectangle with it.
    const auto unit = [](int32_t v) { return std::clamp(v, -32767, 32767); };
    const SPOINT local4[4] = {
        {local.xmin, local.ymin}, {local.xmax, local.ymin}, {local.xmax, local.ymax}, {local.xmin, local.ymax}};
    SPOINT corners[4];
    for (int i = 0; i < 4; ++i) {
        SPOINT mapped;
        matrixTransformPoint(&parentMatrix, &local4[i], &mapped);
        corners[i] = SPOINT{unit(mapped.x), unit(mapped.y)};
    }
    if (!backgroundEdges)
        backgroundEdges = static_cast<REdge*>(Krgc::systemAlloc(sizeof(REdge) * 4, Krgc::kSystemAllocZero));
    if (REdge* edges = edgesOfQuadrilateral(corners, colour, backgroundEdges))
        rasterAddShape(r, edges, colour, clipColour, nullptr);
}

void coreplayer::Surface::drawDirect(SObject* node, DisplayRenderState* state, const MATRIX& parentMatrix,
                                     const MATRIX& unscrolled, RColor** clipColour)
{
    // An image the node is not drawn through is not kept.
    if (bitmap || filteredBitmap)
        dropPixels();
    if (hasScrollRect())
        node->renderScrollClip(state, unscrolled, clipColour);
    if (requested.flags & kOpaqueBackground)
        fillBackground(node, state, parentMatrix, *clipColour);
}

bool coreplayer::Surface::drawCached(SObject* node, DisplayRenderState* state, const DrawTransform& transform,
                                     RColor* clipColour)
{
    if (gpuInterfaceOf(node))
        return drawCachedOnGpu(node, state, transform);
    Surface* mask = frameMask;
    frameMask = nullptr;
    RRaster* r = state->raster;
    node->flags |= SObject::Drawn;
    Canvas* kept = shownImage();
    if (!kept)
        return true;
    // The image is the kept canvas's top-left part of the shown size.
    delete imageView;
    imageView = new SurfacePixelCanvas(reinterpret_cast<uint32_t*>(kept->pixels()), shownWidth(), shownHeight(),
                                       kept->pixelFormat(), kept->rowBytes());
    Canvas* image = imageView;
    // The surface pass placed the image where the node is now (a translated
    // node moves its image by whole pixels).
    const SPOINT at = shownOriginPixels();
    const int32_t left = at.x;
    const int32_t top = at.y;
    // Image space is the target's moved by the unfiltered image's place.
    offset = origin;
    drawnOffset = origin;
    hasOffset = 1;
    shownAt = SPOINT{left, top};
    hasShownAt = 1;
    if (imageOnly)
        return true;
    // Masked by a mask's image: its copy multiplied by the mask's alpha is
    // what is shown (the rasteriser may read it until its pass ends).
    delete maskedImage;
    maskedImage = nullptr;
    Canvas* shown = image;
    if (mask && mask->hasShownAt && mask->shownImage()) {
        std::vector<uint32_t> pixels;
        applyMaskAlpha(image, left, top, *mask, mask->shownAt.x, mask->shownAt.y, &pixels);
        maskedImage = new SurfaceImageCanvas(std::move(pixels), image->width(), image->height());
        shown = maskedImage;
    }
    drawing = 1;
    // Under a rectangle mask alone the image is copied within the mask.
    const bool inRectangle = clipColour && clipColour == rectangleMaskClip &&
                             canBlitDirect(node, state, transform, nullptr);
    rectangleMaskClip = nullptr;
    // The images are used (the most recent of the bitmap cache) only when
    // they meet the part of the target being drawn: a node the traversal
    // passes outside it shows nothing, and its images age.
    const SRECT shownPixels{left, left + image->width(), top, top + image->height()};
    const bool used = rectOverlaps(&shownPixels, &r->pixelClip);
    if (inRectangle || canBlitDirect(node, state, transform, clipColour)) {
        compositedPixels += compositeInto(r, shown, left, top, transform.colorTransform,
                                          inRectangle ? &rectangleMaskPixels : nullptr);
        rectangleMaskCopies += inRectangle ? 1 : 0;
        if (used)
            touchCacheItems(node);
    } else {
        // Painted in its turn with the shapes around it.
        if (used)
            SurfaceBitmapCacheItem::touch(kept);
        compositedPixels += drawBitmapQuad(node, state, shown, left, top, transform, clipColour);
    }
    drawing = 0;
    return true;
}

coreplayer::Surface* coreplayer::Surface::bitmapMaskFor(const SObject* node, const SObject* maskNode)
{
    constexpr uint32_t kImageBits = kCacheAsBitmap | kFilters;
    const Surface* own = node ? node->ext().cachedSurface : nullptr;
    Surface* mask = maskNode ? maskNode->ext().cachedSurface : nullptr;
    if (!own || !mask || !isSurfaceRoot(node) || !isSurfaceRoot(maskNode))
        return nullptr;
    if (!(own->requested.flags & kImageBits) || !(mask->requested.flags & kImageBits))
        return nullptr;
    if ((own->requested.flags | mask->requested.flags) & kOpaqueBackground)
        return nullptr;
    if (own->surface3D || mask->surface3D)
        return nullptr;
    return mask;
}

bool coreplayer::Surface::renderMaskImage(SObject* masked, DisplayRenderState* state, SObject* maskNode)
{
    Surface* mask = bitmapMaskFor(masked, maskNode);
    // On the GPU both images were drawn before the frame and the masked
    // composite made from them; without a current one the mask clips.
    if (mask && gpuInterfaceOf(masked))
        return masked->ext().cachedSurface->maskedGpuImageCurrent(*mask);
    // Inside an image being drawn the list's kept image pass is in use: the
    // mask clips there.
    if (!mask || !state || state->imagePass)
        return false;
    // Drawn as a node of its own that only places its image.
    mask->hasShownAt = 0;
    walkMaskForImage(masked, state, maskNode, nullptr, false);
    return mask->hasShownAt && mask->shownImage();
}

void coreplayer::Surface::walkMaskForImage(SObject* masked, DisplayRenderState* state, SObject* maskNode,
                                           void* deviceContext, bool layoutOnly)
{
    // The mask's parent transform relative to the masked node's place, as a
    // clipping mask is drawn.
    DrawTransform t{};
    SObject::maskParentTransform(masked, maskNode, &t);
    Surface* mask = maskNode->ext().cachedSurface;
    mask->imageOnly = 1;
    maskNode->flags &= ~SObject::IsMask;
    maskNode->render(state, t, nullptr, deviceContext, nullptr, layoutOnly);
    maskNode->flags |= SObject::IsMask;
    mask->imageOnly = 0;
    const DrawTransform none{};
    t.copyFrom(none);
}

void coreplayer::Surface::applyMaskAlpha(const Canvas* image, int32_t left, int32_t top, const Surface& mask,
                                         int32_t maskLeft, int32_t maskTop, std::vector<uint32_t>* out)
{
    const int32_t w = image->width();
    const int32_t h = image->height();
    out->assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0u);
    const Canvas* m = mask.shownImage();
    if (!m)
        return;
    const int32_t maskWidth = mask.shownWidth();
    const int32_t maskHeight = mask.shownHeight();
    // The overlap in the image's pixels; what lies outside stays
    // transparent.
    const int32_t dx = maskLeft - left;
    const int32_t dy = maskTop - top;
    const int32_t x0 = std::max(0, dx);
    const int32_t x1 = std::min(w, dx + maskWidth);
    const int32_t y0 = std::max(0, dy);
    const int32_t y1 = std::min(h, dy + maskHeight);
    if (x0 >= x1 || y0 >= y1)
        return;
    for (int32_t y = y0; y < y1; ++y) {
        uint32_t* row = out->data() + static_cast<size_t>(y) * w;
        std::copy(imageRow(image, y) + x0, imageRow(image, y) + x1, row + x0);
        applyAlphaMaskRow(row + x0, imageRow(m, y - dy) + (x0 - dx), x1 - x0);
    }
}

void SObject::invalidateSurfaceImage(const MATRIX& parentMatrix)
{
    coreplayer::Surface* surface = ext().cachedSurface;
    SubDisp* record = renderRecord;
    if (!surface || !record || !(coreplayer::Surface::isSurfaceRoot(this)))
        return;
    if (!rectIsEmpty(&surface->drawRect))
        record->addDirtyRect(surface->drawRect, true);
    SRECT local;
    getBounds(&local, false, false);
    if (rectIsEmpty(&local))
        return;
    SRECT units;
    matrixTransformRect(&parentMatrix, &local, &units);
    const int32_t f = std::max(record->oversampling, 1);
    // One pixel for the anti-aliased edges, then the filters' reach.
    SRECT reach{0, 1, 0, 1};
    if (surface->filters)
        reach = filteredBoundsOf(*surface->filters, reach, surface->filterScale());
    const auto widen = [](int32_t v, int32_t by) {
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} + by, INT32_MIN / 2, INT32_MAX / 2));
    };
    units.xmin = widen(units.xmin, (reach.xmin - 1) * f);
    units.xmax = widen(units.xmax, reach.xmax * f);
    units.ymin = widen(units.ymin, (reach.ymin - 1) * f);
    units.ymax = widen(units.ymax, reach.ymax * f);
    record->addDirtyRect(units, true);
}

void SObject::invalidateSurfaceImageUnder(const MATRIX& parentMatrix)
{
    // An image the surface pass kept where the node is shows only the
    // changed parts again (the dirty list's); any other is shown whole.
    coreplayer::Surface* surface = ext().cachedSurface;
    SubDisp* record = renderRecord;
    if (surface && record && !surface->filters && coreplayer::Surface::isSurfaceRoot(this)) {
        const int32_t f = std::max(record->oversampling, 1);
        MATRIX m;
        matrixConcat(&matrix, &parentMatrix, &m);
        if (surface->keepsImageFor(m, f))
            return;
    }
    invalidateSurfaceImage(parentMatrix);
}

std::unique_ptr<SurfaceImageDraw> coreplayer::Surface::render(SObject* node, DisplayRenderState* state,
                                                              const DrawTransform& parentTransform,
                                                              const DrawTransform& transform, bool* fits)
{
    *fits = true;
    Surface* surface = this;
    RRaster* r = state->raster;
    const int32_t f = std::max(r->antialias, 1);
    // The image's size and place are the surface pass's (Surface::prepare):
    // bitmapWidth x bitmapHeight pixels with the top-left at origin, where
    // the node is now. The subtree draws into it under its transform moved
    // by -origin.
    if (surface->bitmapWidth < 1 || surface->bitmapHeight < 1) {
        surface->dropPixels();
        return nullptr;
    }
    const SPOINT at = surface->originPixels();
    const SRECT content{at.x, at.x + surface->bitmapWidth, at.y, at.y + surface->bitmapHeight};
    const SRECT whole{0, surface->bitmapWidth, 0, surface->bitmapHeight};
    const int32_t dx = -at.x * f;
    const int32_t dy = -at.y * f;
    // With an opaque background: the subtree's bounds (the parent's space)
    // as drawn, which the colour fills.
    SRECT fill;
    rectSetEmpty(&fill);
    if (surface->requested.flags & coreplayer::Surface::kOpaqueBackground) {
        SRECT local;
        node->getBounds(&local, false, false);
        if (!rectIsEmpty(&local)) {
            SRECT units;
            matrixTransformRect(&parentTransform.matrix, &local, &units);
            fill = SRECT{floorDiv(units.xmin, f) - content.xmin, ceilDiv(units.xmax, f) - content.xmin,
                         floorDiv(units.ymin, f) - content.ymin, ceilDiv(units.ymax, f) - content.ymin};
            rectIntersect(&fill, &whole, &fill);
        }
    }
    const bool filtering = surface->filters && !surface->filters->empty();
    // The filtered image's area in the image's pixels (the pass grew it by
    // the filters' reach).
    const SRECT grown = filtering ? SRECT{(surface->filteredOrigin.x - surface->origin.x) / f,
                                          (surface->filteredOrigin.x - surface->origin.x) / f + surface->filteredWidth,
                                          (surface->filteredOrigin.y - surface->origin.y) / f,
                                          (surface->filteredOrigin.y - surface->origin.y) / f + surface->filteredHeight}
                                  : whole;

    // Partial redraw: the kept image still holds the subtree (the pass said
    // so); only the union of the dirty list is cleared and drawn again, into
    // the kept pixels.
    if (surface->keepsImageFor(transform.matrix, f)) {
        surface->takePendingRects(surface->origin);
        if (!surface->dirtyCount) {
            // Every change lies outside the image: it is shown as it is.
            surface->childChanged = 0;
            return nullptr;
        }
        surface->redrawnRects.assign(surface->dirtyRects, surface->dirtyRects + surface->dirtyCount);
        const SRECT& u = surface->dirtyUnion;
        const SRECT area{std::max(floorDiv(u.xmin, f), 0), std::min(ceilDiv(u.xmax, f), surface->bitmapWidth),
                         std::max(floorDiv(u.ymin, f), 0), std::min(ceilDiv(u.ymax, f), surface->bitmapHeight)};
        if (area.xmin >= area.xmax || area.ymin >= area.ymax) {
            surface->resetImageDirtyList();
            return nullptr;
        }
        Canvas* image = surface->bitmap;
        auto draw = std::make_unique<SurfaceImageDraw>(reinterpret_cast<uint32_t*>(image->pixels()),
                                                       surface->bitmapWidth, surface->bitmapHeight,
                                                       image->pixelFormat(), image->rowBytes());
        draw->partial = true;
        draw->redrawn = area;
        draw->factor = f;
        draw->content = content;
        draw->whole = whole;
        draw->filtering = filtering;
        draw->grown = grown;
        // The dirty part starts as a fresh image does: transparent, or the
        // opaque colour over the subtree's bounds as drawn.
        draw->canvas.clearRect(&area, 0);
        SRECT part;
        rectIntersect(&fill, &area, &part);
        if (!rectIsEmpty(&part))
            draw->canvas.clearRect(&part, surface->opaqueColor());
        // Target to image space where the node is now.
        surface->drawShift = SPOINT{dx, dy};
        startImagePass(node, *state, transform, *draw, area, transform.matrix.tx + dx, transform.matrix.ty + dy,
                       &surface->drawShift);
        queueOpaqueColour(*draw, *surface);
        return draw;
    }
    auto fitsLimits = [](int64_t w, int64_t h) {
        return w > 0 && h > 0 && w <= coreplayer::Surface::kMaxSide && h <= coreplayer::Surface::kMaxSide &&
               w * h <= coreplayer::Surface::kMaxPixels;
    };
    *fits = false;
    if (!fitsLimits(whole.xmax, whole.ymax) ||
        !fitsLimits(int64_t{grown.xmax} - grown.xmin, int64_t{grown.ymax} - grown.ymin)) {
        surface->dropPixels();
        return nullptr;
    }

    // Drawn whole: each canvas is kept while the image fits it
    // (ensureBitmaps decides, and makes a new one, counted in the bitmap
    // cache, when not); the filtered one is filled again by the filters.
    const int32_t format = imageFormatFor(*surface, node->renderRecord, r->canvas, transform.matrix);
    surface->hasOffset = 0;
    surface->pixelFormat = format;
    const int32_t characterType = node->character ? static_cast<int32_t>(node->character->m_type) : node->kind;
    SubDisp* record = node->renderRecord;
    surface->pixelsInPlace = 1;
    const bool made = record && surface->ensureBitmaps(record, characterType, isRotatedOrSkewed(transform.matrix), true,
                                                       false, kSoftwareCanvasFlags, kSoftwareFilteredFlags);
    Canvas* kept = made ? surface->bitmap : nullptr;
    if (!kept || !kept->pixels() || kept->isBottomUp() || kept->pixelFormat() != format) {
        surface->dropPixels();
        return nullptr;
    }
    surface->resetImageDirtyList();
    surface->trackingEnabled = 0;
    *fits = true;
    auto draw = std::make_unique<SurfaceImageDraw>(reinterpret_cast<uint32_t*>(kept->pixels()), whole.xmax,
                                                   whole.ymax, format, kept->rowBytes());
    // The kept canvas starts over transparent.
    draw->canvas.clearRect(&whole, 0);
    draw->factor = f;
    draw->content = content;
    draw->whole = whole;
    draw->grown = grown;
    draw->filtering = filtering;
    // The opaque colour fills the subtree's bounds (not the margin).
    if (!rectIsEmpty(&fill)) {
        draw->canvas.clearRect(&fill, surface->opaqueColor());
        draw->painted = fill;
    }
    startImagePass(node, *state, transform, *draw, whole, transform.matrix.tx + dx, transform.matrix.ty + dy,
                   nullptr);
    queueOpaqueColour(*draw, *surface);
    surface->drawShift = SPOINT{dx, dy};
    surface->drawnOffset = surface->origin;
    return draw;
}

void coreplayer::Surface::startImagePass(SObject* node, DisplayRenderState& state, const DrawTransform& transform,
                                         SurfaceImageDraw& draw, const SRECT& area, int32_t tx, int32_t ty,
                                         const SPOINT* boundsShift)
{
    // The image's pixels (transparent, or the opaque colour) are what
    // translucent colours are drawn over; the pass paints only area.
    // An image with none drawing above it keeps its nodes' drawings (the
    // list's kept pass's rasteriser, which they are bound to, stays);
    // others draw with a pass of their own, and keep none.
    DisplayList* list = node->getSurfaceDisplayList();
    bool underImage = false;
    for (const SObject* n = node->parent; n && !underImage; n = n->parent) {
        const coreplayer::Surface* s = n->ext().cachedSurface;
        underImage = s && s->drawing;
    }
    draw.keepsDrawings = list && !underImage && !ownImagePasses;
    if (draw.keepsDrawings) {
        if (list->keptImagePass)
            list->keptImagePass->reattach(state, &draw.canvas, area);
        else
            list->keptImagePass = new CanvasPass(state, &draw.canvas, area);
        draw.pass = list->keptImagePass;
    } else {
        draw.ownPass = std::make_unique<CanvasPass>(state, &draw.canvas, area);
        draw.pass = draw.ownPass.get();
    }
    RRaster& inner = draw.pass->raster;
    DisplayRenderState& innerState = draw.pass->state;

    // The subtree draws with the image's top-left at the origin (tx, ty:
    // the node's translation into the image). Drawing the whole image, no
    // node is culled (their device bounds, in the target's space, stand
    // aside meanwhile); drawing a part, their bounds move into the image's
    // space by boundsShift and the nodes outside the part are left out.
    // Drawing the image in part, the drawings kept on its own nodes in its
    // space are drawn again as they are; every other drawing cached on the
    // subtree (in the target's space, or in the space of an image below)
    // goes first.
    // A 3D node's stage image is only projected into: its nodes draw in
    // the images of their own 3D nodes, which measure and keep them.
    const bool projectedInto = ownImagePasses && surface3D && !drawingContent;
    draw.nodes.swap(imageNodeRoom);
    draw.nodes.clear();
    if (!projectedInto)
        standNodesAside(node, draw, inner.edgeClip, boundsShift);
    draw.transform.copyFrom(transform);
    draw.transform.matrix.tx = tx;
    draw.transform.matrix.ty = ty;
    // The colour transform is the image's, applied when it is composited.
    draw.transform.colorTransform = kIdentityColorTransform;
    // The nodes make their colours for the render state of their list:
    // the image's, while it is drawn.
    draw.list = node->getSurfaceDisplayList();
    draw.listState = draw.list ? draw.list->swapRenderState(&innerState) : nullptr;
    innerState.imagePass = 1;
    drawing = 1;
}

int32_t coreplayer::Surface::endImagePass(SurfaceImageDraw& draw)
{
    draw.pass->finish();
    drawing = 0;
    drawShift = SPOINT{0, 0};
    if (draw.list)
        draw.list->swapRenderState(draw.listState);
    // The nodes take their bounds back. The drawings built for the image
    // stay on its own nodes, in its space, for its next draw in part; those
    // inside images below go.
    int32_t nodesDrawn = 0;
    for (const SurfaceImageNode& record : draw.nodes) {
        SObject* n = record.node;
        n->deviceBounds = record.savedBounds;
        const bool hasDrawing = n->edgeCache || n->colorSourceCache;
        nodesDrawn += hasDrawing && !record.hadDrawing ? 1 : 0;
        if (hasDrawing && draw.keepsDrawings && record.direct && n->kind != SCharacter::kEditText)
            n->flags |= SObject::ImageSpaceCache;
        else if (hasDrawing || holdsRenderData(n))
            n->freeRenderData();
    }
    // The room goes back to the surface for its next draw.
    draw.nodes.clear();
    imageNodeRoom.swap(draw.nodes);
    const DrawTransform none{};
    draw.transform.copyFrom(none);
    return nodesDrawn;
}

void coreplayer::Surface::finishRender(SObject* node, SurfaceImageDraw& draw, const DrawTransform&)
{
    Surface* surface = this;
    const int32_t nodesDrawn = endImagePass(draw);

    const SRECT& whole = draw.whole;
    const SRECT& grown = draw.grown;
    // A fresh image replaces both canvases; an image drawn in part keeps its
    // canvas and only the filtered one is made again. Each new canvas is
    // counted in the bitmap cache, most recently used.
    // One local filter over an image drawn in part is run again over the
    // redrawn part alone, into the kept filtered canvas (unless a filter
    // pass failed since).
    const int64_t grownWidth = int64_t{grown.xmax} - grown.xmin;
    const int64_t grownHeight = int64_t{grown.ymax} - grown.ymin;
    const bool incremental = draw.partial && draw.filtering && surface->filters->count() == 1 &&
                             filterIsLocal(*surface->filters->first()) && surface->filteredBitmap &&
                             !(surface->state &
                               (coreplayer::Surface::kRefilter | coreplayer::Surface::kFilterWhole)) &&
                             surface->filteredWidth == grownWidth && surface->filteredHeight == grownHeight;
    if (draw.partial) {
        SurfaceBitmapCacheItem::touch(surface->bitmap);
        SurfaceBitmapCacheItem::touch(surface->filteredBitmap);
    } else {
        SurfaceBitmapCacheItem::touch(surface->bitmap);
    }
    const int32_t characterType = node->character ? static_cast<int32_t>(node->character->m_type) : node->kind;
    uint32_t* pixels = reinterpret_cast<uint32_t*>(draw.canvas.pixels());
    const int32_t rowPixels = draw.canvas.rowBytes() / static_cast<int32_t>(sizeof(uint32_t));
    bool refilter = false;
    if (incremental) {
        FilterContext context;
        context.contentVersion = node->getVersion();
        if (surface->applyFilterToDirtyRects(pixels, rowPixels, whole, grown, draw.redrawn, context))
            ++surface->incrementalFilterPasses;
        else
            refilter = true;
    } else if (draw.filtering) {
        // Into the filtered canvas ensureBitmaps keeps (of exactly the
        // filtered size) or makes, counted in the bitmap cache.
        const int32_t gw = static_cast<int32_t>(grownWidth);
        const int32_t gh = static_cast<int32_t>(grownHeight);
        surface->filteredWidth = gw;
        surface->filteredHeight = gh;
        SubDisp* record = node->renderRecord;
        const bool made = record && surface->ensureBitmaps(record, characterType, false, false, true,
                                                           kSoftwareCanvasFlags, kSoftwareFilteredFlags);
        Canvas* filtered = made ? surface->filteredBitmap : nullptr;
        if (filtered && filtered->pixels() && !filtered->isBottomUp() &&
            filtered->pixelFormat() == FilterCanvas::kPremultipliedFormat) {
            const SRECT all{0, gw, 0, gh};
            filtered->clearRect(&all, 0);
            FilterCanvas source(pixels, rowPixels, whole.xmax, whole.ymax, FilterCanvas::kPremultipliedFormat);
            FilterCanvas out(reinterpret_cast<uint32_t*>(filtered->pixels()),
                             filtered->rowBytes() / static_cast<int32_t>(sizeof(uint32_t)), gw, gh,
                             FilterCanvas::kPremultipliedFormat);
            FilterContext context;
            context.contentVersion = node->getVersion();
            if (applyFilterList(*surface->filters, &source, whole.xmax, whole.ymax, &out, surface->filterScale(),
                                context)) {
                ++surface->fullFilterPasses;
            } else {
                refilter = true;
            }
        } else {
            refilter = true;
        }
    }
    const SRECT& redrawn = draw.partial ? draw.redrawn : whole;
    surface->redrawnPixels += int64_t{redrawn.xmax - redrawn.xmin} * (redrawn.ymax - redrawn.ymin);
    surface->nodesDrawn += nodesDrawn;
    if (draw.partial) {
        // The image keeps the canvas, place and matrix it was drawn whole
        // with.
        ++surface->partialDrawCount;
    } else {
        // The image was drawn into the kept canvas (counted in the cache when
        // it was made), at the size and place the surface pass gave it.
        surface->paintedArea = draw.painted;
        surface->purged = 0;
        // A whole redraw asked for is done.
        surface->state &= ~coreplayer::Surface::kForceRedraw;
    }
    surface->state = draw.filtering ? surface->state | coreplayer::Surface::kHadFilters
                                    : surface->state & ~coreplayer::Surface::kHadFilters;
    surface->needsUpdate = 0;
    surface->resetImageDirtyList();
    ++surface->drawCount;
    // A failed filter pass shows the unfiltered image this frame (as the
    // node drawn directly would look) and is tried again, whole, on the
    // next frame, which draws the node again.
    if (refilter) {
        surface->state |= coreplayer::Surface::kRefilter;
        surface->needsUpdate = 1;
        node->setDirty(SObject::Changed);
    } else if (draw.filtering && !incremental) {
        surface->state &= ~(coreplayer::Surface::kRefilter | coreplayer::Surface::kFilterWhole);
    }
    // A rasteriser of the draw's own goes with it.
    draw.pass = nullptr;
    draw.ownPass.reset();
}
