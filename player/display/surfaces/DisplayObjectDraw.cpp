// BitmapData.draw of a display object: the subtree drawn into the bitmap's
// canvas as a root, and every node's state put back afterwards.
#include "player/display/surfaces/DisplayObjectDraw.h"

#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/security/SecurityContext.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/DrawTransform.h"
#include "render/software/RRaster.h"
#include "render/software/RasterPaint.h"
#include "render/software/RasterGlobals.h"
#include "render/software/RasterPlayerServices.h"
#include "render/surfaces/filters/FilterChain.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

namespace coreplayer {

// The plain fields of a surface that a draw into a bitmap changes: its
// image's size and place, the surface pass's geometry and decisions, the
// dirty list.
#define KEPT_SURFACE_FIELDS(X)                                                                                        \
    X(bitmapWidth) X(bitmapHeight) X(filteredWidth) X(filteredHeight) X(origin) X(filteredOrigin) X(paintedArea)      \
    X(purged) X(state) X(appliedMatrix) X(unitSize) X(drawRect) X(hasOffset) X(offset) X(drawnOffset) X(drawShift)    \
    X(needsUpdate) X(trackingEnabled) X(fixedScale) X(childChanged) X(oversampling) X(bounds) X(dirtyUnion)           \
    X(dirtyCount) X(bitmapRect) X(fullRect) X(relativeMatrix) X(drawMatrix) X(nextDrawMatrix) X(contentMatrix)        \
    X(scrollClipRect) X(contentBounds) X(drawnBounds) X(filteredBounds) X(previousContentBounds) X(contentTransform)  \
    X(drawTransform) X(appliedTransform) X(appliedDrawTransform) X(appliedRelativeMatrix) X(requested) X(applied)     \
    X(settingsChanged) X(cacheActive) X(scrollPending) X(pixelFormat) X(allocWidth) X(allocHeight)                    \
    X(filteredAllocWidth) X(filteredAllocHeight) X(fullRedraws) X(invalidatedPixels)

// The stage's cached image of a surface root and where it was drawn: set
// aside during a draw into a bitmap, which prepares and draws images of its
// own at its own matrix, and put back afterwards.
struct NodeStateRecord::KeptImage {
#define KEPT_FIELD(name) std::remove_reference_t<decltype(std::declval<Surface&>().name)> name;
    KEPT_SURFACE_FIELDS(KEPT_FIELD)
#undef KEPT_FIELD
    Canvas* bitmap;
    Canvas* filteredBitmap;
    SubDisp* targetSurface;
    std::array<int32_t, SubDisp::kMaxDirtyRects> dirtyAreas;
    std::array<SRECT, SubDisp::kMaxDirtyRects> dirtyRects;
    std::vector<SRECT> pendingTargetRects;

    explicit KeptImage(Surface& s)
        :
#define KEPT_FIELD(name) name(s.name),
          KEPT_SURFACE_FIELDS(KEPT_FIELD)
#undef KEPT_FIELD
          bitmap(s.bitmap), filteredBitmap(s.filteredBitmap), targetSurface(s.targetSurface), dirtyAreas{},
          dirtyRects{}, pendingTargetRects(std::move(s.pendingTargetRects))
    {
        if (targetSurface)
            targetSurface->addRef();
        std::copy(s.dirtyAreas, s.dirtyAreas + SubDisp::kMaxDirtyRects, dirtyAreas.begin());
        std::copy(s.dirtyRects, s.dirtyRects + SubDisp::kMaxDirtyRects, dirtyRects.begin());
        // The draw starts from no image: it draws the subtree whole.
        s.bitmap = nullptr;
        s.filteredBitmap = nullptr;
        s.bitmapWidth = s.bitmapHeight = s.filteredWidth = s.filteredHeight = 0;
        s.hasOffset = 0;
        s.needsUpdate = 1;
        s.pendingTargetRects.clear();
        s.resetImageDirtyList();
    }
    ~KeptImage()
    {
        if (targetSurface)
            targetSurface->release();
    }
    KeptImage(const KeptImage&) = delete;
    KeptImage& operator=(const KeptImage&) = delete;

    // The draw's own images go; the stage's come back as they were.
    void putBack(Surface& s) const
    {
        s.releaseBitmaps();
        s.bitmap = bitmap;
        s.filteredBitmap = filteredBitmap;
#define KEPT_FIELD(name) s.name = name;
        KEPT_SURFACE_FIELDS(KEPT_FIELD)
#undef KEPT_FIELD
        s.setTargetSurface(targetSurface);
        std::copy(dirtyAreas.begin(), dirtyAreas.end(), s.dirtyAreas);
        std::copy(dirtyRects.begin(), dirtyRects.end(), s.dirtyRects);
        s.pendingTargetRects = pendingTargetRects;
    }
};

#undef KEPT_SURFACE_FIELDS

namespace {

// The subtree in pre-order (the node, then each child subtree in sibling
// order), walked with a stack of its own.
std::vector<SObject*> preOrder(SObject* root)
{
    std::vector<SObject*> nodes;
    std::vector<SObject*> pending{root};
    std::vector<SObject*> children;
    while (!pending.empty()) {
        SObject* n = pending.back();
        pending.pop_back();
        nodes.push_back(n);
        children.clear();
        for (SObject* c = n->firstChild; c; c = c->nextSibling)
            children.push_back(c);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return nodes;
}

bool activeSurfaceRoot(const SObject* node)
{
    const Surface* s = node->ext().cachedSurface;
    return Surface::isSurfaceRoot(node) && s->cacheActive;
}

SubDisp* drawSurfaceOf(SObject* node)
{
    if (activeSurfaceRoot(node))
        return node->ext().cachedSurface;
    return node->getOrCreateSurface();
}

int32_t floorDiv(int64_t v, int32_t n)
{
    const int64_t q = v >= 0 ? v / n : -((-v + n - 1) / n);
    return static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN / 2, INT32_MAX / 2));
}

int32_t ceilDiv(int64_t v, int32_t n)
{
    const int64_t q = v >= 0 ? (v + n - 1) / n : -((-v) / n);
    return static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN / 2, INT32_MAX / 2));
}

// Every node's device bounds under the draw's matrix (the root's own
// matrix is the identity for the draw), as the frame's transform pass
// would place them.
void placeSubtree(SObject* root, const MATRIX& rootMatrix, int32_t k)
{
    struct Visit {
        SObject* node;
        MATRIX parent;
    };
    std::vector<Visit> pending{{root, rootMatrix}};
    while (!pending.empty()) {
        const Visit v = pending.back();
        pending.pop_back();
        MATRIX m;
        matrixConcat(&v.node->matrix, &v.parent, &m);
        v.node->applyScrollOffset(&m, k);
        v.node->calcTransformedBounds(m, &v.node->deviceBounds);
        for (SObject* c = v.node->firstChild; c; c = c->nextSibling)
            pending.push_back({c, m});
    }
}

}  // namespace

size_t saveNodeStates(SObject* node, std::vector<NodeStateRecord>* out)
{
    const std::vector<SObject*> nodes = preOrder(node);
    const size_t first = out->size();
    out->resize(first + nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        SObject* n = nodes[i];
        NodeStateRecord& r = (*out)[first + i];
        r.bounds = n->deviceBounds;
        r.flags = n->flags;
        if (activeSurfaceRoot(n)) {
            const Surface* s = n->ext().cachedSurface;
            r.drawRect = s->drawRect;
            r.bitmapRect = s->bitmapRect;
            r.drawMatrix = s->drawMatrix;
            r.origin[0] = s->origin.x;
            r.origin[1] = s->origin.y;
        } else {
            rectSetEmpty(&r.drawRect);
            rectSetEmpty(&r.bitmapRect);
            matrixSetIdentity(&r.drawMatrix, nullptr);
        }
        if (Surface* s = n->ext().cachedSurface)
            r.kept = new NodeStateRecord::KeptImage(*s);
    }
    return nodes.size();
}

size_t restoreNodeStates(SObject* node, std::vector<NodeStateRecord>& records)
{
    const std::vector<SObject*> nodes = preOrder(node);
    const size_t count = std::min(nodes.size(), records.size());
    for (size_t i = 0; i < count; ++i) {
        SObject* n = nodes[i];
        NodeStateRecord& r = records[i];
        // The drawings the draw built are in the bitmap's space: they go,
        // and the node is drawn afresh on the stage.
        n->freeRenderData();
        n->deviceBounds = r.bounds;
        n->flags = r.flags & ~SObject::ImageSpaceCache;
        if (SObject* parent = n->parent)
            n->setRenderRecord(drawSurfaceOf(parent));
        Surface* s = n->ext().cachedSurface;
        if (s && r.kept)
            r.kept->putBack(*s);
        delete r.kept;
        r.kept = nullptr;
        if (s && activeSurfaceRoot(n)) {
            s->drawRect = r.drawRect;
            s->bitmapRect = r.bitmapRect;
            s->drawMatrix = r.drawMatrix;
            s->origin = SPOINT{r.origin[0], r.origin[1]};
        }
        if (s && Surface::isSurfaceRoot(n))
            s->settingsChanged = 1;
    }
    // Records of nodes the subtree no longer has still give their images
    // back.
    for (size_t i = count; i < records.size(); ++i) {
        delete records[i].kept;
        records[i].kept = nullptr;
    }
    return count;
}

int32_t checkDrawAccess(SecurityContext* context, SObject* node, NodeContextQuery query, void* queryData,
                        DrawAccessFailure* out)
{
    const std::vector<SObject*> nodes = preOrder(node);
    for (SObject* n : nodes) {
        SecurityContext* own = query ? query(n, queryData) : nullptr;
        if (!own || !context || own == context)
            continue;
        const int32_t decision = context->accessDecision(own);
        if (decision == kAccessAllowed)
            continue;
        if (out) {
            out->code = decision;
            out->context = own;
            out->url = own->urlText() ? own->urlText() : "";
        }
        return -1;
    }
    return static_cast<int32_t>(nodes.size());
}

int32_t displayObjectDraw(const DisplayObjectDrawRequest& request, SObject* node, SRECT* changed,
                          DrawAccessFailure* failure)
{
    rectSetEmpty(changed);
    if (checkDrawAccess(request.context, node, request.query, request.queryData, failure) < 0)
        return -5;
    Canvas* canvas = request.canvas;
    DisplayList* list = node->getSurfaceDisplayList();
    if (!list)
        list = request.fallbackList;
    RasterPlayerServices* raster = list ? list->rasterPlayer() : nullptr;
    RasterGlobals* globals = raster ? raster->rasterGlobals() : nullptr;
    SRECT clip{std::max(request.clip.xmin, 0), std::min(request.clip.xmax, canvas ? canvas->width() : 0),
               std::max(request.clip.ymin, 0), std::min(request.clip.ymax, canvas ? canvas->height() : 0)};
    if (!canvas || !globals || clip.xmin >= clip.xmax || clip.ymin >= clip.ymax)
        return 0;

    // The matrix in drawing units: k units a pixel, 20 twips a pixel.
    const int32_t k = list->oversampling();
    const double unit = k / 20.0;
    MATRIX m{};
    m.form = kMatrixFormFloat;
    matrixSet(&m, request.a * unit, request.b * unit, request.c * unit, request.d * unit,
              static_cast<int32_t>(std::clamp<double>(std::round(request.tx * unit), INT32_MIN, INT32_MAX)),
              static_cast<int32_t>(std::clamp<double>(std::round(request.ty * unit), INT32_MIN, INT32_MAX)));

    // The node is drawn as it is, not as it is placed: its matrix and colour
    // transform become neutral, it is visible, and its blend mode is the
    // draw's (a blend layer over the bitmap's pixels, or normal).
    const MATRIX savedMatrix = node->matrix;
    const ColorTransform savedColour = node->ext().colorTransform;
    const uint8_t savedBlend = node->ext().blendMode;
    const uint32_t savedVisible = node->flags & SObject::Visible;
    node->setBlendMode(request.blendMode > SObjectExtension::kBlendNormal ? request.blendMode
                                                                          : SObjectExtension::kBlendNormal);
    node->matrix = MATRIX{};
    matrixSetIdentity(&node->matrix, nullptr);
    node->setColorTransform(kIdentityColorTransform);
    node->flags |= SObject::Visible;

    SRECT local;
    node->getBounds(&local, false, false);
    if (!rectIsEmpty(&local)) {
        std::vector<NodeStateRecord> records;
        saveNodeStates(node, &records);
        // A rasteriser of the draw's own over the bitmap's clip, taken by the
        // list's nodes while they draw.
        RRaster r{};
        rasterInit(&r, globals);
        r.player = raster;
        DisplayRenderState state;
        state.raster = &r;
        state.pixelScale = k;
        // The draw resets 3D: the subtree is drawn flat under the matrix.
        state.flat3D = 1;
        if (const DisplayRenderState* outer = list->renderState) {
            r.version = outer->raster ? outer->raster->version : r.version;
            state.antialiasBits = outer->antialiasBits;
            state.antialiasMode = outer->antialiasMode;
        }
        SRECT locked = clip;
        const bool wasLocked = canvas->lock(&locked);
        rasterAttachCanvas(&r, canvas, &clip, k);
        rasterEnsureRowBuffers(&r);
        r.passCount = 0;
        r.clearOnFirstPass = 0;
        r.targetValid = 1;
        DisplayRenderState* listState = list->swapRenderState(&state);

        // Drawn as a root: no parent above it, and the list's root surface,
        // in the bitmap's format, as the surface it draws into. Drawings
        // kept from the stage are not the draw's.
        SObject* parent = node->parent;
        node->parent = nullptr;
        // The node's own record is held while another stands in for it.
        SubDisp* ownRecord = node->renderRecord;
        if (ownRecord)
            ownRecord->addRef();
        Surface* rootSurface = list->mainSurface;
        const int32_t rootFormat = rootSurface ? rootSurface->pixelFormat : 0;
        if (rootSurface) {
            rootSurface->pixelFormat = canvas->pixelFormat();
            node->setRenderRecord(rootSurface);
        }
        for (SObject* n : preOrder(node))
            n->freeRenderData();
        placeSubtree(node, m, k);
        // The subtree's surfaces are prepared for the draw's matrix.
        if (rootSurface)
            rootSurface->drawsIntoBitmap = 1;
        Surface::runSurfacePass(node, m, true, false);
        DrawTransform root{};
        root.matrix = m;
        root.colorTransform = request.colorTransform;
        node->render(&state, root, nullptr, nullptr, nullptr, false);
        rasterFinishPass(&r);
        if (rootSurface) {
            node->setRenderRecord(ownRecord);
            rootSurface->pixelFormat = rootFormat;
            rootSurface->drawsIntoBitmap = 0;
        }
        if (ownRecord)
            ownRecord->release();
        node->parent = parent;

        list->swapRenderState(listState);
        if (wasLocked)
            canvas->unlock(false);
        restoreNodeStates(node, records);
        rasterDestroy(&r);

        // What changed: the subtree's bounds under the matrix, in pixels,
        // grown by the node's filters, inside the clip.
        SRECT units;
        matrixTransformRect(&m, &local, &units);
        SRECT area{floorDiv(units.xmin, k) - 1, ceilDiv(units.xmax, k) + 1, floorDiv(units.ymin, k) - 1,
                   ceilDiv(units.ymax, k) + 1};
        // The draw ran the filters in the bitmap's pixels (unscaled).
        const Surface* surface = node->ext().cachedSurface;
        if (surface && surface->filters && Surface::isSurfaceRoot(node))
            area = filteredBoundsOf(*surface->filters, area, FilterScale{});
        rectIntersect(&area, &clip, changed);
        if (rectIsEmpty(changed))
            rectSetEmpty(changed);
    }

    node->setColorTransform(savedColour);
    node->setBlendMode(savedBlend);
    node->matrix = savedMatrix;
    node->flags = (node->flags & ~SObject::Visible) | savedVisible;
    return 0;
}

}  // namespace coreplayer
